// Allocation failure in the image operations: every allocation of creating, copying,
// resizing, zooming, decoding and loading an image fails in turn, for heap and
// memory-mapped images. Each run gives the clean result or an error status, leaks
// nothing, holds no pixel lock, and leaves a record whose buffer is as large as it says.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_loop.h"
#include "image/load/kv_image_load.h"
#include "image/resample/kv_image_resize.h"
#include "image/rgbe/rgbe.h"
#include "image_ops.h"
#include "store_ops.h"

namespace raruz::test {
namespace {

const std::vector<int> kImageErrors = {KV_E_FAIL, KV_E_OUTOFMEMORY, KV_E_INVALIDARG, KV_E_IO};

// One image operation over a source and a target record.
class ImageOp : public FaultOperation {
 public:
  using Prepare = std::function<void(_KVImage& src, _KVImage& dst)>;
  using Body = std::function<int(_KVImage& src, _KVImage& dst)>;

  ImageOp(std::int16_t storage, const Prepare& prepare, const Body& body,
          SameAsClean<FileBytes> clean, bool in_place)
      : src_(in_place ? storage : KV_STORAGE_HEAP), dst_(storage), body_(body), clean_(clean), in_place_(in_place) {
    prepare(src_.r, dst_.r);
    src_before_ = ImageState(src_.r);
  }
  int Run() override { return body_(src_.r, dst_.r); }
  void Check(int, bool failed) override {
    EXPECT_EQ(src_.r.lockCount, 0);
    EXPECT_EQ(dst_.r.lockCount, 0);
    // Reads every byte the record claims.
    const FileBytes out = ImageState(in_place_ ? src_.r : dst_.r);
    ImageState(dst_.r);
    if (!failed) clean_.Expect(out, "the image");
    // An operation in place changes its source only when it succeeds.
    if (failed || !InPlace()) {
      EXPECT_EQ(ImageState(src_.r), src_before_) << "the source changed";
    }
  }

 private:
  Image src_;
  Image dst_;
  Body body_;
  SameAsClean<FileBytes> clean_;
  FileBytes src_before_;
  bool in_place_;
  bool InPlace() const { return in_place_; }
};

FaultCase Op(const std::string& name, std::int16_t storage, ImageOp::Prepare prepare,
             ImageOp::Body body, bool in_place = false) {
  SameAsClean<FileBytes> clean;
  return {name,
          [=] { return std::make_unique<ImageOp>(storage, prepare, body, clean, in_place); },
          kImageErrors};
}

void NoSource(_KVImage&, _KVImage&) {}
void Bgra9x7(_KVImage& src, _KVImage&) { FillImage(src, 9, 7, KV_FORMAT_BGRA32, 1); }
void Bgr9x7(_KVImage& src, _KVImage&) { FillImage(src, 9, 7, KV_FORMAT_BGR24, 2); }
void Float9x7(_KVImage& src, _KVImage&) { FillFloatImage(src, 9, 7); }
void Bgr9x7OverOther(_KVImage& src, _KVImage& dst) {
  FillImage(src, 9, 7, KV_FORMAT_BGR24, 2);
  FillImage(dst, 3, 3, KV_FORMAT_GRAY8, 5);
}

int Create(_KVImage&, _KVImage& dst) {
  return KVImageCreate(&dst, 33, 17, KV_FORMAT_BGR24, &KVColorZero);
}
int Copy(_KVImage& src, _KVImage& dst) { return KVImageCopy(&dst, &src); }
int ResizeInto(_KVImage& src, _KVImage& dst) { return KVImageResize(&src, 5, 11, &dst); }
int ResizeInPlace(_KVImage& src, _KVImage&) { return KVImageResize(&src, 13, 4, nullptr); }
int ZoomPixels(_KVImage& src, _KVImage& dst) {
  const int made = KVImageCreate(&dst, 4, 10, KV_FORMAT_BGR24, &KVColorZero);
  if (made != KV_OK) return made;
  const KVImagePixels from(src);
  const KVImagePixels to(dst);
  return KVZoomPixels(from.data(), src.width, src.height, 3, 4, 10, to.data()) == 1 ? KV_OK
                                                                                    : KV_E_FAIL;
}
int DecodeRgbe(_KVImage&, _KVImage& dst) {
  const QuietRgbe quiet;
  static const FileBytes picture = RgbeFile();
  return KVRgbeDecode(&dst, KV_FILETYPE_HDR, picture.data(), static_cast<std::uint32_t>(picture.size()));
}

class ImageAllocation : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ImageAllocation, EveryAllocationFailsInTurn) {
  const FaultTally tally = RunAllocationLoop(GetParam());
  EXPECT_GT(tally.points, 0u);
  std::cout << "[ tally    ] " << GetParam().name << ": " << tally << "\n";
}

std::vector<FaultCase> ImageCases() {
  std::vector<FaultCase> cases;
  for (const auto& [storage, kind] : {std::pair{KV_STORAGE_HEAP, "Heap"}, {KV_STORAGE_MMF, "Mapped"}}) {
    const std::string k = kind;
    cases.push_back(Op("Create" + k, storage, NoSource, Create));
    cases.push_back(Op("CopyBgr" + k, storage, Bgr9x7OverOther, Copy));
    cases.push_back(Op("ResizeBgr" + k, storage, Bgr9x7, ResizeInto));
    cases.push_back(Op("ResizeBgra" + k, storage, Bgra9x7, ResizeInto));
    cases.push_back(Op("ResizeFloat" + k, storage, Float9x7, ResizeInto));
    cases.push_back(Op("RgbeDecode" + k, storage, NoSource, DecodeRgbe));
    // In place the source is the target: a failed scale must give the picture back.
    cases.push_back(Op("ResizeBgrInPlace" + k, storage, Bgr9x7, ResizeInPlace, true));
    cases.push_back(Op("ResizeBgraInPlace" + k, storage, Bgra9x7, ResizeInPlace, true));
  }
  cases.push_back(Op("ZoomPixels", KV_STORAGE_HEAP, Bgr9x7, ZoomPixels));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageAllocation, ::testing::ValuesIn(ImageCases()),
                         [](const auto& info) { return info.param.name; });

// Loading files: the file's bytes, the codec library's decode (its own memory is not
// counted here, only the library's), the pixels; into heap and memory-mapped records.
class LoadAllocation : public ScratchTest {};

TEST_F(LoadAllocation, EveryAllocationOfEachLoadFailsInTurn) {
  Write("picture.bmp", BmpFile(7, 5));
  Write("picture.hdr", RgbeFile());
  Convert(Folder(), "picture.bmp", "picture.png");
  Convert(Folder(), "picture.bmp", "picture.jpg");
  for (const char* name : {"picture.bmp", "picture.png", "picture.jpg", "picture.hdr"}) {
    for (const std::int16_t storage : {KV_STORAGE_HEAP, KV_STORAGE_MMF}) {
      const std::wstring path = WFile(name);
      const auto prepare = [](_KVImage&, _KVImage& dst) { FillImage(dst, 2, 2, KV_FORMAT_BGR24, 9); };
      const auto load = [path](_KVImage&, _KVImage& dst) {
        const QuietRgbe quiet;
        std::int32_t type = -1;
        return KVImageLoadFromFile(&dst, &type, path.c_str());
      };
      const FaultCase c = Op(std::string(name) + (storage ? " mapped" : " heap"), storage, prepare, load);
      const FaultTally tally = RunAllocationLoop(c);
      EXPECT_GT(tally.points, 0u) << c.name;
      std::cout << "[ tally    ] load " << c.name << ": " << tally << "\n";
    }
  }
}

}  // namespace
}  // namespace raruz::test
