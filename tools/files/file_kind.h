// What a file is, told by its name's extension as the library tells it.
#pragma once

#include <string>

namespace tpltool {

enum class FileKind {
  kExpressionText,     // ".tpl"
  kPackage,            // ".pak": expression or comic, told apart by the payload
  kComicAuthored,      // ".cft" (with an optional ".sib")
  kComicStampInfo,     // ".sib"
  kComicBinary,        // ".cf4"
  kImage,              // ".bmp", ".dib", ".jpg", ".jpeg", ".png", ".tga", ".gif", ".tif", ".tiff"
  kRadiance,           // ".hdr"
  kUnknown,
};

FileKind KindOfPath(const std::string& path);
// The extension from the last '.' of the file name on, lower case, dot included.
std::string LowerExtension(const std::string& path);

}  // namespace tpltool
