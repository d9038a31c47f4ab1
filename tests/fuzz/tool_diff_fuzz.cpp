// Fuzz target: two templates through tpltool diff, run in this process as the tool runs
// it. The first byte names the kind of each side (".pak", ".cf4", ".cft", ".tpl" or a
// dump's ".json") and the output form; three bytes give the first side's length; the
// rest are the two files. A side may be refused only as the tool reports failures, and
// a side that can be read equals itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/template_commands.h"
#include "tool_fuzz_run.h"

namespace {

using raruz::fuzz::RunTool;
using raruz::fuzz::ToolPath;
using raruz::fuzz::WriteToolFile;

const char* const kFirst[] = {"a.pak", "a.cf4", "a.cft", "a.tpl", "a.json"};
const char* const kSecond[] = {"b.pak", "b.cf4", "b.cft", "b.tpl", "b.json"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const char* first = kFirst[(data[0] & 7) % 5];
  const char* second = kSecond[((data[0] >> 3) & 7) % 5];
  const bool json = (data[0] & 0x80) != 0;
  const std::size_t length =
      std::min<std::size_t>(data[1] | data[2] << 8 | std::size_t(data[3]) << 16, size - 4);
  if (!WriteToolFile(first, data + 4, length) ||
      !WriteToolFile(second, data + 4 + length, size - 4 - length)) {
    std::abort();
  }
  const std::string a = ToolPath(first), b = ToolPath(second);
  int status = -1;
  if (RunTool([&] { status = tpltool::RunDiff(a, b, json); }) && status != 0 && status != 1) std::abort();
  status = -1;
  if (RunTool([&] { status = tpltool::RunDiff(a, a, json); }) && status != 0) std::abort();
  return 0;
}
