// Fuzz target: a dump folder (template.json and its images) through tpltool build's
// checks and writers, run in this process as the tool runs it. The input is a bundle of
// the folder's files (tool_fuzz_run.h); the next byte after them names the output kind
// (".pak", ".cf4", ".tpl"). A folder may be refused only as the tool reports failures,
// and what build writes compares equal to the document it was built from, but for what
// build itself warns the library reads back otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/template_commands.h"
#include "tool_fuzz_run.h"

namespace {

using raruz::fuzz::RunTool;
using raruz::fuzz::ToolPath;

const std::vector<const char*> kNames = {"template.json", "thumbnail.png", "stamp.png",
                                         "original.png",  "thumbnail.raw", "stamp.raw",
                                         "original.raw"};
const char* const kOutputs[] = {"built.pak", "built.cf4", "built.tpl"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Each input is a folder of its own: nothing of the one before stays.
  std::error_code ec;
  for (const char* name : kNames) std::filesystem::remove(ToolPath(name), ec);
  const auto written = raruz::fuzz::WriteBundle(data + 1, size - 1, kNames);
  if (written.empty() || written.front() != 0) return 0;  // a folder holds its document
  const std::string document = ToolPath("template.json"), out = ToolPath(kOutputs[data[0] % 3]);
  std::filesystem::remove(out, ec);
  std::vector<std::string> warnings;
  if (!RunTool([&] { warnings = tpltool::BuildTemplateFile(document, out); })) return 0;
  // Where the library reads the written file back otherwise (a key's time on its grid),
  // build says so; everything else must come back as the document has it.
  for (const std::string& w : warnings) {
    if (w.find("reads back changed") != std::string::npos) return 0;
  }
  int same = -1;
  if (!RunTool([&] { same = tpltool::RunDiff(document, out, false); }) || same != 0) std::abort();
  return 0;
}
