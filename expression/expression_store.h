/// \file
/// CJXDOMemExpression: the expression templates. Extended templates live in a growable
/// list, plain ones in the fixed record block; both families share one count.
#pragma once

#include <cstdint>
#include <vector>

#include "expression/expression_records.h"
#include "platform/export.h"
#include "platform/file_exception.h"  // a failed ".tpl" save throws CFileException

/// The expression templates: morph-target values, bone-control values and deform
/// entries of facial expressions.
class RARUZ_API CJXDOMemExpression {
 public:
  /// Size of one capacity unit of the block; plain records in it are 656 bytes long.
  static constexpr std::uint32_t kCapacityUnit = 680;
  static constexpr std::uint32_t kPlainRecordSize = 656;  ///< bytes of one plain record

  CJXDOMemExpression();                       ///< 128 records
  explicit CJXDOMemExpression(unsigned long n);  ///< n records
  CJXDOMemExpression(const CJXDOMemExpression& other);  ///< a deep copy
  CJXDOMemExpression& operator=(const CJXDOMemExpression& other);  ///< a deep copy
  virtual ~CJXDOMemExpression();

  /// \name Frame
  /// @{
  int New();  ///< empties the store: 0
  int GetTotalSize();  ///< templates in the store (m_nCount)
  /// Writes the store into a blob at `out`; with `out` null only sets `size` to the
  /// blob's length. 1.
  int Export(char* out, unsigned long& size);
  int Import(char* blob, unsigned long size);  ///< replaces the store's templates with a blob: 1
  /// @}

  /// \name Extended templates
  /// In m_TemplateExList; a change of the list sets m_nCount to its length. Results: 0
  /// done; -2 bad index or null record (nothing changed). Compare operations give 1 same
  /// and 0 not.
  /// @{
  int AddTemplateEx(_JXDOMemExpressionTemplateEx* rec);  ///< appends a copy of `rec`
  int GetTemplateEx(int i, _JXDOMemExpressionTemplateEx* rec);  ///< copy gets a bone-control entry
  int SetTemplateEx(int i, _JXDOMemExpressionTemplateEx* rec);  ///< i == m_nCount appends
  int RemoveTemplate(int i);                                   ///< always 0
  int FindTemplate(const char* name, unsigned long guid);      ///< index, -1 none, -2 no key
  /// 1 when both hold the same expression (GUID, values, deform entries in use).
  int CompareExpressionEx(_JXDOMemExpressionTemplateEx* a, _JXDOMemExpressionTemplateEx* b);
  /// @}

  /// \name Plain templates
  /// In the record block; they move m_nCount on their own. Results as above, and -1 when
  /// the record lies at or past the end of the block.
  /// @{
  int AddTemplate(_JXDOMemExpressionTemplate* rec);  ///< appends a copy of `rec`
  int GetTemplate(int i, _JXDOMemExpressionTemplate* rec);  ///< reads plain template `i`
  int SetTemplate(int i, _JXDOMemExpressionTemplate* rec);  ///< overwrites plain template `i`
  /// 1 when both hold the same expression.
  int CompareExpression(_JXDOMemExpressionTemplate* a, _JXDOMemExpressionTemplate* b);
  /// @}

  /// \name The expression set
  /// @{

  /// The expression set (ExpressionSet): stores the bytes the set needs through
  /// `needed` and returns `buf`, or null when `buf` is missing or too small.
  void* GetExpression(void* buf, unsigned long size, unsigned long* needed);
  /// Appends one template per entry of an expression set: 1 done, 0 refused (unchanged).
  int SetExpression(void* set);
  /// @}

  /// \name Template files
  /// By the path's extension in any case: ".tpl" text, or ".pak" package holding a
  /// "thm" thumbnail and the same text as "dat". After a failure
  /// RARUZGetLastFileError() names the cause.
  /// @{

  /// Reads a template file into `rec`: 0 read; -1 other extension, file not readable,
  /// package header or entry header before "dat" cut short, or tag not "pak" (`rec`
  /// unchanged on -1).
  int LoadTemplateFromFile(const wchar_t* path, _JXDOMemExpressionTemplateEx* rec);
  /// With `thumbnail`, decodes that image file and writes a package under `path` as
  /// given; without, writes `path` with its extension replaced by ".tpl". 0 saved; -1 the
  /// thumbnail does not decode or the package cannot be written. Either way a failed save
  /// leaves an earlier file at the target as it was. A ".tpl" that cannot be written is
  /// no result: the file layer's CFileException reaches the caller.
  int SaveTemplateToFile(const wchar_t* path, const wchar_t* thumbnail,
                         _JXDOMemExpressionTemplateEx* rec);
  /// Appends the template of a file, with an empty name: 0 added, -1 not readable.
  int AddFromFile(const wchar_t* path);
  /// The GUID of the template in a file; 0 when it cannot be read or names none.
  unsigned long GetGUID(const wchar_t* path);
  /// @}

 protected:
  /// Copies `bytes` from `src` into the block at byte `offset` (cut at the block's
  /// end): 0, or -1 for an offset at or past the end.
  virtual int CopyFromMemory(unsigned long offset, void* src, unsigned long bytes);
  /// Copies `bytes` from the block at byte `offset` to `dst` (cut at the block's end):
  /// 0, or -1 for an offset at or past the end.
  virtual int CopyToMemory(unsigned long offset, void* dst, unsigned long bytes);
  /// Moves `bytes` inside the block from offset `src` to offset `dst`: 0, or -1 for a
  /// range past the end or no temporary block.
  virtual int MoveToNewAlloc(unsigned long dst, unsigned long src, unsigned long bytes);

  /// Gives `data` a bone-control entry (and neutral bone values) unless it has one or its
  /// deform array is full.
  void CheckHaveBone(_JXDOMemExpressionTemplateDataEx* data);

 public:
  std::int32_t m_nCount;        ///< templates; shared by the plain and extended families
  std::int32_t m_nMaxCount;     ///< capacity in 680-byte units, as constructed
  std::uint32_t m_dwBufferSize; ///< m_nMaxCount * 680
  std::uint8_t* m_pBuffer;      ///< plain template i at byte i * 656
  std::vector<_JXDOMemExpressionTemplateEx> m_TemplateExList;  ///< extended templates, in order
};
