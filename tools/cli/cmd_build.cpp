// tpltool build: a dump checked in full, written through the library's writers, and
// read back to say which values the written file does not keep. Nothing is written
// unless the whole document is sound.
#include <iostream>

#include "cli/template_commands.h"
#include "files/atomic_output.h"
#include "files/file_bytes.h"
#include "files/input_file.h"
#include "files/progress.h"
#include "inspect/loaded_files.h"
#include "inspect/playability.h"
#include "textform/readback_warnings.h"
#include "textform/template_diff.h"
#include "textform/template_document.h"
#include "files/tool_error.h"
#include "files/wide_path.h"
#include "inspect/describe.h"
#include "inspect/loaded_files.h"
#include "textform/template_diff.h"
#include "textform/template_document.h"
#include "textform/template_images.h"

namespace tpltool {
namespace {

// The document's name in messages: "-" is standard input.
std::string DocumentName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

[[noreturn]] void Refuse(const std::string& input, const JsonChecks& checks) {
  throw BuildRefused(DocumentName(input), checks.errors());
}

const char* Extension(OutputKind kind) {
  return kind == OutputKind::kTpl ? ".tpl" : kind == OutputKind::kPak ? ".pak" : ".cf4";
}

// Every part of the document that the kind of file written cannot keep, each said once:
// only a package keeps a thumbnail and the package's own header (its tag, and for a
// comic its custom identifier).
void WarnOfPartsNotKept(const Json& doc, const ParsedTemplate& parsed, OutputKind kind,
                        std::vector<std::string>& warnings) {
  if (kind == OutputKind::kPak) return;
  const std::string ext = Extension(kind);
  if (parsed.thumbnail) warnings.push_back("images.thumbnail: a " + ext + " holds no thumbnail; left out");
  const auto package = doc.find("package");
  if (package != doc.end() && !package->is_null())
    warnings.push_back("package: a " + ext + " is no package and keeps no " +
                       (parsed.comic ? "Tag or CustomID" : "Tag") + "; left out");
}

// The document as the written file should read back: without the parts the kind does
// not hold (each warned about). The stamp and original are not read back: the writer
// stores the very pixels that were decoded.
TemplateDocument Expected(const Json& doc, const ParsedTemplate& parsed, OutputKind kind) {
  TemplateDocument want;
  want.json = doc;
  if (kind == OutputKind::kPak) want.thumbnail = parsed.thumbnail;
  return want;
}

// An image file given on the command line in place of the document's, decoded by the
// library's loader as the writers decode thumbnails.
void Replace(const std::string& file, const char* option, std::optional<PixelImage>& image, JsonChecks& checks) {
  try {
    CheckInputFile(file);  // a pipe or device in plain words, before the loader sees it
  } catch (const ToolError& e) {
    image.reset();
    checks.Error(option, file + ": " + e.cause());
    return;
  }
  const BuildPixelLimit limit;  // its size from the header, before any pixel memory
  OwnedImage decoded;
  const KVResult r = KVImageLoadFromFile(&decoded.image, nullptr, WidePath(file).c_str());
  image = r < 0 ? std::nullopt : PixelsOf(decoded.image);
  if (!image) checks.Error(option, file + ": " + BuildDecodeFailure(r));
}

// The document with the images the command line replaces taken out, so that only the
// images build reads are checked: a dump's own file names need not exist then.
Json WithoutReplacedImages(Json doc, const BuildImages& images) {
  if (!doc.is_object() || !doc.contains("images") || !doc["images"].is_object()) return doc;
  Json& named = doc["images"];
  if (!images.stamp.empty() && named.contains("stamp")) named["stamp"] = nullptr;
  if (!images.thumbnail.empty() && named.contains("thumbnail")) named["thumbnail"] = nullptr;
  return doc;
}

}  // namespace

std::vector<std::string> BuildTemplateFile(const std::string& input, const std::string& out,
                                           const BuildOptions& options) {
  const BuildImages& images = options.images;
  const CommandInputs inputs;
  const auto kind = OutputKindOf(out);
  if (!kind) UsageError("build writes a .tpl, .pak or .cf4 file, not " + out);
  // A build's four steps, counted on the progress line.
  const std::string building = "building " + PathForDisplay(out) + ": ";
  const Progress progress(building);
  progress.Step(building + "reading " + PathForDisplay(DocumentName(input)) + " and its pictures", 1, 4);
  std::string base;
  const Json doc = ReadDocumentJson(input, &base);
  JsonChecks checks;
  ParsedTemplate parsed = ParseDocument(WithoutReplacedImages(doc, images), base, checks);
  if (!images.stamp.empty()) {
    if (!parsed.comic) checks.Error("--stamp", "only a comic template has a stamp image");
    else Replace(images.stamp, "--stamp", parsed.stamp, checks);
  }
  if (!images.thumbnail.empty()) {
    Replace(images.thumbnail, "--thumbnail", parsed.thumbnail, checks);
    parsed.thumbnail_file = images.thumbnail;
  }
  if (checks.ok() && parsed.comic && *kind == OutputKind::kTpl)
    checks.Error("family", "a comic template builds as .cf4 or .pak, not .tpl");
  if (checks.ok() && !parsed.comic && *kind == OutputKind::kCf4)
    checks.Error("family", "an expression template builds as .tpl or .pak, not .cf4");
  std::vector<std::string> warnings;
  if (checks.ok() && parsed.comic)
    for (const Unplayable& u : UnplayableParts(*parsed.comic_rec)) {
      if (options.strict) checks.Error(u.path, u.reason + " (--strict)");
      else warnings.push_back("cannot play as meant: " + u.line());
    }
  if (!checks.ok()) Refuse(input, checks);

  std::vector<std::string> lost;
  {
    ScratchFolder scratch(FolderOf(out));
    progress.Step(building + "writing the template through the library", 2, 4);
    const std::optional<std::string> written = WriteFileWithLibrary(parsed, *kind, scratch.path(), checks, warnings);
    if (!written) Refuse(input, checks);
    WarnOfPartsNotKept(doc, parsed, *kind, warnings);
    progress.Step(building + "reading the written template back", 3, 4);
    TemplateDocument want = Expected(doc, parsed, *kind);
    TemplateDocument got = DumpFile(*written, {}, false, false);
    // A thumbnail from the command line is fitted as pack-comic fits it: no news.
    if (!images.thumbnail.empty()) {
      want.thumbnail.reset();
      got.thumbnail.reset();
    }
    lost = ReadBackWarnings(DiffDocuments(want, got), got);
    progress.Step(building + "writing the file", 4, 4);
    PutFileInPlace(*written, out);  // the scratch folder lies beside the output
  }
  warnings.insert(warnings.end(), lost.begin(), lost.end());
  return warnings;
}

BuildRefused::BuildRefused(const std::string& file, std::vector<std::string> errors)
    : ToolError(kExitFile, file + ": " + std::to_string(errors.size()) +
                               (errors.size() == 1 ? " error" : " errors") + "; nothing written"),
      errors_(std::move(errors)) {}

void RunBuild(const std::string& input, const std::string& out, const BuildOptions& options) {
  std::vector<std::string> warnings;
  try {
    warnings = BuildTemplateFile(input, out, options);
  } catch (const BuildRefused& e) {
    for (const std::string& line : e.errors())
      std::cerr << "tpltool: " << PathForDisplay(DocumentName(input)) << ": " << TextForTerminal(line) << '\n';
    throw;
  }
  for (const std::string& w : warnings)
    std::cerr << "tpltool: " << PathForDisplay(out) << ": warning: " << TextForTerminal(w) << '\n';
  std::cout << PathForDisplay(out) << '\n';  // what was written, as every writing command says
}

}  // namespace tpltool
