// `tpltool extract`, `pack-expression`, `pack-comic` and `resize`: images out of
// templates, templates into packages, and an image through the resampler.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <regex>

#include "commands.h"
#include "describe.h"
#include "tool_error.h"
#include "wide_path.h"

namespace tpltool {
namespace {

// Moves pictures between templates, packages and PNG files. Extract writes a template's images
// out, the two pack commands hand a template and its images to the library's stores, and resize
// runs one image through KVImageResize. Each command loads its input before it touches the output,
// and names a written file on standard output only after the write has returned.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void MakeFolder(const std::string& dir) {
  // An existing path is let through here, and the stat below then makes sure that it is a folder
  // and not a file. Only the last level is made, so the parent must exist.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    FileError(dir, std::string("cannot create the folder: ") + std::strerror(errno));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) FileError(dir, "not a folder");
}

void Wrote(const std::string& path, int w, int h) {
  std::cout << path << " (" << w << " x " << h << ")\n";
}

// The file stem: the name without folder and extension.
std::string Stem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last dot counts, and a leading one does not: 'a/pic.v2.cf4' gives 'pic.v2', while
  // '.cf4' stays whole.
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

void RunExtract(const std::string& file, const std::string& out_dir) {
  const FileKind kind = KindOfPath(file);
  const std::string stem = Stem(file);
  int written = 0;
  const auto write = [&](const RgbaImage& rgba, const char* what) {
    // An image without area is skipped and not counted, so a file with nothing else ends in the
    // 'holds no image' line.
    if (rgba.width <= 0 || rgba.height <= 0) return;
    // For 'a/smile.pak' and the folder 'out' this gives 'out/smile.thumbnail.png'.
    const std::string path = Join(out_dir, stem + "." + what + ".png");
    WritePng(path, rgba);
    Wrote(path, rgba.width, rgba.height);
    ++written;
  };
  // KindOfPackage is asked only about packages; one that is not an expression goes to the comic
  // branch.
  if (kind == FileKind::kPackage && KindOfPackage(file) == PackageKind::kExpression) {
    const auto x = LoadExpression(file);
    // Made only after the load, so an unreadable file leaves no empty folder behind.
    MakeFolder(out_dir);
    if (x->thumbnail) write(x->thumbnail->rgba, "thumbnail");
  } else if (kind == FileKind::kPackage || kind == FileKind::kComicBinary) {
    const auto c = LoadComic(file);
    MakeFolder(out_dir);
    if (c->thumbnail) write(c->thumbnail->rgba, "thumbnail");
    if (!c->stamp.empty()) write(ToRgba(c->stamp.image, file + " stamp"), "stamp");
    if (!c->original.empty()) write(ToRgba(c->original.image, file + " original"), "original");
  } else {
    FileError(file, "extract reads packages (.pak) and comic binary templates (.cf4)");
  }
  if (written == 0) std::cout << file << ": holds no image\n";
}

void RunPackExpression(const std::string& tpl, const std::string& thumbnail, const std::string& out) {
  if (KindOfPath(tpl) != FileKind::kExpressionText) FileError(tpl, "not an expression template (.tpl)");
  const auto x = LoadExpression(tpl);
  {
    // Decode first, so that an unreadable thumbnail is reported by its own name.
    OwnedImage probe;
    LoadImageInto(thumbnail, &probe.image);
  }
  CJXDOMemExpression store(1);
  const std::wstring wout = WidePath(out), wthumb = WidePath(thumbnail);
  int result;
  // Whatever the library throws becomes an error that names the output; main could only report it
  // without the file.
  try {
    result = store.SaveTemplateToFile(wout.c_str(), wthumb.c_str(), x->rec.get());
  } catch (const std::exception& e) {
    FileError(out, std::string("cannot write the package: ") + e.what());
  } catch (...) {
    FileError(out, "cannot write the package");
  }
  if (result != 0) FileError(out, "cannot write the package");
  std::cout << out << '\n';
}

void RunPackComic(const std::string& file, const std::string& sib, const std::string& stamp,
                  const std::string& thumbnail, const std::string& original, const std::string& out) {
  const FileKind kind = KindOfPath(file);
  if (kind != FileKind::kComicBinary && kind != FileKind::kComicAuthored)
    FileError(file, "pack-comic reads a comic template (.cf4, or .cft with an optional --sib)");
  if (kind == FileKind::kComicAuthored && stamp.empty())
    UsageError("pack-comic: a .cft template carries no stamp image: give --stamp IMAGE");
  auto c = LoadComic(file, sib);
  // Images given as options are loaded into the template's own slots; an omitted one leaves what
  // LoadComic put there, so a .cf4 keeps its stamp.
  if (!stamp.empty()) LoadImageInto(stamp, &c->stamp.image);
  if (!original.empty()) LoadImageInto(original, &c->original.image);
  {
    OwnedImage probe;
    // Only tests that the thumbnail decodes, as the store gets its path and not this picture.
    LoadImageInto(thumbnail, &probe.image);
  }
  CJXDOMemComic store(1);
  const std::wstring wout = WidePath(out), wthumb = WidePath(thumbnail);
  // The stamp is passed in every case, the original as null when there is none.
  const int result = store.SaveToFile(wout.c_str(), wthumb.c_str(), 0, c->stored.get(),
                                      &c->stamp.image, c->original.empty() ? nullptr : &c->original.image);
  if (result != 0) FileError(out, "cannot write the package (result " + std::to_string(result) + ")");
  std::cout << out << '\n';
}

void RunResize(const std::string& image, const std::string& size, const std::string& out) {
  // Five digits at most keep stoi far from overflow: the largest side is 99999.
  static const std::regex kSize(R"(([0-9]{1,5})[xX]([0-9]{1,5}))");
  std::smatch m;
  if (!std::regex_match(size, m, kSize)) UsageError("resize: --size takes WIDTHxHEIGHT, e.g. 320x240");
  const int w = std::stoi(m[1]), h = std::stoi(m[2]);
  // The pattern still lets a zero through, as in 0x240.
  if (w < 1 || h < 1) UsageError("resize: width and height must be at least 1");
  OwnedImage src, dst;
  LoadImageInto(image, &src.image);
  const KVResult r = KVImageResize(&src.image, w, h, &dst.image);
  if (r < 0) FileError(image, std::string("the resampler failed (") + KVResultName(r) + ")");
  WritePng(out, ToRgba(dst.image, out));
  Wrote(out, dst.image.width, dst.image.height);
}

}  // namespace tpltool
