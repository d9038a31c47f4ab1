/// \file
/// The float key track's records: one 52-byte slot of the store's block (also the
/// slot layout inside its blob) and the caller's 56-byte edit form with a value mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

/// One 52-byte slot of the key track: a key, or a free slot.
struct RARUZ_API _JXDOMEMFloatKeyData {
  std::uint32_t SampleID;  ///< position on the track; the key list is ordered by it
  std::int32_t Used;       ///< 1 while the slot holds a key, 0 while it is free
  std::int32_t Next;       ///< following slot of the key or free list; negative ends it
  float Value1;  ///< the key's value 1
  float Value2;  ///< the key's value 2
  float Value3;  ///< the key's value 3
  float Value4;  ///< the key's value 4
  float Value5;  ///< the key's value 5
  float Value6;  ///< the key's value 6
  float Value7;  ///< the key's value 7
  float Value8;  ///< the key's value 8
  std::int32_t Param1;  ///< an integer the key carries
  std::int32_t Param2;  ///< a second integer the key carries
};

/// A key as the caller reads and writes it; Mask selects the fields an edit changes.
struct RARUZ_API _JXDOMEMFloatKeyEdit {
  std::uint32_t Mask;  ///< which value fields count; see the test values below
  std::uint32_t SampleID;  ///< position on the track
  std::int32_t Used;  ///< 1 for a slot that holds a key
  std::int32_t Next;  ///< following slot of the list; negative ends it
  float Value1;  ///< the key's value 1
  float Value2;  ///< the key's value 2
  float Value3;  ///< the key's value 3
  float Value4;  ///< the key's value 4
  float Value5;  ///< the key's value 5
  float Value6;  ///< the key's value 6
  float Value7;  ///< the key's value 7
  float Value8;  ///< the key's value 8
  std::int32_t Param1;  ///< an integer the key carries
  std::int32_t Param2;  ///< a second integer the key carries
};

/// A field is selected when the mask shares a bit with its test value. The values are
/// the decimal numbers 1, 2, 4, 8, 10, 20, ... and so overlap from the fifth field on;
/// stored edits and old hosts depend on exactly these numbers.
namespace raruz::keymask {
/// Mask test value of Value1.
inline constexpr std::uint32_t kValue1 = 1;
/// Mask test value of Value2.
inline constexpr std::uint32_t kValue2 = 2;
/// Mask test value of Value3.
inline constexpr std::uint32_t kValue3 = 4;
/// Mask test value of Value4.
inline constexpr std::uint32_t kValue4 = 8;
/// Mask test value of Value5.
inline constexpr std::uint32_t kValue5 = 10;
/// Mask test value of Value6.
inline constexpr std::uint32_t kValue6 = 20;
/// Mask test value of Value7.
inline constexpr std::uint32_t kValue7 = 40;
/// Mask test value of Value8.
inline constexpr std::uint32_t kValue8 = 80;
/// Mask test value of Param1.
inline constexpr std::uint32_t kParam1 = 100;
/// Mask test value of Param2.
inline constexpr std::uint32_t kParam2 = 200;
inline constexpr std::uint32_t kAll = 0xFF;  ///< the mask of every key the store hands out
}  // namespace raruz::keymask

static_assert(sizeof(float) == 4);
static_assert(sizeof(_JXDOMEMFloatKeyData) == 52);
static_assert(offsetof(_JXDOMEMFloatKeyData, SampleID) == 0);
static_assert(offsetof(_JXDOMEMFloatKeyData, Used) == 4);
static_assert(offsetof(_JXDOMEMFloatKeyData, Next) == 8);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value1) == 12);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value2) == 16);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value3) == 20);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value4) == 24);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value5) == 28);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value6) == 32);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value7) == 36);
static_assert(offsetof(_JXDOMEMFloatKeyData, Value8) == 40);
static_assert(offsetof(_JXDOMEMFloatKeyData, Param1) == 44);
static_assert(offsetof(_JXDOMEMFloatKeyData, Param2) == 48);

static_assert(sizeof(_JXDOMEMFloatKeyEdit) == 56);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Mask) == 0);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, SampleID) == 4);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Used) == 8);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Next) == 12);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Value1) == 16);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Value8) == 44);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Param1) == 48);
static_assert(offsetof(_JXDOMEMFloatKeyEdit, Param2) == 52);
