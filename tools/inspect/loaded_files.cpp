// Reads templates and images through the stores and the image library, and the
// thumbnails of packages through the tool's own package reader.
#include "inspect/loaded_files.h"


#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "inspect/block_walk.h"
#include "files/input_file.h"
#include "files/os_files.h"
#include "inspect/package_reader.h"
#include "text/template_text.h"
#include "files/tool_error.h"
#include "inspect/warnings.h"
#include "files/wide_path.h"

namespace tpltool {
namespace {

std::optional<Thumbnail> ThumbnailOf(const PackageFile& pkg, Pixels pixels) {
  const PackageEntry* e = pkg.Find("thm");
  if (e == nullptr) return std::nullopt;
  const auto head = pkg.ImageHead(*e);
  if (!head) return std::nullopt;
  Thumbnail t;
  t.width = head->width;
  t.height = head->height;
  t.format = head->format;
  if (pixels == Pixels::kWanted && CanShow(head->format)) t.rgba = pkg.ImagePixels(*e, *head);
  return t;
}

// A package whose template entry the stores will look for: a file error saying why not.
const PackageFile& CheckedPackage(const PackageFile& pkg) {
  if (!pkg.is_package())
    FileError(pkg.path(), "not a package: its header's tag is " + TextForDisplay(NarrowTextJson(pkg.tag().data(), pkg.tag().size())) +
                              ", where a package has \"pak\"");
  if (!pkg.problem().empty()) FileError(pkg.path(), pkg.problem());
  return pkg;
}

std::string ResultText(KVResult r) { return std::string(KVResultName(r)); }

// The first 4 bytes of a file for a message: "jxf", or escaped bytes.
std::string Signature(const InputFile& in) {
  char head[4] = {};
  const std::size_t n = in.ReadAt(0, head, sizeof head);
  return TextForDisplay(NarrowTextJson(head, n));
}

// The failed call's file among the ones the tool passed (the main file when the library
// names none of them), and the cause the library noted for it on this thread.
struct NotedFailure {
  std::string file;
  CFileException cause;
};

NotedFailure LastFailure(const std::string& path, std::initializer_list<std::string> others = {}) {
  NotedFailure noted{path, RARUZGetLastFileError()};
  for (const std::string& other : others)
    if (!other.empty() && noted.cause.m_strFileName == WidePath(other)) noted.file = other;
  return noted;
}

// A cause the system gave, in the tool's words: "permission denied", "is a folder", ...
void RefusedBySystem(const NotedFailure& noted) {
  if (noted.cause.m_lOsError != 0)
    FileError(noted.file, ErrnoCause(noted.cause.m_lOsError), ErrnoName(noted.cause.m_lOsError));
}

// Why a store refused a file, from the cause the library noted: the system's refusal,
// a file cut short (with where, `cut`, when the walk found it), or content it does not
// take (the wrong kind of file when its signature says so).
[[noreturn]] void StoreRefused(const NotedFailure& noted, const std::string& path, const char* what,
                               const char* signature, const std::string& store_says,
                               const std::string& cut = {}, const std::string& code = {}) {
  RefusedBySystem(noted);
  const int cause = noted.cause.m_cause;
  if (noted.file != path) {
    if (cause == CFileException::endOfFile) FileError(noted.file, "cut short: " + store_says, code);
    FileError(noted.file, "damaged: " + store_says, code);
  }
  if (cause == CFileException::invalidFile && signature) {
    const InputFile in(path);
    char head[4] = {};
    in.ReadAt(0, head, sizeof head);
    if (!TagIs(std::string(head, strnlen(head, 4)), signature))
      FileError(path, std::string("not ") + what + ": it begins with \"" + Signature(in) + "\", where " +
                          what + " begins with \"" + signature + "\"");
  }
  if (!cut.empty()) FileError(path, cut, code);
  if (cause == CFileException::endOfFile) FileError(path, "cut short: " + store_says, code);
  if (cause == CFileException::invalidFile) FileError(path, "damaged: " + store_says, code);
  FileError(path, store_says, code);
}

// The GUID of a template name: its leading decimal number, as files store it.
std::uint32_t GuidOfName(const char (&name)[12]) {
  char text[13] = {};
  std::memcpy(text, name, sizeof name);
  return static_cast<std::uint32_t>(std::strtol(text, nullptr, 10));
}

// An authored template's stamp information usually lies beside it: a.cft, a.sib.
std::string SiblingStampInformation(const std::string& cft) {
  const std::string stem = cft.substr(0, cft.size() - 4);
  for (const char* ext : {".sib", ".SIB"}) {
    os::FileStatus st;
    if (os::Status(stem + ext, true, &st) == 0 && st.regular) return stem + ext;
  }
  return {};
}

// `use` of the package already open, or of the file opened now.
template <class Use>
auto WithPackage(const std::string& path, const PackageFile* package, Use&& use) {
  if (package != nullptr) return use(*package);
  const PackageFile opened(path);
  return use(opened);
}

}  // namespace

PackageKind KindOfPackage(const std::string& path) { return KindOfPackage(PackageFile(path)); }

PackageKind KindOfPackage(const PackageFile& pkg) {
  const PackageEntry* dat = CheckedPackage(pkg).Find("dat");
  if (dat->value == 2) return PackageKind::kComic;
  if (dat->value == 5) return PackageKind::kExpression;
  FileError(pkg.path(), "the package's template entry (\"dat\") has the value " + std::to_string(dat->value) +
                      ", where a comic package has 2 and an expression package 5");
}

namespace {

// Whether a line of the text begins with a word the template reader takes; the text
// is read a block at a time, and no further than the first such line.
bool HasTemplateLine(const std::string& path) {
  static const char* const kWords[] = {"GUID", "MorphTarget", "BoneControl", "Deform"};
  const InputFile in(path);
  std::string carry = "\n";
  char block[65536];
  for (std::uint64_t at = 0; at < in.size();) {
    const std::size_t n = in.ReadAt(at, block, sizeof block);
    if (n == 0) break;
    at += n;
    carry.append(block, n);
    for (const char* word : kWords)
      if (carry.find(std::string("\n") + word) != std::string::npos) return true;
    carry.erase(0, carry.size() > 16 ? carry.size() - 16 : 0);  // a word cut by the block's end
  }
  return false;
}

}  // namespace

std::unique_ptr<LoadedComic> LoadComic(const std::string& path, const std::string& sib, Pixels pixels,
                                       const PackageFile* package) {
  auto out = std::make_unique<LoadedComic>();
  const FileKind kind = KindOfPath(path);
  const std::wstring wpath = WidePath(path);
  // A binary template's file is opened once by the tool: its framing, its block's chunk
  // headers and its identifiers are read from that one handle.
  std::optional<PackageFile> own_package;
  std::optional<InputFile> own_file;
  std::optional<ReadWindow> own_window;
  std::optional<ComicBlock> block;
  if (kind == FileKind::kPackage) {
    package = &CheckedPackage(package != nullptr ? *package : own_package.emplace(path));
    const PackageEntry* dat = package->Find("dat");  // a whole one: CheckedPackage says so
    block.emplace(package->window(), dat->offset, dat->size);
  } else if (kind == FileKind::kComicBinary) {
    const InputFile& in = own_file.emplace(path);
    if (in.size() == 0) FileError(path, "is an empty file");
    block.emplace(own_window.emplace(in), 0, in.size());
  } else {
    CheckInputFile(path);
  }
  CJXDOMemComic store(1);
  int result;
  if (kind == FileKind::kComicAuthored) {
    out->kind = "comic .cft";
    out->stamp_information = sib.empty() ? SiblingStampInformation(path) : sib;
    const std::wstring wsib = WidePath(out->stamp_information);
    if (!out->stamp_information.empty()) CheckInputFile(out->stamp_information);
    else Warn(path, "read without stamp information: no .sib of the same name lies beside it (give --sib FILE.sib); "
                    "the template gets a 1 x 1 grid of one sub-image, shown for one frame");
    result = store.AddFromFile(wpath.c_str(), out->stamp_information.empty() ? nullptr : wsib.c_str());
  } else if (block) {
    out->kind = kind == FileKind::kPackage ? "comic package" : "comic .cf4";
    // Sizes come from the image chunks' heads, checked as the loader checks them; where
    // one fails, the library reads the images as well and refuses the file in its words.
    const BlockImages images = pixels == Pixels::kSizesOnly ? block->Images() : BlockImages{false, {}, {}};
    if (images.sound) {
      result = store.AddFromFile(wpath.c_str(), nullptr, nullptr, 1);
      out->stamp_shape = images.stamp.value_or(ImageShape{});
      out->original_shape = images.original.value_or(ImageShape{});
    } else {
      result = store.AddFromFile(wpath.c_str(), &out->stamp.image, &out->original.image, 1);
      out->stamp_shape = ImageShape{out->stamp.image.width, out->stamp.image.height, out->stamp.image.format};
      out->original_shape = ImageShape{out->original.image.width, out->original.image.height, out->original.image.format};
    }
  } else {
    FileError(path, "not a comic template file (.cft, .cf4 or .pak)");
  }
  if (result != 0 || store.m_nCount < 1) {
    const NotedFailure noted = LastFailure(path, {out->stamp_information});
    const std::string says = noted.file == path
                                 ? "the comic store cannot read the template in it (result " + std::to_string(result) + ")"
                                 : "the comic store cannot read the stamp information in it (result " +
                                       std::to_string(result) + ")";
    std::string cut;
    if (block) {
      cut = block->WhereCut(BlockForm::kBinary);
    } else {
      const InputFile in(path);
      const ReadWindow window(in);
      cut = ComicBlock(window, 0, in.size()).WhereCut(BlockForm::kAuthored);
    }
    const std::string code = std::to_string(result);
    if (kind == FileKind::kComicAuthored) StoreRefused(noted, path, "an authored comic template", "jxf", says, cut, code);
    if (kind == FileKind::kComicBinary) StoreRefused(noted, path, "a comic binary template", "cf4", says, cut, code);
    StoreRefused(noted, path, "a comic package", nullptr, says, cut, code);
  }
  // What the store read past in a template it took: said, since nothing else shows it.
  const auto passed = [&] {
    if (block) return block->PassedOverChunks(BlockForm::kBinary);
    const InputFile in(path);
    const ReadWindow window(in);
    return ComicBlock(window, 0, in.size()).PassedOverChunks(BlockForm::kAuthored);
  }();
  for (const std::string& p : passed) Warn(path, p);
  out->stored = std::make_unique<_JXDOMemComicTemplateExTbU>();
  out->played = std::make_unique<_JXDOMemComicTemplate>();
  if (store.GetExTbTemplate(0, out->stored.get()) != 0 || store.GetTemplate(0, out->played.get()) != 0)
    FileError(path, "the comic store cannot return the template it read");
  if (!block) {
    out->guid = GuidOfName(out->stored->Name);
  } else {
    // As GetGUID and GetCustomGUID read them, without opening the file again.
    const BlockIdentifiers ids = block->Identifiers();
    out->guid = ids.guid;
    if (kind == FileKind::kPackage) out->custom_id = ids.custom_id;
  }
  if (kind == FileKind::kPackage) out->thumbnail = ThumbnailOf(*package, pixels);
  return out;
}

std::unique_ptr<LoadedExpression> LoadExpression(const std::string& path, Pixels pixels,
                                                 const PackageFile* package) {
  auto out = std::make_unique<LoadedExpression>();
  const FileKind kind = KindOfPath(path);
  if (kind != FileKind::kExpressionText && kind != FileKind::kPackage)
    FileError(path, "not an expression template file (.tpl or .pak)");
  out->kind = kind == FileKind::kPackage ? "expression package" : "expression .tpl";
  const std::wstring wpath = WidePath(path);
  if (package == nullptr) CheckInputFile(path);  // an open package was checked when it was read
  if (kind == FileKind::kPackage) WithPackage(path, package, [](const PackageFile& p) { CheckedPackage(p); });
  CJXDOMemExpression store(1);
  out->rec = std::make_unique<_JXDOMemExpressionTemplateEx>();
  std::memset(out->rec.get(), 0, sizeof *out->rec);
  if (store.LoadTemplateFromFile(wpath.c_str(), out->rec.get()) != 0)
    StoreRefused(LastFailure(path), path, "an expression template", nullptr, "the expression store cannot read it");
  out->guid = out->rec->GUID;
  if (kind == FileKind::kExpressionText && !HasTemplateLine(path))
    Warn(path, "no line of an expression template was recognised (GUID:, MorphTarget:, BoneControl:, "
               "Deform:): the template holds the library's defaults");
  if (kind == FileKind::kPackage)
    out->thumbnail = WithPackage(path, package, [&](const PackageFile& p) { return ThumbnailOf(p, pixels); });
  return out;
}

namespace {

// Why the image library refused a picture: the system's refusal, a picture cut short,
// one over the pixel limit, or content it does not decode (the wrong kind of file when
// its signature says so).
[[noreturn]] void ImageRefused(const std::string& path, KVResult r) {
  const std::string code = " [" + ResultText(r) + "]";
  const NotedFailure noted = LastFailure(path);
  RefusedBySystem(noted);
  if (r == KV_E_OUTOFMEMORY) FileError(path, TooLargeCause() + code, ResultText(r));
  if (noted.cause.m_cause == CFileException::endOfFile)
    FileError(path, "the picture is cut short: the image library cannot decode it" + code, ResultText(r));
  if (r == KV_E_INVALIDARG)
    FileError(path, "the picture is too large for the image library, or of an unknown kind" + code, ResultText(r));
  const InputFile in(path);
  unsigned char head[8] = {};
  const std::size_t n = in.ReadAt(0, head, sizeof head);
  const std::string ext = LowerExtension(path);
  struct Magic {
    const char* ext;
    const char* name;
    const char* bytes;
    std::size_t size;
  };
  static const Magic kMagic[] = {{".png", "PNG", "\x89PNG\r\n\x1a\n", 8}, {".jpg", "JPEG", "\xff\xd8", 2},
                                 {".jpeg", "JPEG", "\xff\xd8", 2},         {".gif", "GIF", "GIF8", 4},
                                 {".bmp", "BMP", "BM", 2},                   {".dib", "BMP", "BM", 2},
                                 {".hdr", "Radiance", "#?", 2}};
  for (const Magic& m : kMagic)
    if (ext == m.ext && (n < m.size || std::memcmp(head, m.bytes, m.size) != 0))
      FileError(path, std::string("not a ") + m.name + " file: it does not begin as one" + code, ResultText(r));
  if ((ext == ".tif" || ext == ".tiff") &&
      (n < 4 || (std::memcmp(head, "II*\0", 4) != 0 && std::memcmp(head, "MM\0*", 4) != 0)))
    FileError(path, "not a TIFF file: it does not begin as one" + code, ResultText(r));
  FileError(path, "the picture is damaged: the image library cannot decode it" + code, ResultText(r));
}

}  // namespace

std::string TooLargeCause() {
  const std::uint32_t limit = KVImageGetPixelLimit();
  return limit == 0 ? std::string("not enough memory to decode the picture")
                    : "the picture is larger than the " + std::to_string(limit) +
                          " pixels the image library decodes (its pixel limit), or memory ran out";
}

std::string DecodeFailure(KVResult r) {
  return r == KV_E_OUTOFMEMORY ? TooLargeCause() + " (" + ResultText(r) + ")"
                               : "does not decode as an image (" + ResultText(r) + ")";
}

void LoadImageInto(const std::string& path, _KVImage* image) {
  const std::wstring wpath = WidePath(path);
  CheckInputFile(path);
  const KVResult r = KVImageLoadFromFile(image, nullptr, wpath.c_str());
  if (r < 0) ImageRefused(path, r);
}

std::unique_ptr<LoadedImage> LoadImage(const std::string& path) {
  auto out = std::make_unique<LoadedImage>();
  const std::wstring wpath = WidePath(path);
  CheckInputFile(path);
  const KVResult r = KVImageLoadFromFile(&out->image.image, &out->file_type, wpath.c_str());
  if (r < 0) ImageRefused(path, r);
  out->kind = KindOfPath(path) == FileKind::kRadiance ? "Radiance image" : "image";
  return out;
}

}  // namespace tpltool
