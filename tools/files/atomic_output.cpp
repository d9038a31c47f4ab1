// The tool's atomic save: links followed, an exclusive temporary in the target's folder
// (with the replaced file's permission bits where the platform has them), synced, then
// put in place in one step.
#include "files/atomic_output.h"

#include <cerrno>
#include <random>
#include <vector>

#include "files/file_bytes.h"
#include "files/input_file.h"
#include "files/os_files.h"
#include "files/tool_error.h"

namespace tpltool {
namespace {

// Saves go through AtomicOutput: its constructor resolves the target, creates the temporary and
// registers it for removal on interruption; the caller fills stream() and calls Commit, which runs
// Finish and then renames. Errors leave as exceptions, and unwinding runs Discard. An empty temp_
// means no temporary is left to remove and a null stream_ that nothing is left to close, so
// Discard may run in any state. PutFileInPlace tries a rename of the caller's file first.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 64;
constexpr std::size_t kMaxNameStem = 200;  // leaves room for the suffix within NAME_MAX

struct Target {
  std::string path;  // the file a write reaches: the target with its links followed
  bool exists = false;
  unsigned mode = 0;
};

// A new file's folder: a missing one is the cause, named as such, not the file.
void NeedFolder(const std::string& folder) {
  os::FileStatus st;
  if (const int error = os::Status(folder, true, &st))
    FileError(folder, error == ENOENT ? "no such folder" : ErrnoCause(error), ErrnoName(error));
  if (!st.folder) FileError(folder, "is not a folder", "ENOTDIR");
}

// Follows the links of `path`; a file error for a folder, device, pipe or socket.
Target ResolveTarget(const std::string& user_path, Links links) {
  std::string path = user_path;
  // Up to 40 links are followed; when the 41st name is a link too, the loop ends and ELOOP is
  // reported, which also stops links that lead in a circle.
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    os::FileStatus st;
    if (const int error = os::Status(path, false, &st)) {
      // Nothing there is fine for an output, even at the end of a dangling link, as long as the
      // folder exists: the file is then created where the link points.
      if (error == ENOENT) {
        NeedFolder(FolderOf(path));
        return {path, false, 0};
      }
      FileError(user_path, "cannot write there: " + ErrnoCause(error), ErrnoName(error));
    }
    if (st.link && links == Links::kRefuse)
      FileError(user_path, "is a symbolic link: the tool writes its own files in this folder and follows "
                           "no link out of it; nothing is written");
    if (st.link) {
      std::string link;
      if (const int error = os::ReadLink(path, &link)) {
        if (error == ENAMETOOLONG) FileError(user_path, "the link is too long");
        FileError(user_path, "cannot follow the link: " + ErrnoCause(error));
      }
      if (link.empty()) FileError(user_path, "cannot follow the link: it is empty");
      // A relative link counts from the folder that holds the link, not the working directory:
      // "out/a" linking to "../b" leads to "out/../b".
      path = link.front() == '/' ? link : os::Join(os::FolderOf(path), link);
      continue;
    }
    if (st.folder) FileError(user_path, "is a folder: give a file name to write");
    if (!st.regular)
      FileError(user_path, "is not a regular file (a device, pipe or socket): it is not replaced");
    // Compared by file identity rather than name, so a hard link to an input is caught too.
    if (IsAnInput(st.id))
      FileError(user_path, "is a file this command reads: write to another name; nothing is written");
    return {path, true, st.mode};
  }
  FileError(user_path, ErrnoCause(ELOOP));
}

// The temporary shares the final file's folder so that the rename stays on one file system. Its
// name is at most 1 + 200 + 17 = 218 bytes: the dot, the stem, and a suffix of 12 hex digits with
// ".tmp".
std::string TempNameFor(const std::string& final_path) {
  static std::mt19937_64 mix{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                static_cast<unsigned long long>(mix() & 0xFFFFFFFFFFFFull));
  return os::Join(os::FolderOf(final_path), "." + os::NameOf(final_path).substr(0, kMaxNameStem) + suffix);
}

}  // namespace

void CheckOutputTarget(const std::string& path, Links links) { ResolveTarget(path, links); }

AtomicOutput::AtomicOutput(const std::string& target, Links links) : target_(target) {
  if (target.empty()) FileError(target, "an empty output name");
  const Target t = ResolveTarget(target, links);
  final_ = t.path;
  for (int attempt = 0;; ++attempt) {
    temp_ = TempNameFor(final_);
    int error;
    {
      const HoldInterrupts hold;  // made and registered together
      error = os::CreateExclusive(temp_, t.exists ? static_cast<int>(t.mode) : os::kNewFileMode, &stream_);
      if (error == 0) cleanup_.Set(InterruptCleanup::Kind::kFile, temp_);
    }
    if (error == 0) break;
    temp_.clear();  // no file of ours by that name
    // Only a taken name is worth another random one, 64 tries in all; any other error would come
    // back each time.
    if (error != EEXIST || attempt + 1 >= kMaxNameAttempts)
      FileError(target, "cannot create a file beside it: " + ErrnoCause(error), ErrnoName(error));
  }
}

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  finished_ = false;
  // Removed before the registration is cleared, so an interruption in between still finds the path
  // in the table.
  if (!temp_.empty()) os::RemoveFile(temp_);
  temp_.clear();
  cleanup_.Clear();
}

void AtomicOutput::Fail(const std::string& what, int error) {
  // The temporary goes first because FileError throws; the error came in by value, so the
  // clean-up's own calls cannot change it.
  Discard();
  FileError(target_, what + ": " + ErrnoCause(error), ErrnoName(error));
}

void AtomicOutput::Finish() {
  if (finished_) return;
  if (stream_ == nullptr) FileError(target_, "cannot write: the output was discarded");
  // ferror may report an earlier failed write while fflush itself succeeds; with errno zeroed,
  // that case is reported as EIO instead of a stale value.
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail("cannot write", errno ? errno : EIO);
  if (const int error = os::SyncStream(stream_)) Fail("cannot write", error);
  std::FILE* stream = stream_;
  // Cleared before fclose because the stream is gone even when closing fails, and Discard, reached
  // through Fail, would close it a second time.
  stream_ = nullptr;
  if (std::fclose(stream) != 0) Fail("cannot write", errno);
  finished_ = true;
}

void AtomicOutput::Commit() {
  Finish();
  // Reached by a second Commit: finished_ is still true, so Finish returns at once, but the
  // temporary has already been renamed.
  if (temp_.empty()) FileError(target_, "cannot write: the output was discarded");
  if (const int error = os::ReplaceWith(temp_, final_)) Fail("cannot put the file in place", error);
  temp_.clear();
  cleanup_.Clear();  // nothing is left by the temporary's name
}

void PutFileInPlace(const std::string& file, const std::string& target, Links links) {
  if (target.empty()) FileError(target, "an empty output name");
  const Target t = ResolveTarget(target, links);
  // A file that could not be settled is not renamed. Either error is dropped and the copy below
  // starts afresh; `file` then stays where it is, while a successful rename moves it away.
  if (os::SettleFile(file, t.exists ? static_cast<int>(t.mode) : os::kNewFileMode) == 0 &&
      os::ReplaceWith(file, t.path) == 0)
    return;
  AtomicOutput out(target, links);
  const InputFile in(file);
  std::vector<char> block(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < in.size();) {
    const std::size_t n = in.ReadAt(at, block.data(), block.size());
    // The file shrank after it was opened; without this check `at` would stop advancing and the
    // loop would not end.
    if (n == 0) FileError(file, "ends before its size");
    errno = 0;
    if (std::fwrite(block.data(), 1, n, out.stream()) != n)
      FileError(target, "cannot write: " + ErrnoCause(errno ? errno : EIO), ErrnoName(errno ? errno : EIO));
    at += n;
  }
  out.Commit();
}

void WriteFileAtomically(const std::string& path, std::string_view data, Links links) {
  AtomicOutput out(path, links);
  // Empty data skips fwrite, as its pointer may be null, and still commits an empty file.
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), out.stream()) != data.size())
    FileError(path, "cannot write: " + ErrnoCause(errno ? errno : EIO), ErrnoName(errno ? errno : EIO));
  out.Commit();
}

}  // namespace tpltool
