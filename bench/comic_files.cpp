// Speed of saving and reading a comic package, beside plain write(2) and read(2) of the
// same number of bytes in the same run. Argument 0 is a package with a 512 x 512 BGRA
// stamp; 1 a large one (103 MB): 4 tracks of 64 keys, a 4096 x 4096 BGRA stamp and, with
// a text style, a 4000 x 3000 BGR original. SaveToFile flushes
// the package (and its folder) to the disk before it takes the place of the earlier
// file; the flush is counted apart: SaveToFile runs once as it is and once with the
// file layer's fsync made a no-op, and the plain writer without and with fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "comic/comic_store.h"
#include "image/record/kv_image.h"
#include "platform/posix/file_syscalls.h"

namespace {

// A scratch folder beside the benchmark, removed at exit. The removal is registered once
// the path is made, so that it runs before the path is destroyed.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::current_path() / "comic_files_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("TMPDIR", pattern.c_str(), 1);
    return std::filesystem::path(pattern);
  }();
  static const int removal = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  (void)removal;
  return dir;
}

// A 65 x 65 24-bit BMP: the thumbnail is decoded but needs no scaling.
void WriteThumbnail(const std::filesystem::path& path) {
  const std::uint32_t row = (65 * 3 + 3) & ~3u;
  std::vector<std::uint8_t> b = {'B', 'M'};
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  u32(54 + row * 65); u32(0); u32(54);
  u32(40); u32(65); u32(65); u16(1); u16(24); u32(0); u32(row * 65); u32(2835); u32(2835);
  u32(0); u32(0);
  for (std::uint32_t k = 0; k < row * 65; ++k) b.push_back(static_cast<std::uint8_t>(k * 7));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

void FillImage(_KVImage& image, std::int32_t width, std::int32_t height, std::uint32_t format) {
  std::memset(&image, 0, sizeof image);
  if (KVImageCreate(&image, width, height, format, &KVColorZero) < 0) std::abort();
  const std::size_t n = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(height);
  for (std::size_t k = 0; k < n; ++k) image.pixels[k] = static_cast<std::uint8_t>(k * 13 + k / 4096);
}

struct Fixture {
  explicit Fixture(bool large) {
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.Name, "1234", 4);
    rec.TemplateID = 77;
    rec.Duration = 1001;
    for (int t = 0; t < (large ? 4 : 1); ++t) rec.Tracks[t].KeyCount = large ? 64 : 16;
    rec.Stamp.SequenceCount = 1;
    rec.Stamp.Sequences[0].Length = 1;
    std::memset(&original, 0, sizeof original);
    if (large) {
      FillImage(stamp, 4096, 4096, KV_FORMAT_BGRA32);
      FillImage(original, 4000, 3000, KV_FORMAT_BGR24);
      rec.HasTextInfo = 1;
    } else {
      FillImage(stamp, 512, 512, KV_FORMAT_BGRA32);
    }
    thumbnail = (Scratch() / "thumb.bmp").wstring();
    WriteThumbnail(Scratch() / "thumb.bmp");
    const char* name = large ? "large.pak" : "stamp.pak";
    path = (Scratch() / name).string();
    package = (Scratch() / name).wstring();
    if (store.SaveToFile(package.c_str(), thumbnail.c_str(), 0, &rec, &stamp,
                         large ? &original : nullptr) != 0)
      std::abort();
    bytes = std::filesystem::file_size(Scratch() / name);
  }
  ~Fixture() {
    KVImageFree(&stamp);
    KVImageFree(&original);
  }

  _KVImage* Original() { return rec.HasTextInfo == 1 ? &original : nullptr; }

  CJXDOMemComic store;
  _JXDOMemComicTemplateExTbU rec;
  _KVImage stamp;
  _KVImage original;
  std::wstring thumbnail;
  std::wstring package;
  std::string path;
  std::size_t bytes = 0;
};

Fixture& Shared(const benchmark::State& state) {
  if (state.range(0) != 0) {
    static Fixture large(true);
    return large;
  }
  static Fixture small(false);
  return small;
}

void BM_SaveToFile(benchmark::State& state) {
  Fixture& f = Shared(state);
  for (auto _ : state) {
    if (f.store.SaveToFile(f.package.c_str(), f.thumbnail.c_str(), 0, &f.rec, &f.stamp,
                            f.Original()) != 0)
      state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The same save with the file layer's fsync doing nothing: the save's own work.
void BM_SaveToFileNoFlush(benchmark::State& state) {
  static const raruz::platform::FileSyscalls no_flush = [] {
    raruz::platform::FileSyscalls t = raruz::platform::RealFileSyscalls();
    t.fsync = [](int) { return 0; };
    return t;
  }();
  const raruz::platform::ScopedFileSyscalls seam(no_flush);
  BM_SaveToFile(state);
}

// The plain peer: the same bytes from memory into a new file, with or without fsync.
void PlainWrite(benchmark::State& state, bool flush) {
  Fixture& f = Shared(state);
  const std::vector<char> data(f.bytes, 'x');
  const std::string path = (Scratch() / "plain.bin").string();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        (flush && ::fsync(fd) != 0))
      state.SkipWithError("write failed");
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }

// What any replacing save costs at the least: the same bytes into a new file that is
// then renamed over the earlier one, with or without fsync before the rename.
void PlainWriteRename(benchmark::State& state, bool flush) {
  Fixture& f = Shared(state);
  const std::vector<char> data(f.bytes, 'x');
  const std::string path = (Scratch() / "plain.bin").string();
  const std::string temp = (Scratch() / "plain.tmp").string();
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        (flush && ::fsync(fd) != 0))
      state.SkipWithError("write failed");
    ::close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) state.SkipWithError("rename failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
void BM_PlainWriteRename(benchmark::State& state) { PlainWriteRename(state, false); }
void BM_PlainWriteFsync(benchmark::State& state) { PlainWrite(state, true); }
// The peer of a replacing save that reaches the disk: write, fsync, rename.
void BM_PlainWriteFsyncRename(benchmark::State& state) { PlainWriteRename(state, true); }

void BM_AddFromFile(benchmark::State& state) {
  Fixture& f = Shared(state);
  _KVImage stamp;
  _KVImage original;
  std::memset(&stamp, 0, sizeof stamp);
  std::memset(&original, 0, sizeof original);
  for (auto _ : state) {
    f.store.New();
    if (f.store.AddFromFile(f.package.c_str(), &stamp, &original, 1) != 0)
      state.SkipWithError("load failed");
    // A host that reads many packages frees each one's images before the next.
    KVImageFree(&stamp);
    KVImageFree(&original);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The plain peers: the whole file into a fresh heap buffer of its size, not cleared,
// or (the least a read costs) into one that is already mapped in. The aligned one starts
// on a 64-byte line, as the file's first page does: new[]'s large blocks start 16 bytes
// into a page, and on some processors (AMD's, here) the kernel's copy of a read runs
// about four times slower when the destination lies 1 to 31 bytes after the source
// within a line; that peer shows the read without the penalty.
enum class ReadInto { kFresh, kReused, kReusedAligned };

void PlainRead(benchmark::State& state, ReadInto into) {
  Fixture& f = Shared(state);
  constexpr std::size_t kLine = 64;
  const bool reuse = into != ReadInto::kFresh;
  std::unique_ptr<char[]> kept(reuse ? new char[f.bytes + kLine]() : nullptr);
  char* aligned = kept.get() + (kLine - reinterpret_cast<std::uintptr_t>(kept.get()) % kLine) % kLine;
  for (auto _ : state) {
    std::unique_ptr<char[]> fresh(reuse ? nullptr : new char[f.bytes]);
    char* data = !reuse ? fresh.get() : into == ReadInto::kReused ? kept.get() : aligned;
    const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, data, f.bytes) != static_cast<ssize_t>(f.bytes))
      state.SkipWithError("read failed");
    ::close(fd);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
void BM_PlainRead(benchmark::State& state) { PlainRead(state, ReadInto::kFresh); }
void BM_PlainReadReused(benchmark::State& state) { PlainRead(state, ReadInto::kReused); }
void BM_PlainReadReusedAligned(benchmark::State& state) {
  PlainRead(state, ReadInto::kReusedAligned);
}

BENCHMARK(BM_PlainWrite)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteRename)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteFsync)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToFileNoFlush)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteFsyncRename)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadReused)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadReusedAligned)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddFromFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
