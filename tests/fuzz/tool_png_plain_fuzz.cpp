// Fuzz target: the tool's plain PNG reader over any bytes, against libpng. The first
// byte names the layout wanted (grey, B G R or B G R A, its value modulo 3) and how the
// rest becomes a file: as it stands (bit 7 and bit 6 clear); with every chunk's CRC made
// right (bit 7), so that changed lengths, types and values reach the chunk walk; or, with
// bit 6, 13 bytes of IHDR fields and then the filtered rows, which the target deflates
// into one IDAT chunk, so that filters, samples and short or long image data reach the
// unfiltering. Whatever the reader takes, libpng reads too, to the very same samples.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/png_plain_read.h"
#include "tools/pictures/libpng_reading.h"

namespace {

using tpltool::PlainPngLayout;

// The pixel count the build reads at most; kept small so an input is quick.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;

void PutBe32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + std::size_t(k)] = static_cast<char>(v >> (24 - 8 * k));
}

std::uint32_t Be32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(in[at + std::size_t(k)]);
  return v;
}

void AppendChunk(std::string& out, const char* type, const std::string& data) {
  const std::size_t at = out.size();
  out.append(4, '\0');
  PutBe32(out, at, static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out += data;
  out.append(4, '\0');
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + at + 4);
  PutBe32(out, out.size() - 4, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(data.size() + 4))));
}

// Every whole chunk after the signature gets the CRC of its type and data.
void MendCrcs(std::string& file) {
  std::size_t at = 8;
  while (file.size() >= at + 12) {
    const std::uint32_t length = Be32(file, at);
    if (length > file.size() - at - 12) break;
    const auto* typed = reinterpret_cast<const Bytef*>(file.data() + at + 4);
    PutBe32(file, at + 8 + length, static_cast<std::uint32_t>(crc32(0, typed, length + 4)));
    at += 12 + length;
  }
}

// Signature, IHDR of the given fields, the rows deflated into one IDAT, IEND.
std::string WrappedRows(const std::uint8_t* data, std::size_t size) {
  std::string file("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(file, "IHDR", std::string(reinterpret_cast<const char*>(data), 13));
  uLongf packed = compressBound(static_cast<uLong>(size - 13));
  std::string idat(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(idat.data()), &packed, data + 13, static_cast<uLong>(size - 13), 1) != Z_OK)
    std::abort();
  idat.resize(packed);
  AppendChunk(file, "IDAT", idat);
  AppendChunk(file, "IEND", {});
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto layout = static_cast<PlainPngLayout>((data[0] & 0x3f) % 3);
  std::string file;
  if (data[0] & 0x40) {
    if (size < 1 + 13) return 0;
    file = WrappedRows(data + 1, size - 1);
  } else {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80) MendCrcs(file);
  }
  // Read from a copy of exactly the file, so a read past it is a read past an allocation.
  const std::string exact(file.begin(), file.end());
  tpltool::PlainPng plain;
  if (!tpltool::ReadPlainPng(exact, layout, kMaxPixels, plain)) return 0;
  const int channels = layout == PlainPngLayout::kGray ? 1 : layout == PlainPngLayout::kBgr ? 3 : 4;
  if (plain.width <= 0 || plain.height <= 0 ||
      std::uint64_t(plain.width) * std::uint64_t(plain.height) > kMaxPixels ||
      plain.rows.size() != std::size_t(plain.width) * std::size_t(plain.height) * std::size_t(channels))
    std::abort();
  std::vector<std::uint8_t> want;
  if (!test_png::LibpngReads(exact, layout, want)) std::abort();  // taken here, refused by libpng
  if (want.size() != plain.rows.size() || !std::equal(want.begin(), want.end(), plain.rows.begin())) std::abort();
  return 0;
}
