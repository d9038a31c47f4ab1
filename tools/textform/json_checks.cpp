// The checks of JsonChecks: types, ranges, object keys, array lengths.
#include "textform/json_checks.h"

#include <algorithm>
#include <cstring>

namespace tpltool {
namespace {

// Errors beyond this many are counted, not listed: a hostile document cannot make the
// report itself huge.
constexpr std::size_t kMaxListed = 200;
// Stored as the last line of a full list. Append recognises it by its text, so that it is not
// taken for an error of its own.
constexpr const char* kNotListed = "(further errors not listed)";

// An integer too large for 64 bits is parsed as a float, which is why that text also speaks of too
// many digits.
const char* KindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_float: return "a number with a fraction, an exponent or too many digits";
    default: return "a number";
  }
}

}  // namespace

namespace {
// The address of this one null is the mark for a missing key, so it must be handed on by
// reference; a copy would look like an ordinary null.
const Json& MissingValue() {
  static const Json missing;
  return missing;
}
}  // namespace

// The result refers into `object` or to the shared null, so it is valid only as long as the
// document is.
const Json& Member(const Json& object, const char* key) {
  if (!object.is_object()) return MissingValue();
  const auto it = object.find(key);
  return it == object.end() ? MissingValue() : *it;
}

// Compares addresses, not values: a null written in the document is not missing and still gets a
// type error.
bool IsMissing(const Json& value) { return &value == &MissingValue(); }

void JsonChecks::Error(const std::string& path, const std::string& rule) { Add(path + ": " + rule); }

// The other list's closing line is skipped; Add puts in its own when a further error finds this
// list full.
void JsonChecks::Append(const JsonChecks& later) {
  for (const std::string& line : later.errors_)
    if (line != kNotListed) Add(line);
}

// The list stops growing at kMaxListed errors and one closing line; anything after that is
// dropped, while ok() stays false.
void JsonChecks::Add(std::string line) {
  if (errors_.size() < kMaxListed) {
    errors_.push_back(std::move(line));
  } else if (errors_.size() == kMaxListed) {
    errors_.push_back(kNotListed);
  }
}

// Wrong keys are reported but the result is still true, so the caller goes on to read the members;
// those missing come from Member as the shared null, which the checks here pass over silently.
bool JsonChecks::Object(const Json& value, const std::string& path,
                        std::span<const char* const> keys) {
  if (IsMissing(value)) return false;
  if (!value.is_object()) {
    Error(path, std::string("must be an object, is ") + KindOf(value));
    return false;
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    if (std::none_of(keys.begin(), keys.end(), [&key](const char* k) { return key == k; }))
      Error(path + "." + key, "unknown key");
  }
  for (const char* k : keys)
    if (!value.contains(k)) Error(path + "." + k, "missing key");
  return true;
}

// False also for a wrong length, so Ints then leaves its output as it was.
bool JsonChecks::Array(const Json& value, const std::string& path, std::size_t min,
                       std::size_t max) {
  if (IsMissing(value)) return false;
  if (!value.is_array()) {
    Error(path, std::string("must be an array, is ") + KindOf(value));
    return false;
  }
  if (value.size() < min || value.size() > max) {
    // A fixed length gets its own wording; otherwise the message names the limit that was broken.
    if (min == max && min > 0)
      Error(path, "must hold " + std::to_string(min) + " entries, holds " + std::to_string(value.size()));
    else if (value.size() > max)
      Error(path, "holds " + std::to_string(value.size()) + " entries, at most " +
                      std::to_string(max) + " fit");
    else
      Error(path, "holds " + std::to_string(value.size()) + " entries, at least " +
                      std::to_string(min) + " are needed");
    return false;
  }
  return true;
}

// Gives 0 after an error, which cannot be told from a real 0, so callers have to look at ok()
// before using the values. `max` must not be negative, because it is compared as unsigned.
std::int64_t JsonChecks::Whole(const Json& value, const std::string& path, std::int64_t min,
                               std::int64_t max, const char* type) {
  if (IsMissing(value)) return 0;
  const std::string range = std::string(type) + " (" + std::to_string(min) + ".." + std::to_string(max) + ")";
  if (value.is_number_unsigned()) {
    const std::uint64_t v = value.get<std::uint64_t>();
    // Compared before the cast, as a value above the int64 range would turn negative. For uint8,
    // 300 is reported as outside uint8 (0..255). `min` needs no test here, since Int passes one
    // that is at most 0.
    if (v > static_cast<std::uint64_t>(max)) {
      Error(path, std::to_string(v) + " is outside " + range);
      return 0;
    }
    return static_cast<std::int64_t>(v);
  }
  // Also true for unsigned numbers, so the branch above has to come first; parsed negative numbers
  // arrive here.
  if (value.is_number_integer()) {
    const std::int64_t v = value.get<std::int64_t>();
    if (v < min || v > max) {
      Error(path, std::to_string(v) + " is outside " + range);
      return 0;
    }
    return v;
  }
  Error(path, std::string("must be a whole number of ") + range + ", is " + KindOf(value));
  return 0;
}

}  // namespace tpltool
