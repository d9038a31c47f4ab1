// The tpltool commands. Each throws ToolError on failure; main() turns that into the
// message on stderr and the exit code.
#pragma once

#include <string>
#include <vector>

namespace tpltool {

void RunInfo(const std::vector<std::string>& files, bool json);
void RunExtract(const std::string& file, const std::string& out_dir);
void RunPackExpression(const std::string& tpl, const std::string& thumbnail, const std::string& out);
void RunPackComic(const std::string& file, const std::string& sib, const std::string& stamp,
                  const std::string& thumbnail, const std::string& original, const std::string& out);
void RunPlay(const std::string& file, const std::string& sib, bool json);
void RunPreview(const std::string& file, const std::string& sib, const std::string& out);
void RunResize(const std::string& image, const std::string& size, const std::string& out);

}  // namespace tpltool
