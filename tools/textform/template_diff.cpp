// The difference walk: objects key by key in the first document's order, arrays entry by
// entry, and every image by size, format and pixels.
#include "textform/template_diff.h"

namespace tpltool {
namespace {

// Reduces two template documents to a flat list of differences, then renders each one as a text
// line or as JSON. The recursive walk descends the template and package values in parallel and
// appends a record only where it can go no deeper, so paths grow on the way down. Images bypass
// the walk: they are compared whole, and only their size and format go into the record.
void Walk(const Json& a, const Json& b, const std::string& path, std::vector<Difference>& out) {
  // A part present on one side only (ExtInfo, TextInfo) is shown field by field too.
  if ((a.is_object() && (b.is_object() || b.is_null())) || (a.is_null() && b.is_object())) {
    for (const auto& [key, value] : a.items()) {
      const auto it = b.find(key);
      // A missing key is passed as null, so a key that holds null equals one that is absent.
      Walk(value, it == b.end() ? Json() : *it, path + "." + key, out);
    }
    for (const auto& [key, value] : b.items())
      if (!a.contains(key)) Walk(Json(), value, path + "." + key, out);
    return;
  }
  if (a.is_array() && b.is_array()) {
    const std::size_t n = std::max(a.size(), b.size());
    // Entries pair by index, not by content: [1,2] against [9,1,2] gives three differences, the
    // last from null to 2.
    for (std::size_t i = 0; i < n; ++i)
      Walk(i < a.size() ? a[i] : Json(), i < b.size() ? b[i] : Json(),
           path + "[" + std::to_string(i) + "]", out);
    return;
  }
  if (a != b) out.push_back(Difference{path, a, b, false});
}

Json ImageDescription(const std::optional<PixelImage>& image) {
  if (!image) return Json();
  return Json{{"width", image->width}, {"height", image->height}, {"format", FormatJsonName(image->format)}};
}

std::string Shown(const Json& v) {
  if (v.is_null()) return "(none)";
  if (v.is_object() && v.contains("width") && v.contains("format") && v.size() == 3)
    return std::to_string(v["width"].get<int>()) + " x " + std::to_string(v["height"].get<int>()) + " " +
           v["format"].get<std::string>();
  return v.dump();
}

}  // namespace

std::vector<Difference> DiffDocuments(const TemplateDocument& a, const TemplateDocument& b) {
  std::vector<Difference> out;
  Walk(a.json.value("template", Json()), b.json.value("template", Json()), "template", out);
  const Json pa = a.json.value("package", Json()), pb = b.json.value("package", Json());
  // Package values count only when both documents have them, so a package compared with a bare
  // file reports none.
  if (!pa.is_null() && !pb.is_null()) Walk(pa, pb, "package", out);
  const auto image = [&](const char* role, const std::optional<PixelImage>& x, const std::optional<PixelImage>& y) {
    if (!x && !y) return;
    if (x && y && *x == *y) return;
    Difference d{std::string("images.") + role, ImageDescription(x), ImageDescription(y), false};
    // Set only when size and format agree, which leaves the bytes as the difference. A 32 x 32
    // image against a 40 x 32 one keeps it false.
    d.pixels = x && y && d.a == d.b;
    out.push_back(std::move(d));
  };
  image("thumbnail", a.thumbnail, b.thumbnail);
  image("stamp", a.stamp, b.stamp);
  image("original", a.original, b.original);
  return out;
}

std::string DifferenceLine(const Difference& d) {
  if (d.path.rfind("images.", 0) == 0)
    return d.path + ": differ (" + Shown(d.a) + " -> " + Shown(d.b) + (d.pixels ? ", other pixels)" : ")");
  return d.path + ": " + Shown(d.a) + " -> " + Shown(d.b);
}

Json DifferenceJson(const Difference& d) {
  Json out{{"path", d.path}, {"a", d.a}, {"b", d.b}};
  // Unequal descriptions also count as differing pixels, since the flag stays false for them and
  // for an image present on one side only.
  if (d.path.rfind("images.", 0) == 0) out["pixels"] = d.pixels || d.a != d.b ? "differ" : "same";
  return out;
}

}  // namespace tpltool
