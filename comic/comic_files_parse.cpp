// The byte-level readers of the comic files: ".cft" templates, ".sib" stamp
// information, the identifier walk, the thumbnail fit and the extension rule.
#include <algorithm>
#include <cstring>

#include "comic/comic_files.h"

namespace raruz::comic::files {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <class T>
T LoadAt(const std::uint8_t* bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

// A key as ".cft" and the binary block store it: whole frames in one byte, the
// attributes, then sizes and positions; the rest of the 20 bytes is not read.
ComicKey KeyFromFileForm(const std::uint8_t* k) {
  ComicKey key{};
  key.Time = static_cast<std::uint16_t>(k[0] * 100);
  std::memcpy(key.Attr, k + 1, sizeof key.Attr);
  key.SizeX = LoadAt<std::uint16_t>(k, 10);
  key.SizeY = LoadAt<std::uint16_t>(k, 12);
  key.PosX = LoadAt<std::int16_t>(k, 14);
  key.PosY = LoadAt<std::int16_t>(k, 16);
  return key;
}

bool ApplyTmp(ByteSource& src, std::uint32_t size, _JXDOMemComicTemplateEx& rec) {
  std::uint8_t p[kTmpPayloadBytes];
  if (size < kTmpPayloadBytes || !src.Read(p, kTmpPayloadBytes)) return false;
  if (!src.Skip(size - kTmpPayloadBytes)) return false;
  std::memcpy(rec.Name, p, sizeof rec.Name);
  rec.HeadParam1 = LoadAt<std::uint32_t>(p, 12);
  rec.HeadParam2 = LoadAt<std::int16_t>(p, 16);
  // Frames count from 1 at time 1; the product wraps in 16 bits as the field does.
  const auto frames = LoadAt<std::uint32_t>(p, 20);
  rec.Duration = static_cast<std::uint16_t>(frames * 100u + 1u);
  rec.HeadParam3 = LoadAt<std::int16_t>(p, 24);
  rec.HeadParam4 = LoadAt<std::int16_t>(p, 28);
  return true;
}

bool ApplyTrk(ByteSource& src, const ChunkHeader& chunk, _JXDOMemComicTemplateEx& rec) {
  if (chunk.Value < 0 || chunk.Value >= kTrackCount) return src.Skip(chunk.Size);
  const std::uint32_t keys = chunk.Size / kFileKeyBytes;
  if (keys > static_cast<std::uint32_t>(kKeysPerTrack)) return false;
  std::uint8_t payload[kKeysPerTrack * kFileKeyBytes];
  if (!src.Read(payload, keys * kFileKeyBytes) || !src.Skip(chunk.Size - keys * kFileKeyBytes))
    return false;
  ComicTrack& track = rec.Tracks[chunk.Value];
  for (std::uint32_t k = 0; k < keys; ++k) track.Keys[k] = KeyFromFileForm(payload + k * kFileKeyBytes);
  track.KeyCount = static_cast<std::uint16_t>(keys);
  return true;
}

bool IsCSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool SpanSource::Read(void* dst, std::uint32_t n) {
  if (n > bytes_.size()) return false;
  if (n > 0) std::memcpy(dst, bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return true;
}

bool SpanSource::Skip(std::uint32_t n) {
  if (n > bytes_.size()) return false;
  bytes_ = bytes_.subspan(n);
  return true;
}

bool TagIs(const char (&tag)[4], const char* three) {
  for (int k = 0; k < 3; ++k)
    if (FoldAscii(tag[k]) != FoldAscii(three[k])) return false;
  return tag[3] == '\0';
}

bool ParseCft(ByteSource& src, _JXDOMemComicTemplateEx& rec) {
  ChunkFileHeader header;
  if (!src.Read(&header, sizeof header) || !TagIs(header.Tag, "jxf")) return false;
  // Every track starts empty; only "trk" chunks fill one.
  for (ComicTrack& track : rec.Tracks) track.KeyCount = 0;
  for (std::int32_t k = 0; k < header.Count; ++k) {
    ChunkHeader chunk;
    if (!src.Read(&chunk, sizeof chunk)) return false;
    bool ok;
    if (TagIs(chunk.Tag, "tmp"))
      ok = ApplyTmp(src, chunk.Size, rec);
    else if (TagIs(chunk.Tag, "trk"))
      ok = ApplyTrk(src, chunk, rec);
    else
      ok = src.Skip(chunk.Size);
    if (!ok) return false;
  }
  return true;
}

bool ParseSib(ByteSource& src, StampInfo& stamp) {
  std::uint8_t bytes[kSibBytes];
  if (!src.Read(bytes, kSibBytes)) return false;
  std::memcpy(&stamp, bytes, kSibBytes);
  return true;
}

bool ReadIdentifierBytes(ByteSource& src, std::uint8_t (&head)[kIdentifierBytes]) {
  ChunkFileHeader header;
  if (!src.Read(&header, sizeof header)) return false;
  for (std::int32_t k = 0; k < header.Count; ++k) {
    ChunkHeader chunk;
    if (!src.Read(&chunk, sizeof chunk)) return false;
    // The identifiers come from the head's own bytes, never from the chunk after it.
    if (TagIs(chunk.Tag, "tmp"))
      return chunk.Size >= kIdentifierBytes && src.Read(head, kIdentifierBytes);
    if (!src.Skip(chunk.Size)) return false;
  }
  return false;
}

std::uint32_t GuidFromIdentifierBytes(const std::uint8_t (&head)[kIdentifierBytes]) {
  std::size_t at = 0;
  while (at < kIdentifierBytes && IsCSpace(head[at])) ++at;
  bool negative = false;
  if (at < kIdentifierBytes && (head[at] == '+' || head[at] == '-')) negative = head[at++] == '-';
  std::uint64_t value = 0;
  bool overflow = false;
  for (; at < kIdentifierBytes && head[at] >= '0' && head[at] <= '9'; ++at) {
    value = value * 10 + (head[at] - '0');
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;  // stays saturated; at most 16 digits, so no 64-bit wrap
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const auto low = static_cast<std::uint32_t>(value);
  return negative ? 0u - low : low;
}

std::uint32_t CustomIdFromIdentifierBytes(const std::uint8_t (&head)[kIdentifierBytes]) {
  return LoadAt<std::uint32_t>(head, 12);
}

bool FitThumbnail(std::int32_t width, std::int32_t height, ThumbnailSize& fit) {
  if (width < 1 || height < 1) return false;
  const std::int64_t w = width;
  const std::int64_t h = height;
  // A side rounds to 0 only for shapes thinner than 1 : 130; it keeps one pixel.
  const auto side = [](std::int64_t scaled) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, kThumbnailSide));
  };
  fit.width = side((kThumbnailSide * w + h / 2) / h);
  fit.height = side((kThumbnailSide * h + w / 2) / w);
  return true;
}

bool HasExtension(const wchar_t* path, const char* ext) {
  if (path == nullptr) return false;
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (*p == L'/') dot = nullptr;
    if (*p == L'.') dot = p;
  }
  if (dot == nullptr) return false;
  std::size_t k = 0;
  for (; dot[k] != L'\0' && ext[k] != '\0'; ++k) {
    const wchar_t c = dot[k];
    if (c > 0x7F || FoldAscii(static_cast<char>(c)) != FoldAscii(ext[k])) return false;
  }
  return dot[k] == L'\0' && ext[k] == '\0';
}

}  // namespace raruz::comic::files
