/// \file
/// CJXDOMemComic: the comic templates, each stored as one 9616-byte record of the
/// wide-text form in the store's fixed record block.
#pragma once

#include <cstdint>

#include "comic/comic_records.h"
#include "platform/export.h"

struct _KVImage;

/// The comic templates: balloon and stamp templates with up to four key tracks each.
/// Record operations return 0 for done, -1 for a record outside the block or a failed
/// copy, -2 for an index out of range or a null record, unless a call says otherwise.
class RARUZ_API CJXDOMemComic {
 public:
  static constexpr std::uint32_t kRecordSize = 9616;  ///< bytes of one stored record

  CJXDOMemComic();                       ///< 128 records
  explicit CJXDOMemComic(unsigned long n);  ///< n records
  CJXDOMemComic(const CJXDOMemComic& other);  ///< a deep copy
  CJXDOMemComic& operator=(const CJXDOMemComic& other);  ///< a deep copy
  virtual ~CJXDOMemComic();

  /// \name Frame
  /// @{
  int New();  ///< empties the store: 0
  int GetTotalSize();  ///< templates in the store (m_nCount)
  int RemoveTemplate(int i);  ///< removes template `i`; the later ones move up
  /// Writes the store into a blob at `out`; with `out` null only sets `size` to the
  /// blob's length. 1.
  int Export(char* out, unsigned long& size);
  /// Replaces the store's templates with a blob of `size` bytes: 1, or 0 for a null
  /// blob or one larger than the block.
  int Import(char* blob, unsigned long size);
  /// @}

  /// \name Records
  /// "In range" is 0 <= i <= m_nCount: the slot just behind the last template may be
  /// read and written without changing the count.
  /// @{
  int AddTemplate(_JXDOMemComicTemplate* t);  ///< appends a template given in played form
  int AddExTemplate(_JXDOMemComicTemplateEx* t);  ///< appends a template with its extension
  int AddExTbTemplate(_JXDOMemComicTemplateExTbU* t);  ///< appends a whole stored record
  /// Template `i` in played form: the extension applied to its keys and stamp.
  int GetTemplate(int i, _JXDOMemComicTemplate* t);
  int SetTemplate(int i, _JXDOMemComicTemplate* t);  ///< overwrites record `i` from the played form
  int GetExTemplate(int i, _JXDOMemComicTemplateEx* t);  ///< the first 7464 bytes of record `i`
  /// Overwrites record `i`: 7464 bytes from `t`, the text style zero.
  int SetExTemplate(int i, _JXDOMemComicTemplateEx* t);
  int GetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t);  ///< the whole record `i`
  int SetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t);  ///< overwrites the whole record `i`
  /// The index of the first template whose Name is `name` (any letter case; null: any)
  /// and whose TemplateID is `id` (0: any); -1 for none, -2 when both are missing.
  int FindTemplate(const char* name, unsigned long id);
  /// @}

  /// \name Extension, stamp and text style of one record
  /// @{
  int SetExtInfo(int i, _JXDOMemComicExtInfo* e);  ///< gives record `i` the extension `e`
  /// The extension of record `i`, or without one the default: every factor 1.0 (256), no
  /// offset, no sub-image count, and the record's first sub-image sequence.
  int GetExtInfo(int i, _JXDOMemComicExtInfo* e);
  /// Sets the extension's sub-image frames from index `from` on to `value`.
  int SetExtSubImageKey(int i, int from, int value);
  /// Sets the extension's sub-image grid (`dim1` x `dim2`, each at most 6) and its
  /// sequence length `frames`.
  int SetExtSubImageInfo(int i, int frames, int dim2, int dim1);
  /// 1 when record `i` shows more than one sub-image frame, 0 when not.
  int IsExtAnimation(int i);
  int SetStampImageId(int i, int id);  ///< sets the stamp image identifier of record `i`
  int SetStampImageCheckSum(int i, unsigned long sum);  ///< sets StampCheckSum of record `i`
  int SetTextInfo(int i, _JXDOMemComicTextInfoU* info);  ///< gives record `i` a text style
  /// @}

  /// \name Record forms
  /// Conversions between the wide and narrow text forms (1 done, 0 for a null record),
  /// and comparison (1 same, 0 not).
  /// @{
  int TransFormTemplateA2U(_JXDOMemComicTemplateExTbU* dst, _JXDOMemComicTemplateExTb* src);  ///< narrow to wide
  int TransFormTemplateU2A(_JXDOMemComicTemplateExTb* dst, _JXDOMemComicTemplateExTbU* src);  ///< wide to narrow
  int CompareComic(_JXDOMemComicTemplateExTbU* a, _JXDOMemComicTemplateExTbU* b);  ///< 1 when both hold the same comic
  /// @}

  /// \name Template files
  /// Results: 0 done, -1 wrong kind of file, file unreadable or refused, store full,
  /// save failed; -2 bad arguments or a negative count. After a failure
  /// RARUZGetLastFileError() names the cause.
  /// @{

  /// Appends the template of a ".cft" file, with its stamp information from a ".sib"
  /// file when `sib` is given.
  int AddFromFile(const wchar_t* cft, const wchar_t* sib);
  /// Reads a ".cf4" or ".pak" file: its stamp image into `stamp` and its original image
  /// into `original` (either may be null), and with `add` non-zero appends its template.
  int AddFromFile(const wchar_t* path, _KVImage* stamp, _KVImage* original, int add);
  /// The stamp image of a ".cf4" or ".pak" file, nothing added.
  int LoadStampFromFile(const wchar_t* path, _KVImage* stamp);
  unsigned long GetGUID(const wchar_t* path);        ///< ".cf4" or ".pak"; 0 when none
  unsigned long GetCustomGUID(const wchar_t* path);  ///< ".pak" only; 0 otherwise
  /// Writes a comic package: a thumbnail fitted into 65 x 65 and the template. What was
  /// at path stays unchanged unless the whole package could be written.
  int SaveToFile(const wchar_t* path, const wchar_t* thumbnail, int ignored,
                 _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original);
  /// @}

  /// The comic set (ComicSet): all templates in played form in one buffer.
  /// With too small or no buffer only *needed is set and the result is null.
  void* GetComic(void* buf, unsigned long size, unsigned long* needed);

 protected:
  /// Copies `bytes` from `src` into the block at byte `offset` (cut at the block's
  /// end): 0, or -1 for an offset at or past the end.
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  /// Copies `bytes` from the block at byte `offset` to `dst` (cut at the block's end):
  /// 0, or -1 for an offset at or past the end.
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  /// Moves `bytes` inside the block from offset `src` to offset `dst`: 0, or -1 for a
  /// range past the end.
  virtual int MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes);

  /// Records that lie wholly inside the block: the most a blob or a walk may name.
  std::int32_t RecordsInBlock() const;

  /// Sets info.Color from a colour text such as "RGB(12, 34, 56)", text[0..last].
  void String2Color(_JXDOMemComicTextInfoU& info, char* text, int last);

 private:
  int ProcessExtComic(_JXDOMemComicTemplateEx* src, _JXDOMemComicTemplate* dst);
  int ProcessExtTbComic(_JXDOMemComicTemplateExTbU* src, _JXDOMemComicTemplateEx* dst);

  /// The comic binary format: one template with its stamp
  /// image and, with a text style, its original image. SaveToBinary returns the block's
  /// length and writes it to buf unless buf is null; 0 for missing arguments. The second
  /// argument is not used. LoadFromBinary returns 1, or 0 with rec and the images unchanged;
  /// a null image skips its chunk.
  unsigned long SaveToBinary(unsigned char* buf, int ignored, _JXDOMemComicTemplateExTbU* rec,
                             _KVImage* stamp, _KVImage* original);
  int LoadFromBinary(const unsigned char* data, unsigned long length, int stampID,
                     _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original);
  /// Readers of the template files: 1 read, 0 refused. index is the template's index to
  /// be; the binary readers make it the stamp identifier.
  int LoadFromJXF(const wchar_t* path, int index, _JXDOMemComicTemplateEx* rec);
  int LoadFromSIB(const wchar_t* path, int index, _JXDOMemComicTemplateEx* rec);
  int LoadFromCF4(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                  _KVImage* stamp, _KVImage* original);
  int LoadFromPAK(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                  _KVImage* stamp, _KVImage* original);
  unsigned long GetGUIDFromCF4(const wchar_t* path);
  unsigned long GetGUIDFromPAK(const wchar_t* path);
  unsigned long GetCustomIDFromPAK(const wchar_t* path);

  /// Tests and the fuzz target reach the binary-format members through it.
  friend struct ComicBinaryAccess;

  bool InRange(int i) const { return i >= 0 && i <= m_nCount; }
  /// Whole-record copies of slot i through the virtual copy operations; -1 when the slot
  /// lies outside the block (also when i * 9616 does not fit 32 bits).
  int ReadRecord(int i, _JXDOMemComicTemplateExTbU* r);
  int WriteRecord(int i, const _JXDOMemComicTemplateExTbU* r);

 public:
  std::uint8_t* m_pBuffer;      ///< record i at byte i * 9616
  std::int32_t m_nCount;        ///< records in use
  std::int32_t m_nMaxCount;     ///< capacity in records
  std::uint32_t m_dwBufferSize; ///< m_nMaxCount * 9616
};
