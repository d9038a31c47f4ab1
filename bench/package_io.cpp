// Speed of the package container beside plain write(2) and read(2) of the same bytes:
// a package with a 512 x 512 BGRA image entry and a 1 MiB data entry, written, written
// through the atomic save (its flush to disk measured apart, beside a plain write with
// fsync), and read back entry by entry.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/ie_file_module.h"

namespace {

// Times writing and reading a two-entry package against plain system calls that move the same
// number of bytes. The scratch folder and the payload are function-local statics, built on first
// use and shared by all the benchmarks. Package and plain writers use one path and overwrite each
// other's file, so each read benchmark first writes a fresh package. Setup and I/O failures mostly
// end the process through abort, since a timing of failed work would mean nothing.
constexpr std::int32_t kSide = 512;
constexpr std::uint32_t kDataBytes = 1 << 20;

// A scratch folder in the working directory, removed at exit.
struct Scratch {
  Scratch() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern = std::filesystem::current_path().string() + "/bench-package-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    dir = pattern;
    path = dir + "/bench.pak";
    wpath.assign(path.begin(), path.end());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir, path;
  std::wstring wpath;
};

Scratch& Place() {
  static Scratch scratch;
  return scratch;
}

struct Payload {
  Payload() : data(kDataBytes, 0x5A) {
    if (KVImageCreate(&image, kSide, kSide, KV_FORMAT_BGRA32, &KVColorZero) != KV_OK) abort();
  }
  ~Payload() { KVImageFree(&image); }
  _KVImage image{};
  std::vector<char> data;
  std::size_t PackageBytes() const {
    // 52 bytes of headers plus two bodies of 1,048,576 bytes: 2,097,204 in all. WritePlain writes
    // the same pieces, so both sides report throughput over an equal count.
    return 8 + 16 + 12 + std::size_t{kSide} * kSide * 4 + 16 + data.size();
  }
};

Payload& Content() {
  static Payload payload;
  return payload;
}

bool WriteEntries(CJXIEFileModule& pkg) {
  // The image goes first and the data second; a failed image entry skips the data entry.
  return pkg.WriteImageEntry("thm", &Content().image, 2) == 1 &&
         pkg.WriteEntry("dat", kDataBytes, Content().data.data(), 2) == 1;
}

void WritePackage() {
  CJXIEFileModule pkg;
  if (!pkg.CreatePackage(Place().wpath.c_str(), "pak") || !WriteEntries(pkg)) abort();
  pkg.Close();
}

// The same bytes with plain calls: one header, the pixels, the data.
void WritePlain(bool sync) {
  const int fd = open(Place().path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  // The header bytes are all zero: only their number matters for the comparison, so the result is
  // not a readable package.
  std::vector<char> head(8 + 16 + 12);
  const KVImagePixels px(Content().image);
  const std::size_t pixels = std::size_t{kSide} * kSide * 4;
  // A short write counts as a failure here, because the total must match the package's size.
  if (write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      write(fd, px.data(), pixels) != static_cast<ssize_t>(pixels) ||
      write(fd, head.data(), 16) != 16 ||
      write(fd, Content().data.data(), kDataBytes) != static_cast<ssize_t>(kDataBytes)) {
    abort();
  }
  if (sync) fsync(fd);
  close(fd);
}

void BM_PackageWrite(benchmark::State& state) {
  for (auto _ : state) WritePackage();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PackageWrite);

void BM_PlainWrite(benchmark::State& state) {
  for (auto _ : state) WritePlain(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PlainWrite);

void BM_PackageAtomicSave(benchmark::State& state) {
  for (auto _ : state) {
    // The order matters: the package is created on the save object, both entries are written, and
    // only then does Commit finish the save. As pkg is declared later, it is destroyed before
    // save.
    raruz::platform::CAtomicSave save(Place().wpath.c_str());
    CJXIEFileModule pkg;
    if (!pkg.CreatePackage(save, "pak") || !WriteEntries(pkg) || !save.Commit(pkg)) abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PackageAtomicSave)->Unit(benchmark::kMillisecond);

void BM_PlainWriteFsync(benchmark::State& state) {
  for (auto _ : state) WritePlain(true);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PlainWriteFsync)->Unit(benchmark::kMillisecond);

void BM_PackageRead(benchmark::State& state) {
  // A plain write may have left its zeroed headers at this path, so a real package is put back
  // before timing.
  WritePackage();
  std::vector<char> buffer(Content().PackageBytes());
  for (auto _ : state) {
    CJXIEFileModule pkg;
    if (!pkg.OpenPackage(Place().wpath.c_str())) abort();
    IEEntryHeader header{};
    std::size_t at = 0;
    // Each header gives the size of the body to read next. Bodies are packed one after another in
    // the buffer, which has room for the whole package, and the loop ends when no further header
    // can be read.
    while (pkg.ReadEntryHeader(&header)) {
      at += pkg.Read(buffer.data() + at, header.Size);
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PackageRead);

void BM_PlainRead(benchmark::State& state) {
  WritePackage();
  std::vector<char> buffer(Content().PackageBytes());
  for (auto _ : state) {
    const int fd = open(Place().path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) abort();
    std::size_t at = 0;
    // One read may return fewer bytes than asked, so it repeats from the new offset. Once the
    // buffer is full the request is for 0 bytes, which returns 0 and ends the loop.
    for (ssize_t n; (n = read(fd, buffer.data() + at, buffer.size() - at)) > 0;) at += n;
    close(fd);
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().PackageBytes()));
}
BENCHMARK(BM_PlainRead);

}  // namespace
