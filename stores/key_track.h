/// \file
/// CJXDOMemKey: one track of float animation keys in fixed 52-byte slots of one block.
/// A singly linked key list (ascending by SampleID) and a free list run through the slots.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "stores/key_records.h"

/// One track of float animation keys. Keys live in fixed slots; results are 0 for done,
/// -1 for a slot outside the track or a failed copy, -2 for a bad index or null record,
/// unless a call says otherwise.
class RARUZ_API CJXDOMemKey {
 public:
  CJXDOMemKey();                       ///< 2048 free slots
  explicit CJXDOMemKey(unsigned long n);  ///< n free slots
  CJXDOMemKey(const CJXDOMemKey& other);  ///< a deep copy
  CJXDOMemKey& operator=(const CJXDOMemKey& other);  ///< a deep copy
  virtual ~CJXDOMemKey();

  /// \name Frame
  /// @{
  int New();  ///< frees every slot and empties the key list: 0, or -1 when no slot fits
  unsigned long GetTotalSize();  ///< keys in the key list
  /// Writes the track into a blob at `out`; with `out` null only sets `size` to the
  /// blob's length. 1.
  int Export(char* out, unsigned long& size);
  /// Replaces the track with a blob of `size` bytes: 1, or 0 for a null blob or one
  /// shorter than its header.
  int Import(char* blob, unsigned long size);
  /// @}

  /// \name Track
  /// @{
  unsigned long GetKeyTotal();  ///< slots; every slot index is below it
  unsigned long GetPosTotal();  ///< distinct positions (SampleID values) in the key list
  int ExpandMemory(int n);      ///< adds `n` free slots: 1, or 0 when they do not fit
  /// A new key in front of key `i`, or at the end for a negative `i`; the new key's slot.
  int InsertKey(int i);
  int DeleteKey(int i);  ///< removes the key in slot `i`
  int GetKey(int i, _JXDOMEMFloatKeyEdit* e);  ///< reads slot `i` into `e`
  /// Writes the fields of `e` that its Mask selects into the key in slot `i`.
  int SetKey(int i, _JXDOMEMFloatKeyEdit* e);
  int NextKey(int i);  ///< the slot after slot `i` in its list; -1 on failure
  /// The slot of a key found by position `pos`, -1 when none applies. The flags are
  /// tried in this order: 0x01 the first key at `pos`, 0x02 the last key at `pos`, 0x04
  /// the first key after `pos` (or the first at it when none is at `pos`), 0x08 the last
  /// key before `pos`. FindKey(0, 5) is the first key of the list.
  int FindKey(unsigned long pos, unsigned long flags);
  int FindKeyBySortedIndex(int n);  ///< the slot of the `n`th key of the list (0: the first)
  int GetIndexBynID(unsigned long slot);     ///< the list index of the key in slot `slot`
  int GetIndexBySampleID(unsigned long pos);  ///< the list index of the first key at `pos`
  int GetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e);  ///< GetKey of the `n`th key
  int SetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e);  ///< SetKey of the `n`th key
  int Select(unsigned long start, unsigned long end);  ///< selects the positions [start, end): 0
  int IsKeySelection(int i);  ///< 1 when key `i` lies in the selection, 0 when not
  /// Merges the values of the keys from the selection's start on into `e`.
  int Get(_JXDOMEMFloatKeyEdit* e);
  int SortKeyBySampleID();  ///< re-sorts the key list by SampleID: 0
  /// @}

  /// \name Reserved entry points
  /// They change nothing and return 0.
  /// @{
  int Edit(_JXDOMEMFloatKeyEdit* e);     ///< reserved: 0
  int Delete(int i);                     ///< reserved: 0
  int Copy(CJXDOMemKey* other);          ///< reserved: 0
  int Paste(CJXDOMemKey* other, int i);  ///< reserved: 0
  /// @}

 protected:
  /// Copies `bytes` from `src` into the block at byte `offset` (cut at the block's
  /// end): 0, or -1 for an offset at or past the end.
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  /// Copies `bytes` from the block at byte `offset` to `dst` (cut at the block's end):
  /// 0, or -1 for an offset at or past the end.
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  void QuickSort(int left, int right);  ///< sorts the sort scratch list's entries left..right

 private:
  int ReadKey(int i, _JXDOMEMFloatKeyData* rec);
  int WriteKey(int i, _JXDOMEMFloatKeyData* rec);
  int SeekAndReadKey(int i, _JXDOMEMFloatKeyData* rec);

  /// Walks the key list from a slot, one key a step. A walk fails at a slot at or above
  /// m_nKeyTotal, on a failed read, and after as many steps as there are slots: a list
  /// that loops or runs outside the track comes from a corrupt blob, never from the store.
  class KeyWalk {
   public:
    KeyWalk(CJXDOMemKey& store, std::int32_t first);
    bool Step();  ///< reads the next key into rec; false at the end or on failure
    bool failed() const { return m_failed; }
    std::int32_t slot = -1;       ///< slot of the key in rec
    _JXDOMEMFloatKeyData rec{};   ///< the key read last
   private:
    CJXDOMemKey& m_store;
    std::int32_t m_next;
    std::int32_t m_stepsLeft;
    bool m_failed = false;
  };

  /// The walk to slot i: its predecessor in the key list, whether i was met, and
  /// whether a read failed on the way.
  struct Predecessor {
    std::int32_t slot;
    bool met;
    bool failed;
  };
  Predecessor FindPredecessor(int i);

  std::int32_t SlotsInBlock() const;
  bool GrowBlock(std::int64_t slots);
  void RebuildSorted(std::int32_t count);

 public:
  std::int32_t m_nKeyTotal;     ///< slots chained into the key list or the free list
  std::int32_t m_nHead;         ///< first key, -1 for none
  std::int32_t m_nFree;         ///< first free slot, -1 for none
  std::uint32_t m_dwReserved;   ///< carried unchanged by copies and blobs
  std::uint32_t m_dwSelStart;   ///< start of the selected positions
  std::uint32_t m_dwSelEnd;     ///< end of the selected positions, not included
  std::uint32_t m_nMaxCount;    ///< largest slot total the store has reached
  std::uint32_t m_dwBufferSize; ///< block size in bytes, a multiple of 52
  std::uint8_t* m_pBuffer;      ///< slot i at byte i * 52
};
