// The file forms of a template's parts and how they map onto the stored record, both
// ways: the head ("tmp"), keys in whole frames ("trk") and the three text-style forms.
#include <cstdio>
#include <iterator>

#include "comic/comic_binary_format.h"
#include "platform/codepage.h"

namespace raruz::comic::binary {
namespace {

// The record's bytes from `offset` on: the head's 4-byte windows cross field borders.
void CopyRecordWindow(const _JXDOMemComicTemplateExTbU& rec, std::size_t offset,
                      std::uint8_t (&window)[4]) {
  // Copies raw bytes because a window may start in one field and end in the next. The caller must
  // pick an offset with at least four record bytes after it.
  std::memcpy(window, reinterpret_cast<const std::uint8_t*>(&rec) + offset, sizeof window);
}

// A flag counts as set only when it is exactly 1; any other value is written as clear. Flags 1, 0,
// 1 give 1 + 4 = 5.
std::int32_t StyleFlagBits(const _JXDOMemComicTextInfoU& style) {
  return (style.StyleFlag1 == 1 ? 1 : 0) | (style.StyleFlag2 == 1 ? 2 : 0) |
         (style.StyleFlag3 == 1 ? 4 : 0);
}

// A set bit sets its flag; a clear bit leaves the flag as an earlier chunk left it.
void ApplyStyleFlagBits(std::int32_t bits, _JXDOMemComicTextInfoU& style) {
  // Bits above the lowest three are ignored. With 5, the first and third flags become 1 and the
  // second keeps its value.
  if (bits & 1) style.StyleFlag1 = 1;
  if (bits & 2) style.StyleFlag2 = 1;
  if (bits & 4) style.StyleFlag3 = 1;
}

}  // namespace

TmpPayload TmpFromRecord(const _JXDOMemComicTemplateExTbU& rec) {
  TmpPayload tmp;
  std::memset(&tmp, 0, sizeof tmp);
  std::memcpy(tmp.Name, rec.Name, sizeof tmp.Name);
  // A name that fills the whole field loses its last byte to the terminator.
  tmp.Name[sizeof tmp.Name - 1] = '\0';
  tmp.TemplateID = rec.TemplateID;
  CopyRecordWindow(rec, offsetof(_JXDOMemComicTemplateExTbU, HeadParam2), tmp.fromHeadParam2);
  // Whole frames, rounded up; the division truncates toward zero, so Duration 0 is 1 frame.
  tmp.frames = (std::int32_t{rec.Duration} - 1) / 100 + 1;
  CopyRecordWindow(rec, offsetof(_JXDOMemComicTemplateExTbU, HeadParam3), tmp.fromHeadParam3);
  CopyRecordWindow(rec, offsetof(_JXDOMemComicTemplateExTbU, HeadParam4), tmp.fromHeadParam4);
  return tmp;
}

// Reverses TmpFromRecord for the frame count, but not for the exact duration: 250 is saved as 3
// frames and comes back as 201, which again saves as 3.
void TmpToRecord(const TmpPayload& tmp, _JXDOMemComicTemplateExTbU& rec) {
  std::memcpy(rec.Name, tmp.Name, sizeof rec.Name);
  rec.Name[sizeof rec.Name - 1] = '\0';
  rec.TemplateID = tmp.TemplateID;
  // Takes only the field's own width; anything else the window carried is dropped, so neighbouring
  // fields are not overwritten.
  std::memcpy(&rec.HeadParam2, tmp.fromHeadParam2, sizeof rec.HeadParam2);
  // Unsigned, so any frame count from a file wraps instead of overflowing.
  rec.Duration = static_cast<std::uint16_t>((static_cast<std::uint32_t>(tmp.frames) - 1u) * 100u + 1u);
  std::memcpy(&rec.HeadParam3, tmp.fromHeadParam3, sizeof rec.HeadParam3);
  std::memcpy(&rec.HeadParam4, tmp.fromHeadParam4, sizeof rec.HeadParam4);
}

FileKey KeyToFile(const ComicKey& key) {
  FileKey out;
  std::memset(&out, 0, sizeof out);
  // Rounds down, unlike the head's frame count: a key at 250 is stored as frame 2 and read back at
  // 200. Times up to 25599 fit the one-byte frame.
  out.frame = static_cast<std::uint8_t>(key.Time / 100);
  std::memcpy(out.Attr, key.Attr, sizeof out.Attr);
  out.SizeX = key.SizeX;
  out.SizeY = key.SizeY;
  out.PosX = key.PosX;
  out.PosY = key.PosY;
  return out;
}

ComicKey KeyFromFile(const FileKey& key) {
  ComicKey out;
  std::memset(&out, 0, sizeof out);
  out.Time = static_cast<std::uint16_t>(key.frame * 100);
  std::memcpy(out.Attr, key.Attr, sizeof out.Attr);
  out.SizeX = key.SizeX;
  out.SizeY = key.SizeY;
  out.PosX = key.PosX;
  out.PosY = key.PosY;
  return out;
}

TxtPayload TxtFromStyle(const _JXDOMemComicTextInfoU& style) {
  TxtPayload txt;
  // SaveToBinary writes the struct's raw bytes, so the rest of colorText after the terminator must
  // be zero, not leftover memory.
  std::memset(&txt, 0, sizeof txt);
  std::memcpy(txt.TextParams, style.TextParams, sizeof txt.TextParams);
  txt.TextParam8 = style.TextParam8;
  txt.TextParam9 = style.TextParam9;
  std::snprintf(txt.colorText, sizeof txt.colorText, "RGB(%d, %d, %d)", style.Color[0],
                style.Color[1], style.Color[2]);
  return txt;
}

// The payload must hold a whole TxtPayload, as Load gets only a pointer. The colour is returned as
// text for LoadBlock to pass to String2Color, which sets the style's colour.
ColorText TxtToStyle(Bytes payload, _JXDOMemComicTextInfoU& style) {
  TxtPayload txt = Load<TxtPayload>(payload.data());
  std::memcpy(style.TextParams, txt.TextParams, sizeof style.TextParams);
  style.TextParam8 = txt.TextParam8;
  ColorText color;
  std::memset(&color, 0, sizeof color);
  const auto* bytes = reinterpret_cast<const char*>(&txt);
  // Blocks whose colour text starts at byte 14 carry no TextParam9.
  if (bytes[offsetof(TxtPayload, TextParam9)] == 'R') {
    style.TextParam9 = 0;
    std::memcpy(color.text, bytes + offsetof(TxtPayload, TextParam9), 50);
    // The 50 bytes run from TextParam9 on into colorText. String2Color reads up to and including
    // index last unless it meets ')' first.
    color.last = 50;
  } else {
    style.TextParam9 = txt.TextParam9;
    std::memcpy(color.text, txt.colorText, sizeof txt.colorText);
    color.last = 48;
  }
  return color;
}

TifFields TifFromStyle(const _JXDOMemComicTextInfoU& style) {
  TifFields tif;
  std::memset(&tif, 0, sizeof tif);
  raruz::platform::WideToNarrow(style.FontName, std::size(style.FontName), tif.FontName,
                                sizeof tif.FontName);
  std::memcpy(tif.Color, style.Color, sizeof tif.Color);
  // TextParam8 is stored twice; TifToStyle reads back only the later copy.
  tif.TextParam8Lead = style.TextParam8;
  tif.TextParam7 = style.TextParam7;
  tif.TextParam8 = style.TextParam8;
  tif.styleFlags = StyleFlagBits(style);
  raruz::platform::WideToNarrow(style.Text, std::size(style.Text), tif.Text, sizeof tif.Text);
  return tif;
}

void TifToStyle(Bytes payload, _JXDOMemComicTextInfoU& style) {
  TifFields tif;
  std::memset(&tif, 0, sizeof tif);
  // Copies kTifSize bytes, the length SaveToBinary gives this chunk, so the payload must have that
  // many. Any part of the struct beyond them stays zero.
  std::memcpy(&tif, payload.data(), kTifSize);
  raruz::platform::NarrowToWide(tif.FontName, sizeof tif.FontName, style.FontName,
                                std::size(style.FontName));
  std::memcpy(style.Color, tif.Color, sizeof style.Color);
  style.TextParam7 = tif.TextParam7;
  style.TextParam8 = tif.TextParam8;
  ApplyStyleFlagBits(tif.styleFlags, style);
  raruz::platform::NarrowToWide(tif.Text, kTifTextBytes, style.Text, std::size(style.Text));
}

// Carries the same style as TifFromStyle, but with the wide strings copied unconverted, so
// characters the code page lacks survive. SaveToBinary writes it after the narrow form.
TiuPayload TiuFromStyle(const _JXDOMemComicTextInfoU& style) {
  TiuPayload tiu;
  std::memset(&tiu, 0, sizeof tiu);
  std::memcpy(tiu.FontName, style.FontName, sizeof tiu.FontName);
  std::memcpy(tiu.Color, style.Color, sizeof tiu.Color);
  tiu.TextParam8Lead = style.TextParam8;
  tiu.TextParam7 = style.TextParam7;
  tiu.TextParam8 = style.TextParam8;
  tiu.styleFlags = StyleFlagBits(style);
  std::memcpy(tiu.Text, style.Text, sizeof tiu.Text);
  return tiu;
}

// Applied after the narrow form, this replaces its converted strings with the exact ones. Saving
// copies by the payload's array sizes and loading by the record's, so the two must stay equal.
void TiuToStyle(const TiuPayload& tiu, _JXDOMemComicTextInfoU& style) {
  std::memcpy(style.FontName, tiu.FontName, sizeof style.FontName);
  std::memcpy(style.Color, tiu.Color, sizeof style.Color);
  style.TextParam7 = tiu.TextParam7;
  style.TextParam8 = tiu.TextParam8;
  ApplyStyleFlagBits(tiu.styleFlags, style);
  std::memcpy(style.Text, tiu.Text, sizeof style.Text);
}

}  // namespace raruz::comic::binary
