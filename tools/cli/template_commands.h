// The text-form commands: dump, build, diff. They throw ToolError as the other commands
// do; RunDiff returns its exit status (0 equal, 1 different).
#pragma once

#include <string>
#include <vector>

#include "files/tool_error.h"

namespace tpltool {

void RunDump(const std::string& file, const std::string& sib, const std::string& out);
// Build's refusal of a document: every error, "PATH: rule", in document order.
class BuildRefused : public ToolError {
 public:
  BuildRefused(const std::string& file, std::vector<std::string> errors);
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

// Image files that take the place of the document's (--stamp, --thumbnail), as
// pack-comic takes them: a template read from ".cft" has no stamp, a ".cf4" no thumbnail.
struct BuildImages {
  std::string stamp, thumbnail;
};

// Build without the messages: the warnings, in order; throws ToolError as RunBuild does.
std::vector<std::string> BuildTemplateFile(const std::string& input, const std::string& out,
                                           const BuildImages& images = {});
void RunBuild(const std::string& input, const std::string& out, const BuildImages& images = {});
int RunDiff(const std::string& a, const std::string& b, bool json);

}  // namespace tpltool
