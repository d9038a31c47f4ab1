// The warnings of the command at hand, kept until the command reports them.
#include "inspect/warnings.h"

#include <iostream>

#include "inspect/describe.h"

namespace tpltool {
namespace {

std::vector<Warning>& Pending() {
  static std::vector<Warning> pending;
  return pending;
}

}  // namespace

void Warn(const std::string& file, const std::string& text) { Pending().push_back({file, text}); }

std::vector<Warning> TakeWarnings() {
  std::vector<Warning> out;
  out.swap(Pending());
  return out;
}

void PrintWarnings(const std::vector<Warning>& warnings) {
  for (const Warning& w : warnings)
    std::cerr << "tpltool: warning: " << (w.file.empty() ? "" : PathForDisplay(w.file) + ": ") << TextForTerminal(w.text) << '\n';
}

}  // namespace tpltool
