// The extended expression template record as JSON and back: identifier, name, and the
// expression data with the deform entries in use.
#include <algorithm>
#include <cstring>

#include "textform/template_json.h"

namespace tpltool {
namespace {

// Converts an expression record to JSON and back with plain statements in place of field lists.
// The two number arrays are written whole and read back at their full length, while the deform
// entries follow DeformCount, which must agree with the length of the Deform array when reading.
// Reading zeroes the record first and collects its errors in the JsonChecks, giving up early only
// where an object or array it needs fails its check.
constexpr std::size_t kMorphTargets = 36, kBoneControls = 12, kDeforms = 128;

template <typename T, std::size_t N>
Json Numbers(const T (&values)[N]) {
  Json out = Json::array();
  for (const T& v : values) out.push_back(v);
  return out;
}

}  // namespace

Json ExpressionRecordJson(const _JXDOMemExpressionTemplateEx& rec) {
  const auto& d = rec.Data;
  Json data;
  data["DeformCount"] = d.DeformCount;
  data["MorphTarget"] = Numbers(d.MorphTarget);
  data["BoneControl"] = Numbers(d.BoneControl);
  data["Deform"] = Json::array();
  // Bounded by the array as well as by the stored count, so a large DeformCount cannot lead past
  // entry 127.
  for (std::size_t i = 0; i < std::min<std::size_t>(d.DeformCount, kDeforms); ++i)
    data["Deform"].push_back(Json{{"Kind", d.Deform[i].Kind}, {"Code", d.Deform[i].Code},
                                  {"Amount", d.Deform[i].Amount}});
  Json out;
  out["GUID"] = rec.GUID;
  out["Name"] = NarrowFieldJson(rec.Name, sizeof rec.Name);
  out["Data"] = std::move(data);
  return out;
}

void ExpressionRecordFromJson(const Json& v, const std::string& path,
                              _JXDOMemExpressionTemplateEx& rec, JsonChecks& c) {
  // Deform entries past those in the document, and fields not reached after an error, stay zero.
  std::memset(&rec, 0, sizeof rec);
  if (!c.Object(v, path, {"GUID", "Name", "Data"})) return;
  rec.GUID = c.Int<std::uint32_t>(v, path, "GUID");
  std::string why;
  if (!IsMissing(Member(v, "Name")) && !NarrowFieldFromJson(Member(v, "Name"), rec.Name, sizeof rec.Name, why))
    c.Error(path + ".Name", why);
  const Json& d = Member(v, "Data");
  const std::string at = path + ".Data";
  if (!c.Object(d, at, {"DeformCount", "MorphTarget", "BoneControl", "Deform"})) return;
  rec.Data.DeformCount = c.Int<std::uint16_t>(d, at, "DeformCount");
  if (rec.Data.DeformCount > kDeforms)
    c.Error(at + ".DeformCount", std::to_string(rec.Data.DeformCount) +
                                     " is more than the 128 deform entries a template holds");
  // The length is passed by hand beside the array, so kMorphTargets must stay equal to the
  // member's real size, as must kBoneControls on the next line.
  c.Ints(Member(d, "MorphTarget"), at + ".MorphTarget", rec.Data.MorphTarget, kMorphTargets);
  c.Ints(Member(d, "BoneControl"), at + ".BoneControl", rec.Data.BoneControl, kBoneControls);
  const Json& deform = Member(d, "Deform");
  // Keeps the loop below inside the 128 entries, whatever DeformCount says.
  if (!c.Array(deform, at + ".Deform", 0, kDeforms)) return;
  // Compared only if the count is in range; one that is too large has its own error already.
  if (rec.Data.DeformCount <= kDeforms && deform.size() != rec.Data.DeformCount)
    c.Error(at + ".Deform", "holds " + std::to_string(deform.size()) + " entries, DeformCount says " +
                                std::to_string(rec.Data.DeformCount));
  for (std::size_t i = 0; i < deform.size(); ++i) {
    const std::string e = c.Index(at + ".Deform", i);
    // A malformed entry is skipped and stays zero, and the entries after it are still checked.
    if (!c.Object(deform[i], e, {"Kind", "Code", "Amount"})) continue;
    rec.Data.Deform[i].Kind = c.Int<std::uint8_t>(deform[i], e, "Kind");
    rec.Data.Deform[i].Code = c.Int<std::uint8_t>(deform[i], e, "Code");
    rec.Data.Deform[i].Amount = c.Int<std::int16_t>(deform[i], e, "Amount");
  }
}

}  // namespace tpltool
