// tpltool diff: two templates of one family, from any file kinds or dumps, field by
// field. Trouble reading either side is exit 2, as diff(1) has it.
#include <cstring>
#include <iostream>
#include <vector>

#include "inspect/describe.h"
#include "files/file_kind.h"
#include "files/input_file.h"
#include "cli/template_commands.h"
#include "textform/template_diff.h"
#include "textform/template_document.h"
#include "files/standard_output.h"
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

// Trouble reading a side is exit 2, naming the file the trouble is in.
template <class Read>
auto AsTrouble(const std::string& path, Read&& read) {
  try {
    return read();
  } catch (const ToolError& e) {
    throw ToolError(kExitTrouble, e.file().empty() ? path : e.file(), e.cause(), e.code());
  }
}

TemplateDocument Side(const std::string& path) {
  return AsTrouble(path, [&] {
    if (!IsDump(path)) return DumpFile(path, {}, false);  // its warnings are not shown
    std::string base;
    const Json doc = ReadDocumentJson(path, &base);
    JsonChecks checks;
    const ParsedTemplate parsed = ParseDocument(doc, base, checks);
    if (!checks.ok()) {
      for (const std::string& e : checks.errors())
        std::cerr << "tpltool: " << PathForDisplay(path) << ": " << TextForTerminal(e) << '\n';
      throw ToolError(kExitTrouble, path, "not a sound template document", "");
    }
    return DocumentOf(doc, parsed);
  });
}

// Whether two files read the same way hold the same bytes: then they hold the same
// template, and one side is read for both. Dumps name image files, and a ".cft" reads
// the ".sib" beside it, so those are read each.
bool SameTemplateFile(const std::string& a, const std::string& b) {
  const FileKind kind = KindOfPath(a);
  if (IsDump(a) || kind != KindOfPath(b) || kind == FileKind::kComicAuthored) return false;
  try {
    const InputFile x(a), y(b);
    if (x.size() != y.size()) return false;
    std::vector<char> p(1 << 16), q(1 << 16);  // small enough to stay in the cache
    for (std::uint64_t at = 0; at < x.size();) {
      const std::size_t n = x.ReadAt(at, p.data(), p.size());
      if (n == 0 || y.ReadAt(at, q.data(), n) != n || std::memcmp(p.data(), q.data(), n) != 0) return false;
      at += n;
    }
    return true;
  } catch (const ToolError&) {
    return false;  // the sides' own reads say what is wrong
  }
}

}  // namespace

int RunDiff(const std::string& a, const std::string& b, bool json) {
  if (SameTemplateFile(a, b)) {
    // One side is still read through the library, without its pixels, so that a damaged
    // file is trouble beside its copy too.
    AsTrouble(a, [&] { return DumpFile(a, {}, false, false); });
    // No differences: the same output as a comparison that finds none.
    if (json) std::cout << Json::array().dump(2) << '\n';
    if (!std::cout.flush()) FileError("standard output", "cannot be written");
    return kExitOk;
  }
  const TemplateDocument x = Side(a);
  const TemplateDocument y = Side(b);
  if (x.json.value("family", "") != y.json.value("family", ""))
    throw ToolError(kExitTrouble, a, "holds " + Article(x.json.value("family", "")) + " template, " + b + " " +
                                         Article(y.json.value("family", "")) + " one", "");
  const std::vector<Difference> diffs = DiffDocuments(x, y);
  if (json) {
    Json out = Json::array();
    for (const Difference& d : diffs) out.push_back(DifferenceJson(d));
    std::cout << out.dump(2) << '\n';
  } else {
    for (const Difference& d : diffs) std::cout << DifferenceLine(d) << '\n';
  }
  FlushStandardOutput(kExitTrouble);
  return diffs.empty() ? kExitOk : kExitDiffer;
}

}  // namespace tpltool
