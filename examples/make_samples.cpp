// Makes the sample files in a folder with the library's own writers: an expression
// template as ".tpl" and ".pak", and a comic template as ".cft" with ".sib", as ".pak"
// and as ".cf4", with a stamp image of numbered, coloured cells, an extension that
// drives the sub-images, and thumbnails. Run: make_samples FOLDER
//
// The library writes packages and ".tpl" text; the authored ".cft" / ".sib" pair has
// no writer in the library (it comes from the authoring side), so it is laid out here
// byte by byte, and the ".cf4" is the binary block the comic package carries.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

#include "pictures/canvas.h"
#include "inspect/package_reader.h"
#include "pictures/rgba_image.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

using namespace tpltool;

namespace {

constexpr int kCellsAcross = 4, kCellsDown = 2, kCellSize = 48;

// Eight cells, each its own colour with its number in white.
RgbaImage StampPicture() {
  static constexpr Rgba kColours[] = {{230, 60, 50, 255},  {240, 150, 40, 255}, {230, 210, 40, 255},
                                      {80, 180, 70, 255},  {40, 170, 170, 255}, {50, 110, 220, 255},
                                      {130, 70, 200, 255}, {210, 70, 160, 255}};
  RgbaImage img(kCellsAcross * kCellSize, kCellsDown * kCellSize, Rgba{0, 0, 0, 255});
  for (int k = 0; k < kCellsAcross * kCellsDown; ++k) {
    const int x = (k % kCellsAcross) * kCellSize, y = (k / kCellsAcross) * kCellSize;
    FillRect(img, x, y, kCellSize, kCellSize, kColours[k]);
    const std::string n = std::to_string(k);
    DrawText(img, x + (kCellSize - TextWidth(n, 4)) / 2, y + (kCellSize - 7 * 4) / 2, n,
             Rgba{255, 255, 255, 255}, 4);
  }
  return img;
}

// A wide picture (fitted into 65 x 65 by the writers): a face on a blue ground.
RgbaImage ThumbnailPicture(bool smiling) {
  RgbaImage img(120, 90, Rgba{70, 130, 200, 255});
  FillRect(img, 30, 10, 60, 70, Rgba{250, 215, 160, 255});
  FillRect(img, 43, 30, 8, 8, Rgba{30, 30, 30, 255});
  FillRect(img, 69, 30, 8, 8, Rgba{30, 30, 30, 255});
  for (int x = 44; x <= 76; ++x) {
    const int dy = smiling ? ((x - 60) * (x - 60)) / 40 : 0;
    FillRect(img, x, 62 - dy, 2, 3, Rgba{180, 40, 40, 255});
  }
  return img;
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Chunk(std::vector<std::uint8_t>& b, const char* tag, std::uint32_t value,
           const std::vector<std::uint8_t>& payload) {
  b.insert(b.end(), tag, tag + 4);
  Put32(b, value);
  Put32(b, static_cast<std::uint32_t>(payload.size()));
  Put32(b, 0);
  b.insert(b.end(), payload.begin(), payload.end());
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) FileError(path, "cannot write");
}

// An authored comic template: a balloon that fades in, swells and bobs over 12 frames,
// on two tracks.
std::vector<std::uint8_t> AuthoredTemplate() {
  std::vector<std::uint8_t> tmp(32, 0);
  std::memcpy(tmp.data(), "7001 wave", 9);  // the leading number is the template's GUID
  tmp[20] = 12;                             // frames
  std::vector<std::uint8_t> file;
  file.insert(file.end(), {'j', 'x', 'f', 0});
  Put32(file, 3);
  Chunk(file, "tmp", 0, tmp);
  for (int track = 0; track < 2; ++track) {
    std::vector<std::uint8_t> keys;
    // Fades in, swells and shrinks back, drifts right while it bobs up and down.
    static constexpr int kOpacity[] = {40, 200, 255, 255, 180};
    static constexpr int kWidth[] = {64, 80, 96, 80, 64};
    static constexpr int kBob[] = {0, 12, 0, 12, 0};
    for (int k = 0; k < 5; ++k) {
      keys.push_back(static_cast<std::uint8_t>(k * 3));  // frame of the key
      const std::uint8_t attr[8] = {0, static_cast<std::uint8_t>(kOpacity[k]), 0, 0, 0, 0, 0, 0};
      keys.insert(keys.end(), attr, attr + 8);
      keys.push_back(0);
      Put16(keys, static_cast<std::uint16_t>(kWidth[k] + 16 * track));
      Put16(keys, static_cast<std::uint16_t>(kWidth[4 - k] * 3 / 4));
      Put16(keys, static_cast<std::uint16_t>(20 * k - 30 * track));
      Put16(keys, static_cast<std::uint16_t>(track == 0 ? kBob[k] : 40 - 2 * kBob[k]));
      Put16(keys, 0);
    }
    Chunk(file, "trk", static_cast<std::uint32_t>(track), keys);
  }
  return file;
}

// The stamp information: eight sub-images in a 4 x 2 grid, shown 0, 1, ..., 7.
std::vector<std::uint8_t> StampInformation() {
  StampInfo s{};
  s.SubImageCount = kCellsAcross * kCellsDown;
  s.GridDim1 = kCellsAcross;
  s.GridDim2 = kCellsDown;
  s.SequenceCount = 1;
  s.Sequences[0].Length = 8;
  for (int f = 0; f < 8; ++f) s.Sequences[0].Frames[f] = static_cast<std::uint8_t>(f);
  std::vector<std::uint8_t> bytes(sizeof s);
  std::memcpy(bytes.data(), &s, sizeof s);
  return bytes;
}

void MakeExpression(const std::string& dir) {
  _JXDOMemExpressionTemplateEx rec{};
  rec.GUID = 4242;
  for (int i = 0; i < 36; ++i) rec.Data.MorphTarget[i] = static_cast<std::uint16_t>((i * 37) % 101);
  for (int i = 0; i < 12; ++i) rec.Data.BoneControl[i] = static_cast<std::uint16_t>(100 + 5 * i);
  const DeformEntry entries[] = {{5, 0, 0}, {6, 0, 0}, {0, 1, 40}, {1, 3, -25}, {2, 7, 80},
                                 {3, 2, -60}, {4, 9, 15}};
  rec.Data.DeformCount = sizeof entries / sizeof entries[0];
  std::memcpy(rec.Data.Deform, entries, sizeof entries);
  CJXDOMemExpression store(1);
  const std::wstring tpl = WidePath(dir + "/smile.tpl"), pak = WidePath(dir + "/smile.pak"),
                     thumb = WidePath(dir + "/smile-thumbnail.png");
  if (store.SaveTemplateToFile(tpl.c_str(), nullptr, &rec) != 0) FileError(dir + "/smile.tpl", "cannot write");
  if (store.SaveTemplateToFile(pak.c_str(), thumb.c_str(), &rec) != 0) FileError(dir + "/smile.pak", "cannot write");
}

void MakeComic(const std::string& dir) {
  const std::string cft = dir + "/wave.cft", sib = dir + "/wave.sib";
  WriteBytes(cft, AuthoredTemplate());
  WriteBytes(sib, StampInformation());
  CJXDOMemComic store(1);
  const std::wstring wcft = WidePath(cft), wsib = WidePath(sib);
  if (store.AddFromFile(wcft.c_str(), wsib.c_str()) != 0) FileError(cft, "the comic store cannot read it");
  // The extension plays the eight cells twice over 16 frames, at half size to the right.
  _JXDOMemComicExtInfo ext{};
  store.GetExtInfo(0, &ext);
  ext.ScaleX = ext.ScaleY = 384;
  ext.OffsetX = 24;
  store.SetExtInfo(0, &ext);
  store.SetExtSubImageInfo(0, 16, kCellsDown, kCellsAcross);
  for (int f = 0; f < 16; ++f) store.SetExtSubImageKey(0, f, f % 8);
  _JXDOMemComicTemplateExTbU rec{};
  if (store.GetExTbTemplate(0, &rec) != 0) FileError(cft, "the comic store cannot return it");
  rec.TemplateID = 9001;

  _KVImage stamp{};
  const std::wstring wstamp = WidePath(dir + "/wave-stamp.png");
  if (KVImageLoadFromFile(&stamp, nullptr, wstamp.c_str()) < 0) FileError(dir + "/wave-stamp.png", "cannot load");
  const std::string pak = dir + "/wave.pak";
  const std::wstring wpak = WidePath(pak), thumb = WidePath(dir + "/wave-thumbnail.png");
  const int saved = store.SaveToFile(wpak.c_str(), thumb.c_str(), 0, &rec, &stamp, nullptr);
  KVImageFree(&stamp);
  if (saved != 0) FileError(pak, "cannot write");
  // The package's "dat" entry is the comic binary block: on its own it is the ".cf4".
  const PackageFile package(pak);
  if (const PackageEntry* dat = package.Find("dat")) WriteBytes(dir + "/wave.cf4", package.Payload(*dat));
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: make_samples FOLDER\n"
      "Writes the sample templates and pictures into FOLDER (made if missing).\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << (argc == 2 ? std::string("make_samples: unknown option ") + argv[1] + "\n" : "") << kUsage;
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    std::cerr << "make_samples: " << dir << ": cannot create the folder: " << made.message() << '\n';
    return 1;
  }
  try {
    WritePng(dir + "/wave-stamp.png", StampPicture());
    WritePng(dir + "/wave-thumbnail.png", ThumbnailPicture(false));
    WritePng(dir + "/smile-thumbnail.png", ThumbnailPicture(true));
    MakeExpression(dir);
    MakeComic(dir);
  } catch (const ToolError& e) {
    std::cerr << "make_samples: " << e.what() << '\n';
    return 1;
  }
  std::cout << "samples written to " << dir << '\n';
  return 0;
}
