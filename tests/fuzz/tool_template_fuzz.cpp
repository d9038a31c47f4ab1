// Fuzz target: any template file as tpltool's info, play, preview and dump commands
// read it, run in this process as the tool runs them. The first byte names the kind
// (".pak", ".cf4", ".cft", ".tpl", or a ".cft" with its ".sib", whose length then takes
// two bytes) and the output forms; the rest is the file. A command may refuse the file
// only as the tool reports failures; a file that dumps without a warning must compare
// equal to its dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "cli/template_commands.h"
#include "tool_fuzz_run.h"

namespace {

using raruz::fuzz::RunTool;
using raruz::fuzz::ToolPath;
using raruz::fuzz::WriteToolFile;

const char* const kNames[] = {"in.pak", "in.cf4", "in.cft", "in.tpl", "in.cft"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int kind = (data[0] & 7) % 5;
  const bool json = (data[0] & 0x10) != 0, gif = (data[0] & 0x20) != 0;
  std::size_t at = 1, length = size - 1;
  std::string sib;
  if (kind == 4) {  // a ".cft" and its ".sib"
    if (size < 3) return 0;
    length = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    at = 3;
    if (!WriteToolFile("in.sib", data + at + length, size - at - length)) std::abort();
    sib = ToolPath("in.sib");
  }
  if (!WriteToolFile(kNames[kind], data + at, length)) std::abort();
  const std::string file = ToolPath(kNames[kind]);

  RunTool([&] { tpltool::RunInfo({file}, sib, tpltool::OutputForm::kText); });
  RunTool([&] { tpltool::RunInfo({file}, sib, tpltool::OutputForm::kJson); });
  RunTool([&] { tpltool::RunPlay(file, sib, json); });
  const std::string preview = ToolPath(gif ? "preview.gif" : "preview.png");
  RunTool([&] { tpltool::RunPreview(file, sib, preview, 24); });
  const std::string dump = ToolPath("dump");
  std::string said;
  if (!RunTool([&] { tpltool::RunDump(file, sib, dump); }, nullptr, &said)) return 0;
  // diff reads the file without its ".sib", so only a file alone is its dump's equal;
  // and where dump warns (an image the library's loader reads back otherwise), diff
  // shows what it warned of.
  if (!sib.empty() || said.find(": warning: ") != std::string::npos) return 0;
  int same = -1;
  if (!RunTool([&] { same = tpltool::RunDiff(file, dump + "/template.json", false); }) || same != 0) {
    std::abort();
  }
  return 0;
}
