// tools/cli: the command line: main(), one file per command, the progress line. May use
// the installed API and every other folder of the tool, never the library's internals.
//
// The tpltool commands. Each throws ToolError on failure; main() turns that into the
// message on stderr and the exit code, and prints the warnings the command left.
#pragma once

#include <string>
#include <vector>

namespace tpltool {

// How a report is printed: lines of text, one JSON document, or one JSON object a line.
enum class OutputForm { kText, kJson, kJsonLines };

void RunInfo(const std::vector<std::string>& files, const std::string& sib, OutputForm form);
void RunExtract(const std::string& file, const std::string& out_dir);
void RunPackExpression(const std::string& tpl, const std::string& thumbnail, const std::string& out);
void RunPackComic(const std::string& file, const std::string& sib, const std::string& stamp,
                  const std::string& thumbnail, const std::string& original, const std::string& out);
void RunPlay(const std::string& file, const std::string& sib, bool json);
void RunPreview(const std::string& file, const std::string& sib, const std::string& out, int fps);
// `size` is WIDTHxHEIGHT; `fit` (WIDTHxHEIGHT) the box the picture is fitted into.
void RunResize(const std::string& image, const std::string& size, const std::string& fit,
               const std::string& out);

}  // namespace tpltool
