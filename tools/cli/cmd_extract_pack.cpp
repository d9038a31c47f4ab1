// `tpltool extract`, `pack-expression`, `pack-comic` and `resize`: images out of
// templates, templates into packages, and an image through the resampler.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <regex>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "files/atomic_output.h"
#include "files/file_bytes.h"
#include "files/interrupt_cleanup.h"
#include "files/os_files.h"
#include "pictures/fit.h"
#include "cli/commands.h"
#include "inspect/describe.h"
#include "files/progress.h"
#include "inspect/warnings.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace tpltool {
namespace {

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : os::Join(dir, name);
}

// Makes the folder when it is missing; true when this call made it. A folder made here
// goes again, when empty, if an interruption ends the tool while `made` is registered.
bool MakeFolder(const std::string& dir, InterruptCleanup& made) {
  int error = 0;
  {
    const HoldInterrupts hold;
    error = os::MakeFolder(dir);
    if (error == 0) made.Set(InterruptCleanup::Kind::kMadeFolder, dir);
  }
  if (error == 0) return true;
  if (error != EEXIST) FileError(dir, "cannot create the folder: " + ErrnoCause(error));
  os::FileStatus st;
  if (os::Status(dir, true, &st) != 0 || !st.folder) FileError(dir, "exists and is not a folder");
  return false;
}

void Wrote(const std::string& path, int w, int h) {
  std::cout << PathForDisplay(path) << " (" << w << " x " << h << ")\n";
}

// The file stem: the name without folder and extension.
std::string Stem(const std::string& path) {
  std::string name = os::NameOf(path);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

void RunExtract(const std::string& file, const std::string& out_dir) {
  const FileKind kind = KindOfPath(file);
  const Progress progress("reading " + PathForDisplay(file));
  std::vector<std::pair<RgbaImage, const char*>> images;
  // What cannot be shown is said, and the other pictures still come.
  const auto add_thumbnail = [&](const std::optional<Thumbnail>& t) {
    if (!t) return;
    if (t->rgba) images.emplace_back(*t->rgba, "thumbnail");
    else Warn(file, std::string("the thumbnail's pixel format ") + FormatName(t->format) + " cannot be shown: not written");
  };
  const auto add_image = [&](const OwnedImage& i, const char* what) {
    if (i.empty()) return;
    if (CanShow(i.image.format)) images.emplace_back(ToRgba(i.image, file + " " + what), what);
    else Warn(file, std::string("the ") + what + " image's pixel format " + FormatName(i.image.format) +
                        " cannot be shown: not written");
  };
  if (kind == FileKind::kPackage && KindOfPackage(file) == PackageKind::kExpression) {
    add_thumbnail(LoadExpression(file)->thumbnail);
  } else if (kind == FileKind::kPackage || kind == FileKind::kComicBinary) {
    const auto c = LoadComic(file);
    add_thumbnail(c->thumbnail);
    add_image(c->stamp, "stamp");
    add_image(c->original, "original");
  } else {
    FileError(file, "extract reads packages (.pak) and comic binary templates (.cf4)");
  }
  std::erase_if(images, [](const auto& i) { return i.first.width <= 0 || i.first.height <= 0; });
  if (images.empty()) {
    std::cout << file << ": holds no image\n";
    return;
  }
  // Every picture is written in full before any is put in place: a failure leaves
  // neither a part of the set nor a folder this call made.
  InterruptCleanup made_cleanup;
  const bool made = MakeFolder(out_dir, made_cleanup);
  try {
    const std::string stem = Stem(file);
    std::vector<std::unique_ptr<AtomicOutput>> outputs;
    for (const auto& [rgba, what] : images) {
      outputs.push_back(std::make_unique<AtomicOutput>(Join(out_dir, stem + "." + what + ".png"), Links::kRefuse));
      progress.Step("writing " + PathForDisplay(outputs.back()->target()), outputs.size(), images.size());
      std::string why;
      if (!EncodePng(outputs.back()->stream(), rgba, kToolPngSettings, why))
        FileError(outputs.back()->target(), "cannot write the PNG file: " + why);
      outputs.back()->Finish();
    }
    // The set goes in place whole: an interruption waits for the renames.
    const HoldInterrupts hold;
    progress.Done();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      outputs[i]->Commit();
      Wrote(outputs[i]->target(), images[i].first.width, images[i].first.height);
    }
  } catch (...) {
    if (made) os::RemoveEmptyFolder(out_dir);  // only when empty: nothing of the user's goes
    throw;
  }
  made_cleanup.Clear();  // the set is in place: the folder stays
}

// The library's package writers write into a scratch folder beside `out`, and the
// package is then put in place as every output of the tool is: so an interruption
// leaves none of the writer's temporaries beside the target (the folder goes whole).
template <class Write>
void PackThroughScratch(const std::string& out, Write write) {
  // A name the library's writers could not take is refused, as they would refuse it.
  (void)WidePath(out);
  CheckOutputTarget(out);
  ScratchFolder scratch(FolderOf(out));
  const std::string written = os::Join(scratch.path(), "package.pak");
  write(written);
  std::string bytes, why;
  if (!ReadRegularFile(written, std::size_t{1} << 31, bytes, why)) FileError(out, "cannot read back the package: " + why);
  WriteFileAtomically(out, bytes);
}

void RunPackExpression(const std::string& tpl, const std::string& thumbnail, const std::string& out) {
  if (KindOfPath(tpl) != FileKind::kExpressionText) FileError(tpl, "not an expression template (.tpl)");
  const auto x = LoadExpression(tpl);
  {
    // Decode first, so that an unreadable thumbnail is reported by its own name.
    OwnedImage probe;
    LoadImageInto(thumbnail, &probe.image);
  }
  CheckOutputTarget(out);
  if (LowerExtension(out) != ".pak") Warn(out, "the file written is a package, whose files end in .pak");
  CJXDOMemExpression store(1);
  const std::wstring wthumb = WidePath(thumbnail);
  PackThroughScratch(out, [&](const std::string& path) {
    const std::wstring wout = WidePath(path);
    int result;
    try {
      result = store.SaveTemplateToFile(wout.c_str(), wthumb.c_str(), x->rec.get());
    } catch (const CFileException& e) {
      // The store's file layer reports the system's error; its own text is not for users.
      const int error = os::ErrnoOfLibraryError(e.m_lOsError);
      FileError(out, "cannot write the package: " + (error ? ErrnoCause(error) : std::string("the write failed")),
                error ? ErrnoName(error) : std::string());
    } catch (...) {
      FileError(out, "cannot write the package");
    }
    if (result != 0) FileError(out, "the expression store cannot write the package (result " + std::to_string(result) + ")", std::to_string(result));
  });
  std::cout << PathForDisplay(out) << '\n';
}

void RunPackComic(const std::string& file, const std::string& sib, const std::string& stamp,
                  const std::string& thumbnail, const std::string& original, const std::string& out) {
  const FileKind kind = KindOfPath(file);
  if (kind != FileKind::kComicBinary && kind != FileKind::kComicAuthored)
    FileError(file, "pack-comic reads a comic template (.cf4, or .cft with an optional --sib)");
  if (kind == FileKind::kComicAuthored && stamp.empty())
    UsageError("pack-comic: a .cft template carries no stamp image: give --stamp IMAGE");
  auto c = LoadComic(file, sib);
  if (!stamp.empty()) LoadImageInto(stamp, &c->stamp.image);
  if (!original.empty()) LoadImageInto(original, &c->original.image);
  {
    OwnedImage probe;
    LoadImageInto(thumbnail, &probe.image);
  }
  CheckOutputTarget(out);
  if (LowerExtension(out) != ".pak") Warn(out, "the file written is a package, whose files end in .pak");
  if (!sib.empty() && kind != FileKind::kComicAuthored)
    Warn(file, "--sib is ignored: only a .cft is read with stamp information");
  if (!original.empty() && c->stored->HasTextInfo != 1)
    Warn(original, "--original is dropped: a package keeps the original image only for a template with a text style");
  CJXDOMemComic store(1);
  const std::wstring wthumb = WidePath(thumbnail);
  PackThroughScratch(out, [&](const std::string& path) {
    const std::wstring wout = WidePath(path);
    const int result = store.SaveToFile(wout.c_str(), wthumb.c_str(), 0, c->stored.get(),
                                        &c->stamp.image, c->original.empty() ? nullptr : &c->original.image);
    if (result == -2 && c->original.empty())
      FileError(file, "the template has a text style, which a package keeps with its original image: give --original IMAGE");
    if (result != 0)
      FileError(out, "the comic store cannot write the package (result " + std::to_string(result) + ")",
                std::to_string(result));
  });
  std::cout << PathForDisplay(out) << '\n';
}

namespace {

// "WIDTHxHEIGHT", each 1 to 65535; a usage error naming the option otherwise.
Size ParseSize(const std::string& text, const char* option) {
  static const std::regex kSize(R"(([0-9]{1,9})[xX]([0-9]{1,9}))");
  std::smatch m;
  if (!std::regex_match(text, m, kSize))
    UsageError(std::string("resize: ") + option + " takes WIDTHxHEIGHT, e.g. 320x240 (got '" + text + "')");
  const long w = std::stol(m[1]), h = std::stol(m[2]);
  if (w < 1 || h < 1 || w > 65535 || h > 65535)
    UsageError(std::string("resize: ") + option + " " + text + ": width and height must be 1 to 65535");
  return {static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

void RunResize(const std::string& image, const std::string& size, const std::string& fit,
               const std::string& out) {
  if (size.empty() == fit.empty()) UsageError("resize: give either --size WIDTHxHEIGHT or --fit WIDTHxHEIGHT");
  CheckOutputTarget(out);  // a device or a missing folder is the cause, before the name's form
  if (LowerExtension(out) != ".png") UsageError("resize: -o names the PNG to write (OUT.png)");
  const Size asked = ParseSize(size.empty() ? fit : size, size.empty() ? "--fit" : "--size");
  OwnedImage src, dst;
  LoadImageInto(image, &src.image);
  const Size s = size.empty() ? FitInto(src.image.width, src.image.height, asked) : asked;
  // The resampler's buffers are counted in signed 32 bits, as are the tool's rows.
  const std::uint64_t bytes = std::uint64_t(s.width) * std::uint64_t(s.height) *
                              std::uint64_t(std::max(src.image.bytesPerPixel, 4));
  if (bytes > 0x7FFFFFFFu)
    FileError(image, std::to_string(s.width) + " x " + std::to_string(s.height) +
                         " is too large: the picture may hold at most 2 GiB (" +
                         std::to_string(std::max(src.image.bytesPerPixel, 4)) + " bytes a pixel)");
  // BGRA pictures are zoomed by the codec library, which holds its result to the pixel
  // limit: said before the 4 bytes a pixel of the target are taken.
  const std::uint32_t limit = KVImageGetPixelLimit();
  if (src.image.format == KV_FORMAT_BGRA32 && limit != 0 && std::uint64_t(s.width) * std::uint64_t(s.height) > limit)
    FileError(image, std::to_string(s.width) + " x " + std::to_string(s.height) + " is more than the " +
                         std::to_string(limit) + " pixels the image library zooms a BGRA picture to (its pixel limit)");
  CheckOutputTarget(out);
  const Progress progress("resizing " + PathForDisplay(image));
  const KVResult r = KVImageResize(&src.image, s.width, s.height, &dst.image);
  if (r < 0) FileError(image, "the resampler cannot make that size", KVResultName(r));
  progress.Step("writing " + PathForDisplay(out));
  WritePng(out, ToRgba(dst.image, out));
  progress.Done();
  Wrote(out, dst.image.width, dst.image.height);
}

}  // namespace tpltool
