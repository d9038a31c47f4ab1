// Non-blocking opens, regular files only, positioned reads.
#include "files/input_file.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "files/tool_error.h"

namespace tpltool {
namespace {

// An input of the command. Its identity stands for the file only while the file cannot
// be replaced by another of the same identity: the command keeps a handle of it open,
// so the identity is not handed to a new file (a scratch file read back and deleted, and
// then the output replaced by another program, would otherwise look like an input).
// Past kMostHeld inputs none is held; such an input counts while its name still leads
// to the same file.
struct Input {
  os::Handle held;  // a handle of the file, or kNoHandle
  std::string path;
};
constexpr std::size_t kMostHeld = 256;

// Keyed by identity: info of many files opens each several times. Workers of `info -j`
// open files at once, so the table has its lock.
using Identity = std::pair<std::uint64_t, std::uint64_t>;
Identity IdentityOf(const os::FileId& id) { return {id.device, id.index}; }
std::multimap<Identity, Input>& Inputs() {
  static std::multimap<Identity, Input> inputs;
  return inputs;
}
std::mutex inputs_lock;
std::size_t held_count = 0;
int command_depth = 0;

bool Names(const Input& input, const os::FileId& id) {
  if (input.held != os::kNoHandle) return true;
  os::FileStatus st;
  return os::Status(input.path, true, &st) == 0 && st.id == id;
}

// Under inputs_lock.
void Record(os::Handle handle, const os::FileId& id, const std::string& path) {
  const auto [first, last] = Inputs().equal_range(IdentityOf(id));
  for (auto it = first; it != last; ++it)
    if (it->second.held != os::kNoHandle || it->second.path == path) return;
  const os::Handle held = held_count < kMostHeld ? os::Duplicate(handle) : os::kNoHandle;
  if (held != os::kNoHandle) ++held_count;
  Inputs().emplace(IdentityOf(id), Input{held, path});
}

}  // namespace

CommandInputs::CommandInputs() {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  ++command_depth;
}

CommandInputs::~CommandInputs() {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  if (--command_depth != 0) return;
  for (const auto& [identity, input] : Inputs())
    os::Close(input.held);
  Inputs().clear();
  held_count = 0;
}

bool IsAnInput(const os::FileId& id) {
  const std::lock_guard<std::mutex> hold(inputs_lock);
  const auto [first, last] = Inputs().equal_range(IdentityOf(id));
  for (auto it = first; it != last; ++it)
    if (Names(it->second, id)) return true;
  return false;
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
  {
    const std::lock_guard<std::mutex> hold(inputs_lock);
    if (command_depth > 0) Record(handle_, st.id, path);
  }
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
