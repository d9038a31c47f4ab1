// A comic template with every part in use: four full tracks of 64 keys, 16 full
// sequences, an extension, a text style with text beyond the Basic Multilingual Plane,
// a stamp and an original image. The round-trip tests and the benchmark share it.
#pragma once

#include <cstring>
#include <string>

#include <RARUZezAvudad.h>

namespace rich_template {

inline void Fill(_JXDOMemComicTemplateExTbU& rec) {
  std::memset(&rec, 0, sizeof rec);
  rec.TemplateID = 4242;
  std::memcpy(rec.Name, "1234 rich", 9);
  rec.HeadParam2 = -3;
  rec.Duration = 6301;
  rec.HeadParam3 = 7;
  rec.HeadParam4 = -9;
  for (int t = 0; t < 4; ++t) {
    rec.Tracks[t].KeyCount = 64;
    for (int k = 0; k < 64; ++k) {
      ComicKey& key = rec.Tracks[t].Keys[k];
      key.Time = static_cast<std::uint16_t>(k * 100);
      for (int a = 0; a < 8; ++a) key.Attr[a] = static_cast<std::uint8_t>(t * 64 + k + a);
      key.SizeX = static_cast<std::uint16_t>(10 + k * 15);
      key.SizeY = static_cast<std::uint16_t>(1023 - k * 7);
      key.PosX = static_cast<std::int16_t>(-1000 + k * 31 + t);
      key.PosY = static_cast<std::int16_t>(900 - k * 29);
    }
  }
  StampInfo& st = rec.Stamp;
  st.SubImageCount = 16;
  st.GridDim1 = 4;
  st.GridDim2 = 4;
  st.SequenceCount = 16;
  for (int s = 0; s < 16; ++s) {
    st.Sequences[s].Length = 128;
    for (int f = 0; f < 128; ++f) st.Sequences[s].Frames[f] = static_cast<std::uint8_t>((f + s) % 16);
  }
  rec.HasExtInfo = 1;
  _JXDOMemComicExtInfo& e = rec.ExtInfo;
  e.Speed = 300;
  e.ScaleX = 256;
  e.ScaleY = 200;
  e.OffsetX = -12;
  e.OffsetY = 40;
  e.Opacity = 220;
  e.SubImageRate = 128;
  e.ScaleX2 = 512;
  e.ScaleY2 = -256;
  e.SubImageCount = 16;
  e.GridDim1 = 4;
  e.GridDim2 = 4;
  e.Sequence.Length = 100;
  for (int f = 0; f < 128; ++f) e.Sequence.Frames[f] = static_cast<std::uint8_t>(15 - f % 16);
  rec.HasTextInfo = 1;
  _JXDOMemComicTextInfoU& text = rec.TextInfo;
  for (int i = 0; i < 6; ++i) text.TextParams[i] = static_cast<std::int16_t>(i * 11 - 20);
  const std::u16string font = u"Sans \u00e9";
  const std::u16string words = u"Hello \u4e16\u754c \U0001F600 wave";
  std::memcpy(text.FontName, font.data(), font.size() * 2);
  std::memcpy(text.Text, words.data(), words.size() * 2);
  text.Color[0] = 12;
  text.Color[1] = 34;
  text.Color[2] = 56;
  text.Color[3] = 255;
  text.TextParam7 = 5;
  text.TextParam8 = 6;
  text.StyleFlag1 = 1;
  text.StyleFlag3 = 1;
}

// A w x h image of `format` with a pattern in every byte.
inline void Image(_KVImage& image, int w, int h, std::uint32_t format) {
  KVImageCreate(&image, w, h, format, &KVColorZero);
  const KVImagePixels px(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * image.bytesPerPixel; ++x)
      px.row(image, y)[x] = static_cast<std::uint8_t>(x * 7 + y * 13 + (x >> 3));
}

}  // namespace rich_template
