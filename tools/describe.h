// What `info` and `play` report about a file, built once as JSON; the text form is
// printed from the same object, so both always say the same.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "loaded_files.h"

namespace tpltool {

using Json = nlohmann::ordered_json;

Json DescribeImage(const _KVImage& image);
Json DescribeThumbnail(const Thumbnail& thumbnail);
Json DescribeComic(const LoadedComic& comic);
Json DescribeExpression(const LoadedExpression& expression);
Json DescribeLoadedImage(const LoadedImage& image);
// The played key tracks of a comic template, as a timeline per track.
Json DescribePlayed(const LoadedComic& comic);

// Any supported file, told by its name (and, for ".pak", by its "dat" entry).
Json DescribeFile(const std::string& path);

// "key: value" lines, nested objects indented, arrays of numbers on one line.
void PrintText(std::ostream& out, const Json& value, int indent = 0);

}  // namespace tpltool
