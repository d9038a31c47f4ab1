// Reads templates and images through the stores and the image library, and the
// thumbnails of packages through the tool's own package reader.
#include "loaded_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "package_reader.h"
#include "tool_error.h"
#include "wide_path.h"

namespace tpltool {
namespace {

// Turns a path into a filled record for the tool's commands: KindOfPath picks the route, the comic
// or expression store or the image library decodes the file, and a failure goes to FileError with
// the path. Comic and expression packages are read twice, once by their store and once by
// ReadPackage, because the thumbnail comes from the package's own entries. The helpers here work
// on an already read Package or on names and paths.
std::optional<Thumbnail> ThumbnailOf(const Package& pkg) {
  for (const PackageEntry& e : pkg.entries) {
    if (e.tag != "thm") continue;
    Thumbnail t;
    if (DecodeRawImage(e, &t.width, &t.height, &t.format, &t.rgba)) return t;
    // The first "thm" entry settles it: if it does not decode, a later one is not tried and the
    // package counts as having no thumbnail.
    return std::nullopt;
  }
  return std::nullopt;
}

// The result points into pkg.entries, so the package must outlive it; KindOfPackage keeps its copy
// in a local for that reason.
const PackageEntry* DataEntry(const Package& pkg) {
  for (const PackageEntry& e : pkg.entries)
    if (e.tag == "dat") return &e;
  return nullptr;
}

std::string ResultText(KVResult r) { return std::string(KVResultName(r)); }

// The GUID of a template name: its leading decimal number, as files store it.
std::uint32_t GuidOfName(const char (&name)[12]) {
  // One byte longer than the name and zeroed, because a name may fill all 12 characters without a
  // terminator. strtol then stops at the first non-digit: "1024abc" gives 1024, and a name without
  // leading digits gives 0.
  char text[13] = {};
  std::memcpy(text, name, sizeof name);
  return static_cast<std::uint32_t>(std::strtol(text, nullptr, 10));
}

// An authored template's stamp information usually lies beside it: a.cft, a.sib.
std::string SiblingStampInformation(const std::string& cft) {
  // Drops the last four characters, so the path must end in an extension of that length: "a.cft"
  // leaves "a".
  const std::string stem = cft.substr(0, cft.size() - 4);
  for (const char* ext : {".sib", ".SIB"}) {
    struct stat st;
    // Only a regular file counts, so a directory of that name is passed over. With neither
    // spelling present the result is empty, which LoadComic takes as no stamp information.
    if (::stat((stem + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return stem + ext;
  }
  return {};
}

}  // namespace

PackageKind KindOfPackage(const std::string& path) {
  const Package pkg = ReadPackage(path);
  const PackageEntry* dat = DataEntry(pkg);
  // The lines below dereference dat, so they rely on FileError not returning.
  if (!dat) FileError(path, "the package has no \"dat\" entry");
  if (dat->value == 2) return PackageKind::kComic;
  if (dat->value == 5) return PackageKind::kExpression;
  FileError(path, "the package's \"dat\" entry has the unknown kind " + std::to_string(dat->value));
}

std::unique_ptr<LoadedComic> LoadComic(const std::string& path, const std::string& sib) {
  auto out = std::make_unique<LoadedComic>();
  const FileKind kind = KindOfPath(path);
  const std::wstring wpath = WidePath(path);
  CJXDOMemComic store(1);
  int result;
  if (kind == FileKind::kComicAuthored) {
    out->kind = "comic .cft";
    out->stamp_information = sib.empty() ? SiblingStampInformation(path) : sib;
    // Kept in a named variable so that the pointer from c_str() stays valid during the call below.
    const std::wstring wsib = WidePath(out->stamp_information);
    // An empty path is passed as null, not as an empty string. A sib given by the caller wins over
    // the sibling file.
    result = store.AddFromFile(wpath.c_str(), out->stamp_information.empty() ? nullptr : wsib.c_str());
  } else if (kind == FileKind::kComicBinary || kind == FileKind::kPackage) {
    out->kind = kind == FileKind::kPackage ? "comic package" : "comic .cf4";
    result = store.AddFromFile(wpath.c_str(), &out->stamp.image, &out->original.image, 1);
  } else {
    FileError(path, "not a comic template file (.cft, .cf4 or .pak)");
  }
  // Success with an empty store is refused too, since template 0 is fetched next.
  if (result != 0 || store.m_nCount < 1)
    FileError(path, "the comic store cannot read it (result " + std::to_string(result) + ")");
  out->stored = std::make_unique<_JXDOMemComicTemplateExTbU>();
  out->played = std::make_unique<_JXDOMemComicTemplate>();
  // The same template is fetched in two forms, the extended record as stored and the plain one as
  // played, and both must succeed.
  if (store.GetExTbTemplate(0, out->stored.get()) != 0 || store.GetTemplate(0, out->played.get()) != 0)
    FileError(path, "the comic store cannot return the template it read");
  // For an authored file the GUID comes from the number in the record's name; for the binary kinds
  // the store is asked by path.
  if (kind == FileKind::kComicAuthored) {
    out->guid = GuidOfName(out->stored->Name);
  } else {
    out->guid = static_cast<std::uint32_t>(store.GetGUID(wpath.c_str()));
  }
  // Other kinds keep the defaults of custom_id and thumbnail.
  if (kind == FileKind::kPackage) {
    out->custom_id = static_cast<std::uint32_t>(store.GetCustomGUID(wpath.c_str()));
    out->thumbnail = ThumbnailOf(ReadPackage(path));
  }
  return out;
}

std::unique_ptr<LoadedExpression> LoadExpression(const std::string& path) {
  auto out = std::make_unique<LoadedExpression>();
  const FileKind kind = KindOfPath(path);
  if (kind != FileKind::kExpressionText && kind != FileKind::kPackage)
    FileError(path, "not an expression template file (.tpl or .pak)");
  out->kind = kind == FileKind::kPackage ? "expression package" : "expression .tpl";
  const std::wstring wpath = WidePath(path);
  CJXDOMemExpression store(1);
  out->rec = std::make_unique<_JXDOMemExpressionTemplateEx>();
  // Zeroed first so that a field the store leaves alone reads as 0 and not as leftover heap
  // contents.
  std::memset(out->rec.get(), 0, sizeof *out->rec);
  if (store.LoadTemplateFromFile(wpath.c_str(), out->rec.get()) != 0)
    FileError(path, "the expression store cannot read it");
  out->guid = out->rec->GUID;
  if (kind == FileKind::kPackage) out->thumbnail = ThumbnailOf(ReadPackage(path));
  return out;
}

void LoadImageInto(const std::string& path, _KVImage* image) {
  const std::wstring wpath = WidePath(path);
  const KVResult r = KVImageLoadFromFile(image, nullptr, wpath.c_str());
  // Only negative results are failures; zero and positive ones pass.
  if (r < 0) FileError(path, "the image library cannot load it (" + ResultText(r) + ")");
}

std::unique_ptr<LoadedImage> LoadImage(const std::string& path) {
  auto out = std::make_unique<LoadedImage>();
  const std::wstring wpath = WidePath(path);
  const KVResult r = KVImageLoadFromFile(&out->image.image, &out->file_type, wpath.c_str());
  if (r < 0) FileError(path, "the image library cannot load it (" + ResultText(r) + ")");
  out->kind = KindOfPath(path) == FileKind::kRadiance ? "Radiance image" : "image";
  return out;
}

}  // namespace tpltool
