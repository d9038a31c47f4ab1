// Piecewise PNG: each piece of rows is filtered and deflated by a worker thread into a
// raw deflate run ending on a byte boundary (a sync flush), primed with the filtered
// bytes before it, and framed there as IDAT chunks with their CRCs; the runs joined
// under one zlib header and one Adler-32 are a single stream, which any PNG reader
// inflates as it would one made in one go.
#include "pictures/png_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "files/os_files.h"

namespace tpltool {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// Pieces of about 1 MiB of filtered rows: enough of them that the threads finish
// together, each large enough that its primer and flush cost nothing.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr unsigned kMostThreads = 16;

struct Piece {
  std::int32_t first = 0;  // rows [first, last)
  std::int32_t last = 0;
  std::string chunks;  // the piece's deflate run as whole IDAT chunks
  uLong adler = 1;
  std::size_t length = 0;  // filtered bytes
  bool ok = false;
};

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const char* data, std::size_t n) {
  PutU32(out, static_cast<std::uint32_t>(n));
  const std::size_t at = out.size();
  out.append(type, 4);
  out.append(data, n);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + at);
  PutU32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(n + 4))));
}

// Row y with the "up" filter: its filter byte, then each byte less the one above it.
void FilterRow(const PngRowSource& row, std::int32_t y, std::size_t stride, std::vector<std::uint8_t>& above,
               std::vector<std::uint8_t>& current, std::vector<std::uint8_t>& out) {
  row(y, current.data());
  out[0] = 2;
  for (std::size_t k = 0; k < stride; ++k) out[k + 1] = static_cast<std::uint8_t>(current[k] - above[k]);
  above.swap(current);
}

void DeflatePiece(const PngRowSource& row, std::size_t stride, int level, int strategy, bool final, Piece& piece) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return;
  std::vector<std::uint8_t> above(stride, 0), current(stride), filtered(stride + 1);
  // The rows before the piece, filtered as the piece before wrote them: its dictionary.
  const auto rows_in_window = static_cast<std::int32_t>((kWindow + stride) / (stride + 1));
  const std::int32_t primer = std::max(0, piece.first - rows_in_window);
  if (primer > 0) row(primer - 1, above.data());
  std::vector<std::uint8_t> dictionary;
  for (std::int32_t y = primer; y < piece.first; ++y) {
    FilterRow(row, y, stride, above, current, filtered);
    dictionary.insert(dictionary.end(), filtered.begin(), filtered.end());
  }
  bool ok = true;
  if (!dictionary.empty()) {
    const std::size_t n = std::min(dictionary.size(), kWindow);
    ok = deflateSetDictionary(&z, dictionary.data() + dictionary.size() - n, static_cast<uInt>(n)) == Z_OK;
  }
  std::string deflated;
  std::uint8_t out[65536];
  for (std::int32_t y = piece.first; ok && y < piece.last; ++y) {
    FilterRow(row, y, stride, above, current, filtered);
    piece.adler = adler32(piece.adler, filtered.data(), static_cast<uInt>(filtered.size()));
    piece.length += filtered.size();
    const bool end = y + 1 == piece.last;
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    const int flush = !end ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH;
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) ok = false;
      deflated.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
    } while (ok && (z.avail_in > 0 || z.avail_out == 0));
  }
  deflateEnd(&z);
  for (std::size_t at = 0; ok && at < deflated.size(); at += kIdatBytes)
    PutChunk(piece.chunks, "IDAT", deflated.data() + at, std::min(kIdatBytes, deflated.size() - at));
  piece.ok = ok;
}

}  // namespace

std::string WritePiecewisePng(std::int32_t width, std::int32_t height, int channels, int level, int strategy,
                              const PngRowSource& row) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // The pieces are fixed by the size alone.
  const auto rows_per_piece = static_cast<std::int32_t>(std::max<std::size_t>(1, kPieceBytes / (stride + 1)));
  std::vector<Piece> pieces;
  for (std::int32_t y = 0; y < height; y += rows_per_piece) {
    Piece p;
    p.first = y;
    p.last = static_cast<std::int32_t>(std::min<std::int64_t>(height, std::int64_t{y} + rows_per_piece));
    pieces.push_back(std::move(p));
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < pieces.size(); i = next++)
      DeflatePiece(row, stride, level, strategy, i + 1 == pieces.size(), pieces[i]);
  };
  const unsigned threads = std::clamp(os::UsableProcessors(), 1u, kMostThreads);
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < std::min<std::size_t>(threads, pieces.size()); ++k) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();

  for (const Piece& p : pieces)
    if (!p.ok) return {};
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutU32(ihdr, static_cast<std::uint32_t>(width));
  PutU32(ihdr, static_cast<std::uint32_t>(height));
  const char type = channels == 4 ? 6 : channels == 3 ? 2 : 0;
  ihdr += std::string{'\x08', type, '\0', '\0', '\0'};
  PutChunk(png, "IHDR", ihdr.data(), ihdr.size());
  // One zlib stream over the IDAT chunks: its header (deflate with a 32 KiB window, the
  // level's class, no dictionary), the pieces' runs, the Adler-32 of all filtered rows.
  const int flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78;
  unsigned flg = static_cast<unsigned>(flevel) << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  const char header[2] = {static_cast<char>(cmf), static_cast<char>(flg)};
  PutChunk(png, "IDAT", header, sizeof header);
  uLong adler = 1;
  std::size_t total = png.size() + 16 + 12;  // and the Adler-32's chunk and IEND
  for (const Piece& p : pieces) total += p.chunks.size();
  png.reserve(total);
  for (Piece& p : pieces) {
    png += p.chunks;
    adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
    std::string().swap(p.chunks);
  }
  std::string trailer;
  PutU32(trailer, static_cast<std::uint32_t>(adler));
  PutChunk(png, "IDAT", trailer.data(), trailer.size());
  PutChunk(png, "IEND", "", 0);
  return png;
}

}  // namespace tpltool
