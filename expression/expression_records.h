/// \file
/// Expression template records, byte-exact: they travel in the store's blob and in
/// template files, so their sizes are part of those formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

/// The expression records' array lengths and entry kinds.
namespace raruz::expression {
constexpr std::uint16_t kMaxDeform = 128;         ///< entries a template's Deform array holds
constexpr std::uint8_t kKindMorphTarget = 5;      ///< entry standing for the morph-target values
constexpr std::uint8_t kKindBoneControl = 6;      ///< entry standing for the bone-control values
constexpr std::uint16_t kNeutralBoneControl = 127;  ///< bone-control value of an untouched bone
}  // namespace raruz::expression

#pragma pack(push, 1)

/// One deform entry of an expression.
struct RARUZ_API DeformEntry {
  std::uint8_t Kind;     ///< 0..4 deform entry from a file, 5 morph target, 6 bone control
  std::uint8_t Code;     ///< deform code; 0 for kinds 5 and 6
  std::int16_t Amount;   ///< deform amount; 0 for kinds 5 and 6
};

/// The values of an extended expression template (610 bytes).
struct RARUZ_API _JXDOMemExpressionTemplateDataEx {
  std::uint16_t DeformCount;  ///< entries of Deform in use, 0..128
  std::uint16_t MorphTarget[36];  ///< morph-target values
  std::uint16_t BoneControl[12];  ///< bone-control values; 127 is an untouched bone
  DeformEntry Deform[128];  ///< deform entries, DeformCount in use from the first
};

/// An extended expression template, as the store's list and the files hold it (680 bytes).
struct RARUZ_API _JXDOMemExpressionTemplateEx {
  std::uint32_t GUID;  ///< the template's identifier, kept in its files
  char Name[64];  ///< NUL-terminated narrow name
  _JXDOMemExpressionTemplateDataEx Data;  ///< the expression's values
  std::uint8_t Padding[2];  ///< 0
};

/// A plain expression template, as the store's record block holds it (656 bytes).
struct RARUZ_API _JXDOMemExpressionTemplate {
  std::uint32_t GUID;  ///< the template's identifier
  char Name[64];  ///< NUL-terminated narrow name
  std::uint16_t DeformCount;  ///< entries of Deform in use, 0..128
  std::uint16_t MorphTarget[36];  ///< morph-target values
  DeformEntry Deform[128];  ///< deform entries
  std::uint8_t Padding[2];  ///< 0
};

#pragma pack(pop)

static_assert(sizeof(DeformEntry) == 4);
static_assert(offsetof(DeformEntry, Kind) == 0);
static_assert(offsetof(DeformEntry, Code) == 1);
static_assert(offsetof(DeformEntry, Amount) == 2);

static_assert(sizeof(_JXDOMemExpressionTemplateDataEx) == 610);
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, DeformCount) == 0);
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, MorphTarget) == 2);
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, BoneControl) == 74);
static_assert(offsetof(_JXDOMemExpressionTemplateDataEx, Deform) == 98);

static_assert(sizeof(_JXDOMemExpressionTemplateEx) == 680);
static_assert(offsetof(_JXDOMemExpressionTemplateEx, GUID) == 0);
static_assert(offsetof(_JXDOMemExpressionTemplateEx, Name) == 4);
static_assert(offsetof(_JXDOMemExpressionTemplateEx, Data) == 68);
static_assert(offsetof(_JXDOMemExpressionTemplateEx, Padding) == 678);

static_assert(sizeof(_JXDOMemExpressionTemplate) == 656);
static_assert(offsetof(_JXDOMemExpressionTemplate, GUID) == 0);
static_assert(offsetof(_JXDOMemExpressionTemplate, Name) == 4);
static_assert(offsetof(_JXDOMemExpressionTemplate, DeformCount) == 68);
static_assert(offsetof(_JXDOMemExpressionTemplate, MorphTarget) == 70);
static_assert(offsetof(_JXDOMemExpressionTemplate, Deform) == 142);
static_assert(offsetof(_JXDOMemExpressionTemplate, Padding) == 654);
