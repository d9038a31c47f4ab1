// Helpers for the comic binary format tests: access to the store's private writer and
// reader, owned test images, blocks built byte by byte and a small walker over the
// chunks of a written block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "comic/comic_binary_chunks.h"
#include "comic/comic_store.h"
#include "image/record/kv_image.h"
#include "comic_fixtures.h"

struct ComicBinaryAccess {
  static unsigned long Save(CJXDOMemComic& store, unsigned char* buf,
                            _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                            _KVImage* original) {
    return store.SaveToBinary(buf, 0, rec, stamp, original);
  }
  static int Load(CJXDOMemComic& store, const unsigned char* data, unsigned long length,
                  int stamp_id, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp,
                  _KVImage* original) {
    return store.LoadFromBinary(data, length, stamp_id, rec, stamp, original);
  }
  // A block of `length` bytes of which only the first held.size() are at hand.
  static int LoadHeld(CJXDOMemComic& store, const std::vector<std::uint8_t>& held,
                      std::uint32_t length, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp) {
    raruz::comic::binary::SpanBlockSource block(
        {reinterpret_cast<const std::byte*>(held.data()), held.size()});
    return raruz::comic::binary::LoadBlock(store, &CJXDOMemComic::String2Color, block, length, 0,
                                           rec, stamp, nullptr);
  }
};

namespace comic_binary_test {

using Block = std::vector<std::uint8_t>;

// An image record the test owns; its pixels are freed with it.
struct TestImage {
  _KVImage rec;
  TestImage() { std::memset(&rec, 0, sizeof rec); }
  ~TestImage() { KVImageFree(&rec); }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;
  _KVImage* get() { return &rec; }
};

// Fills an image of w x h in `format` with bytes seed, seed + 1, ... row by row (the
// padding of padded rows stays zero).
inline void MakeImage(TestImage& image, int w, int h, std::uint32_t format,
                      std::uint8_t seed = 1, bool align_rows = false) {
  image.rec.alignRows = align_rows ? 1 : 0;
  ASSERT_EQ(KVImageCreate(&image.rec, w, h, format, &KVColorZero), KV_OK);
  const KVImagePixels px(image.rec);
  std::uint8_t value = seed;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * image.rec.bytesPerPixel; ++i) px.row(image.rec, y)[i] = value++;
}

// The pixel bytes of each row, without padding.
inline Block RowBytes(const _KVImage& image) {
  Block out;
  const KVImagePixels px(image);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = px.row(image, y);
    out.insert(out.end(), row, row + image.width * image.bytesPerPixel);
  }
  return out;
}

// A record of the stored form from the played-form builder, with 3 keys in track 0.
inline _JXDOMemComicTemplateExTbU MakeRecord(std::initializer_list<int> keys = {3}) {
  const _JXDOMemComicTemplateEx ex = comic_test::MakeTemplate("1234abc", 77, keys);
  _JXDOMemComicTemplateExTbU rec;
  std::memset(&rec, 0, sizeof rec);
  std::memcpy(&rec, &ex, sizeof ex);
  return rec;
}

inline void SetWide(char16_t* dst, std::size_t units, const std::u16string& text) {
  std::memset(dst, 0, units * sizeof(char16_t));
  std::memcpy(dst, text.data(), std::min(text.size(), units - 1) * sizeof(char16_t));
}

// A record with a text style: font "Arial", the given text, colour {10, 20, 30, 40}.
inline _JXDOMemComicTemplateExTbU MakeTextRecord(const std::u16string& text = u"Hello") {
  _JXDOMemComicTemplateExTbU rec = MakeRecord();
  rec.HasTextInfo = 1;
  _JXDOMemComicTextInfoU& s = rec.TextInfo;
  for (int i = 0; i < 6; ++i) s.TextParams[i] = static_cast<std::int16_t>(100 + i);
  SetWide(s.FontName, 32, u"Arial");
  s.Color[0] = 10;
  s.Color[1] = 20;
  s.Color[2] = 30;
  s.Color[3] = 40;
  s.TextParam7 = 7;
  s.TextParam8 = 8;
  s.TextParam9 = 9;
  s.StyleFlag1 = 1;
  s.StyleFlag3 = 1;
  SetWide(s.Text, 1024, text);
  return rec;
}

// Writes the block: asks for the length, then writes into a buffer of exactly that size.
inline Block Save(_JXDOMemComicTemplateExTbU& rec, _KVImage* stamp, _KVImage* original = nullptr) {
  CJXDOMemComic store(1);
  const unsigned long n = ComicBinaryAccess::Save(store, nullptr, &rec, stamp, original);
  Block block(n);
  if (n != 0) {
    EXPECT_EQ(ComicBinaryAccess::Save(store, block.data(), &rec, stamp, original), n);
  }
  return block;
}

inline int Load(const Block& block, _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp = nullptr,
                _KVImage* original = nullptr, int stamp_id = 0, std::size_t length = SIZE_MAX) {
  CJXDOMemComic store(1);
  return ComicBinaryAccess::Load(store, block.data(), std::min(length, block.size()), stamp_id,
                                 rec, stamp, original);
}

template <class T>
void Put(Block& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}
template <class T>
T Get(const Block& block, std::size_t at) {
  T value;
  std::memcpy(&value, block.data() + at, sizeof value);
  return value;
}

// A block made byte by byte: chunks in the order added; the header's count is the number
// of chunks unless set.
class BlockBuilder {
 public:
  BlockBuilder& Chunk(const char* tag, std::int32_t value, const Block& payload) {
    return Raw(tag, value, static_cast<std::uint32_t>(payload.size()), payload);
  }
  // A chunk whose size field says `size` whatever the payload bytes that follow.
  BlockBuilder& Raw(const char* tag, std::int32_t value, std::uint32_t size,
                    const Block& payload) {
    char t[4] = {0, 0, 0, 0};
    std::memcpy(t, tag, std::min<std::size_t>(std::strlen(tag), 4));
    body_.insert(body_.end(), t, t + 4);
    Put(body_, value);
    Put(body_, size);
    Put(body_, std::uint32_t{0});
    body_.insert(body_.end(), payload.begin(), payload.end());
    ++chunks_;
    return *this;
  }
  BlockBuilder& Count(std::int32_t count) {
    count_ = count;
    return *this;
  }
  BlockBuilder& FileTag(const char* tag) {
    std::memset(tag_, 0, 4);
    std::memcpy(tag_, tag, std::min<std::size_t>(std::strlen(tag), 4));
    return *this;
  }
  Block Build() const {
    Block out(tag_, tag_ + 4);
    Put(out, count_ != kUnset ? count_ : chunks_);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  static constexpr std::int32_t kUnset = INT32_MIN;
  char tag_[4] = {'c', 'f', '4', 0};
  std::int32_t count_ = kUnset;
  std::int32_t chunks_ = 0;
  Block body_;
};

// A payload of `n` bytes, filled with `fill`.
inline Block Bytes(std::size_t n, std::uint8_t fill = 0) { return Block(n, fill); }

// An image payload: header and pixel bytes 1, 2, 3, ...
inline Block ImagePayload(std::int32_t w, std::int32_t h, std::uint32_t format,
                          std::size_t pixel_bytes) {
  Block out;
  Put(out, w);
  Put(out, h);
  Put(out, format);
  for (std::size_t i = 0; i < pixel_bytes; ++i) out.push_back(static_cast<std::uint8_t>(i + 1));
  return out;
}

// One chunk of a written block, as a reader independent of the library sees it.
struct ChunkView {
  std::string tag;
  std::int32_t value;
  std::uint32_t size;
  std::size_t header_at;   // offset of the chunk header
  std::size_t payload_at;  // offset of the payload
};

inline std::vector<ChunkView> Walk(const Block& block) {
  std::vector<ChunkView> out;
  std::size_t pos = 8;
  while (pos + 16 <= block.size()) {
    ChunkView c;
    c.tag.assign(reinterpret_cast<const char*>(block.data() + pos), 3);
    c.value = Get<std::int32_t>(block, pos + 4);
    c.size = Get<std::uint32_t>(block, pos + 8);
    c.header_at = pos;
    c.payload_at = pos + 16;
    out.push_back(c);
    pos += 16 + c.size;
  }
  return out;
}

}  // namespace comic_binary_test
