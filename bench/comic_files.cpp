// Speed of saving and reading a comic package with a 512 x 512 BGRA stamp, beside plain
// write(2) and read(2) of the same number of bytes in the same run. SaveToFile flushes
// the package (and its folder) to the disk before it takes the place of the earlier
// file; the flush is counted apart: SaveToFile runs once as it is and once with the
// file layer's fsync made a no-op, and the plain writer without and with fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comic/comic_store.h"
#include "image/record/kv_image.h"
#include "platform/posix/file_syscalls.h"

namespace {

constexpr std::int32_t kStampSide = 512;

// A scratch folder beside the benchmark, removed at exit.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::current_path() / "comic_files_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("TMPDIR", pattern.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(Scratch()); });
    return std::filesystem::path(pattern);
  }();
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

struct Fixture {
  Fixture() {
    std::memset(&rec, 0, sizeof rec);
    std::memcpy(rec.Name, "1234", 4);
    rec.TemplateID = 77;
    rec.Duration = 1001;
    rec.Tracks[0].KeyCount = 16;
    rec.Stamp.SequenceCount = 1;
    rec.Stamp.Sequences[0].Length = 1;
    std::memset(&stamp, 0, sizeof stamp);
    KVImageCreate(&stamp, kStampSide, kStampSide, KV_FORMAT_BGRA32, &KVColorZero);
    for (std::int32_t k = 0; k < kStampSide * kStampSide * 4; ++k)
      stamp.pixels[k] = static_cast<std::uint8_t>(k * 13);
    thumbnail = (Scratch() / "thumb.bmp").wstring();
    WriteThumbnail(Scratch() / "thumb.bmp");
    package = (Scratch() / "stamp.pak").wstring();
    if (store.SaveToFile(package.c_str(), thumbnail.c_str(), 0, &rec, &stamp, nullptr) != 0)
      std::abort();
    bytes = std::filesystem::file_size(Scratch() / "stamp.pak");
  }
  ~Fixture() { KVImageFree(&stamp); }

  CJXDOMemComic store;
  _JXDOMemComicTemplateExTbU rec;
  _KVImage stamp;
  std::wstring thumbnail;
  std::wstring package;
  std::size_t bytes = 0;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_SaveToFile(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (f.store.SaveToFile(f.package.c_str(), f.thumbnail.c_str(), 0, &f.rec, &f.stamp, nullptr) != 0)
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
  Fixture& f = Shared();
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
// then renamed over the earlier one, without fsync.
void BM_PlainWriteRename(benchmark::State& state) {
  Fixture& f = Shared();
  const std::vector<char> data(f.bytes, 'x');
  const std::string path = (Scratch() / "plain.bin").string();
  const std::string temp = (Scratch() / "plain.tmp").string();
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
      state.SkipWithError("write failed");
    ::close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) state.SkipWithError("rename failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
void BM_PlainWriteFsync(benchmark::State& state) { PlainWrite(state, true); }

void BM_AddFromFile(benchmark::State& state) {
  Fixture& f = Shared();
  _KVImage stamp;
  std::memset(&stamp, 0, sizeof stamp);
  for (auto _ : state) {
    f.store.New();
    if (f.store.AddFromFile(f.package.c_str(), &stamp, nullptr, 1) != 0)
      state.SkipWithError("load failed");
  }
  KVImageFree(&stamp);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The plain peer: the whole file into a heap buffer of its size.
void BM_PlainRead(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string path = (Scratch() / "stamp.pak").string();
  for (auto _ : state) {
    std::vector<char> data(f.bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
      state.SkipWithError("read failed");
    ::close(fd);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToFileNoFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace
