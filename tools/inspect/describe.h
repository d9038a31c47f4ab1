// What `info` and `play` report about a file, built once as JSON; the text form is
// printed from the same object, so both always say the same.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "inspect/loaded_files.h"
#include "text/template_text.h"

namespace tpltool {

using Json = nlohmann::ordered_json;

// A path as JSON without loss: a string when it is UTF-8, else {"bytes": [...]}.
Json PathJson(const std::string& path);
// Text from a file for a terminal: control characters (an escape sequence in a
// template's name) written as \xNN, so that they cannot act on the terminal.
std::string Printable(const std::string& text);
// A path for a line of text: itself, or its bytes escaped as TextForDisplay does, and
// Printable.
std::string PathForDisplay(const std::string& path);
// Any message for stderr (it may quote names and JSON text): escaped as PathForDisplay.
inline std::string TextForTerminal(const std::string& text) { return PathForDisplay(text); }

// Size and pixel format of an image a template holds (templates store no resolution).
Json DescribeImage(const _KVImage& image);
Json DescribeImageShape(const ImageShape& shape);
Json DescribeThumbnail(const Thumbnail& thumbnail);
Json DescribeComic(const LoadedComic& comic);
Json DescribeExpression(const LoadedExpression& expression);
Json DescribeLoadedImage(const LoadedImage& image);
// The played key tracks of a comic template, as a timeline per track.
Json DescribePlayed(const LoadedComic& comic);

// Any supported file, told by its name (and, for ".pak", by its "dat" entry); `sib`
// is the stamp information for a ".cft" (a warning for any other file).
Json DescribeFile(const std::string& path, const std::string& sib = {});

// "key: value" lines, nested objects indented, arrays of numbers on one line.
void PrintText(std::ostream& out, const Json& value, int indent = 0);

}  // namespace tpltool
