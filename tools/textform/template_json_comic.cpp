// The comic template record (the store's 9616-byte form) as JSON and back. The keys
// follow the record's field order; ExtInfo and TextInfo are null when their flag says
// the writers leave them out.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "textform/template_json.h"

namespace tpltool {
namespace {

constexpr std::size_t kTracks = 4, kKeys = 64, kSequences = 16, kFrames = 128;

template <typename T, std::size_t N>
Json Numbers(const T (&values)[N], std::size_t from = 0, std::size_t to = N) {
  Json out = Json::array();
  for (std::size_t i = from; i < to; ++i) out.push_back(values[i]);
  return out;
}

// The end of the entries past `from` that are not all zero.
template <typename T, typename IsZero>
std::size_t EndOfContent(const T* items, std::size_t from, std::size_t n, IsZero zero) {
  while (n > from && zero(items[n - 1])) --n;
  return n;
}

bool ZeroSequence(const SubImageSequence& s) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&s);
  return std::all_of(b, b + sizeof s, [](std::uint8_t v) { return v == 0; });
}

Json SequenceJson(const SubImageSequence& s, const std::string& path, std::vector<std::string>& warnings) {
  if (s.Length > kFrames)
    warnings.push_back(path + ".Length: " + std::to_string(s.Length) + " claims more than the " +
                       std::to_string(kFrames) + " frames a sequence holds");
  const std::size_t used = std::min<std::size_t>(s.Length, kFrames);
  const std::size_t end = EndOfContent(s.Frames, used, kFrames, [](std::uint8_t f) { return f == 0; });
  Json out;
  out["Length"] = s.Length;
  out["Reserved"] = Numbers(s.Reserved);
  out["Frames"] = Numbers(s.Frames, 0, used);
  out["FramesAfterLength"] = Numbers(s.Frames, used, end);
  return out;
}

Json StampJson(const StampInfo& st, const std::string& path, std::vector<std::string>& warnings) {
  if (st.SequenceCount > kSequences)
    warnings.push_back(path + ".SequenceCount: " + std::to_string(st.SequenceCount) +
                       " claims more than the " + std::to_string(kSequences) + " sequences a stamp holds");
  const std::size_t used = std::min<std::size_t>(st.SequenceCount, kSequences);
  const std::size_t end = EndOfContent(st.Sequences, used, kSequences, ZeroSequence);
  Json out;
  out["StampImageID"] = st.StampImageID;
  out["SubImageCount"] = st.SubImageCount;
  out["GridDim1"] = st.GridDim1;
  out["GridDim2"] = st.GridDim2;
  out["SequenceCount"] = st.SequenceCount;
  out["StampReserved"] = st.StampReserved;
  out["Sequences"] = Json::array();
  out["SequencesAfterCount"] = Json::array();
  for (std::size_t i = 0; i < end; ++i) {
    const std::string at = JsonChecks::Index(path + (i < used ? ".Sequences" : ".SequencesAfterCount"),
                                             i < used ? i : i - used);
    out[i < used ? "Sequences" : "SequencesAfterCount"].push_back(SequenceJson(st.Sequences[i], at, warnings));
  }
  return out;
}

Json KeyJson(const ComicKey& k) {
  Json out;
  out["Time"] = k.Time;
  out["Attr"] = Numbers(k.Attr);
  out["SizeX"] = k.SizeX;
  out["SizeY"] = k.SizeY;
  out["PosX"] = k.PosX;
  out["PosY"] = k.PosY;
  return out;
}

Json ExtJson(const _JXDOMemComicExtInfo& e, const std::string& path, std::vector<std::string>& warnings) {
  Json out;
  out["Speed"] = e.Speed;
  out["ScaleX"] = e.ScaleX;
  out["ScaleY"] = e.ScaleY;
  out["OffsetX"] = e.OffsetX;
  out["OffsetY"] = e.OffsetY;
  out["Opacity"] = e.Opacity;
  out["SubImageRate"] = e.SubImageRate;
  out["Reserved"] = Numbers(e.Reserved);
  out["ScaleX2"] = e.ScaleX2;
  out["ScaleY2"] = e.ScaleY2;
  out["StampImageID"] = e.StampImageID;
  out["SubImageCount"] = e.SubImageCount;
  out["GridDim1"] = e.GridDim1;
  out["GridDim2"] = e.GridDim2;
  out["Sequence"] = SequenceJson(e.Sequence, path + ".Sequence", warnings);
  return out;
}

Json TextJson(const _JXDOMemComicTextInfoU& t) {
  Json out;
  out["TextParams"] = Numbers(t.TextParams);
  out["FontName"] = WideFieldJson(t.FontName, std::size(t.FontName));
  out["Color"] = Numbers(t.Color);
  out["TextParam7"] = t.TextParam7;
  out["TextParam8"] = t.TextParam8;
  out["StyleFlag1"] = t.StyleFlag1;
  out["StyleFlag2"] = t.StyleFlag2;
  out["StyleFlag3"] = t.StyleFlag3;
  out["TextParam9"] = t.TextParam9;
  out["Text"] = WideFieldJson(t.Text, std::size(t.Text));
  return out;
}

// Reading back.

void SequenceFrom(const Json& v, const std::string& path, SubImageSequence& s, JsonChecks& c) {
  if (!c.Object(v, path, {"Length", "Reserved", "Frames", "FramesAfterLength"})) return;
  s.Length = c.Int<std::uint16_t>(v, path, "Length");
  c.Ints(Member(v, "Reserved"), path + ".Reserved", s.Reserved, 2);
  const Json& frames = Member(v, "Frames");
  const std::size_t used = std::min<std::size_t>(s.Length, kFrames);
  if (!c.Array(frames, path + ".Frames", 0, kFrames)) return;
  if (frames.size() != used) {
    c.Error(path + ".Frames", "holds " + std::to_string(frames.size()) + " frames, Length says " +
                                  std::to_string(s.Length) +
                                  (s.Length > kFrames ? " (a sequence holds 128: give all 128)" : ""));
    return;
  }
  for (std::size_t i = 0; i < used; ++i) s.Frames[i] = c.Int<std::uint8_t>(frames[i], c.Index(path + ".Frames", i));
  const Json& after = Member(v, "FramesAfterLength");
  if (!c.Array(after, path + ".FramesAfterLength", 0, kFrames - used)) return;
  for (std::size_t i = 0; i < after.size(); ++i)
    s.Frames[used + i] = c.Int<std::uint8_t>(after[i], c.Index(path + ".FramesAfterLength", i));
}

void StampFrom(const Json& v, const std::string& path, StampInfo& st, JsonChecks& c) {
  if (!c.Object(v, path, {"StampImageID", "SubImageCount", "GridDim1", "GridDim2", "SequenceCount",
                          "StampReserved", "Sequences", "SequencesAfterCount"}))
    return;
  st.StampImageID = c.Int<std::int16_t>(v, path, "StampImageID");
  st.SubImageCount = c.Int<std::uint16_t>(v, path, "SubImageCount");
  st.GridDim1 = c.Int<std::int16_t>(v, path, "GridDim1");
  st.GridDim2 = c.Int<std::int16_t>(v, path, "GridDim2");
  st.SequenceCount = c.Int<std::uint16_t>(v, path, "SequenceCount");
  st.StampReserved = c.Int<std::int16_t>(v, path, "StampReserved");
  const Json& seqs = Member(v, "Sequences");
  const std::size_t used = std::min<std::size_t>(st.SequenceCount, kSequences);
  if (!c.Array(seqs, path + ".Sequences", 0, kSequences)) return;
  if (seqs.size() != used) {
    c.Error(path + ".Sequences",
            "holds " + std::to_string(seqs.size()) + " sequences, SequenceCount says " +
                std::to_string(st.SequenceCount) +
                (st.SequenceCount > kSequences ? " (a stamp holds 16: give all 16)" : ""));
    return;
  }
  for (std::size_t i = 0; i < used; ++i)
    SequenceFrom(seqs[i], c.Index(path + ".Sequences", i), st.Sequences[i], c);
  const Json& after = Member(v, "SequencesAfterCount");
  if (!c.Array(after, path + ".SequencesAfterCount", 0, kSequences - used)) return;
  for (std::size_t i = 0; i < after.size(); ++i)
    SequenceFrom(after[i], c.Index(path + ".SequencesAfterCount", i), st.Sequences[used + i], c);
}

void KeyFrom(const Json& v, const std::string& path, ComicKey& k, JsonChecks& c) {
  if (!c.Object(v, path, {"Time", "Attr", "SizeX", "SizeY", "PosX", "PosY"})) return;
  k.Time = c.Int<std::uint16_t>(v, path, "Time");
  c.Ints(Member(v, "Attr"), path + ".Attr", k.Attr, 8);
  k.SizeX = c.Int<std::uint16_t>(v, path, "SizeX");
  k.SizeY = c.Int<std::uint16_t>(v, path, "SizeY");
  k.PosX = c.Int<std::int16_t>(v, path, "PosX");
  k.PosY = c.Int<std::int16_t>(v, path, "PosY");
}

void TrackFrom(const Json& v, const std::string& path, ComicTrack& t, JsonChecks& c) {
  if (!c.Object(v, path, {"KeyCount", "Keys"})) return;
  const Json& count = Member(v, "KeyCount");
  t.KeyCount = c.Int<std::uint16_t>(count, path + ".KeyCount");
  if (t.KeyCount > kKeys) c.Error(path + ".KeyCount", std::to_string(t.KeyCount) + " is more than the 64 keys a track holds");
  const Json& keys = Member(v, "Keys");
  if (!c.Array(keys, path + ".Keys", 0, kKeys)) return;
  if (t.KeyCount <= kKeys && keys.size() != t.KeyCount)
    c.Error(path + ".Keys", "holds " + std::to_string(keys.size()) + " keys, KeyCount says " +
                                std::to_string(t.KeyCount));
  for (std::size_t i = 0; i < keys.size(); ++i) KeyFrom(keys[i], c.Index(path + ".Keys", i), t.Keys[i], c);
}

void ExtFrom(const Json& v, const std::string& path, _JXDOMemComicExtInfo& e, JsonChecks& c) {
  if (!c.Object(v, path, {"Speed", "ScaleX", "ScaleY", "OffsetX", "OffsetY", "Opacity", "SubImageRate",
                          "Reserved", "ScaleX2", "ScaleY2", "StampImageID", "SubImageCount", "GridDim1",
                          "GridDim2", "Sequence"}))
    return;
  e.Speed = c.Int<std::int16_t>(v, path, "Speed");
  e.ScaleX = c.Int<std::int16_t>(v, path, "ScaleX");
  e.ScaleY = c.Int<std::int16_t>(v, path, "ScaleY");
  e.OffsetX = c.Int<std::int16_t>(v, path, "OffsetX");
  e.OffsetY = c.Int<std::int16_t>(v, path, "OffsetY");
  e.Opacity = c.Int<std::uint16_t>(v, path, "Opacity");
  e.SubImageRate = c.Int<std::uint16_t>(v, path, "SubImageRate");
  c.Ints(Member(v, "Reserved"), path + ".Reserved", e.Reserved, 6);
  e.ScaleX2 = c.Int<std::int32_t>(v, path, "ScaleX2");
  e.ScaleY2 = c.Int<std::int32_t>(v, path, "ScaleY2");
  e.StampImageID = c.Int<std::int16_t>(v, path, "StampImageID");
  e.SubImageCount = c.Int<std::uint16_t>(v, path, "SubImageCount");
  e.GridDim1 = c.Int<std::int16_t>(v, path, "GridDim1");
  e.GridDim2 = c.Int<std::int16_t>(v, path, "GridDim2");
  SequenceFrom(Member(v, "Sequence"), path + ".Sequence", e.Sequence, c);
}

void WideField(const Json& v, const std::string& path, char16_t* field, std::size_t n, JsonChecks& c) {
  std::string why;
  if (!IsMissing(v) && !WideFieldFromJson(v, field, n, why)) c.Error(path, why);
}

void TextFrom(const Json& v, const std::string& path, _JXDOMemComicTextInfoU& t, JsonChecks& c) {
  if (!c.Object(v, path, {"TextParams", "FontName", "Color", "TextParam7", "TextParam8", "StyleFlag1",
                          "StyleFlag2", "StyleFlag3", "TextParam9", "Text"}))
    return;
  c.Ints(Member(v, "TextParams"), path + ".TextParams", t.TextParams, 6);
  WideField(Member(v, "FontName"), path + ".FontName", t.FontName, std::size(t.FontName), c);
  c.Ints(Member(v, "Color"), path + ".Color", t.Color, 4);
  t.TextParam7 = c.Int<std::int16_t>(v, path, "TextParam7");
  t.TextParam8 = c.Int<std::int16_t>(v, path, "TextParam8");
  t.StyleFlag1 = c.Int<std::int32_t>(v, path, "StyleFlag1");
  t.StyleFlag2 = c.Int<std::int32_t>(v, path, "StyleFlag2");
  t.StyleFlag3 = c.Int<std::int32_t>(v, path, "StyleFlag3");
  t.TextParam9 = c.Int<std::int16_t>(v, path, "TextParam9");
  WideField(Member(v, "Text"), path + ".Text", t.Text, std::size(t.Text), c);
}

// A part that is present exactly when its flag says the writers store it.
template <typename Part, typename Read>
void OptionalPart(const Json& v, const std::string& path, bool present, const char* flag, Part& part,
                  JsonChecks& c, Read read) {
  if (IsMissing(v)) return;
  if (present && v.is_null())
    c.Error(path, std::string("must be an object: ") + flag + " says it is present");
  else if (!present && !v.is_null())
    c.Error(path, std::string("must be null: ") + flag + " says it is absent");
  else if (present)
    read(v, path, part, c);
}

}  // namespace

Json ComicRecordJson(const _JXDOMemComicTemplateExTbU& rec, std::vector<std::string>& warnings) {
  const std::string path = "template";
  Json out;
  out["TemplateID"] = rec.TemplateID;
  out["Name"] = NarrowFieldJson(rec.Name, sizeof rec.Name);
  out["HeadParam1"] = rec.HeadParam1;
  out["HeadParam2"] = rec.HeadParam2;
  out["Duration"] = rec.Duration;
  out["HeadParam3"] = rec.HeadParam3;
  out["HeadParam4"] = rec.HeadParam4;
  out["Tracks"] = Json::array();
  for (std::size_t t = 0; t < kTracks; ++t) {
    const ComicTrack& track = rec.Tracks[t];
    Json j;
    j["KeyCount"] = track.KeyCount;
    j["Keys"] = Json::array();
    for (std::size_t k = 0; k < std::min<std::size_t>(track.KeyCount, kKeys); ++k)
      j["Keys"].push_back(KeyJson(track.Keys[k]));
    out["Tracks"].push_back(std::move(j));
  }
  out["Stamp"] = StampJson(rec.Stamp, path + ".Stamp", warnings);
  out["StampCheckSum"] = rec.StampCheckSum;
  out["HasExtInfo"] = rec.HasExtInfo;
  out["ExtInfo"] = rec.HasExtInfo != 0 ? ExtJson(rec.ExtInfo, path + ".ExtInfo", warnings) : Json();
  out["HasTextInfo"] = rec.HasTextInfo;
  out["TextInfo"] = rec.HasTextInfo == 1 ? TextJson(rec.TextInfo) : Json();
  return out;
}

void ComicRecordFromJson(const Json& v, const std::string& path, _JXDOMemComicTemplateExTbU& rec,
                         JsonChecks& c) {
  std::memset(&rec, 0, sizeof rec);
  if (!c.Object(v, path, {"TemplateID", "Name", "HeadParam1", "HeadParam2", "Duration", "HeadParam3",
                          "HeadParam4", "Tracks", "Stamp", "StampCheckSum", "HasExtInfo", "ExtInfo",
                          "HasTextInfo", "TextInfo"}))
    return;
  rec.TemplateID = c.Int<std::uint32_t>(v, path, "TemplateID");
  std::string why;
  if (!IsMissing(Member(v, "Name")) && !NarrowFieldFromJson(Member(v, "Name"), rec.Name, sizeof rec.Name, why))
    c.Error(path + ".Name", why);
  rec.HeadParam1 = c.Int<std::uint32_t>(v, path, "HeadParam1");
  rec.HeadParam2 = c.Int<std::int16_t>(v, path, "HeadParam2");
  rec.Duration = c.Int<std::uint16_t>(v, path, "Duration");
  rec.HeadParam3 = c.Int<std::int16_t>(v, path, "HeadParam3");
  rec.HeadParam4 = c.Int<std::int16_t>(v, path, "HeadParam4");
  if (c.Array(Member(v, "Tracks"), path + ".Tracks", kTracks, kTracks))
    for (std::size_t t = 0; t < kTracks; ++t)
      TrackFrom(Member(v, "Tracks")[t], c.Index(path + ".Tracks", t), rec.Tracks[t], c);
  StampFrom(Member(v, "Stamp"), path + ".Stamp", rec.Stamp, c);
  rec.StampCheckSum = c.Int<std::uint32_t>(v, path, "StampCheckSum");
  rec.HasExtInfo = c.Int<std::int32_t>(v, path, "HasExtInfo");
  OptionalPart(Member(v, "ExtInfo"), path + ".ExtInfo", rec.HasExtInfo != 0, "HasExtInfo (non-zero)", rec.ExtInfo, c, ExtFrom);
  rec.HasTextInfo = c.Int<std::int32_t>(v, path, "HasTextInfo");
  OptionalPart(Member(v, "TextInfo"), path + ".TextInfo", rec.HasTextInfo == 1, "HasTextInfo (1)", rec.TextInfo, c, TextFrom);
}

}  // namespace tpltool
