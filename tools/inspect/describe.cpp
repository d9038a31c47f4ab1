// The reports of `info` and `play`.
#include "inspect/describe.h"

#include "files/input_file.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include "files/file_kind.h"
#include "files/tool_error.h"
#include "pictures/picture_header.h"
#include "inspect/package_reader.h"
#include "text/unicode.h"
#include "inspect/playability.h"
#include "inspect/warnings.h"

namespace tpltool {
namespace {

// Counts a record may claim beyond its arrays stand for the whole array.
int Limited(int count, int size) { return std::clamp(count, 0, size); }

// Time is held in hundredths, as Duration is in the reports below, so 250 is reported as 2.5. The
// divisor is a double because an integer one could drop the fraction.
Json DescribeKey(const ComicKey& k) {
  return Json{{"time", k.Time / 100.0}, {"opacity", k.Attr[1]}, {"size", {k.SizeX, k.SizeY}},
              {"position", {k.PosX, k.PosY}}};
}

// Serves the stored record, the played record and a lone .sib alike, so all three report a stamp
// in the same shape. The counts come from the record and are limited before they index an array: a
// SequenceCount of -1 gives an empty list.
Json DescribeStamp(const StampInfo& s) {
  Json sequences = Json::array();
  for (int i = 0; i < Limited(s.SequenceCount, raruz::comic::kSequencesPerStamp); ++i) {
    const SubImageSequence& q = s.Sequences[i];
    // The recorded length is reported as it stands and just the frames are limited, so the two can
    // disagree: a length of -1 shows as -1 beside an empty frame list.
    const int n = Limited(q.Length, raruz::comic::kFramesPerSequence);
    sequences.push_back(Json{{"length", q.Length},
                             {"frames", std::vector<int>(q.Frames, q.Frames + n)}});
  }
  return Json{{"stamp_image_id", s.StampImageID},
              {"sub_images", s.SubImageCount},
              {"grid", {s.GridDim1, s.GridDim2}},
              {"sequences", sequences}};
}

// Rates, scales and opacity are fixed-point numbers with 256 standing for 1.0, so a Speed of 384
// is reported as 1.5. The offsets are passed on undivided.
Json DescribeExtension(const _JXDOMemComicExtInfo& e) {
  return Json{{"speed", e.Speed / 256.0},
              {"scale", {e.ScaleX / 256.0, e.ScaleY / 256.0}},
              {"offset", {e.OffsetX, e.OffsetY}},
              {"opacity", e.Opacity / 256.0},
              {"sub_image_rate", e.SubImageRate / 256.0},
              {"drives_sub_images", e.SubImageCount != 0},
              {"sub_images", e.SubImageCount},
              {"grid", {e.GridDim1, e.GridDim2}},
              {"sequence_length", e.Sequence.Length}};
}

}  // namespace

// The JSON library's default dump throws on a string that is not UTF-8, so such a path is kept as
// a list of byte values.
Json PathJson(const std::string& path) {
  if (DecodeUtf8(path)) return path;
  Json units = Json::array();
  // Plain char may be signed; without the cast the byte 0xE9 would be listed as -23 and not 233.
  for (char c : path) units.push_back(static_cast<unsigned char>(c));
  return Json{{"bytes", units}};
}

// Works byte by byte and lets 0x80 and above through, which keeps multi-byte UTF-8 characters
// whole. Tabs and line feeds are escaped too, so a value cannot break out of its line. A backslash
// is left as it is, so the result is for reading and cannot be turned back into the original text.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Printable comes last because a path can be valid UTF-8 and still hold control characters.
std::string PathForDisplay(const std::string& path) { return Printable(TextForDisplay(PathJson(path))); }

Json DescribeImageShape(const ImageShape& shape) {
  return Json{{"width", shape.width}, {"height", shape.height}, {"format", FormatName(shape.format)}};
}

Json DescribeImage(const _KVImage& image) {
  return DescribeImageShape(ImageShape{image.width, image.height, image.format});
}

Json DescribeThumbnail(const Thumbnail& t) {
  return Json{{"width", t.width}, {"height", t.height}, {"format", FormatName(t.format)}};
}

// `stored` supplies what the file says and `played` what the store makes of it, so durations and
// key counts appear in pairs that may differ. Json keeps insertion order, so the order of these
// assignments is the order of the report.
Json DescribeComic(const LoadedComic& c) {
  const _JXDOMemComicTemplateExTbU& r = *c.stored;
  Json j{{"kind", c.kind}, {"guid", c.guid}};
  if (!c.stamp_information.empty()) j["stamp_information"] = c.stamp_information;
  if (c.custom_id) j["custom_id"] = *c.custom_id;
  j["template_id"] = r.TemplateID;
  j["name"] = NarrowTextJson(r.Name, sizeof r.Name);
  j["duration_frames"] = r.Duration / 100.0;
  j["played_duration_frames"] = c.played->Duration / 100.0;
  Json tracks = Json::array();
  for (int t = 0; t < raruz::comic::kTrackCount; ++t)
    tracks.push_back(Json{{"track", t},
                          {"keys", r.Tracks[t].KeyCount},
                          {"played_keys", c.played->Tracks[t].KeyCount}});
  j["tracks"] = tracks;
  j["stamp"] = DescribeStamp(r.Stamp);
  // A flag other than exactly 1 counts as no extension. The key is kept with null, which PrintText
  // shows as "none".
  j["extension"] = r.HasExtInfo == 1 ? DescribeExtension(r.ExtInfo) : Json(nullptr);
  j["text_style"] = r.HasTextInfo == 1;
  // Shapes without a positive width and height are left out. With no image at all the object stays
  // empty, and the text form says "images: none".
  Json images = Json::object();
  if (!c.stamp_shape.empty()) images["stamp"] = DescribeImageShape(c.stamp_shape);
  if (!c.original_shape.empty()) images["original"] = DescribeImageShape(c.original_shape);
  if (c.thumbnail) images["thumbnail"] = DescribeThumbnail(*c.thumbnail);
  j["images"] = images;
  return j;
}

Json DescribeExpression(const LoadedExpression& x) {
  const _JXDOMemExpressionTemplateDataEx& d = x.rec->Data;
  // The count as recorded is still reported as "deform_entries", so a value outside the array's
  // range stays visible although the list is limited.
  const int n = Limited(d.DeformCount, raruz::expression::kMaxDeform);
  Json deform = Json::array();
  for (int i = 0; i < n; ++i)
    deform.push_back(Json{{"kind", d.Deform[i].Kind}, {"code", d.Deform[i].Code},
                          {"amount", d.Deform[i].Amount}});
  Json j{{"kind", x.kind},
         {"guid", x.guid},
         {"deform_entries", d.DeformCount},
         {"morph_targets", std::vector<int>(d.MorphTarget, d.MorphTarget + 36)},
         {"bone_controls", std::vector<int>(d.BoneControl, d.BoneControl + 12)},
         {"deform", deform}};
  if (x.thumbnail) j["images"] = Json{{"thumbnail", DescribeThumbnail(*x.thumbnail)}};
  return j;
}

Json DescribeLoadedImage(const LoadedImage& i) {
  Json j{{"kind", i.kind}, {"file_type", FileTypeName(i.file_type)}};
  // Merges width, height and format into the same object, after the kind and file type already
  // there.
  j.update(DescribeImage(i.image.image));
  const _KVImage& image = i.image.image;
  // BMP and TIFF files without a resolution give 0; the other kinds give the library's
  // 300 dpi for "no unit", which a file may also state.
  if (image.dpiX != 0 || image.dpiY != 0) {
    j["resolution_dpi"] = {image.dpiX, image.dpiY};
    // Both directions must be 300 for the note: a PNG at 300 x 300 gets it, one at 300 x 72 does
    // not.
    const bool may_be_default = i.file_type != KV_FILETYPE_BMP && i.file_type != KV_FILETYPE_TIFF &&
                                image.dpiX == 300 && image.dpiY == 300;
    if (may_be_default)
      j["resolution_note"] = "the library's value for a file that states no unit (or states 300 dpi)";
  }
  return j;
}

Json DescribePlayed(const LoadedComic& c) {
  const _JXDOMemComicTemplate& p = *c.played;
  Json tracks = Json::array();
  for (int t = 0; t < raruz::comic::kTrackCount; ++t) {
    Json keys = Json::array();
    // KeyCount is limited before it indexes Keys, so a negative count gives an empty timeline for
    // that track.
    const int n = Limited(p.Tracks[t].KeyCount, raruz::comic::kKeysPerTrack);
    for (int k = 0; k < n; ++k) keys.push_back(DescribeKey(p.Tracks[t].Keys[k]));
    tracks.push_back(Json{{"track", t}, {"keys", keys}});
  }
  return Json{{"kind", c.kind},
              {"guid", c.guid},
              {"duration_frames", p.Duration / 100.0},
              {"tracks", tracks},
              {"stamp", DescribeStamp(p.Stamp)}};
}

namespace {

struct PictureKind {
  const char* ext;
  PictureType type;
  std::int32_t file_type;
};

// The result points into a static table, so it stays valid after the call. An extension missing
// from the table gives null.
const PictureKind* PictureKindOf(const std::string& path) {
  static const PictureKind kKinds[] = {
      {".bmp", PictureType::kBmp, KV_FILETYPE_BMP},   {".dib", PictureType::kBmp, KV_FILETYPE_BMP},
      {".jpg", PictureType::kJpeg, KV_FILETYPE_JPEG}, {".jpeg", PictureType::kJpeg, KV_FILETYPE_JPEG},
      {".png", PictureType::kPng, KV_FILETYPE_PNG},   {".tga", PictureType::kTga, KV_FILETYPE_TGA},
      {".gif", PictureType::kGif, KV_FILETYPE_GIF},   {".tif", PictureType::kTiff, KV_FILETYPE_TIFF},
      {".tiff", PictureType::kTiff, KV_FILETYPE_TIFF}, {".hdr", PictureType::kRadiance, KV_FILETYPE_HDR}};
  const std::string ext = LowerExtension(path);
  for (const PictureKind& k : kKinds)
    if (ext == k.ext) return &k;
  return nullptr;
}

// A picture whose header claims more pixels than the library decodes (KVImageGetPixelLimit):
// described from the header alone, since the library would refuse to load it. Any other
// picture is left to the library, whose load also says whether it decodes.
std::optional<Json> DescribeRefusedPicture(const std::string& path) {
  const std::uint64_t limit = KVImageGetPixelLimit();
  const PictureKind* kind = PictureKindOf(path);
  // A limit of 0 means that the library has none, so nothing can be over it.
  if (limit == 0 || kind == nullptr) return std::nullopt;
  const InputFile in(path);
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kPictureHeadBytes)));
  // Trimmed to the bytes really read, so the header parser is not given zero filling as if it were
  // file content.
  head.resize(in.ReadAt(0, head.data(), head.size()));
  const auto h = ReadPictureHeader(head, kind->type);
  // The product is taken in 64 bits: 70000 x 70000 is 4900000000, which would wrap to 605032704 in
  // 32 bits and could pass under the limit. A header that cannot be read counts as 0 pixels, which
  // leaves the picture to the library.
  const std::uint64_t pixels = h ? std::uint64_t{h->width} * h->height : 0;
  if (pixels <= limit) return std::nullopt;
  const bool radiance = kind->type == PictureType::kRadiance;
  // No pixels are decoded here, so the format is derived from the file's type and whether its
  // header declares alpha.
  const std::uint32_t format = radiance ? KV_FORMAT_RGBF : h->alpha ? KV_FORMAT_BGRA32 : KV_FORMAT_BGR24;
  Json j{{"kind", radiance ? "Radiance image" : "image"}, {"file_type", FileTypeName(kind->file_type)},
         {"width", h->width}, {"height", h->height}, {"format", FormatName(format)}};
  if (h->dpi_x) j["resolution_dpi"] = {*h->dpi_x, *h->dpi_y};
  j["refused"] = "the library would refuse to load it: its " + std::to_string(pixels) +
                 " pixels are over the library's pixel limit of " + std::to_string(limit) +
                 " (KVImageSetPixelLimit); described from its header";
  return j;
}

// A ".sib" on its own: the stamp information record it holds, as the store takes it
// (its first bytes as they are; a longer file is read no further).
Json DescribeStampInformation(const std::string& path) {
  const InputFile in(path);
  StampInfo stamp;
  // The record is read straight into the struct, so its size in memory is also the least the file
  // must hold.
  if (in.size() < sizeof stamp)
    FileError(path, "is " + std::to_string(in.size()) + " bytes: stamp information takes " +
                        std::to_string(sizeof stamp));
  // Catches a file that shrank between the size check and the read.
  if (in.ReadAt(0, &stamp, sizeof stamp) != sizeof stamp) FileError(path, "the file is shorter than it was");
  return Json{{"kind", "comic stamp information .sib"}, {"stamp", DescribeStamp(stamp)}};
}

}  // namespace

Json DescribeFile(const std::string& path, const std::string& sib) {
  Json j;
  const FileKind kind = KindOfPath(path);
  if (!sib.empty() && kind != FileKind::kComicAuthored)
    Warn(path, "--sib is ignored: only a .cft is read with stamp information");
  // A comic that cannot play as meant says so beside what it is.
  const auto comic = [&](const std::string& with_sib, const PackageFile* package) {
    // Sizes are enough for a report, so the pixels are not asked for.
    const auto loaded = LoadComic(path, with_sib, Pixels::kSizesOnly, package);
    WarnUnplayable(path, *loaded->stored);
    return DescribeComic(*loaded);
  };
  switch (kind) {
    case FileKind::kComicAuthored: j = comic(sib, nullptr); break;
    case FileKind::kComicBinary: j = comic({}, nullptr); break;
    case FileKind::kPackage: {
      // Its framing read once, for its kind, its checks and its thumbnail.
      const PackageFile package(path);
      // KindOfPackage also checks the framing and refuses a template entry of any other kind. The
      // open package is lent by pointer and outlives both loads.
      j = KindOfPackage(package) == PackageKind::kComic
              ? comic({}, &package)
              : DescribeExpression(*LoadExpression(path, Pixels::kSizesOnly, &package));
      break;
    }
    case FileKind::kExpressionText: j = DescribeExpression(*LoadExpression(path, Pixels::kSizesOnly)); break;
    case FileKind::kImage:
    case FileKind::kRadiance: {
      CheckInputFile(path);
      // Has to come before LoadImage, which ends in an error for a picture over the limit and
      // would leave nothing to report.
      const std::optional<Json> refused = DescribeRefusedPicture(path);
      j = refused ? *refused : DescribeLoadedImage(*LoadImage(path));
      break;
    }
    case FileKind::kComicStampInfo: j = DescribeStampInformation(path); break;
    // The open comes before the message about the kind, so a failure to open the path is reported
    // in its place.
    case FileKind::kUnknown:
      { const InputFile exists(path); }
      FileError(path, "not a kind of file the library reads (.tpl, .pak, .cft, .cf4, or an image: "
                      ".bmp .dib .jpg .jpeg .png .tga .gif .tif .tiff .hdr)");
  }
  // The path goes in first so that it heads the report, whichever kind of file follows.
  Json out{{"file", PathJson(path)}};
  for (auto& [key, value] : j.items()) out.emplace(key, std::move(value));  // moved, not copied
  return out;
}

// `value` must be an object or empty, since the loop asks each element for its key. Each level of
// `indent` is two spaces.
void PrintText(std::ostream& out, const Json& value, int indent) {
  const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
  const auto primitive = [](const Json& e) { return e.is_primitive(); };
  const auto flat_array = [&](const Json& v) {
    // An empty array counts as flat, so it prints as a key with nothing after it.
    return v.is_array() && std::all_of(v.begin(), v.end(), primitive);
  };
  // Strings skip dump(), which would add quotes and JSON escapes; numbers and booleans go through
  // it.
  const auto scalar = [](const Json& v) { return v.is_string() ? Printable(v.get<std::string>()) : v.dump(); };
  const auto inline_value = [&](const Json& v) {
    if (!flat_array(v)) return scalar(v);
    std::string line;
    // Elements are parted by spaces, as commas already part the members of a one-line object:
    // "length 2, frames 0 1".
    for (const Json& e : v) line += (line.empty() ? "" : " ") + scalar(e);
    return line;
  };
  // An object of scalars and flat arrays fits on one line: "kind 5, code 0, amount 0".
  const auto flat_object = [&](const Json& v) {
    return v.is_object() && std::all_of(v.begin(), v.end(), [&](const Json& e) {
             return e.is_primitive() || flat_array(e);
           });
  };
  // Text kept as its code units ({"bytes": [...]}) shows as one escaped string.
  const auto text_form = [](const Json& v) {
    return v.is_object() && v.size() == 1 && (v.contains("bytes") || v.contains("utf16"));
  };
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& v = it.value();
    // Tested before the other object cases, which would print the code units as a nested list.
    if (text_form(v)) {
      out << pad << it.key() << ": " << Printable(TextForDisplay(v)) << '\n';
    } else if (v.is_object() && v.empty()) {
      out << pad << it.key() << ": none\n";
    } else if (v.is_object()) {
      out << pad << it.key() << ":\n";
      PrintText(out, v, indent + 1);
    } else if (v.is_array() && !flat_array(v)) {
      out << pad << it.key() << ":\n";
      for (const Json& e : v) {
        // A stamp's sequence fits on one line. A played track does not, because its keys are
        // objects themselves, so it takes the branch below.
        if (flat_object(e)) {
          std::string line;
          for (auto f = e.begin(); f != e.end(); ++f)
            line += (line.empty() ? "" : ", ") + f.key() + " " + inline_value(f.value());
          out << pad << "  - " << line << '\n';
        } else {
          out << pad << "  -\n";
          // Two levels deeper, because the dash itself already stands one level in from the key.
          PrintText(out, e, indent + 2);
        }
      }
    } else {
      out << pad << it.key() << ": " << (v.is_null() ? "none" : inline_value(v)) << '\n';
    }
  }
}

}  // namespace tpltool
