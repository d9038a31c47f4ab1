// File kinds from extensions, compared without regard to case.
#include "files/file_kind.h"

#include <algorithm>
#include <cctype>

#include "files/os_files.h"

namespace tpltool {

// Takes the extension from the file name alone, so a dot in a folder name does not count, and
// matches it against fixed lists without opening the file. "dir.x/A.PAK" gives ".pak", "a.tar.gz"
// gives ".gz", and a name without a dot gives an empty string, hence kUnknown.
std::string LowerExtension(const std::string& path) {
  const std::string name = os::NameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  // The unsigned char parameter matters: tolower is undefined for negative values, which UTF-8
  // bytes can be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

FileKind KindOfPath(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".tpl") return FileKind::kExpressionText;
  if (ext == ".pak") return FileKind::kPackage;
  if (ext == ".cft") return FileKind::kComicAuthored;
  if (ext == ".sib") return FileKind::kComicStampInfo;
  if (ext == ".cf4") return FileKind::kComicBinary;
  if (ext == ".hdr") return FileKind::kRadiance;
  for (const char* e : {".bmp", ".dib", ".jpg", ".jpeg", ".png", ".tga", ".gif", ".tif", ".tiff"})
    if (ext == e) return FileKind::kImage;
  return FileKind::kUnknown;
}

}  // namespace tpltool
