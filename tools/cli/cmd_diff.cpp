// tpltool diff: two templates of one family, from any file kinds or dumps, field by
// field. Trouble reading either side is exit 2, as diff(1) has it.
#include <iostream>

#include "inspect/describe.h"
#include "files/file_kind.h"
#include "cli/template_commands.h"
#include "textform/template_diff.h"
#include "textform/template_document.h"
#include "files/tool_error.h"

namespace tpltool {
namespace {

// "a comic", "an expression".
std::string Article(const std::string& family) {
  return (!family.empty() && std::string("aeiou").find(family[0]) != std::string::npos ? "an " : "a ") + family;
}

bool IsDump(const std::string& path) {
  return LowerExtension(path) == ".json" || KindOfPath(path) == FileKind::kUnknown;
}

TemplateDocument Side(const std::string& path) {
  try {
    if (!IsDump(path)) return DumpFile(path, {}, false);  // its warnings are not shown
    std::string base;
    const Json doc = ReadDocumentJson(path, &base);
    JsonChecks checks;
    const ParsedTemplate parsed = ParseDocument(doc, base, checks);
    if (!checks.ok()) {
      for (const std::string& e : checks.errors())
        std::cerr << "tpltool: " << PathForDisplay(path) << ": " << TextForTerminal(e) << '\n';
      UsageError(path + ": not a sound template document");
    }
    return DocumentOf(doc, parsed);
  } catch (const ToolError& e) {
    throw ToolError(kExitUsage, e.what());
  }
}

}  // namespace

int RunDiff(const std::string& a, const std::string& b, bool json) {
  const TemplateDocument x = Side(a), y = Side(b);
  if (x.json.value("family", "") != y.json.value("family", ""))
    UsageError(a + " holds " + Article(x.json.value("family", "")) + " template, " + b + " " +
               Article(y.json.value("family", "")) + " one");
  const std::vector<Difference> diffs = DiffDocuments(x, y);
  if (json) {
    Json out = Json::array();
    for (const Difference& d : diffs) out.push_back(DifferenceJson(d));
    std::cout << out.dump(2) << '\n';
  } else {
    for (const Difference& d : diffs) std::cout << DifferenceLine(d) << '\n';
  }
  if (!std::cout.flush()) FileError("standard output", "cannot be written");
  return diffs.empty() ? kExitOk : 1;
}

}  // namespace tpltool
