// tpltool build: a dump checked in full, written through the library's writers, and
// read back to say which values the written file does not keep. Nothing is written
// unless the whole document is sound.
#include <iostream>

#include "files/atomic_output.h"
#include "inspect/describe.h"
#include "files/file_bytes.h"
#include "files/input_file.h"
#include "inspect/loaded_files.h"
#include "cli/template_commands.h"
#include "textform/template_diff.h"
#include "textform/template_document.h"
#include "files/tool_error.h"
#include "files/wide_path.h"

namespace tpltool {
namespace {

[[noreturn]] void Refuse(const std::string& file, const JsonChecks& checks) {
  throw BuildRefused(file, checks.errors());
}

const char* Extension(OutputKind kind) {
  return kind == OutputKind::kTpl ? ".tpl" : kind == OutputKind::kPak ? ".pak" : ".cf4";
}

// The document as the written file should read back: without the parts the kind does
// not hold (each already warned about).
TemplateDocument Expected(const Json& doc, const ParsedTemplate& parsed, OutputKind kind) {
  TemplateDocument want = DocumentOf(doc, parsed);
  if (kind != OutputKind::kPak) want.thumbnail.reset();
  if (parsed.comic && parsed.comic_rec->HasTextInfo != 1) want.original.reset();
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
  OwnedImage decoded;
  const KVResult r = KVImageLoadFromFile(&decoded.image, nullptr, WidePath(file).c_str());
  image = r < 0 ? std::nullopt : PixelsOf(decoded.image);
  if (!image) checks.Error(option, file + ": " + DecodeFailure(r));
}

}  // namespace

std::vector<std::string> BuildTemplateFile(const std::string& input, const std::string& out,
                                           const BuildImages& images) {
  const CommandInputs inputs;
  const auto kind = OutputKindOf(out);
  if (!kind) UsageError("build writes a .tpl, .pak or .cf4 file, not " + out);
  std::string base;
  const Json doc = ReadDocumentJson(input, &base);
  JsonChecks checks;
  ParsedTemplate parsed = ParseDocument(doc, base, checks);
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
  if (!checks.ok()) Refuse(input, checks);

  std::vector<std::string> warnings;
  std::optional<std::string> bytes;
  std::vector<Difference> lost;
  {
    ScratchFolder scratch(FolderOf(out));
    bytes = WriteWithLibrary(parsed, *kind, scratch.path(), checks, warnings);
    if (!bytes) Refuse(input, checks);
    const std::string again = scratch.path() + "/readback" + Extension(*kind);
    if (!WriteScratchFile(again, *bytes)) FileError(again, "cannot write the copy to read back");
    TemplateDocument want = Expected(doc, parsed, *kind);
    TemplateDocument got = DumpFile(again, {}, false);
    // A thumbnail from the command line is fitted as pack-comic fits it: no news.
    if (!images.thumbnail.empty()) {
      want.thumbnail.reset();
      got.thumbnail.reset();
    }
    lost = DiffDocuments(want, got);
  }
  WriteFileAtomically(out, *bytes);
  for (const Difference& d : lost) warnings.push_back("reads back changed: " + DifferenceLine(d));
  return warnings;
}

BuildRefused::BuildRefused(const std::string& file, std::vector<std::string> errors)
    : ToolError(kExitFile, file + ": " + std::to_string(errors.size()) +
                               (errors.size() == 1 ? " error" : " errors") + "; nothing written"),
      errors_(std::move(errors)) {}

void RunBuild(const std::string& input, const std::string& out, const BuildImages& images) {
  std::vector<std::string> warnings;
  try {
    warnings = BuildTemplateFile(input, out, images);
  } catch (const BuildRefused& e) {
    for (const std::string& line : e.errors())
      std::cerr << "tpltool: " << PathForDisplay(input) << ": " << TextForTerminal(line) << '\n';
    throw;
  }
  for (const std::string& w : warnings)
    std::cerr << "tpltool: " << PathForDisplay(out) << ": warning: " << TextForTerminal(w) << '\n';
}

}  // namespace tpltool
