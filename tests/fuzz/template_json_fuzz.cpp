// Fuzz target: a template document from outside, read as tpltool build reads it: the
// JSON text within its bounds, then every value checked. A document that passes every
// check holds a record that dumps to JSON which reads back to the very same record, and
// the library's writer takes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_bytes.h"
#include "fuzz_scratch.h"
#include "textform/template_document.h"
#include "textform/template_json.h"
#include "files/tool_error.h"

namespace {

// A folder holding small pictures under the names dumps give them.
const std::string& ImageFolder() {
  static const std::string folder = [] {
    auto& scratch = raruz::fuzz::Scratch::Get();
    tpltool::PixelImage p;
    p.width = p.height = 2;
    p.format = KV_FORMAT_BGRA32;
    p.bytes.assign(16, 200);
    const std::string png = tpltool::EncodePng(p);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.data());
    for (const char* name : {"thumbnail.png", "stamp.png", "original.png"}) scratch.Write(name, bytes, png.size());
    scratch.Write("stamp.raw", bytes, 16);
    const std::wstring wide = scratch.PathOf("");
    std::string dir(wide.begin(), wide.end());
    dir.pop_back();  // the trailing '/'
    return dir;
  }();
  return folder;
}

template <typename Record, typename ToJson, typename FromJson>
void SameAgain(const Record& rec, ToJson to_json, FromJson from_json) {
  tpltool::JsonChecks again;
  Record back;
  from_json(to_json(rec), "template", back, again);
  if (!again.ok() || std::memcmp(&back, &rec, sizeof rec) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tpltool::Json doc;
  try {
    doc = tpltool::ParseDocumentText(text, "input");
  } catch (const tpltool::ToolError&) {
    return 0;
  }
  tpltool::JsonChecks checks;
  const tpltool::ParsedTemplate parsed = tpltool::ParseDocument(doc, ImageFolder(), checks);
  if (!checks.ok()) return 0;
  if (parsed.comic) {
    std::vector<std::string> warnings;
    SameAgain(*parsed.comic_rec, [&](const auto& r) { return tpltool::ComicRecordJson(r, warnings); },
              tpltool::ComicRecordFromJson);
  } else {
    SameAgain(*parsed.expression_rec, tpltool::ExpressionRecordJson, tpltool::ExpressionRecordFromJson);
  }
  // The writers take every checked template whose images their file kind needs.
  std::vector<std::string> warnings;
  tpltool::JsonChecks write_checks;
  try {
    tpltool::ScratchFolder out(ImageFolder());
    tpltool::WriteFileWithLibrary(parsed, parsed.comic ? tpltool::OutputKind::kCf4 : tpltool::OutputKind::kTpl,
                                  out.path(), write_checks, warnings);
  } catch (const tpltool::ToolError&) {
    std::abort();
  }
  return 0;
}
