// Paths reach the library as wide strings; on the command line they are UTF-8.
#pragma once

#include <string>

namespace tpltool {

// The UTF-8 name as wide characters; a name that is not valid UTF-8 is a file error.
std::wstring WidePath(const std::string& utf8);

}  // namespace tpltool
