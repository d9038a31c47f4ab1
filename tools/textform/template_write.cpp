// Build's writing: a checked template through the library's own writers into a scratch
// folder, and the bytes of what they wrote.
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

std::optional<std::string> Bytes(const std::string& path) {
  std::string bytes, why;
  if (!ReadRegularFile(path, std::size_t{1} << 31, bytes, why)) return std::nullopt;
  return bytes;
}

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

std::optional<std::string> WriteComic(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                      JsonChecks& c, std::vector<std::string>& warnings) {
  _JXDOMemComicTemplateExTbU rec = *t.comic_rec;
  const bool text = rec.HasTextInfo == 1;
  if (!t.stamp)
    c.Error("images.stamp", "a .cf4 or .pak holds a stamp image: name one (a template read from .cft has none)");
  if (text && !t.original)
    c.Error("images.original", "a template with a text style (HasTextInfo 1) is written with its original image: name one");
  if (kind == OutputKind::kPak && !t.thumbnail)
    c.Error("images.thumbnail", "a package holds a thumbnail: name an image file");
  if (!c.ok()) return std::nullopt;
  if (!text && t.original)
    warnings.push_back("images.original: stored only with a text style (HasTextInfo 1); left out");
  OwnedImage stamp, original;
  if (!ToLibraryImage(*t.stamp, &stamp.image)) {
    c.Error("images.stamp", "the library cannot make an image of it");
    return std::nullopt;
  }
  if (text && !ToLibraryImage(*t.original, &original.image)) {
    c.Error("images.original", "the library cannot make an image of it");
    return std::nullopt;
  }
  const std::string package = scratch + "/out.pak";
  const std::string thumbnail = kind == OutputKind::kPak ? t.thumbnail_file : PlaceholderThumbnail(scratch);
  CJXDOMemComic store(1);
  const int r = store.SaveToFile(WidePath(package).c_str(), WidePath(thumbnail).c_str(), 0, &rec,
                                 &stamp.image, text ? &original.image : nullptr);
  if (r != 0) {
    c.Error("(document)", "the library's comic writer refuses the template (result " + std::to_string(r) + ")");
    return std::nullopt;
  }
  if (kind == OutputKind::kPak) return Bytes(package);
  const PackageFile written(package);
  if (const PackageEntry* dat = written.Find("dat"); dat != nullptr && !dat->truncated) {
    const std::vector<std::uint8_t> payload = written.Payload(*dat);
    return std::string(payload.begin(), payload.end());
  }
  FileError(package, "the comic writer wrote no \"dat\" entry");
}

std::optional<std::string> WriteExpression(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                           JsonChecks& c, std::vector<std::string>& warnings) {
  if (kind == OutputKind::kPak && !t.thumbnail)
    c.Error("images.thumbnail", "a package holds a thumbnail: name an image file");
  if (!c.ok()) return std::nullopt;
  if (kind == OutputKind::kTpl && t.thumbnail) warnings.push_back("images.thumbnail: a .tpl holds no thumbnail; left out");
  _JXDOMemExpressionTemplateEx rec = *t.expression_rec;
  CJXDOMemExpression store(1);
  const std::string out = scratch + (kind == OutputKind::kPak ? "/out.pak" : "/out.tpl");
  int r;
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
  return Bytes(out);
}

}  // namespace

std::optional<OutputKind> OutputKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".tpl") return OutputKind::kTpl;
  if (ext == ".pak") return OutputKind::kPak;
  if (ext == ".cf4") return OutputKind::kCf4;
  return std::nullopt;
}

std::optional<std::string> WriteWithLibrary(const ParsedTemplate& t, OutputKind kind, const std::string& scratch,
                                            JsonChecks& checks, std::vector<std::string>& warnings) {
  return t.comic ? WriteComic(t, kind, scratch, checks, warnings)
                 : WriteExpression(t, kind, scratch, checks, warnings);
}

}  // namespace tpltool
