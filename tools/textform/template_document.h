// tools/textform: the JSON text form of templates behind dump, build and diff: the
// document, the records' fields, the images beside it and the checks on every value.
// May use the installed API and tools/text, tools/files, tools/pictures and
// tools/inspect, never the library's internals.
//
// A template's text form as one document: the JSON (family, source, package values, the
// stored record, image descriptions) and the images beside it. Made from a template
// file through the library's readers (dump), read back from a dump with every value
// checked (build, diff), and turned into a file through the library's writers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <RARUZezAvudad.h>

#include "files/progress.h"
#include "textform/json_checks.h"
#include "textform/template_images.h"
#include "text/template_text.h"

namespace tpltool {

inline constexpr int kDocumentVersion = 1;
// The largest template.json build reads, and the deepest nesting: a full comic
// template takes about a megabyte and five levels.
inline constexpr std::size_t kMaxDocumentBytes = 16u << 20;
inline constexpr int kMaxDocumentDepth = 16;

struct TemplateDocument {
  Json json;
  std::optional<PixelImage> thumbnail, stamp, original;
  std::vector<std::string> warnings;  // what a reader should know about the dump
};

// Dump: the template of a ".tpl", ".pak", ".cf4" or ".cft" (with `sib`, or the ".sib"
// beside it) as the library reads it. Throws a file error when the library refuses it.
// `thumbnail_warnings` false leaves out the check of how the writers will read the
// thumbnail back (build's own reading of what it wrote needs none); `pictures` false
// reads no pixels of the stamp and original (the document then has neither), and
// refuses exactly the files a reading with them refuses.
TemplateDocument DumpFile(const std::string& path, const std::string& sib = {},
                          bool thumbnail_warnings = true, bool pictures = true);

// The document's JSON text: two-space indentation, keys in their fixed order, a final
// newline.
std::string DocumentText(const Json& json);
// Writes the images the document names and then DIR/template.json, each atomically;
// `progress`, if given, counts the pictures.
void WriteDump(const TemplateDocument& doc, const std::string& dir, const Progress* progress = nullptr);

// A checked document, ready for the library's writers.
struct ParsedTemplate {
  bool comic = false;
  std::unique_ptr<_JXDOMemComicTemplateExTbU> comic_rec;
  std::unique_ptr<_JXDOMemExpressionTemplateEx> expression_rec;
  std::optional<PixelImage> stamp, original, thumbnail;
  std::string thumbnail_file;  // the thumbnail image file, for the writers to decode
};

// DIR (its template.json), FILE.json or "-" (standard input, its images named from the
// working folder), parsed with the bounds above; a file error for what is not JSON.
// `base_dir` gets the folder the image files are named from.
Json ReadDocumentJson(const std::string& path, std::string* base_dir);
inline constexpr const char* kStandardInputName = "(standard input)";
Json ReadStandardInputDocument(std::string* base_dir);
// The JSON text of a document within the bounds above; a file error naming `file` for
// what is not JSON, is nested too deeply or repeats a key in one object.
Json ParseDocumentText(const std::string& text, const std::string& file);
// Every value checked; errors go to `checks`, and the result is then incomplete.
ParsedTemplate ParseDocument(const Json& doc, const std::string& base_dir, JsonChecks& checks);
// A parsed document as a document again, with its images (for diff).
TemplateDocument DocumentOf(const Json& doc, const ParsedTemplate& parsed);

// The kinds build writes, from the output's extension.
enum class OutputKind { kTpl, kPak, kCf4 };
std::optional<OutputKind> OutputKindOf(const std::string& path);

// The file the library's writer makes of the template, in `scratch` (an empty private
// folder for the writers' own files): its path, a file of exactly the output's bytes.
// Checks the images the kind needs first: errors go to `checks`, and nothing is written
// then.
std::optional<std::string> WriteFileWithLibrary(const ParsedTemplate& t, OutputKind kind,
                                                const std::string& scratch, JsonChecks& checks,
                                                std::vector<std::string>& warnings);

}  // namespace tpltool
