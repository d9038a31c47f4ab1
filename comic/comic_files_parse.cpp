// The byte-level readers of the comic files: ".cft" templates, ".sib" stamp
// information, the identifier walk, the thumbnail fit and the extension rule.
#include <algorithm>
#include <cstring>

#include "comic/comic_files.h"
#include "platform/file.h"

namespace raruz::comic::files {

namespace {

using binary::FileKey;
using binary::KeyFromFile;
using binary::Load;
using binary::TmpPayload;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The authored head has the binary block's layout, but its word at 12 is HeadParam1
// (there is no TemplateID) and its frames count from 0: frames x 100 + 1, wrapping in
// 16 bits as the field does.
bool ApplyTmp(ByteSource& src, std::uint32_t size, _JXDOMemComicTemplateEx& rec) {
  TmpPayload tmp;
  if (size < sizeof tmp || !src.Read(&tmp, sizeof tmp) || !src.Skip(size - sizeof tmp))
    return false;
  std::memcpy(rec.Name, tmp.Name, sizeof rec.Name);
  rec.HeadParam1 = tmp.TemplateID;
  std::memcpy(&rec.HeadParam2, tmp.fromHeadParam2, sizeof rec.HeadParam2);
  rec.Duration = static_cast<std::uint16_t>(static_cast<std::uint32_t>(tmp.frames) * 100u + 1u);
  std::memcpy(&rec.HeadParam3, tmp.fromHeadParam3, sizeof rec.HeadParam3);
  std::memcpy(&rec.HeadParam4, tmp.fromHeadParam4, sizeof rec.HeadParam4);
  return true;
}

// A track chunk naming no track is passed whatever it holds.
bool ApplyTrk(ByteSource& src, const ChunkHeader& chunk, _JXDOMemComicTemplateEx& rec) {
  if (chunk.value < 0 || chunk.value >= kTrackCount) return src.Skip(chunk.size);
  const std::uint32_t keys = chunk.size / sizeof(FileKey);
  if (keys > static_cast<std::uint32_t>(kKeysPerTrack)) return false;
  FileKey payload[kKeysPerTrack];
  const std::uint32_t key_bytes = keys * static_cast<std::uint32_t>(sizeof(FileKey));
  if (!src.Read(payload, key_bytes) || !src.Skip(chunk.size - key_bytes)) return false;
  ComicTrack& track = rec.Tracks[chunk.value];
  for (std::uint32_t k = 0; k < keys; ++k) track.Keys[k] = KeyFromFile(payload[k]);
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

bool TagIs(const char* tag, const char* three) {
  for (int k = 0; k < 3; ++k)
    if (FoldAscii(tag[k]) != FoldAscii(three[k])) return false;
  return tag[3] == '\0';
}

bool ParseCft(ByteSource& src, _JXDOMemComicTemplateEx& rec) {
  FileHeader header;
  if (!src.Read(&header, sizeof header) || !TagIs(header.tag, "jxf")) return false;
  // Every track starts empty; only "trk" chunks fill one.
  for (ComicTrack& track : rec.Tracks) track.KeyCount = 0;
  for (std::int32_t k = 0; k < header.count; ++k) {
    ChunkHeader chunk;
    if (!src.Read(&chunk, sizeof chunk)) return false;
    bool ok;
    if (TagIs(chunk.tag, "tmp"))
      ok = ApplyTmp(src, chunk.size, rec);
    else if (TagIs(chunk.tag, "trk"))
      ok = ApplyTrk(src, chunk, rec);
    else
      ok = src.Skip(chunk.size);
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
  FileHeader header;
  if (!src.Read(&header, sizeof header)) return false;
  for (std::int32_t k = 0; k < header.count; ++k) {
    ChunkHeader chunk;
    if (!src.Read(&chunk, sizeof chunk)) return false;
    // The identifiers come from the head's own bytes, never from the chunk after it. The
    // tag compares exactly, as the loader compares it: "TMP" is not the head it loads.
    if (chunk.tag == binary::kTmpTag)
      return chunk.size >= kIdentifierBytes && src.Read(head, kIdentifierBytes);
    if (!src.Skip(chunk.size)) return false;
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
  return Load<std::uint32_t>(reinterpret_cast<const std::byte*>(head) + 12);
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
  const wchar_t* dot = raruz::platform::PathExtension(path);
  if (*dot == L'\0') return false;
  std::size_t k = 0;
  for (; dot[k] != L'\0' && ext[k] != '\0'; ++k) {
    const wchar_t c = dot[k];
    if (c > 0x7F || FoldAscii(static_cast<char>(c)) != FoldAscii(ext[k])) return false;
  }
  return dot[k] == L'\0' && ext[k] == '\0';
}

}  // namespace raruz::comic::files
