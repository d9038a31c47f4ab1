// Non-blocking opens, regular files only, positioned reads.
#include "files/input_file.h"

#include <algorithm>
#include <vector>

#include "files/tool_error.h"

namespace tpltool {
namespace {

std::vector<os::FileId>& Inputs() {
  static std::vector<os::FileId> inputs;
  return inputs;
}
int command_depth = 0;

}  // namespace

CommandInputs::CommandInputs() { ++command_depth; }

CommandInputs::~CommandInputs() {
  if (--command_depth == 0) Inputs().clear();
}

bool IsAnInput(const os::FileId& id) {
  return std::find(Inputs().begin(), Inputs().end(), id) != Inputs().end();
}

InputFile::InputFile(const std::string& path) : path_(path) {
  os::FileStatus st;
  if (const int error = os::OpenForReading(path, &handle_, &st)) FileError(path, ErrnoCause(error), ErrnoName(error));
  const char* refused = st.folder     ? "is a folder"
                        : st.fifo     ? "is a pipe (FIFO), not a file"
                        : st.device   ? "is a device, not a file"
                        : !st.regular ? "is not a regular file"
                                      : nullptr;
  if (refused == nullptr && st.size > kLargestFile)
    refused = "is 4 GiB or larger: no template or image file of the library is that large";
  if (refused) {
    os::Close(handle_);
    handle_ = os::kNoHandle;
    FileError(path, refused);
  }
  size_ = st.size;
  if (command_depth > 0 && !IsAnInput(st.id)) Inputs().push_back(st.id);
}

InputFile::~InputFile() { os::Close(handle_); }

std::size_t InputFile::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  if (offset >= size_) return 0;
  if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
  std::size_t got = 0;
  if (const int error = os::ReadAt(handle_, offset, out, n, &got))
    FileError(path_, "cannot read it: " + ErrnoCause(error), ErrnoName(error));
  return got;
}

std::uint64_t InputFile::NextData(std::uint64_t offset) const {
  if (offset >= size_) return size_;
  return os::NextData(handle_, offset, size_);
}

void CheckInputFile(const std::string& path) {
  const InputFile in(path);
  if (in.size() == 0) FileError(path, "is an empty file");
}

}  // namespace tpltool
