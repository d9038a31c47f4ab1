// tpltool dump: a template file as template.json and its images, or the JSON alone on
// stdout.
#include <iostream>

#include "inspect/describe.h"
#include "cli/template_commands.h"
#include "textform/template_document.h"
#include "files/progress.h"
#include "files/standard_output.h"
#include "files/tool_error.h"

namespace tpltool {

void RunDump(const std::string& file, const std::string& sib, const std::string& out) {
  const Progress progress("reading " + PathForDisplay(file));
  const TemplateDocument doc = DumpFile(file, sib);
  // Said once the progress line is gone, also when the dump cannot be written.
  const auto warn = [&] {
    progress.Done();
    for (const std::string& w : doc.warnings)
      std::cerr << "tpltool: " << PathForDisplay(file) << ": warning: " << TextForTerminal(w) << '\n';
  };
  if (out.empty() || out == "-") {
    warn();
    std::cout << DocumentText(doc.json);
    FlushStandardOutput(kExitFile);
    return;
  }
  try {
    WriteDump(doc, out, &progress);
  } catch (...) {
    warn();
    throw;
  }
  warn();
  std::cout << PathForDisplay(out) << '\n';
}

}  // namespace tpltool
