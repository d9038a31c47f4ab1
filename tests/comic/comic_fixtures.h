// Builders for comic test records: templates with numbered keys, a default stamp and
// driving extensions, and a store that exposes its protected helpers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "comic/comic_store.h"

namespace comic_test {

// A template named `name` whose track t holds keys[t] keys; key k of track t has Time
// 10 * k, distinct sizes and positions and opacity 100. The stamp has one sequence of
// length 1.
inline _JXDOMemComicTemplateEx MakeTemplate(const char* name, std::uint32_t id,
                                            std::initializer_list<int> keys = {}) {
  _JXDOMemComicTemplateEx t;
  std::memset(&t, 0, sizeof t);
  t.TemplateID = id;
  std::memcpy(t.Name, name, std::min(std::strlen(name), sizeof t.Name));
  t.HeadParam1 = 0x01020304;
  t.HeadParam3 = 7;
  t.HeadParam4 = 9;
  t.Duration = 400;
  int track = 0;
  for (int count : keys) {
    t.Tracks[track].KeyCount = static_cast<std::uint16_t>(count);
    for (int k = 0; k < count && k < 64; ++k) {
      ComicKey& key = t.Tracks[track].Keys[k];
      key.Time = static_cast<std::uint16_t>(10 * k);
      key.Attr[0] = static_cast<std::uint8_t>(track);
      key.Attr[1] = 100;
      key.SizeX = static_cast<std::uint16_t>(100 + k);
      key.SizeY = static_cast<std::uint16_t>(200 + k);
      key.PosX = static_cast<std::int16_t>(k - 5);
      key.PosY = static_cast<std::int16_t>(5 - k);
    }
    ++track;
  }
  t.Stamp.SequenceCount = 1;
  t.Stamp.Sequences[0].Length = 1;
  t.Stamp.Sequences[0].Frames[0] = 2;
  return t;
}

// The identity extension, as GetExtInfo gives it for a record without one.
inline _JXDOMemComicExtInfo IdentityExtension() {
  _JXDOMemComicExtInfo e;
  std::memset(&e, 0, sizeof e);
  e.Speed = e.ScaleX = e.ScaleY = 256;
  e.Opacity = e.SubImageRate = 256;
  e.ScaleX2 = e.ScaleY2 = 256;
  return e;
}

// An extension that drives a sub-image sequence of `length` frames 0, 1, 2, ...
inline _JXDOMemComicExtInfo DrivingExtension(std::uint16_t length, std::uint16_t rate = 256) {
  _JXDOMemComicExtInfo e = IdentityExtension();
  e.SubImageRate = rate;
  e.StampImageID = 12;
  e.SubImageCount = 4;
  e.GridDim1 = 2;
  e.GridDim2 = 2;
  e.Sequence.Length = length;
  for (int k = 0; k < 128; ++k) e.Sequence.Frames[k] = static_cast<std::uint8_t>(k);
  return e;
}

inline _JXDOMemComicTemplateEx WithExtension(_JXDOMemComicTemplateEx t,
                                             const _JXDOMemComicExtInfo& e) {
  t.HasExtInfo = 1;
  t.ExtInfo = e;
  return t;
}

// The played form of one template, through a store.
inline _JXDOMemComicTemplate Played(_JXDOMemComicTemplateEx t, int* result = nullptr) {
  CJXDOMemComic store(1);
  store.AddExTemplate(&t);
  _JXDOMemComicTemplate out;
  std::memset(&out, 0xAB, sizeof out);
  const int r = store.GetTemplate(0, &out);
  if (result != nullptr) *result = r;
  return out;
}

// Test name of a table case from its `what`: letters and digits, the rest '_'.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.what;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};

class TestComic : public CJXDOMemComic {
 public:
  using CJXDOMemComic::CJXDOMemComic;
  using CJXDOMemComic::String2Color;
};

}  // namespace comic_test
