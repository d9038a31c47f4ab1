// Warnings: what the library accepts by design but a user most likely did not mean (an
// empty ".tpl", a ".cft" without its ".sib", an option that has no effect). They are
// collected while a command runs and reported beside its result; they never change the
// exit status.
#pragma once

#include <string>
#include <vector>

namespace tpltool {

struct Warning {
  std::string file;  // empty when no one file is concerned
  std::string text;
};

void Warn(const std::string& file, const std::string& text);
// The warnings since the last call, in the order given.
std::vector<Warning> TakeWarnings();
// "tpltool: warning: FILE: text" on stderr for each.
void PrintWarnings(const std::vector<Warning>& warnings);

}  // namespace tpltool
