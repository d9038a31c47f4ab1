// Reading a JSON document against fixed expectations: every error is collected with
// the JSON path it is about and the rule it breaks, so that all of them can be shown at
// once, and reading goes on past each one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <type_traits>
#include <string>
#include <vector>

#include "text/template_text.h"

namespace tpltool {

// Member `key` of `object`, or null when it is missing or `object` is no object: reading
// goes on after a missing key has been reported.
const Json& Member(const Json& object, const char* key);
// Whether `value` is what Member gives for a missing key (already reported as missing).
bool IsMissing(const Json& value);

class JsonChecks {
 public:
  // "PATH: rule".
  void Error(const std::string& path, const std::string& rule);
  // The errors of checks made apart (on another thread), after these.
  void Append(const JsonChecks& later);
  const std::vector<std::string>& errors() const { return errors_; }
  bool ok() const { return errors_.empty(); }

  // An object with exactly these keys: unknown and missing keys are errors. False when
  // the value is not an object at all (its keys are then not looked at).
  bool Object(const Json& value, const std::string& path, std::span<const char* const> keys);
  bool Object(const Json& value, const std::string& path, std::initializer_list<const char*> keys) {
    return Object(value, path, std::span<const char* const>(keys.begin(), keys.size()));
  }
  // An array of at most `max` entries (and at least `min`).
  bool Array(const Json& value, const std::string& path, std::size_t min, std::size_t max);

  // A whole number that fits T; 0 after an error.
  template <typename T>
  T Int(const Json& value, const std::string& path) {
    static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 4);
    return static_cast<T>(Whole(value, path, std::numeric_limits<T>::min(),
                                std::numeric_limits<T>::max(), TypeName<T>()));
  }
  // Member `key` of an object already checked by Object().
  template <typename T>
  T Int(const Json& object, const std::string& path, const char* key) {
    return Int<T>(Member(object, key), path + "." + key);
  }
  // An array of exactly n numbers of T, into out[0..n).
  template <typename T>
  void Ints(const Json& value, const std::string& path, T* out, std::size_t n) {
    if (!Array(value, path, n, n)) return;
    for (std::size_t i = 0; i < n; ++i) out[i] = Int<T>(value[i], Index(path, i));
  }

  static std::string Index(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
  }

 private:
  void Add(std::string line);
  std::int64_t Whole(const Json& value, const std::string& path, std::int64_t min,
                     std::int64_t max, const char* type);
  template <typename T>
  static const char* TypeName() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "uint8";
    if constexpr (std::is_same_v<T, std::int16_t>) return "int16";
    if constexpr (std::is_same_v<T, std::uint16_t>) return "uint16";
    if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
    if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
    return "integer";
  }

  std::vector<std::string> errors_;
};

}  // namespace tpltool
