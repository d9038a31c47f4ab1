// The text-form commands: dump, build, diff. They throw ToolError as the other commands
// do; RunDiff returns its exit status (0 equal, 1 different).
#pragma once

#include <string>

namespace tpltool {

void RunDump(const std::string& file, const std::string& sib, const std::string& out);
void RunBuild(const std::string& input, const std::string& out);
int RunDiff(const std::string& a, const std::string& b, bool json);

}  // namespace tpltool
