// The comic template record (the store's 9616-byte form) as JSON and back. The keys
// follow the record's field order; ExtInfo and TextInfo are null when their flag says
// the writers leave them out. One field list per part serves the writer and the reader.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "textform/template_json.h"

namespace tpltool {
namespace {

// Converts a comic record to JSON and back by walking the same field lists in both directions.
// FieldList<P>::Each names a part's members once; Writer::Part and ReadPart pass it visitors with
// one lambda per kind of field, and Value and ReadValue pick the handling by the member's type,
// recursing into arrays and nested parts. Field order matters when reading, because a count or
// flag has to be filled in before the list or optional part that depends on it. Tracks have their
// own pair of functions outside the lists. Reading collects its errors in the JsonChecks, while
// writing adds warnings and still produces the JSON.
constexpr std::size_t kKeys = 64;

using Record = _JXDOMemComicTemplateExTbU;

// An array of which the entries up to a count are in use, under `key`; what the writers
// copy through after them, up to the last entry that is not all zero, is under `after`.
struct Counted {
  const char* key;
  const char* after;
  // Used for messages alone; the count's value comes through the member pointer passed beside the
  // list.
  const char* count_key;
  const char* noun;    // "frames"
  const char* holder;  // "a sequence"
};
constexpr Counted kFrameList{"Frames", "FramesAfterLength", "Length", "frames", "a sequence"};
constexpr Counted kSequenceList{"Sequences", "SequencesAfterCount", "SequenceCount", "sequences", "a stamp"};

// A part the writers store only when the record's flag says so (`rule` names the flag).
template <typename Part>
struct Optional {
  const char* name;
  const char* rule;
  // Takes the whole part because each flag has its own test. It is called on the record being
  // written, or on the one being filled, where the flag must already have been read.
  bool (*present)(const Part&);
};

// The fields of each part in the record's order, each under its JSON key:
// field(key, member), field(Counted, items, count) or field(Optional, member).
template <typename Part>
struct FieldList;

template <>
struct FieldList<ComicKey> {
  template <typename Field>
  static void Each(Field&& field) {
    field("Time", &ComicKey::Time);
    field("Attr", &ComicKey::Attr);
    field("SizeX", &ComicKey::SizeX);
    field("SizeY", &ComicKey::SizeY);
    field("PosX", &ComicKey::PosX);
    field("PosY", &ComicKey::PosY);
  }
};

template <>
struct FieldList<SubImageSequence> {
  template <typename Field>
  static void Each(Field&& field) {
    field("Length", &SubImageSequence::Length);
    field("Reserved", &SubImageSequence::Reserved);
    // Has to stay after Length: the reader takes the number of frames in use from the member,
    // which is still zero from the memset until that field has been read.
    field(kFrameList, &SubImageSequence::Frames, &SubImageSequence::Length);
  }
};

template <>
struct FieldList<StampInfo> {
  template <typename Field>
  static void Each(Field&& field) {
    field("StampImageID", &StampInfo::StampImageID);
    field("SubImageCount", &StampInfo::SubImageCount);
    field("GridDim1", &StampInfo::GridDim1);
    field("GridDim2", &StampInfo::GridDim2);
    field("SequenceCount", &StampInfo::SequenceCount);
    field("StampReserved", &StampInfo::StampReserved);
    // Depends on SequenceCount in the same way, so the count must be listed first.
    field(kSequenceList, &StampInfo::Sequences, &StampInfo::SequenceCount);
  }
};

template <>
struct FieldList<_JXDOMemComicExtInfo> {
  template <typename Field>
  static void Each(Field&& field) {
    using E = _JXDOMemComicExtInfo;
    field("Speed", &E::Speed);
    field("ScaleX", &E::ScaleX);
    field("ScaleY", &E::ScaleY);
    field("OffsetX", &E::OffsetX);
    field("OffsetY", &E::OffsetY);
    field("Opacity", &E::Opacity);
    field("SubImageRate", &E::SubImageRate);
    field("Reserved", &E::Reserved);
    field("ScaleX2", &E::ScaleX2);
    field("ScaleY2", &E::ScaleY2);
    field("StampImageID", &E::StampImageID);
    field("SubImageCount", &E::SubImageCount);
    field("GridDim1", &E::GridDim1);
    field("GridDim2", &E::GridDim2);
    field("Sequence", &E::Sequence);
  }
};

template <>
struct FieldList<_JXDOMemComicTextInfoU> {
  template <typename Field>
  static void Each(Field&& field) {
    using T = _JXDOMemComicTextInfoU;
    field("TextParams", &T::TextParams);
    field("FontName", &T::FontName);
    field("Color", &T::Color);
    field("TextParam7", &T::TextParam7);
    field("TextParam8", &T::TextParam8);
    field("StyleFlag1", &T::StyleFlag1);
    field("StyleFlag2", &T::StyleFlag2);
    field("StyleFlag3", &T::StyleFlag3);
    field("TextParam9", &T::TextParam9);
    field("Text", &T::Text);
  }
};

template <>
struct FieldList<Record> {
  template <typename Field>
  static void Each(Field&& field) {
    field("TemplateID", &Record::TemplateID);
    field("Name", &Record::Name);
    field("HeadParam1", &Record::HeadParam1);
    field("HeadParam2", &Record::HeadParam2);
    field("Duration", &Record::Duration);
    field("HeadParam3", &Record::HeadParam3);
    field("HeadParam4", &Record::HeadParam4);
    field("Tracks", &Record::Tracks);
    field("Stamp", &Record::Stamp);
    // Carried as the stored number; neither direction here compares it with the stamp's pixels.
    field("StampCheckSum", &Record::StampCheckSum);
    field("HasExtInfo", &Record::HasExtInfo);
    field(Optional<Record>{"ExtInfo", "HasExtInfo (non-zero)", [](const Record& r) { return r.HasExtInfo != 0; }},
          &Record::ExtInfo);
    field("HasTextInfo", &Record::HasTextInfo);
    // The value 1 alone means present. With HasTextInfo 2 the writer gives null and the reader
    // refuses an object, whereas a HasExtInfo of 2 counts as present.
    field(Optional<Record>{"TextInfo", "HasTextInfo (1)", [](const Record& r) { return r.HasTextInfo == 1; }},
          &Record::TextInfo);
  }
};

std::string At(const std::string& path, const char* key) { return path + "." + key; }

// One visitor of a field list out of a lambda for each kind of field.
template <typename... Kinds>
struct ForEachKind : Kinds... {
  using Kinds::operator()...;
};
// Lets ForEachKind{...} deduce its bases from the lambdas. The type of the first argument (key,
// Counted or Optional) then decides which lambda a field call reaches.
template <typename... Kinds>
ForEachKind(Kinds...) -> ForEachKind<Kinds...>;

// Looks at the object's bytes and not its fields, so any padding counts too.
template <typename T>
bool AllZero(const T& item) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&item);
  return std::all_of(b, b + sizeof item, [](std::uint8_t v) { return v == 0; });
}

// Writing.

// `warnings` gets a line for every stored count that claims more than its array holds.
class Writer {
 public:
  explicit Writer(std::vector<std::string>& warnings) : warnings_(warnings) {}

  // A type that is neither an integer nor a track needs a FieldList of its own, or Part does not
  // compile. The path is there for the warnings and does not reach the JSON.
  template <typename T>
  Json Value(const T& value, const std::string& path) {
    if constexpr (std::is_integral_v<T>)
      return value;
    else if constexpr (std::is_same_v<T, ComicTrack>)
      return Track(value, path);
    else
      return Part(value, path);
  }

  // Preferred over the overload above for C arrays, being the more specialised template. Character
  // arrays become text fields, and arrays of arrays come back here for each row.
  template <typename T, std::size_t N>
  Json Value(const T (&values)[N], const std::string& path) {
    if constexpr (std::is_same_v<T, char>) {
      return NarrowFieldJson(values, N);
    } else if constexpr (std::is_same_v<T, char16_t>) {
      return WideFieldJson(values, N);
    } else {
      // Written whole, zero entries included, because ReadValue accepts such an array at its full
      // length only.
      Json out = Json::array();
      for (std::size_t i = 0; i < N; ++i) out.push_back(Value(values[i], JsonChecks::Index(path, i)));
      return out;
    }
  }

  template <typename P>
  Json Part(const P& part, const std::string& path) {
    Json out;
    FieldList<P>::Each(ForEachKind{
        [&](const char* key, auto member) { out[key] = Value(part.*member, At(path, key)); },
        [&](const Counted& list, auto items, auto count) { Items(out, part.*items, part.*count, list, path); },
        [&](const Optional<P>& opt, auto member) {
          // An absent part still gets its key, with null as the value: ReadPart counts the name
          // among the part's keys and ReadOptional wants null there. Whatever bytes the record
          // holds in the absent part are not written and come back as zero.
          out[opt.name] = opt.present(part) ? Value(part.*member, At(path, opt.name)) : Json();
        }});
    return out;
  }

 private:
  Json Track(const ComicTrack& track, const std::string& path) {
    Json out;
    out["KeyCount"] = track.KeyCount;
    out["Keys"] = Json::array();
    // Stops at the smaller of KeyCount and the array's 64 keys, so a KeyCount of 3 writes Keys[0]
    // to Keys[2]. Keys past the count are not written.
    for (std::size_t k = 0; k < std::min<std::size_t>(track.KeyCount, kKeys); ++k)
      out["Keys"].push_back(Part(track.Keys[k], JsonChecks::Index(path + ".Keys", k)));
    return out;
  }

  // Splits the array at the count. With 8 entries, a count of 3 and the last non-zero entry at
  // index 5, entries 0 to 2 go under list.key, 3 to 5 under list.after, and the last two are left
  // out, to be zero again after reading.
  template <typename T, std::size_t N>
  void Items(Json& out, const T (&items)[N], std::size_t count, const Counted& list, const std::string& path) {
    if (count > N)
      warnings_.push_back(At(path, list.count_key) + ": " + std::to_string(count) + " claims more than the " +
                          std::to_string(N) + " " + list.noun + " " + list.holder + " holds");
    // Clamped for the split only; the count field itself is written as stored. A count of 10 for 8
    // entries puts all 8 under list.key and leaves the other array empty.
    const std::size_t used = std::min(count, N);
    // Trims zero entries from the back and stops at the used ones. A zero entry with a non-zero
    // one behind it stays, since the reader places entries by position.
    std::size_t end = N;
    while (end > used && AllZero(items[end - 1])) --end;
    // Both arrays are created even if nothing goes into them, because the reader asks for both
    // keys.
    out[list.key] = Json::array();
    out[list.after] = Json::array();
    for (std::size_t i = 0; i < end; ++i) {
      const char* key = i < used ? list.key : list.after;
      // The index in the path restarts for the second array: with 3 used, entry 4 is number 1
      // under list.after.
      out[key].push_back(Value(items[i], JsonChecks::Index(At(path, key), i < used ? i : i - used)));
    }
  }

  // Borrowed from the caller of ComicRecordJson, so the vector must outlive the writer.
  std::vector<std::string>& warnings_;
};

// Reading back.

template <typename T>
void ReadValue(const Json& v, const std::string& path, T& out, JsonChecks& c);

// Reads a track and goes on after a wrong count, so that errors in the keys themselves are
// reported in the same run.
void TrackFrom(const Json& v, const std::string& path, ComicTrack& t, JsonChecks& c) {
  if (!c.Object(v, path, {"KeyCount", "Keys"})) return;
  const Json& count = Member(v, "KeyCount");
  t.KeyCount = c.Int<std::uint16_t>(count, path + ".KeyCount");
  if (t.KeyCount > kKeys) c.Error(path + ".KeyCount", std::to_string(t.KeyCount) + " is more than the 64 keys a track holds");
  const Json& keys = Member(v, "Keys");
  // Bounds the number of keys by 64 before the loop below writes into t.Keys.
  if (!c.Array(keys, path + ".Keys", 0, kKeys)) return;
  // Skipped when KeyCount itself is out of range, which has been reported already; a second
  // message about the length would add nothing.
  if (t.KeyCount <= kKeys && keys.size() != t.KeyCount)
    c.Error(path + ".Keys", "holds " + std::to_string(keys.size()) + " keys, KeyCount says " +
                                std::to_string(t.KeyCount));
  for (std::size_t i = 0; i < keys.size(); ++i) ReadValue(keys[i], c.Index(path + ".Keys", i), t.Keys[i], c);
}

template <typename T, std::size_t N>
void ReadItems(const Json& v, const std::string& path, T (&items)[N], std::size_t count, const Counted& list,
               JsonChecks& c) {
  // The count passed in was read from this same JSON a moment earlier, so the array is checked
  // against what the document itself claims.
  const Json& in_use = Member(v, list.key);
  // A count above N is accepted as long as all N entries are given: a count of 10 for 8 entries
  // asks for 8. A record that made the writer warn can thus be read back with its count unchanged.
  const std::size_t used = std::min(count, N);
  if (!c.Array(in_use, At(path, list.key), 0, N)) return;
  if (in_use.size() != used) {
    c.Error(At(path, list.key),
            "holds " + std::to_string(in_use.size()) + " " + list.noun + ", " + list.count_key + " says " +
                std::to_string(count) +
                (count > N ? std::string(" (") + list.holder + " holds " + std::to_string(N) + ": give all " +
                                 std::to_string(N) + ")"
                           : ""));
    // Stops before the second array, whose entries are placed relative to the used ones and would
    // have no certain position.
    return;
  }
  for (std::size_t i = 0; i < used; ++i) ReadValue(in_use[i], c.Index(At(path, list.key), i), items[i], c);
  const Json& after = Member(v, list.after);
  // The room left behind the used entries is the upper bound. With N 8 and 3 used, at most 5
  // entries fit and land in items[3] to items[7].
  if (!c.Array(after, At(path, list.after), 0, N - used)) return;
  for (std::size_t i = 0; i < after.size(); ++i)
    ReadValue(after[i], c.Index(At(path, list.after), i), items[used + i], c);
}

// A part that is present exactly when its flag says the writers store it.
template <typename P, typename Part>
void ReadOptional(const Json& v, const std::string& path, const Optional<P>& opt, bool present, Part& part,
                  JsonChecks& c) {
  // Has to come before the null tests, since a missing key also reads as null; the Object check in
  // ReadPart deals with it.
  if (IsMissing(v)) return;
  if (present && v.is_null())
    c.Error(path, std::string("must be an object: ") + opt.rule + " says it is present");
  else if (!present && !v.is_null())
    c.Error(path, std::string("must be null: ") + opt.rule + " says it is absent");
  else if (present)
    ReadValue(v, path, part, c);
}

// Walks the field list twice: first to gather the keys for the Object check, then to read the
// values. If that check fails, no member of the part is touched.
template <typename P>
void ReadPart(const Json& v, const std::string& path, P& part, JsonChecks& c) {
  std::vector<const char*> keys;
  FieldList<P>::Each(ForEachKind{[&](const char* key, auto) { keys.push_back(key); },
                                 [&](const Counted& list, auto, auto) {
                                   keys.push_back(list.key);
                                   keys.push_back(list.after);
                                 },
                                 [&](const Optional<P>& opt, auto) { keys.push_back(opt.name); }});
  if (!c.Object(v, path, keys)) return;
  FieldList<P>::Each(ForEachKind{
      [&](const char* key, auto member) { ReadValue(Member(v, key), At(path, key), part.*member, c); },
      [&](const Counted& list, auto items, auto count) { ReadItems(v, path, part.*items, part.*count, list, c); },
      [&](const Optional<P>& opt, auto member) {
        ReadOptional(Member(v, opt.name), At(path, opt.name), opt, opt.present(part), part.*member, c);
      }});
}

// The counterpart of Writer::Value, choosing by the member's type and not by what the JSON holds,
// so a value of another shape ends as an error at its path.
template <typename T>
void ReadValue(const Json& v, const std::string& path, T& out, JsonChecks& c) {
  if constexpr (std::is_array_v<T>) {
    using Item = std::remove_extent_t<T>;
    constexpr std::size_t n = std::extent_v<T>;
    if constexpr (std::is_same_v<Item, char>) {
      std::string why;
      // A missing key is passed over here so that it is not reported a second time as bad text.
      if (!IsMissing(v) && !NarrowFieldFromJson(v, out, n, why)) c.Error(path, why);
    } else if constexpr (std::is_same_v<Item, char16_t>) {
      std::string why;
      if (!IsMissing(v) && !WideFieldFromJson(v, out, n, why)) c.Error(path, why);
    } else if constexpr (std::is_integral_v<Item>) {
      c.Ints(v, path, out, n);
    } else if (c.Array(v, path, n, n)) {
      // The Array check has n as both bounds, so v[i] exists for each i here.
      for (std::size_t i = 0; i < n; ++i) ReadValue(v[i], c.Index(path, i), out[i], c);
    }
  } else if constexpr (std::is_integral_v<T>) {
    out = c.Int<T>(v, path);
  } else if constexpr (std::is_same_v<T, ComicTrack>) {
    TrackFrom(v, path, out, c);
  } else {
    ReadPart(v, path, out, c);
  }
}

}  // namespace

// Starts at the same path as ParseDocument, so warnings and errors name a field alike, for example
// template.Stamp.SequenceCount.
Json ComicRecordJson(const Record& rec, std::vector<std::string>& warnings) {
  return Writer(warnings).Part(rec, "template");
}

void ComicRecordFromJson(const Json& v, const std::string& path, Record& rec, JsonChecks& c) {
  // Whatever the JSON leaves out stays zero, such as keys past KeyCount or an absent TextInfo.
  // After errors the record may be only partly filled, so callers must look at the checks before
  // using it.
  std::memset(&rec, 0, sizeof rec);
  ReadPart(v, path, rec, c);
}

}  // namespace tpltool
