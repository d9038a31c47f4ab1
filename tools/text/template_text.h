// The text fields of template records as JSON, without loss. Narrow text is read in the
// host locale's code page, as the library reads it ("C"/"POSIX" count as UTF-8); text that
// converts exactly both ways is a JSON string, anything else keeps its code units:
//   {"bytes": [131, 65]}      narrow text that is not text of the code page
//   {"utf16": [55357, 97]}    wide text with an unpaired surrogate
// Both forms read back to the very same units. A field's text ends at its first NUL.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "text/code_page.h"

namespace tpltool {

using Json = nlohmann::ordered_json;


Json NarrowTextJson(const char* field, std::size_t field_bytes);
Json WideTextJson(const char16_t* field, std::size_t field_units);

// The units a value of either form stands for; false with `why` set when it is neither
// form or does not convert exactly (a character the code page cannot hold).
bool NarrowTextFromJson(const Json& value, std::string& bytes, std::string& why);
bool WideTextFromJson(const Json& value, std::u16string& units, std::string& why);

// A whole fixed-size field. The text form above when every byte (unit) after the first
// NUL is 0, as the library writes its fields; otherwise the field's units exactly, NULs
// included, the trailing zeros left off, so that what lies behind the text survives:
//   {"raw": [87, 0, 3]}       a narrow field
//   {"raw16": [87, 0, 3]}     a wide field
Json NarrowFieldJson(const char* field, std::size_t field_bytes);
Json WideFieldJson(const char16_t* field, std::size_t field_units);
// Fills the whole field (zeros behind the text); false with `why` set when the value is
// no form of text or does not fit the field.
bool NarrowFieldFromJson(const Json& value, char* field, std::size_t field_bytes, std::string& why);
bool WideFieldFromJson(const Json& value, char16_t* field, std::size_t field_units, std::string& why);

// One line for people: the string itself, or the units escaped ("\x83A", "\udc01").
std::string TextForDisplay(const Json& value);
// A tag from a file (a package entry's, a chunk's: up to its first NUL) as a message
// quotes it, so that every message is text a JSON report can carry.
std::string TagForDisplay(const char* tag, std::size_t bytes);

}  // namespace tpltool
