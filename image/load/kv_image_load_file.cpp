// KVReadFileToMemory: a whole file into one heap array through the file layer, so only
// a regular file is read, the open never blocks, and tests reach a failing read here as
// in any other file.
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "image/load/kv_image_load_steps.h"
#include "platform/file.h"
#include "platform/file_failure.h"
#include "platform/os.h"

using raruz::platform::NoteFileFailure;

KVResult KVReadFileToMemory(const wchar_t* path, std::uint32_t* size, std::uint8_t** data) {
  if (path == nullptr || size == nullptr || data == nullptr) return KV_E_INVALIDARG;
  // A path that names nothing (or that the file system cannot take) is no file.
  if (!raruz::platform::PathExists(path)) {
    const int osError = raruz::platform::LastOsError();
    NoteFileFailure(CFileException::OsErrorToCause(osError), osError);
    return KV_E_NOFILE;
  }
  CFile file;  // a failed open notes its own cause
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return KV_E_IO;
  try {
    // A size that 32 bits cannot count would be read cut short and taken as whole.
    const std::uint64_t length = file.GetLength();
    if (length > std::numeric_limits<std::uint32_t>::max()) {
      NoteFileFailure(CFileException::invalidFile);
      return KV_E_IO;
    }
    const auto count = static_cast<std::uint32_t>(length);
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[count]);
    if (!bytes) {
      NoteFileFailure(CFileException::genericException);
      return KV_E_OUTOFMEMORY;
    }
    if (file.Read(bytes.get(), count) != count) {
      NoteFileFailure(CFileException::endOfFile);
      return KV_E_IO;
    }
    *size = count;
    *data = bytes.release();
  } catch (const CFileException&) {
    return KV_E_IO;  // the file layer noted the cause as it threw
  }
  return KV_OK;
}
