// Dump: a template file read through the library's own readers, as a document, and the
// document written as a folder.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "files/atomic_output.h"
#include "files/file_bytes.h"
#include "files/file_kind.h"
#include "files/os_files.h"
#include "inspect/describe.h"
#include "inspect/loaded_files.h"
#include "inspect/package_reader.h"
#include "textform/template_document.h"
#include "textform/template_json.h"
#include "files/input_file.h"
#include "files/tool_error.h"
#include "files/wide_path.h"
#include "files/interrupt_cleanup.h"

namespace tpltool {
namespace {

// The first "thm" entry, when it is a whole raw image of at least one pixel.
std::optional<PixelImage> ThumbnailOf(const PackageFile& pkg, std::vector<std::string>& warnings) {
  const PackageEntry* thm = pkg.Find("thm");
  if (thm == nullptr) return std::nullopt;
  // The head first: only a whole picture within the pixel limit is read.
  const auto head = pkg.ImageHead(*thm);
  if (head && !WithinPixelLimit(*head)) {
    warnings.push_back("images.thumbnail: the package's \"thm\" entry claims " + std::to_string(head->width) +
                       " x " + std::to_string(head->height) +
                       " pixels, more than the library's pixel limit; the dump has no thumbnail");
    return std::nullopt;
  }
  auto image = head ? FromRawEntry(pkg.Payload(*thm)) : std::nullopt;
  if (!image || image->width == 0 || image->height == 0) {
    warnings.push_back("images.thumbnail: the package's \"thm\" entry is not a picture of at least one "
                       "pixel; the dump has no thumbnail");
    return std::nullopt;
  }
  return image;
}

// The file an image goes to: PNG when PNG holds the pixels exactly, else their raw bytes.
// A thumbnail is always PNG: the writers decode it from an image file.
std::string ImageFile(const char* role, const PixelImage& image, bool thumbnail) {
  return std::string(role) + (thumbnail || PngHoldsExactly(image) ? ".png" : ".raw");
}

Json ImageJson(const char* role, const std::optional<PixelImage>& image, bool thumbnail) {
  if (!image) return Json();
  Json out;
  out["file"] = ImageFile(role, *image, thumbnail);
  out["width"] = image->width;
  out["height"] = image->height;
  out["format"] = FormatJsonName(image->format);
  return out;
}

// The writers decode the thumbnail from thumbnail.png with the library's image loader;
// what that loader reads from the PNG is what a build stores.
std::optional<PixelImage> AsTheWritersReadIt(const PixelImage& t) {
  ScratchFolder scratch(os::TemporaryFolder());
  const std::string file = os::Join(scratch.path(), "thumbnail.png");
  if (!WriteScratchFile(file, EncodePng(t))) return std::nullopt;
  OwnedImage decoded;
  if (KVImageLoadFromFile(&decoded.image, nullptr, WidePath(file).c_str()) < 0) return std::nullopt;
  return PixelsOf(decoded.image);
}

// What a thumbnail of a package loses on its way through a build: the loader's reading
// of the PNG, and the comic writer's fitting into 65 x 65.
void ThumbnailWarnings(const PixelImage& t, bool comic, std::vector<std::string>& warnings) {
  const auto read = AsTheWritersReadIt(t);
  if (!read || *read != t)
    warnings.push_back(std::string("images.thumbnail: the library's image loader reads thumbnail.png (") +
                       FormatJsonName(t.format) + ") back " +
                       (read ? std::string("as ") + FormatJsonName(read->format) + " with other pixels"
                             : std::string("not at all")) +
                       "; a build stores what it reads");
  if (comic && t.width > 0 && t.height > 0) {
    const std::int64_t w = t.width, h = t.height;
    const std::int64_t fw = std::min<std::int64_t>((65 * w + h / 2) / h, 65);
    const std::int64_t fh = std::min<std::int64_t>((65 * h + w / 2) / w, 65);
    if (fw != w || fh != h)
      warnings.push_back("images.thumbnail: " + std::to_string(w) + " x " + std::to_string(h) +
                         " is not fitted into 65 x 65; a build stores it scaled to " + std::to_string(fw) +
                         " x " + std::to_string(fh));
  }
}

Json Head(const char* family, const std::string& source) {
  Json out;
  out["format"] = "tpltool template";
  out["version"] = kDocumentVersion;
  out["family"] = family;
  out["source"] = source;
  return out;
}

TemplateDocument DumpComic(const std::string& path, const std::string& sib, const PackageFile* pkg,
                           bool thumbnail_warnings, bool pictures) {
  // The thumbnail is read below; without pictures the images' heads are still checked.
  const auto loaded = LoadComic(path, sib, pictures ? Pixels::kTemplateImages : Pixels::kSizesOnly, pkg);
  TemplateDocument doc;
  const FileKind kind = KindOfPath(path);
  std::string source = kind == FileKind::kPackage ? "pak" : kind == FileKind::kComicBinary ? "cf4" : "cft";
  if (kind == FileKind::kComicAuthored && !loaded->stamp_information.empty()) source += "+sib";
  doc.json = Head("comic", source);
  if (pkg != nullptr) {
    doc.json["package"] = Json{{"Tag", pkg->tag()}, {"CustomID", loaded->custom_id.value_or(0)}};
    doc.thumbnail = ThumbnailOf(*pkg, doc.warnings);
  } else {
    doc.json["package"] = Json();
  }
  doc.json["template"] = ComicRecordJson(*loaded->stored, doc.warnings);
  doc.stamp = PixelsOf(loaded->stamp.image);
  doc.original = PixelsOf(loaded->original.image);
  if (doc.original && loaded->stored->HasTextInfo != 1)
    doc.warnings.push_back("images.original: the file holds an original image, which the writer stores "
                           "only with a text style (HasTextInfo 1); a build leaves it out");
  if (doc.thumbnail && thumbnail_warnings) ThumbnailWarnings(*doc.thumbnail, true, doc.warnings);
  doc.json["images"] = Json{{"thumbnail", ImageJson("thumbnail", doc.thumbnail, true)},
                            {"stamp", ImageJson("stamp", doc.stamp, false)},
                            {"original", ImageJson("original", doc.original, false)}};
  return doc;
}

TemplateDocument DumpExpression(const std::string& path, const PackageFile* pkg, bool thumbnail_warnings) {
  const auto loaded = LoadExpression(path, Pixels::kSizesOnly, pkg);
  TemplateDocument doc;
  doc.json = Head("expression", pkg != nullptr ? "pak" : "tpl");
  if (pkg != nullptr) {
    doc.json["package"] = Json{{"Tag", pkg->tag()}};
    doc.thumbnail = ThumbnailOf(*pkg, doc.warnings);
  } else {
    doc.json["package"] = Json();
  }
  doc.json["template"] = ExpressionRecordJson(*loaded->rec);
  if (doc.thumbnail && thumbnail_warnings) ThumbnailWarnings(*doc.thumbnail, false, doc.warnings);
  doc.json["images"] = Json{{"thumbnail", ImageJson("thumbnail", doc.thumbnail, true)}};
  return doc;
}

// A package is a comic one when its first "dat" entry says so (2); the expression
// reader takes every other package.
bool IsComicPackage(const PackageFile& pkg) {
  const PackageEntry* dat = pkg.Find("dat");
  return dat != nullptr && dat->value == 2;
}

}  // namespace

TemplateDocument DumpFile(const std::string& path, const std::string& sib, bool thumbnail_warnings,
                          bool pictures) {
  { const InputFile exists(path); }  // no such file, a folder, a pipe: before the kind
  switch (KindOfPath(path)) {
    case FileKind::kExpressionText: return DumpExpression(path, nullptr, thumbnail_warnings);
    case FileKind::kPackage: {
      const PackageFile pkg(path);
      return IsComicPackage(pkg) ? DumpComic(path, sib, &pkg, thumbnail_warnings, pictures)
                                 : DumpExpression(path, &pkg, thumbnail_warnings);
    }
    case FileKind::kComicAuthored:
    case FileKind::kComicBinary: return DumpComic(path, sib, nullptr, thumbnail_warnings, pictures);
    default: FileError(path, "dump reads templates: .tpl, .pak, .cf4, .cft (with its .sib)");
  }
}

std::string DocumentText(const Json& json) { return json.dump(2) + "\n"; }

namespace {

void WriteDumpFiles(const TemplateDocument& doc, const std::string& dir, const Progress* progress) {
  const Json& images = doc.json["images"];
  const auto named = [&](const char* role, const std::optional<PixelImage>& image) -> std::string {
    if (!image || !images.contains(role) || images[role].is_null()) return {};
    return os::Join(dir, images[role]["file"].get<std::string>());
  };
  const std::string json_file = os::Join(dir, "template.json");
  // Every file written in full before any is put in place (as extract does): a failure
  // (a full disk) leaves the folder's earlier dump whole, never half of each.
  std::vector<std::unique_ptr<AtomicOutput>> outputs;
  const auto image_bytes = [&](const std::string& file, const PixelImage& image) {
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
      std::string png = EncodePng(image);
      if (png.empty()) FileError(file, "libpng cannot write the picture");
      return png;
    }
    return std::string(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
  };
  // The pictures are encoded side by side, one thread each (deflate is most of a dump's
  // time), and taken in their order, so a failure is the first picture's that fails;
  // each is written and synced while the later ones are still being encoded.
  std::vector<std::pair<std::string, std::future<std::string>>> encoded;
  for (const auto& [role, image] : {std::pair{"thumbnail", &doc.thumbnail}, std::pair{"stamp", &doc.stamp},
                                    std::pair{"original", &doc.original}}) {
    const std::string file = named(role, *image);
    if (file.empty()) continue;
    const PixelImage& picture = **image;
    encoded.emplace_back(file, std::async(std::launch::async, [&image_bytes, file, &picture] {
                           return image_bytes(file, picture);
                         }));
  }
  const auto write = [&](const std::string& file, const std::string& bytes) {
    AtomicOutput& out = *outputs.emplace_back(std::make_unique<AtomicOutput>(file, Links::kRefuse));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size())
      FileError(out.target(), "cannot write: " + ErrnoCause(errno ? errno : EIO), ErrnoName(errno ? errno : EIO));
    out.Finish();
  };
  if (progress != nullptr) progress->Step("writing the pictures into " + PathForDisplay(dir), 0, encoded.size());
  for (auto& [file, bytes] : encoded) {
    write(file, bytes.get());
    if (progress != nullptr) progress->Count(outputs.size());
  }
  write(json_file, DocumentText(doc.json));
  // The set goes in place whole: an interruption waits for the renames.
  const HoldInterrupts hold;
  for (auto& out : outputs) out->Commit();
}

}  // namespace

void WriteDump(const TemplateDocument& doc, const std::string& dir, const Progress* progress) {
  std::error_code ec;
  os::FileStatus st;
  // A folder made here goes again, when empty, if an interruption ends the tool.
  InterruptCleanup made_cleanup;
  bool made = false;
  {
    const HoldInterrupts hold;
    made = os::Status(dir, false, &st) != 0 && std::filesystem::create_directories(os::FsPath(dir), ec);
    if (made) made_cleanup.Set(InterruptCleanup::Kind::kMadeFolder, dir);
  }
  if (os::Status(dir, true, &st) != 0 || !st.folder)
    FileError(dir, "is not a folder and cannot be made one" + (ec ? ": " + ErrnoCause(ec.value()) : std::string()));
  try {
    WriteDumpFiles(doc, dir, progress);
  } catch (...) {
    if (made) os::RemoveEmptyFolder(dir);  // only when empty: nothing of the user's goes
    throw;
  }
}

}  // namespace tpltool
