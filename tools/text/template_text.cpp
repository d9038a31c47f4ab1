// Narrow and wide template text to JSON and back, exactly: the platform's conversions for
// the host's code page, the tool's strict UTF-8 everywhere else.
#include "text/template_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include "text/code_page.h"
#include "text/unicode.h"

namespace tpltool {
namespace {

// Carries text between fixed-size template fields and JSON so that the same units come back.
// Writing a field first checks for data behind the text: if there is some, the raw units are kept,
// otherwise the text becomes a string, or an array of units when it does not convert exactly.
// Reading tries the array forms first, then a string, and fills the field only after the length is
// checked. Narrow text depends on ToolCodePage at the time of the call, so the same bytes can give
// another form under another locale.
bool IsUtf8(const std::string& code_page) {
  std::string c;
  for (char ch : code_page)
    if (ch != '-' && ch != '_') c.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  return c == "UTF8";
}

// Narrow bytes as UTF-8 when they are text of the code page and come back the same.
std::optional<std::string> NarrowToUtf8(const std::string& bytes) {
  const std::string cp = ToolCodePage();
  if (IsUtf8(cp)) {
    // Under UTF-8 no conversion is needed, but the bytes still have to be valid, as a JSON string
    // cannot carry others.
    if (!DecodeUtf8(bytes)) return std::nullopt;
    return bytes;
  }
  auto utf8 = CodePageToUtf8(cp, bytes);
  if (!utf8 || !DecodeUtf8(*utf8)) return std::nullopt;
  // Converting back catches bytes that decode but would be written differently, for instance where
  // two byte sequences stand for one character; such text keeps its bytes instead.
  const auto back = Utf8ToCodePage(cp, *utf8);
  if (!back || *back != bytes) return std::nullopt;
  return utf8;
}

// Replaces `units` with the array's numbers. On failure it holds those read before the bad one, so
// callers must use it only when the result is true.
template <typename Unit>
bool UnitsFromArray(const Json& array, std::basic_string<Unit>& units, unsigned max,
                    std::string& why) {
  if (!array.is_array()) {
    why = "is not an array of code units";
    return false;
  }
  units.clear();
  for (const Json& u : array) {
    // The type test comes first: it turns away negative numbers, fractions and non-numbers before
    // get is called, and the limit is checked before the cast could cut the value down.
    if (!u.is_number_unsigned() || u.get<std::uint64_t>() > max) {
      why = "holds a code unit that is not a whole number from 0 to " + std::to_string(max);
      return false;
    }
    if (u.get<std::uint64_t>() == 0) {
      why = "holds a code unit 0, which would end the text";
      return false;
    }
    units.push_back(static_cast<Unit>(u.get<std::uint64_t>()));
  }
  return true;
}

// The key must be the only one: an object with \"bytes\" and anything else is no form, and the
// callers then reject it as not being a string.
bool IsForm(const Json& value, const char* key) {
  return value.is_object() && value.size() == 1 && value.contains(key);
}

}  // namespace

Json NarrowTextJson(const char* field, std::size_t field_bytes) {
  // The search is bounded by the field's size, so a field filled to its last byte without a NUL is
  // taken whole.
  const std::string bytes(field, std::find(field, field + field_bytes, '\0'));
  if (auto utf8 = NarrowToUtf8(bytes)) return *utf8;
  Json units = Json::array();
  // Through unsigned char, so that byte 0x83 is stored as 131 and not as a negative number, which
  // UnitsFromArray would refuse.
  for (char c : bytes) units.push_back(static_cast<unsigned char>(c));
  return Json{{"bytes", units}};
}

Json WideTextJson(const char16_t* field, std::size_t field_units) {
  const std::u16string units(field, std::find(field, field + field_units, u'\0'));
  // Conversion fails only on an unpaired surrogate, and then the units are kept as numbers.
  if (auto utf8 = Utf16ToUtf8(units)) return *utf8;
  Json array = Json::array();
  for (char16_t u : units) array.push_back(static_cast<unsigned>(u));
  return Json{{"utf16", array}};
}

// Sets `bytes` without a terminator and without regard to any field's length; FitText checks that
// later.
bool NarrowTextFromJson(const Json& value, std::string& bytes, std::string& why) {
  if (IsForm(value, "bytes")) return UnitsFromArray(value["bytes"], bytes, 0xFF, why);
  if (!value.is_string()) {
    why = "is neither a string nor {\"bytes\": [...]}";
    return false;
  }
  const std::string& utf8 = value.get_ref<const std::string&>();
  // A NUL inside the string is valid UTF-8 and JSON, but the field's text would end there and the
  // rest would be lost.
  if (!DecodeUtf8(utf8) || utf8.find('\0') != std::string::npos) {
    why = "is not valid UTF-8 text without NUL";
    return false;
  }
  const std::string cp = ToolCodePage();
  if (IsUtf8(cp)) {
    bytes = utf8;
    return true;
  }
  const auto narrow = Utf8ToCodePage(cp, utf8);
  if (!narrow) {
    why = "holds a character that the code page " + cp + " cannot hold";
    return false;
  }
  bytes = *narrow;
  return true;
}

bool WideTextFromJson(const Json& value, std::u16string& units, std::string& why) {
  if (IsForm(value, "utf16")) return UnitsFromArray(value["utf16"], units, 0xFFFF, why);
  if (!value.is_string()) {
    why = "is neither a string nor {\"utf16\": [...]}";
    return false;
  }
  const std::string& utf8 = value.get_ref<const std::string&>();
  const auto points = DecodeUtf8(utf8);
  if (!points || utf8.find('\0') != std::string::npos) {
    why = "is not valid UTF-8 text without NUL";
    return false;
  }
  // The length can change here: a character above U+FFFF becomes two units, and the field's limit
  // counts units.
  units = ToUtf16(*points);
  return true;
}

namespace {

// With no NUL in the field the search ends at its end, the remaining range is empty and the result
// is true: a completely filled field is plain text.
template <typename Unit>
bool TailIsZero(const Unit* field, std::size_t n) {
  const Unit* nul = std::find(field, field + n, Unit{0});
  return std::all_of(nul, field + n, [](Unit u) { return u == Unit{0}; });
}

// Only zeros at the end are dropped, as RawFromJson puts them back: 87, 0, 3, 0, 0 becomes [87, 0,
// 3]. Going through the unsigned type keeps bytes from 0x80 up positive.
template <typename Unit>
Json RawField(const char* key, const Unit* field, std::size_t n) {
  while (n > 0 && field[n - 1] == Unit{0}) --n;
  Json units = Json::array();
  for (std::size_t i = 0; i < n; ++i)
    units.push_back(static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(field[i])));
  return Json{{key, units}};
}

// Unlike UnitsFromArray, this accepts 0, since raw data may hold NULs. The array may be shorter
// than the field but not longer. A bad unit found midway leaves the field partly filled.
template <typename Unit>
bool RawFromJson(const Json& array, Unit* field, std::size_t n, unsigned max, std::string& why) {
  if (!array.is_array()) {
    why = "is not an array of code units";
    return false;
  }
  if (array.size() > n) {
    why = "holds " + std::to_string(array.size()) + " code units, more than the field's " +
          std::to_string(n);
    return false;
  }
  std::fill(field, field + n, Unit{0});
  for (std::size_t i = 0; i < array.size(); ++i) {
    const Json& u = array[i];
    if (!u.is_number_unsigned() || u.get<std::uint64_t>() > max) {
      why = "holds a code unit that is not a whole number from 0 to " + std::to_string(max);
      return false;
    }
    field[i] = static_cast<Unit>(u.get<std::uint64_t>());
  }
  return true;
}

// Text of exactly n units fits and then has no NUL behind it. Text that is too long is refused
// before the field is touched.
template <typename Unit>
bool FitText(const std::basic_string<Unit>& text, Unit* field, std::size_t n, std::string& why) {
  if (text.size() > n) {
    why = "is " + std::to_string(text.size()) + " code units long, more than the field's " +
          std::to_string(n);
    return false;
  }
  std::fill(field, field + n, Unit{0});
  std::copy(text.begin(), text.end(), field);
  return true;
}

}  // namespace

Json NarrowFieldJson(const char* field, std::size_t field_bytes) {
  if (TailIsZero(field, field_bytes)) return NarrowTextJson(field, field_bytes);
  return RawField("raw", field, field_bytes);
}

Json WideFieldJson(const char16_t* field, std::size_t field_units) {
  if (TailIsZero(field, field_units)) return WideTextJson(field, field_units);
  return RawField("raw16", field, field_units);
}

bool NarrowFieldFromJson(const Json& value, char* field, std::size_t field_bytes, std::string& why) {
  // Raw units go straight into the field, past the checks for NULs and for the code page.
  if (IsForm(value, "raw")) return RawFromJson(value["raw"], field, field_bytes, 0xFF, why);
  std::string text;
  return NarrowTextFromJson(value, text, why) && FitText(text, field, field_bytes, why);
}

bool WideFieldFromJson(const Json& value, char16_t* field, std::size_t field_units, std::string& why) {
  if (IsForm(value, "raw16")) return RawFromJson(value["raw16"], field, field_units, 0xFFFF, why);
  std::u16string text;
  return WideTextFromJson(value, text, why) && FitText(text, field, field_units, why);
}

// For reading only, not for parsing back. In the array forms the entries must be numbers, as get
// throws otherwise.
std::string TextForDisplay(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  std::string out;
  char hex[8];
  if (IsForm(value, "bytes")) {
    for (const Json& u : value["bytes"]) {
      const auto b = u.get<unsigned>();
      // Printable ASCII stays as it is; a backslash becomes \x5C, so it cannot be mistaken for the
      // start of an escape.
      if (b >= 0x20 && b < 0x7F && b != '\\') {
        out.push_back(static_cast<char>(b));
      } else {
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      }
    }
  } else if (IsForm(value, "utf16")) {
    const auto& array = value["utf16"];
    std::u16string units;
    for (const Json& u : array) units.push_back(static_cast<char16_t>(u.get<unsigned>()));
    // Whole characters as they are, every unpaired half escaped.
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      // The index is checked before the next unit is read, so a high half at the very end counts
      // as unpaired.
      const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() &&
                        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (pair) {
        // The result can be dereferenced unchecked: both halves were just tested. The same holds
        // for the single unit below, which is no surrogate.
        out += *Utf16ToUtf8(units.substr(i, 2));
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(u));
        out += hex;
      } else if (u == u'\\') {
        out += "\\\\";
      } else {
        out += *Utf16ToUtf8(std::u16string_view(&units[i], 1));
      }
    }
  } else {
    out = value.dump();
  }
  return out;
}

std::string TagForDisplay(const char* tag, std::size_t bytes) {
  return TextForDisplay(NarrowTextJson(tag, strnlen(tag, bytes)));
}

}  // namespace tpltool
