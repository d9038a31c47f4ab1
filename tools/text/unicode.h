// tools/text: text as the tool reads and shows it: strict UTF-8 and UTF-16, and the
// text fields of template records as JSON. May use the installed API, never the
// library's internals.
//
// Strict UTF-8 and UTF-16: the one decoder the tool uses for names, paths and text.
// Strict means no overlong forms, no surrogates as code points, nothing above U+10FFFF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tpltool {

// The code points of `utf8`, or nothing when it is not strictly valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t code_point);

// UTF-16 units as UTF-8, or nothing when a surrogate is unpaired.
std::optional<std::string> Utf16ToUtf8(std::u16string_view units);
// Valid code points (as DecodeUtf8 gives them) as UTF-16 units.
std::u16string ToUtf16(std::u32string_view code_points);

}  // namespace tpltool
