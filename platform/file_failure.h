// The calling thread's last failed file call: what the host reads through
// RARUZGetLastFileError. Each file call of the stores and the image loader opens a
// FileCall; while one is open on a thread, the file layer notes the system's refusals
// there and the readers note what they refused in a file.
//
// Rule: the first cause noted within a call is the one kept (later failures are usually
// the clean-up after it); a call that fails without a noted cause gets the fallback its
// FileCall names; a call that succeeds leaves the record empty. Nested calls (a save
// that decodes its thumbnail, a reader's step) share the outermost call's record; one
// that succeeds drops what it noted itself, so a step that ends at a short read on
// purpose leaves no cause behind for a later step's failure.
#pragma once

#include "platform/file_exception.h"

namespace raruz::platform {

class FileCall {
 public:
  // The outermost call on a thread clears the record. `path` names the file of a
  // failure noted without one while this is the innermost open call.
  explicit FileCall(const wchar_t* path);
  ~FileCall();
  FileCall(const FileCall&) = delete;
  FileCall& operator=(const FileCall&) = delete;

  // Ends the call with its result: on `failed` a cause is kept (`fallback`, with no
  // system error, when none was noted); otherwise the outermost call clears the record.
  // Returns `result`.
  template <typename T>
  T Done(T result, bool failed, int fallback = CFileException::invalidFile) {
    Finish(failed, fallback);
    return result;
  }

 private:
  void Finish(bool failed, int fallback);

  const wchar_t* path_;
  const wchar_t* outerPath_;  // the file of the call this one is nested in
  bool outermost_;
  bool notedBefore_;  // a cause was noted before this call began
};

// Notes a cause for the call open on this thread (nothing without one, and nothing when
// a cause was noted already). A null `path` names the file of the innermost open call.
void NoteFileFailure(int cause, int osError = 0, const wchar_t* path = nullptr);
void NoteFileFailure(const CFileException& e);

}  // namespace raruz::platform
