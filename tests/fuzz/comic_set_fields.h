// The fields of a stored comic record that comic_set_fuzz takes from its input, in
// order: those that shape the played form and the comic set (the head, the counts, the
// first keys and frames, the stamp, the extension's head and sequence, the flags). The
// seed writer packs sample records the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comic/comic_records.h"

namespace raruz::fuzz {

struct RecordField {
  std::size_t offset, length;
};

inline std::vector<RecordField> ComicSetFields() {
  std::vector<RecordField> fields{{0, offsetof(_JXDOMemComicTemplateExTbU, Tracks)}};  // head
  for (std::size_t t = 0; t < 4; ++t) {
    const std::size_t track = offsetof(_JXDOMemComicTemplateExTbU, Tracks) + t * sizeof(ComicTrack);
    fields.push_back({track + offsetof(ComicTrack, KeyCount), 2});
    fields.push_back({track, 3 * sizeof(ComicKey)});
  }
  const std::size_t stamp = offsetof(_JXDOMemComicTemplateExTbU, Stamp);
  fields.push_back({stamp, offsetof(StampInfo, Sequences)});
  for (std::size_t s = 0; s < 16; ++s) {
    fields.push_back({stamp + offsetof(StampInfo, Sequences) + s * sizeof(SubImageSequence), 8});
  }
  fields.push_back({offsetof(_JXDOMemComicTemplateExTbU, StampCheckSum), 8});  // and HasExtInfo
  const std::size_t ext = offsetof(_JXDOMemComicTemplateExTbU, ExtInfo);
  fields.push_back({ext, offsetof(_JXDOMemComicExtInfo, Sequence) + 8});
  fields.push_back({offsetof(_JXDOMemComicTemplateExTbU, HasTextInfo), 4});
  return fields;
}

// Lays `size` bytes from `data` over the fields of `record` in order; returns the bytes
// used.
inline std::size_t TakeFields(std::uint8_t* record, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  for (const RecordField& f : ComicSetFields()) {
    const std::size_t n = f.length < size - at ? f.length : size - at;
    std::memcpy(record + f.offset, data + at, n);
    at += n;
  }
  return at;
}

// The inverse, for the seeds: the fields of a record in input order.
inline std::vector<std::uint8_t> PackFields(const _JXDOMemComicTemplateExTbU& rec) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rec);
  std::vector<std::uint8_t> out;
  for (const RecordField& f : ComicSetFields()) {
    out.insert(out.end(), bytes + f.offset, bytes + f.offset + f.length);
  }
  return out;
}

}  // namespace raruz::fuzz
