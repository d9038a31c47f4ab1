// tpltool dump: a template file as template.json and its images, or the JSON alone on
// stdout.
#include <iostream>

#include "inspect/describe.h"
#include "cli/template_commands.h"
#include "textform/template_document.h"
#include "files/tool_error.h"

namespace tpltool {

void RunDump(const std::string& file, const std::string& sib, const std::string& out) {
  const TemplateDocument doc = DumpFile(file, sib);
  for (const std::string& w : doc.warnings)
    std::cerr << "tpltool: " << PathForDisplay(file) << ": warning: " << TextForTerminal(w) << '\n';
  if (out.empty() || out == "-") {
    std::cout << DocumentText(doc.json);
    if (!std::cout.flush()) FileError("standard output", "cannot be written");
    return;
  }
  WriteDump(doc, out);
}

}  // namespace tpltool
