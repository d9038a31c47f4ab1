// The stored template records as JSON, field by field under the records' own field
// names, and back with every value checked. Arrays hold the entries in use; what the
// writers copy through beyond them (frames past a sequence's length, sequences past the
// count, reserved bytes, units behind a text's NUL) is kept in keys of its own.
#pragma once

#include <string>
#include <vector>

#include <RARUZezAvudad.h>

#include "textform/json_checks.h"
#include "text/template_text.h"

namespace tpltool {

// `warnings` gets a line for every stored count that claims more than its array holds.
Json ComicRecordJson(const _JXDOMemComicTemplateExTbU& rec, std::vector<std::string>& warnings);
Json ExpressionRecordJson(const _JXDOMemExpressionTemplateEx& rec);

// Fills `rec` (zeroed first) from `value` at `path`; every error goes to `checks`.
void ComicRecordFromJson(const Json& value, const std::string& path, _JXDOMemComicTemplateExTbU& rec,
                         JsonChecks& checks);
void ExpressionRecordFromJson(const Json& value, const std::string& path,
                              _JXDOMemExpressionTemplateEx& rec, JsonChecks& checks);

}  // namespace tpltool
