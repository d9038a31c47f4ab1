// Read-back differences grouped into sentences: a cause the file format explains says
// why, and every sentence ends with the value to write.
#include "textform/readback_warnings.h"

#include <map>

namespace tpltool {
namespace {

// "template.Tracks[1].Keys[3].Time" -> "template.Tracks[].Keys[].Time": one cause.
std::string Pattern(const std::string& path) {
  std::string out;
  bool in_index = false;
  for (const char c : path) {
    if (c == '[') in_index = true, out += c;
    else if (c == ']') in_index = false, out += c;
    else if (!in_index) out += c;
  }
  return out;
}

std::string Shown(const Json& v) { return v.is_null() ? "(none)" : v.dump(); }

// The deform entries read back in another order or number: the reader puts the one
// morph-target entry (Kind 5) and the one bone-control entry (Kind 6) where their blocks
// stand, ahead of the others.
std::string DeformWarning(const TemplateDocument& read_back) {
  const Json data = read_back.json.value("template", Json()).value("Data", Json());
  const Json deform = data.value("Deform", Json::array());
  Json compact = Json::array();
  for (const Json& e : deform) compact.push_back(Json::array({e.value("Kind", 0), e.value("Code", 0), e.value("Amount", 0)}));
  const bool fixed_first = deform.size() >= 2 && deform[0].value("Kind", -1) == 5 && deform[1].value("Kind", -1) == 6;
  return std::string("reads back changed: template.Data.Deform: the file keeps ") +
         (fixed_first ? "one morph-target entry (Kind 5) and one bone-control entry (Kind 6) ahead of the "
                        "other deform entries, so the entries read back in another order: "
                      : "the deform entries in another form: ") +
         "write \"DeformCount\": " + Shown(data.value("DeformCount", Json())) + " and \"Deform\" as these " +
         std::to_string(deform.size()) + " entries, [Kind, Code, Amount] each: " + compact.dump();
}

// A Duration the file keeps as a whole number of frames.
std::string DurationWarning(const Difference& d) {
  std::string line = "reads back changed: template.Duration: " + Shown(d.a) + " -> " + Shown(d.b);
  if (d.b.is_number_integer() && d.b.get<long long>() >= 1) {
    const long long kept = d.b.get<long long>();
    const long long frames = (kept - 1) / 100 + 1;
    line += ": the file keeps whole frames, " + std::to_string(frames) + " here; write " +
            std::to_string(kept) + " for " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
            ", and build writes the same bytes again";
  } else {
    line += "; write " + Shown(d.b) + " to keep what the file holds";
  }
  return line;
}

// Every difference of one pattern: the first few with their kept values.
std::string GroupWarning(const std::string& pattern, const std::vector<const Difference*>& group) {
  const Difference& first = *group.front();
  if (pattern.rfind("images.", 0) == 0) return "reads back changed: " + DifferenceLine(first);
  std::string reason;
  if (pattern == "template.Tracks[].Keys[].Time") reason = " (the file keeps key times in whole frames)";
  if (group.size() == 1)
    return "reads back changed: " + first.path + ": " + Shown(first.a) + " -> " + Shown(first.b) + reason + "; write " +
           Shown(first.b) + " to keep what the file holds";
  std::string line = "reads back changed: " + pattern + ": " + std::to_string(group.size()) + " values" + reason + "; write ";
  constexpr std::size_t kShown = 4;
  for (std::size_t i = 0; i < group.size() && i < kShown; ++i)
    line += (i ? ", " : "") + group[i]->path + " " + Shown(group[i]->b);
  if (group.size() > kShown) line += " and the other " + std::to_string(group.size() - kShown) + " as a dump of the output gives them";
  return line;
}

}  // namespace

std::vector<std::string> ReadBackWarnings(const std::vector<Difference>& differences,
                                          const TemplateDocument& read_back) {
  std::vector<std::string> out;
  bool deform_said = false;
  std::vector<std::string> order;
  std::map<std::string, std::vector<const Difference*>> groups;
  for (const Difference& d : differences) {
    if (d.path.rfind("template.Data.Deform", 0) == 0) {  // DeformCount and the entries: one cause
      if (!deform_said) out.push_back(DeformWarning(read_back));
      deform_said = true;
      continue;
    }
    if (d.path == "template.Duration") {
      out.push_back(DurationWarning(d));
      continue;
    }
    const std::string pattern = Pattern(d.path);
    if (groups[pattern].empty()) order.push_back(pattern);
    groups[pattern].push_back(&d);
  }
  for (const std::string& pattern : order) out.push_back(GroupWarning(pattern, groups[pattern]));
  return out;
}

}  // namespace tpltool
