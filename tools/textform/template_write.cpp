// Build's writing: a checked template through the library's own writers into a scratch
// folder, and the file there that holds the output's bytes.
#include <cstring>

#include "files/file_bytes.h"
#include "files/file_kind.h"
#include "inspect/loaded_files.h"
#include "inspect/package_reader.h"
#include "textform/template_document.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace tpltool {
namespace {

// The comic writer needs a thumbnail file even for the ".cf4" block it carries; the
// block does not depend on it.
std::string PlaceholderThumbnail(const std::string& scratch) {
  PixelImage one;
  one.width = one.height = 1;
  one.format = KV_FORMAT_BGRA32;
  one.bytes = {0, 0, 0, 255};
  const std::string path = scratch + "/placeholder.png";
  if (!WriteScratchFile(path, EncodePng(one))) FileError(path, "cannot write the placeholder thumbnail");
  return path;
}

// Each missing image is recorded in c before the single ok() test, so one run can report them all.
// A template problem comes back as nullopt with its reason in c, while a failed file step throws
// through FileError. On success the result is a path inside scratch: out.pak for a package,
// out.cf4 otherwise.
std::optional<std::string> WriteComic(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                      JsonChecks& c, std::vector<std::string>& warnings) {
  // t is const and the writer is given the address of a non-const record, so it works on this
  // copy.
  _JXDOMemComicTemplateExTbU rec = *t.comic_rec;
  const bool text = rec.HasTextInfo == 1;
  if (!t.stamp)
    c.Error("images.stamp", "a .cf4 or .pak holds a stamp image: name one (a template read from .cft has none)");
  if (text && !t.original)
    c.Error("images.original", "a template with a text style (HasTextInfo 1) is written with its original image: name one");
  if (kind == OutputKind::kPak && !t.thumbnail)
    c.Error("images.thumbnail", "a package holds a thumbnail: name an image file");
  // The dereferences of t.stamp and t.original further down rely on this return: past it the stamp
  // is present, and the original too when text is true.
  if (!c.ok()) return std::nullopt;
  if (!text && t.original)
    warnings.push_back("images.original: stored only with a text style (HasTextInfo 1); left out");
  // The writer reads the pixels where they were decoded; a picture without pixels goes
  // through an image of the library's, which says whether it takes such a picture.
  OwnedImage stamp, original;
  // Fills owned.image in one of two ways and returns false only after recording the error under
  // the given path. A borrowed image refers to the pixels held by t, so t must stay alive until
  // SaveToFile returns.
  const auto library_image = [&](const PixelImage& pixels, OwnedImage& owned, const char* path) {
    if (!pixels.bytes.empty()) {
      owned.image = BorrowedImage(pixels);
      return true;
    }
    if (ToLibraryImage(pixels, &owned.image)) return true;
    c.Error(path, "the library cannot make an image of it");
    return false;
  };
  if (!library_image(*t.stamp, stamp, "images.stamp")) return std::nullopt;
  if (text && !library_image(*t.original, original, "images.original")) return std::nullopt;
  const std::string package = scratch + "/out.pak";
  // The thumbnail check above covers kPak only, so the other kinds never read t.thumbnail_file.
  const std::string thumbnail = kind == OutputKind::kPak ? t.thumbnail_file : PlaceholderThumbnail(scratch);
  CJXDOMemComic store(1);
  // The temporary wide strings live until the end of this full expression, which keeps their
  // c_str() pointers valid for the whole call. Without a text style the original is passed as
  // null, even if the template names one.
  const int r = store.SaveToFile(WidePath(package).c_str(), WidePath(thumbnail).c_str(), 0, &rec,
                                 &stamp.image, text ? &original.image : nullptr);
  if (r != 0) {
    c.Error("(document)", "the library's comic writer refuses the template (result " + std::to_string(r) + ")");
    return std::nullopt;
  }
  if (kind == OutputKind::kPak) return package;
  // The writer produces packages only, so for a bare block the finished package is read back and
  // the payload of its "dat" entry becomes out.cf4.
  const PackageFile written(package);
  if (const PackageEntry* dat = written.Find("dat"); dat != nullptr && !dat->truncated) {
    const std::vector<std::uint8_t> payload = written.Payload(*dat);
    const std::string block = scratch + "/out.cf4";
    if (!WriteScratchFile(block, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())))
      FileError(block, "cannot write the comic block");
    return block;
  }
  // Reached when the entry is absent and also when it is truncated, so a partial block is never
  // written out. FileError does not return, which is why no return statement follows.
  FileError(package, "the comic writer wrote no \"dat\" entry");
}

std::optional<std::string> WriteExpression(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                           JsonChecks& c, std::vector<std::string>& /*warnings*/) {
  // A thumbnail is demanded for a package only; a .tpl is written with a null thumbnail path.
  if (kind == OutputKind::kPak && !t.thumbnail)
    c.Error("images.thumbnail", "a package holds a thumbnail: name an image file");
  if (!c.ok()) return std::nullopt;
  _JXDOMemExpressionTemplateEx rec = *t.expression_rec;
  CJXDOMemExpression store(1);
  const std::string out = scratch + (kind == OutputKind::kPak ? "/out.pak" : "/out.tpl");
  int r;
  // This writer can fail in two ways: a CFileException, turned here into a ToolError that ends the
  // command, and a nonzero result, recorded below as an error of the document.
  try {
    r = kind == OutputKind::kPak
            ? store.SaveTemplateToFile(WidePath(out).c_str(), WidePath(t.thumbnail_file).c_str(), &rec)
            : store.SaveTemplateToFile(WidePath(out).c_str(), nullptr, &rec);
  } catch (const CFileException& e) {
    FileError(out, std::string("the expression writer failed: ") + e.what());
  }
  if (r != 0) {
    c.Error("(document)", "the library's expression writer refuses the template (result " + std::to_string(r) + ")");
    return std::nullopt;
  }
  return out;
}

}  // namespace

// The comparison includes the dot and expects lower case. An extension outside these three, such
// as ".cft", gives nullopt and leaves the reaction to the caller.
std::optional<OutputKind> OutputKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".tpl") return OutputKind::kTpl;
  if (ext == ".pak") return OutputKind::kPak;
  if (ext == ".cf4") return OutputKind::kCf4;
  return std::nullopt;
}

// t.comic alone picks the writer, and kind then only separates kPak from the rest: a comic gives a
// .cf4 block for any other kind, an expression a .tpl. The caller must therefore pass a kind that
// fits the template.
std::optional<std::string> WriteFileWithLibrary(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                            JsonChecks& checks, std::vector<std::string>& warnings) {
  return t.comic ? WriteComic(t, kind, scratch, checks, warnings)
                 : WriteExpression(t, kind, scratch, checks, warnings);
}

}  // namespace tpltool
