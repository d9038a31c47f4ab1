// A validator for the part of JSON Schema that docs/template.schema.json uses: $ref into
// $defs, oneOf, type, const, enum, properties, required, additionalProperties false,
// items, minItems, maxItems, minimum, maximum, maxLength, pattern. A keyword it does
// not know is an error of its own, so the schema cannot outgrow the check unseen.
#pragma once

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/template_text.h"

namespace schema_check {

using tpltool::Json;

// Walks schema and document together, one keyword at a time, and calls itself for nested values.
// Faults of the document are gathered in a list so that one run shows them all, while a schema it
// cannot handle throws. Checking changes no member, so one validator can serve many documents.
class Validator {
 public:
  explicit Validator(Json schema) : root_(std::move(schema)) {}

  // The problems of `doc`, each with its JSON path; empty when it validates.
  std::vector<std::string> Check(const Json& doc) const {
    std::vector<std::string> out;
    Validate(root_, doc, "$", out);
    return out;
  }

 private:
  // Follows a chain of references to its end and returns a reference into the schema, not a copy.
  // "#/$defs/key" becomes "key" once the 8 characters of the prefix are cut. The name must exist
  // in $defs, as operator[] on a const Json requires. Keywords beside a $ref are not applied,
  // since only the target is returned.
  const Json& Resolve(const Json& s) const {
    if (!s.contains("$ref")) return s;
    const std::string ref = s["$ref"];
    const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0) throw std::runtime_error("unsupported $ref " + ref);
    return Resolve(root_["$defs"][ref.substr(prefix.size())]);
  }

  // Every integer of a document fits int64 or uint64; long double holds both exactly.
  static long double Number(const Json& j) {
    // Must come first: is_number_integer() is true for unsigned values too, and one above the
    // int64 maximum would turn negative there.
    if (j.is_number_unsigned()) return static_cast<long double>(j.get<std::uint64_t>());
    if (j.is_number_integer()) return static_cast<long double>(j.get<std::int64_t>());
    return static_cast<long double>(j.get<double>());
  }

  static bool IsType(const Json& v, const std::string& t) {
    if (t == "null") return v.is_null();
    if (t == "object") return v.is_object();
    if (t == "array") return v.is_array();
    if (t == "string") return v.is_string();
    // nlohmann parses 3.0 as a floating-point number, so it does not count as an integer here.
    if (t == "integer") return v.is_number_integer();
    if (t == "boolean") return v.is_boolean();
    throw std::runtime_error("unsupported type " + t);
  }

  void Validate(const Json& schema, const Json& v, const std::string& path,
                std::vector<std::string>& out) const {
    const Json& s = Resolve(schema);
    for (const auto& [key, value] : s.items()) {
      // "required" and "additionalProperties" are applied in the "properties" branch below, so a
      // schema that uses them needs "properties" as well.
      if (key == "$ref" || key == "$schema" || key == "$id" || key == "$defs" || key == "title" ||
          key == "description" || key == "required" || key == "additionalProperties")
        continue;
      if (key == "oneOf") {
        int matches = 0;
        std::string why;
        for (const Json& alt : value) {
          // Each alternative gets its own list, so its failures do not count against the document;
          // an empty list means a match. Only the first problem of each failing one goes into the
          // message.
          std::vector<std::string> sub;
          Validate(alt, v, path, sub);
          matches += sub.empty();
          if (!sub.empty()) why += " [" + sub.front() + "]";
        }
        if (matches != 1) out.push_back(path + ": matches " + std::to_string(matches) + " alternatives of oneOf" + why);
      } else if (key == "type") {
        if (!IsType(v, value)) out.push_back(path + ": not of type " + value.get<std::string>());
      } else if (key == "const") {
        // nlohmann compares numbers by value, so 1.0 satisfies a const of 1; the enum search below
        // does the same.
        if (v != value) out.push_back(path + ": not " + value.dump());
      } else if (key == "enum") {
        if (std::find(value.begin(), value.end(), v) == value.end()) out.push_back(path + ": not in the enum");
      } else if (key == "properties") {
        // A value of another type passes this keyword, and "type" is what reports it. The continue
        // goes on to the next keyword; it does not end the check.
        if (!v.is_object()) continue;
        for (const auto& [name, sub] : value.items())
          if (v.contains(name)) Validate(sub, v[name], path + "." + name, out);
        if (s.contains("required"))
          for (const Json& name : s["required"])
            if (!v.contains(name.get<std::string>())) out.push_back(path + ": misses " + name.get<std::string>());
        // An absent keyword counts as true, so extra keys are reported only where the schema says
        // false.
        if (s.value("additionalProperties", true) == false)
          for (const auto& [name, sub] : v.items())
            if (!value.contains(name)) out.push_back(path + ": has the unknown key " + name);
      } else if (key == "items") {
        if (!v.is_array()) continue;
        for (std::size_t i = 0; i < v.size(); ++i) Validate(value, v[i], path + "[" + std::to_string(i) + "]", out);
      } else if (key == "minItems" || key == "maxItems") {
        if (!v.is_array()) continue;
        const bool min = key == "minItems";
        // Both limits are inclusive: with minItems 2, two items pass and one is reported.
        if (min ? v.size() < value.get<std::size_t>() : v.size() > value.get<std::size_t>())
          out.push_back(path + ": " + std::to_string(v.size()) + " items break " + key);
      } else if (key == "minimum" || key == "maximum") {
        if (!v.is_number()) continue;
        const bool min = key == "minimum";
        // Number brings both sides to one type, so signed, unsigned and fractional values compare
        // by value. A value equal to the limit passes.
        const bool bad = min ? Number(v) < Number(value) : Number(v) > Number(value);
        if (bad) out.push_back(path + ": " + v.dump() + " breaks " + key + " " + value.dump());
      } else if (key == "maxLength") {
        if (v.is_string() && v.get_ref<const std::string&>().size() > value.get<std::size_t>())
          out.push_back(path + ": longer than " + value.dump());
      } else if (key == "pattern") {
        // regex_search accepts a match anywhere in the string, so a pattern needs ^ and $ to cover
        // all of it.
        if (v.is_string() && !std::regex_search(v.get<std::string>(), std::regex(value.get<std::string>())))
          out.push_back(path + ": does not match " + value.get<std::string>());
      } else {
        throw std::runtime_error("the validator does not know the keyword " + key);
      }
    }
  }

  // Kept whole because every $ref is looked up from the root, however deep the schema that holds
  // it.
  Json root_;
};

}  // namespace schema_check
