// The checks on a file's bytes before they reach a decoder: the signature that picks
// the coder, the pixel bound of each format, the TIFF directory bounds, the JPEG scan
// work (TIFF strips included) and PNG image data past the rows.
#include "image/load/kv_image_load_checks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include <zlib.h>

namespace raruz::image_load {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, const char* signature, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

struct CoderRow {
  KVFileType type;
  const char* coder;
  // The densest coding of the format, in pixels per byte of file:
  //   BMP   a run-length skip moves 255 x 255 pixels in 4 bytes
  //   JPEG  a Huffman-coded 8 x 8 block takes at least one bit
  //   PNG   deflate gives at most 1032 bytes per byte, 8 one-bit pixels each
  //   TGA   a run packet gives 128 pixels for a count byte and one 8-bit pixel
  //   GIF   a 12-bit code stands for at most 4096 pixels
  //   TIFF  an LZW code stands for at most 4096 bytes, 8 one-bit pixels each
  std::uint64_t pixelsPerByte;
};

constexpr CoderRow kCoders[] = {
    {KV_FILETYPE_BMP, "BMP", 255 * 255 / 4},  {KV_FILETYPE_JPEG, "JPEG", 64 * 8},
    {KV_FILETYPE_PNG, "PNG", 1032 * 8},       {KV_FILETYPE_TGA, "TGA", 128 / 2},
    {KV_FILETYPE_GIF, "GIF", 4096 * 8 / 12},  {KV_FILETYPE_TIFF, "TIFF", 4096 * 8 * 8 / 12},
};

// Pictures up to this many pixels pass whatever the file's size.
constexpr std::uint64_t kPixelFloor = std::uint64_t{1} << 20;

const CoderRow* FindCoder(KVFileType type) {
  for (const CoderRow& row : kCoders) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// One TIFF directory's byte order and widths: classic (32-bit offsets) or big (64-bit).
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian)
      : bytes_(bytes), big_endian_(bigEndian) {}

  // False when the `width` bytes at `offset` are not all inside the file.
  bool Read(std::uint64_t offset, unsigned width, std::uint64_t* value) const {
    if (offset > bytes_.size() || bytes_.size() - offset < width) return false;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = big_endian_ ? 8 * (width - 1 - i) : 8 * i;
      v |= std::uint64_t{bytes_[offset + i]} << shift;
    }
    *value = v;
    return true;
  }
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= length;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

// Bytes per value of a TIFF field type; 0 for a type the reader ignores.
std::uint64_t TiffTypeSize(std::uint64_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
  }
}

// A TIFF directory entry: its tag, type, count, and where its values lie (in the entry
// itself when they fit in it).
struct TiffEntry {
  std::uint64_t tag = 0;
  std::uint64_t type = 0;
  std::uint64_t count = 0;
  std::uint64_t values = 0;
};

// A file's first TIFF directory, its entries inside the file.
struct TiffDirectory {
  TiffReader reader;
  unsigned word;  // bytes of a count or an offset, and of the values held in place
  std::uint64_t first;
  std::uint64_t entries;

  std::uint64_t EntrySize() const { return word == 8 ? 20 : 12; }
  TiffEntry Entry(std::uint64_t i) const {
    const std::uint64_t at = first + i * EntrySize();
    TiffEntry entry;
    reader.Read(at, 2, &entry.tag);
    reader.Read(at + 2, 2, &entry.type);
    reader.Read(at + 4, word, &entry.count);
    const std::uint64_t size = TiffTypeSize(entry.type);
    entry.values = at + 4 + word;
    if (size != 0 && entry.count <= word / size) return entry;
    reader.Read(at + 4 + word, word, &entry.values);
    return entry;
  }
  // Value `i` of an entry of unsigned integers (16, 32 or 64 bits); false when it is
  // another type or lies outside the file.
  bool Value(const TiffEntry& entry, std::uint64_t i, std::uint64_t* value) const {
    unsigned size = 0;
    if (entry.type == 3) size = 2;
    if (entry.type == 4) size = 4;
    if (entry.type == 16) size = 8;
    if (size == 0 || i >= entry.count) return false;
    return reader.Read(entry.values + i * size, size, value);
  }
};

std::optional<TiffDirectory> FirstTiffDirectory(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || (bytes[0] != 'I' && bytes[0] != 'M') || bytes[1] != bytes[0]) {
    return std::nullopt;
  }
  const TiffReader tiff(bytes, bytes[0] == 'M');
  std::uint64_t magic = 0;
  tiff.Read(2, 2, &magic);
  const bool big = magic == 43;
  if (magic != 42 && !big) return std::nullopt;
  // Classic directories count entries in 16 bits and hold 4 value bytes in place;
  // big ones use 64-bit counts and offsets and hold 8.
  const unsigned word = big ? 8 : 4;
  const unsigned countWidth = big ? 8 : 2;
  const std::uint64_t entrySize = big ? 20 : 12;
  std::uint64_t directory = 0;
  std::uint64_t entries = 0;
  if (!tiff.Read(big ? 8 : 4, word, &directory) || !tiff.Read(directory, countWidth, &entries)) {
    return std::nullopt;
  }
  const std::uint64_t first = directory + countWidth;
  if (entries > bytes.size() / entrySize || !tiff.Contains(first, entries * entrySize)) {
    return std::nullopt;
  }
  return TiffDirectory{tiff, word, first, entries};
}

// A JPEG frame's components: their ids and blocks, as the frame header gives them.
struct JpegFrame {
  int count = 0;
  std::uint8_t ids[256] = {};
  std::uint64_t blocks[256] = {};
};

// The scan work one block of a scan costs: its band's coefficients, plus 96 for the
// visit itself. Measured with libjpeg on blocks that change nothing, a repeated DC
// scan (97) takes about 28 ns a block and a refinement of the whole band (159) about
// 31 ns: the visit's share keeps the two in step.
constexpr std::uint64_t kJpegBlockVisit = 96;
// A full pass over one component of a picture costs (64 + 96) per 64 pixels.
constexpr std::uint64_t kJpegPassPer64Pixels = 64 + kJpegBlockVisit;
// The pixel limit below which the scans' budget does not shrink: blocks of 8 x 8 make
// a tiny picture cost far more than its pixels.
constexpr std::uint64_t kJpegBudgetFloor = 64 * 64;

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Reads a frame header's body; false when it is malformed (the decoder refuses it).
bool ReadJpegFrame(std::span<const std::uint8_t> body, JpegFrame* frame,
                   std::uint32_t* columns, std::uint32_t* rows) {
  if (body.size() < 6) return false;
  *rows = std::uint32_t{body[1]} << 8 | body[2];
  *columns = std::uint32_t{body[3]} << 8 | body[4];
  const int count = body[5];
  if (body.size() < 6 + 3 * static_cast<std::size_t>(count)) return false;
  unsigned hMax = 0;
  unsigned vMax = 0;
  for (int i = 0; i < count; ++i) {
    hMax = std::max(hMax, unsigned{body[7 + 3 * i]} >> 4);
    vMax = std::max(vMax, unsigned{body[7 + 3 * i]} & 15u);
  }
  if (hMax == 0 || vMax == 0) return false;
  frame->count = count;
  for (int i = 0; i < count; ++i) {
    const unsigned h = body[7 + 3 * i] >> 4;
    const unsigned v = body[7 + 3 * i] & 15u;
    frame->ids[i] = body[6 + 3 * i];
    frame->blocks[i] = CeilDiv(CeilDiv(std::uint64_t{*columns} * h, hMax), 8) *
                       CeilDiv(CeilDiv(std::uint64_t{*rows} * v, vMax), 8);
  }
  return true;
}

// The work of one scan whose header's body is `body`.
std::uint64_t JpegScanWork(std::span<const std::uint8_t> body, const JpegFrame& frame) {
  if (body.empty() || body.size() < 1 + 2 * std::size_t{body[0]} + 3) return 0;
  const std::size_t count = body[0];
  const unsigned first = body[1 + 2 * count];
  const unsigned last = std::min(63u, unsigned{body[2 + 2 * count]});
  const std::uint64_t perBlock = (last >= first ? last - first + 1 : 1) + kJpegBlockVisit;
  std::uint64_t work = 0;
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < frame.count; ++c) {
      if (frame.ids[c] == body[1 + 2 * i]) {
        work += frame.blocks[c] * perBlock;
        break;
      }
    }
  }
  return work;
}

// The offset of the marker that ends the entropy-coded data from `at` on: a 0xFF not
// followed by a stuffed zero, a restart marker or another 0xFF.
std::size_t SkipEntropyData(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at + 1 < bytes.size()) {
    const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at - 1);
    if (found == nullptr) return bytes.size();
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    const std::uint8_t next = bytes[at + 1];
    if (next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7)) return at;
    ++at;
  }
  return bytes.size();
}

// The bytes of a PNG picture's filtered rows (a filter byte and the packed samples,
// every pass of an interlaced one); 0 for a header that makes no sense.
std::uint64_t PngRowDataSize(std::uint32_t width, std::uint32_t height, unsigned depth,
                             unsigned colorType, bool interlaced) {
  unsigned channels = 0;
  switch (colorType) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
  }
  const std::uint64_t bits = std::uint64_t{channels} * depth;
  const auto rows = [&](std::uint64_t w, std::uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + CeilDiv(w * bits, 8));
  };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps.
  constexpr unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t size = 0;
  for (const auto& pass : kPass) {
    const std::uint64_t w = width > pass[0] ? CeilDiv(width - pass[0], pass[2]) : 0;
    const std::uint64_t h = height > pass[1] ? CeilDiv(height - pass[1], pass[3]) : 0;
    size += rows(w, h);
  }
  return size;
}

// Inflates a PNG file's image data, chunk by chunk, discarding what comes out.
class PngDataInflater {
 public:
  PngDataInflater() { ready_ = inflateInit(&stream_) == Z_OK; }
  ~PngDataInflater() {
    if (ready_) inflateEnd(&stream_);
  }
  PngDataInflater(const PngDataInflater&) = delete;
  PngDataInflater& operator=(const PngDataInflater&) = delete;
  bool ready() const { return ready_; }
  std::uint64_t out() const { return out_; }
  bool ended() const { return ended_; }

  // Feeds `data` until it is used up, the stream ends or fails, or `most` bytes have
  // come out; returns the bytes of `data` consumed.
  std::size_t Feed(std::span<const std::uint8_t> data, std::uint64_t most) {
    stream_.next_in = const_cast<Bytef*>(data.data());
    stream_.avail_in = static_cast<uInt>(data.size());
    while (stream_.avail_in > 0 && !ended_ && out_ < most) {
      std::uint8_t scratch[16384];
      const std::uint64_t want = std::min<std::uint64_t>(sizeof scratch, most - out_);
      stream_.next_out = scratch;
      stream_.avail_out = static_cast<uInt>(want);
      const int status = inflate(&stream_, Z_NO_FLUSH);
      out_ += want - stream_.avail_out;  // counted here: zlib's own count may be 32 bits
      if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) ended_ = true;
    }
    return data.size() - stream_.avail_in;
  }

 private:
  z_stream stream_{};
  std::uint64_t out_ = 0;
  bool ready_ = false;
  bool ended_ = false;
};

// The work the scans of one picture of `components` components may cost: 16 full
// passes over a picture at the pixel limit, or 5 for each component where that is more
// (libjpeg's own script for four components costs 19); without a limit of its own,
// the record's largest buffer bounds a picture.
std::uint64_t JpegScanBudget(int components) {
  const std::uint32_t limit = KVImageGetPixelLimit();
  const std::uint64_t pixels =
      std::max<std::uint64_t>(limit != 0 ? limit : std::uint64_t{1} << 29, kJpegBudgetFloor);
  const std::uint64_t passes = std::max<std::uint64_t>(16, 5 * std::uint64_t(components));
  return pixels / 64 * kJpegPassPer64Pixels * passes;
}

// Walks the markers of one JPEG stream, `bytes` from its start-of-image marker on, and
// adds the work of its scans to `*work`: KV_E_IO once that passes the budget. With
// `checkFrame`, each frame header's size goes through CheckPictureSize as well.
KVResult WalkJpegScans(std::span<const std::uint8_t> bytes, bool checkFrame, bool alignRows,
                       std::uint64_t* work) {
  JpegFrame frame;
  bool haveFrame = false;
  std::size_t at = 2;  // past the start-of-image marker
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {
      ++at;  // stray bytes and fill bytes before a marker
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    at += 2;
    if (marker == 0xD9) break;  // end of image
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (at + 2 > bytes.size()) break;
    const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
    if (length < 2 || bytes.size() - at < length) break;  // cut off: the decoder says so
    const std::span<const std::uint8_t> body = bytes.subspan(at + 2, length - 2);
    at += length;
    const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
    if (isFrame) {
      std::uint32_t columns = 0;
      std::uint32_t rows = 0;
      if (!ReadJpegFrame(body, &frame, &columns, &rows)) break;
      if (checkFrame) {
        const KVResult status = CheckPictureSize(columns, rows, KV_FILETYPE_JPEG, bytes.size(),
                                                 alignRows);
        if (status < 0) return status;
      }
      haveFrame = true;
    } else if (marker == 0xDA) {
      if (haveFrame) {
        *work += JpegScanWork(body, frame);
        if (*work > JpegScanBudget(frame.count)) return KV_E_IO;
      }
      at = SkipEntropyData(bytes, at);
    }
  }
  return KV_OK;
}

}  // namespace

KVFileType SniffFileType(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return KV_FILETYPE_PNG;
  if (StartsWith(bytes, "\xff\xd8\xff", 3)) return KV_FILETYPE_JPEG;
  if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return KV_FILETYPE_GIF;
  if (StartsWith(bytes, "II*\0", 4) || StartsWith(bytes, "MM\0*", 4) ||
      StartsWith(bytes, "II+\0", 4) || StartsWith(bytes, "MM\0+", 4)) {
    return KV_FILETYPE_TIFF;
  }
  if (StartsWith(bytes, "BM", 2)) return KV_FILETYPE_BMP;
  return KV_FILETYPE_UNKNOWN;
}

const char* CoderName(KVFileType type) {
  const CoderRow* row = FindCoder(type);
  return row ? row->coder : nullptr;
}

std::uint64_t MaxPixelsFor(KVFileType type, std::uint64_t bytes) {
  const CoderRow* row = FindCoder(type);
  if (row == nullptr) return 0;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - kPixelFloor;
  if (bytes > limit / row->pixelsPerByte) return std::numeric_limits<std::uint64_t>::max();
  return kPixelFloor + bytes * row->pixelsPerByte;
}

KVResult CheckPictureSize(std::uint32_t columns, std::uint32_t rows, KVFileType type,
                          std::uint64_t bytes, bool alignRows) {
  const std::uint64_t pixels = std::uint64_t{columns} * rows;
  const std::uint32_t limit = KVImageGetPixelLimit();
  if (limit != 0 && pixels > limit) return KV_E_OUTOFMEMORY;
  if (columns == 0 || rows == 0 || pixels > MaxPixelsFor(type, bytes)) {
    return KV_E_IO;  // the header claims what the data cannot hold
  }
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  std::int32_t stride = 0;
  std::int32_t size = 0;
  if (columns > kMax || rows > kMax ||
      !KVImageBufferSize(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows),
                         KV_FORMAT_BGRA32, alignRows, &stride, &size)) {
    return KV_E_INVALIDARG;  // no image record can hold it
  }
  return KV_OK;
}

bool TiffDirectoryInBounds(std::span<const std::uint8_t> bytes) {
  const std::optional<TiffDirectory> directory = FirstTiffDirectory(bytes);
  if (!directory) return false;
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    const TiffEntry entry = directory->Entry(i);
    const std::uint64_t size = TiffTypeSize(entry.type);
    if (size == 0) continue;  // an unknown type is skipped by the reader as well
    if (entry.count > std::numeric_limits<std::uint64_t>::max() / size) return false;
    if (entry.count * size <= directory->word) continue;  // held in the entry itself
    if (!directory->reader.Contains(entry.values, entry.count * size)) return false;
  }
  return true;
}

KVResult CheckPngHeader(std::span<const std::uint8_t> bytes, bool alignRows) {
  // The first chunk is the header: its length and "IHDR" at 8, width and height at 16
  // and 20, big-endian.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return KV_OK;
  const auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  return CheckPictureSize(word(16), word(20), KV_FILETYPE_PNG, bytes.size(), alignRows);
}

KVResult CheckJpegScans(std::span<const std::uint8_t> bytes, bool alignRows) {
  std::uint64_t work = 0;
  return WalkJpegScans(bytes, true, alignRows, &work);
}

KVResult CheckTiffJpegScans(std::span<const std::uint8_t> bytes) {
  const std::optional<TiffDirectory> directory = FirstTiffDirectory(bytes);
  if (!directory) return KV_OK;
  TiffEntry found[6];  // compression, strip offsets and sizes, tile offsets and sizes,
                       // old-style JPEG stream
  constexpr std::uint64_t kTags[6] = {259, 273, 279, 324, 325, 513};
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    const TiffEntry entry = directory->Entry(i);
    for (int t = 0; t < 6; ++t) {
      if (entry.tag == kTags[t]) found[t] = entry;
    }
  }
  std::uint64_t compression = 0;
  if (!directory->Value(found[0], 0, &compression) || (compression != 6 && compression != 7)) {
    return KV_OK;
  }
  std::uint64_t work = 0;
  // Each strip or tile holds a JPEG stream of its own; the old-style coding may point
  // at one whole stream besides. Strips may share bytes, so the walk is bounded too:
  // at most the file's size and one byte for each unit of the scans' budget, so that
  // many strips over one long stream cannot make it take long either.
  std::uint64_t walked = 0;
  const auto walk = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset >= bytes.size() || length < 2) return KV_OK;
    const auto part = bytes.subspan(offset, std::min<std::uint64_t>(length, bytes.size() - offset));
    if (part.size() < 2 || part[0] != 0xFF || part[1] != 0xD8) return KV_OK;
    walked += part.size();
    if (walked > bytes.size() + JpegScanBudget(1)) return KV_E_IO;
    return WalkJpegScans(part, false, false, &work);
  };
  for (const int t : {1, 3}) {
    for (std::uint64_t i = 0; i < found[t].count; ++i) {
      std::uint64_t offset = 0;
      std::uint64_t length = 0;
      if (!directory->Value(found[t], i, &offset) || !directory->Value(found[t + 1], i, &length)) {
        break;
      }
      const KVResult status = walk(offset, length);
      if (status < 0) return status;
    }
  }
  std::uint64_t stream = 0;
  if (directory->Value(found[5], 0, &stream)) return walk(stream, bytes.size());
  return KV_OK;
}

KVResult CheckPngTrailingData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return KV_OK;
  const auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
  };
  const std::uint64_t rows = PngRowDataSize(word(16), word(20), bytes[24], bytes[25], bytes[28] == 1);
  if (rows == 0) return KV_OK;
  PngDataInflater inflater;
  if (!inflater.ready()) return KV_OK;
  // Up to the rows' data, then at most kPngTrailingData bytes more.
  std::uint64_t trailing = 0;
  for (std::size_t at = 8; bytes.size() - at >= 12;) {
    const std::uint64_t length = word(at);
    if (length > bytes.size() - at - 12) break;  // cut off: the decoders say so
    const bool data = std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
    if (data && !inflater.ended()) {
      auto chunk = bytes.subspan(at + 8, static_cast<std::size_t>(length));
      if (inflater.out() < rows) {
        chunk = chunk.subspan(inflater.Feed(chunk, rows));
      } else {
        trailing += 12;  // libpng reads the chunk's header and check as well
        if (trailing > kPngTrailingData) return KV_E_IO;
      }
      if (inflater.out() >= rows && !inflater.ended()) {
        const std::uint64_t left = kPngTrailingData + 1 - trailing;
        const auto part = chunk.first(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left)));
        trailing += inflater.Feed(part, std::numeric_limits<std::uint64_t>::max());
        if (trailing > kPngTrailingData) return KV_E_IO;
      }
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return KV_OK;
}

}  // namespace raruz::image_load
