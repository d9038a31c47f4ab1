// The tool's outputs replace a file only when they are complete: a temporary beside the
// target, created exclusively, written, flushed to disk and renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace tpltool {

// Writes `data` as the whole of `path`. A file error (exit 1) when the target exists and
// is not a regular file, or any step fails; the temporary is removed then and the
// target is left as it was.
void WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace tpltool
