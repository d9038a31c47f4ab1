/// \file
/// The expression set: the pointer-linked form in which the expression store hands all its
/// templates to the host in one buffer, and takes templates back. Natural pointer layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expression/expression_records.h"
#include "platform/layout.h"
#include "platform/export.h"

/// One template of the set. The first 98 bytes mirror the start of
/// _JXDOMemExpressionTemplateDataEx; the compiler pads up to the pointer, and readers
/// ignore that padding (the store writes it as 0).
struct RARUZ_API ExpressionEntry {
  std::uint16_t DeformCount;  ///< entries at Deform
  std::uint16_t MorphTarget[36];  ///< as in the template's data
  std::uint16_t BoneControl[12];  ///< as in the template's data
  DeformEntry* Deform;  ///< first of DeformCount consecutive entries
};

/// The header at the start of the buffer GetExpression fills.
struct RARUZ_API ExpressionSet {
  std::uint16_t EntryCount;  ///< entries at Entries
  ExpressionEntry* Entries;  ///< first of EntryCount consecutive entries
};

namespace raruz::expression {
using raruz::RoundUpTo;
/// Bytes of an entry's values that match the start of the record's data.
constexpr std::size_t kEntryValueBytes = 98;
/// Room a set reserves per template: its entry and a full deform array.
constexpr std::size_t kSetBytesPerTemplate = sizeof(ExpressionEntry) + kMaxDeform * sizeof(DeformEntry);
}  // namespace raruz::expression

static_assert(offsetof(ExpressionEntry, DeformCount) == 0);
static_assert(offsetof(ExpressionEntry, MorphTarget) == 2);
static_assert(offsetof(ExpressionEntry, BoneControl) == 74);
static_assert(offsetof(ExpressionEntry, Deform) ==
              raruz::expression::RoundUpTo(raruz::expression::kEntryValueBytes, alignof(DeformEntry*)));
static_assert(sizeof(ExpressionEntry) == offsetof(ExpressionEntry, Deform) + sizeof(DeformEntry*));
static_assert(offsetof(ExpressionSet, EntryCount) == 0);
static_assert(offsetof(ExpressionSet, Entries) == alignof(ExpressionEntry*));
static_assert(sizeof(ExpressionSet) == 2 * sizeof(ExpressionEntry*));

// The values an entry copies are laid out as in the record's data.
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, DeformCount) == offsetof(ExpressionEntry, DeformCount));
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, MorphTarget) == offsetof(ExpressionEntry, MorphTarget));
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, BoneControl) == offsetof(ExpressionEntry, BoneControl));
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, Deform) == raruz::expression::kEntryValueBytes);

// With 32-bit pointers: an 8-byte header and 104-byte entries, so a set of n templates
// needs 8 + 616 * n bytes, and the set of an empty store 624.
static_assert(sizeof(void*) != 4 || sizeof(ExpressionSet) == 8);
static_assert(sizeof(void*) != 4 || offsetof(ExpressionSet, Entries) == 4);
static_assert(sizeof(void*) != 4 || sizeof(ExpressionEntry) == 104);
static_assert(sizeof(void*) != 4 || offsetof(ExpressionEntry, Deform) == 100);
static_assert(sizeof(void*) != 4 || raruz::expression::kSetBytesPerTemplate == 616);
// With 64-bit pointers: a 16-byte header and 112-byte entries, so 16 + 624 * n bytes,
// and 640 for an empty store.
static_assert(sizeof(void*) != 8 || sizeof(ExpressionSet) == 16);
static_assert(sizeof(void*) != 8 || offsetof(ExpressionSet, Entries) == 8);
static_assert(sizeof(void*) != 8 || sizeof(ExpressionEntry) == 112);
static_assert(sizeof(void*) != 8 || offsetof(ExpressionEntry, Deform) == 104);
static_assert(sizeof(void*) != 8 || raruz::expression::kSetBytesPerTemplate == 624);
