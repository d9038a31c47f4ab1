// CJXDOMemComic: the comic templates, each stored as one 9616-byte record of the
// wide-text form in the store's fixed record block.
#pragma once

#include <cstdint>

#include "comic/comic_records.h"
#include "platform/export.h"

struct _KVImage;

class RARUZ_API CJXDOMemComic {
 public:
  static constexpr std::uint32_t kRecordSize = 9616;

  CJXDOMemComic();                       // 128 records
  explicit CJXDOMemComic(unsigned long n);  // n records
  CJXDOMemComic(const CJXDOMemComic& other);
  CJXDOMemComic& operator=(const CJXDOMemComic& other);
  virtual ~CJXDOMemComic();

  // Frame.
  int New();
  int GetTotalSize();
  int RemoveTemplate(int i);
  int Export(char* out, unsigned long& size);
  int Import(char* blob, unsigned long size);

  // Record operations. "In range" is 0 <= i <= m_nCount: the slot just behind the last
  // template may be read and written without changing the count.
  int AddTemplate(_JXDOMemComicTemplate* t);
  int AddExTemplate(_JXDOMemComicTemplateEx* t);
  int AddExTbTemplate(_JXDOMemComicTemplateExTbU* t);
  int GetTemplate(int i, _JXDOMemComicTemplate* t);  // the played form
  int SetTemplate(int i, _JXDOMemComicTemplate* t);
  int GetExTemplate(int i, _JXDOMemComicTemplateEx* t);
  int SetExTemplate(int i, _JXDOMemComicTemplateEx* t);
  int GetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t);
  int SetExTbTemplate(int i, _JXDOMemComicTemplateExTbU* t);
  int FindTemplate(const char* name, unsigned long id);

  // Extension, stamp and text style of one record.
  int SetExtInfo(int i, _JXDOMemComicExtInfo* e);
  int GetExtInfo(int i, _JXDOMemComicExtInfo* e);
  int SetExtSubImageKey(int i, int from, int value);
  int SetExtSubImageInfo(int i, int frames, int dim2, int dim1);
  int IsExtAnimation(int i);
  int SetStampImageId(int i, int id);
  int SetStampImageCheckSum(int i, unsigned long sum);
  int SetTextInfo(int i, _JXDOMemComicTextInfoU* info);

  // Conversions between the record forms, and comparison.
  int TransFormTemplateA2U(_JXDOMemComicTemplateExTbU* dst, _JXDOMemComicTemplateExTb* src);
  int TransFormTemplateU2A(_JXDOMemComicTemplateExTb* dst, _JXDOMemComicTemplateExTbU* src);
  int CompareComic(_JXDOMemComicTemplateExTbU* a, _JXDOMemComicTemplateExTbU* b);

  // Template files (comic/comic_files.h). Results: 0 done, -1 wrong kind of file, file
  // unreadable or refused, store full, save failed; -2 bad arguments or a negative count.
  // ".cft" with an optional ".sib" stamp file:
  int AddFromFile(const wchar_t* cft, const wchar_t* sib);
  // ".cf4" or ".pak"; with add 0 only the images are filled.
  int AddFromFile(const wchar_t* path, _KVImage* stamp, _KVImage* original, int add);
  int LoadStampFromFile(const wchar_t* path, _KVImage* stamp);
  unsigned long GetGUID(const wchar_t* path);        // ".cf4" or ".pak"; 0 when none
  unsigned long GetCustomGUID(const wchar_t* path);  // ".pak" only; 0 otherwise
  // Writes a comic package: a thumbnail fitted into 65 x 65 and the template. What was
  // at path stays unchanged unless the whole package could be written.
  int SaveToFile(const wchar_t* path, const wchar_t* thumbnail, int ignored,
                 _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original);

  // The comic set (comic/comic_set.h): all templates in played form in one buffer.
  // With too small or no buffer only *needed is set and the result is null.
  void* GetComic(void* buf, unsigned long size, unsigned long* needed);

 protected:
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  virtual int MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes);

  // Records that lie wholly inside the block: the most a blob or a walk may name.
  std::int32_t RecordsInBlock() const;

  // Sets info.Color from a colour text such as "RGB(12, 34, 56)", text[0..last].
  void String2Color(_JXDOMemComicTextInfoU& info, char* text, int last);

 private:
  int ProcessExtComic(_JXDOMemComicTemplateEx* src, _JXDOMemComicTemplate* dst);
  int ProcessExtTbComic(_JXDOMemComicTemplateExTbU* src, _JXDOMemComicTemplateEx* dst);

  // The comic binary format (comic/comic_binary_format.h): one template with its stamp
  // image and, with a text style, its original image. SaveToBinary returns the block's
  // length and writes it to buf unless buf is null; 0 for missing arguments. The second
  // argument is not used. LoadFromBinary returns 1, or 0 with rec and the images unchanged;
  // a null image skips its chunk.
  unsigned long SaveToBinary(unsigned char* buf, int ignored, _JXDOMemComicTemplateExTbU* rec,
                             _KVImage* stamp, _KVImage* original);
  int LoadFromBinary(const unsigned char* data, unsigned long length, int stampID,
                     _JXDOMemComicTemplateExTbU* rec, _KVImage* stamp, _KVImage* original);
  // Readers of the template files: 1 read, 0 refused. index is the template's index to
  // be; the binary readers make it the stamp identifier.
  int LoadFromJXF(const wchar_t* path, int index, _JXDOMemComicTemplateEx* rec);
  int LoadFromSIB(const wchar_t* path, int index, _JXDOMemComicTemplateEx* rec);
  int LoadFromCF4(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                  _KVImage* stamp, _KVImage* original);
  int LoadFromPAK(const wchar_t* path, int index, _JXDOMemComicTemplateExTbU* rec,
                  _KVImage* stamp, _KVImage* original);
  unsigned long GetGUIDFromCF4(const wchar_t* path);
  unsigned long GetGUIDFromPAK(const wchar_t* path);
  unsigned long GetCustomIDFromPAK(const wchar_t* path);

  // Tests and the fuzz target reach the binary-format members through it.
  friend struct ComicBinaryAccess;

  bool InRange(int i) const { return i >= 0 && i <= m_nCount; }
  // Whole-record copies of slot i through the virtual copy operations; -1 when the slot
  // lies outside the block (also when i * 9616 does not fit 32 bits).
  int ReadRecord(int i, _JXDOMemComicTemplateExTbU* r);
  int WriteRecord(int i, const _JXDOMemComicTemplateExTbU* r);

 public:
  std::uint8_t* m_pBuffer;      // record i at byte i * 9616
  std::int32_t m_nCount;        // records in use
  std::int32_t m_nMaxCount;     // capacity in records
  std::uint32_t m_dwBufferSize; // m_nMaxCount * 9616
};
