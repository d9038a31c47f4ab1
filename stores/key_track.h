// CJXDOMemKey: one track of float animation keys in fixed 52-byte slots of one block.
// A singly linked key list (ascending by SampleID) and a free list run through the slots.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "stores/key_records.h"

class RARUZ_API CJXDOMemKey {
 public:
  CJXDOMemKey();                       // 2048 slots
  explicit CJXDOMemKey(unsigned long n);  // n slots
  CJXDOMemKey(const CJXDOMemKey& other);
  CJXDOMemKey& operator=(const CJXDOMemKey& other);
  virtual ~CJXDOMemKey();

  // Frame.
  int New();
  unsigned long GetTotalSize();
  int Export(char* out, unsigned long& size);
  int Import(char* blob, unsigned long size);

  // Track.
  unsigned long GetKeyTotal();
  unsigned long GetPosTotal();
  int ExpandMemory(int n);
  int InsertKey(int i);
  int DeleteKey(int i);
  int GetKey(int i, _JXDOMEMFloatKeyEdit* e);
  int SetKey(int i, _JXDOMEMFloatKeyEdit* e);
  int NextKey(int i);
  int FindKey(unsigned long pos, unsigned long flags);
  int FindKeyBySortedIndex(int n);
  int GetIndexBynID(unsigned long slot);
  int GetIndexBySampleID(unsigned long pos);
  int GetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e);
  int SetKeyBySortedIndex(int n, _JXDOMEMFloatKeyEdit* e);
  int Select(unsigned long start, unsigned long end);
  int IsKeySelection(int i);
  int Get(_JXDOMEMFloatKeyEdit* e);
  int SortKeyBySampleID();

  // Reserved entry points: they change nothing and return 0.
  int Edit(_JXDOMEMFloatKeyEdit* e);
  int Delete(int i);
  int Copy(CJXDOMemKey* other);
  int Paste(CJXDOMemKey* other, int i);

 protected:
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  void QuickSort(int left, int right);

 private:
  int ReadKey(int i, _JXDOMEMFloatKeyData* rec);
  int WriteKey(int i, _JXDOMEMFloatKeyData* rec);
  int SeekAndReadKey(int i, _JXDOMEMFloatKeyData* rec);

  // Walks the key list from a slot, one key a step. A walk fails at a slot at or above
  // m_nKeyTotal, on a failed read, and after as many steps as there are slots: a list
  // that loops or runs outside the track comes from a corrupt blob, never from the store.
  class KeyWalk {
   public:
    KeyWalk(CJXDOMemKey& store, std::int32_t first);
    bool Step();  // reads the next key into rec; false at the end or on failure
    bool failed() const { return m_failed; }
    std::int32_t slot = -1;       // slot of the key in rec
    _JXDOMEMFloatKeyData rec{};   // the key read last
   private:
    CJXDOMemKey& m_store;
    std::int32_t m_next;
    std::int32_t m_stepsLeft;
    bool m_failed = false;
  };

  // The walk to slot i: its predecessor in the key list, whether i was met, and
  // whether a read failed on the way.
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
  std::int32_t m_nKeyTotal;     // slots chained into the key list or the free list
  std::int32_t m_nHead;         // first key, -1 for none
  std::int32_t m_nFree;         // first free slot, -1 for none
  std::uint32_t m_dwReserved;   // carried unchanged by copies and blobs
  std::uint32_t m_dwSelStart;   // selected range [start, end)
  std::uint32_t m_dwSelEnd;
  std::uint32_t m_nMaxCount;    // largest slot total the store has reached
  std::uint32_t m_dwBufferSize; // block size in bytes, a multiple of 52
  std::uint8_t* m_pBuffer;      // slot i at byte i * 52
};
