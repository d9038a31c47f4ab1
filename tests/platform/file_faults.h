// Test seam for the file layer: a system-call table that forwards to the real calls
// unless a test has armed a fault (short transfers, EINTR, a disk that fills after some
// bytes, a failing fsync, close or rename), plus a scratch folder that TMPDIR points to.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/file_syscalls.h"
#include "scratch_base.h"
#include "support/scratch.h"

namespace raruz::test {

struct FileFaults {
  std::size_t max_transfer = 0;     // >0: read and write move at most this many bytes a call
  int eintr_reads = 0;              // the next n reads fail with EINTR
  int eintr_writes = 0;             // the next n writes fail with EINTR
  std::int64_t write_budget = -1;   // >=0: bytes written before writes fail with write_errno
  int write_errno = ENOSPC;
  int read_errno = 0;               // !=0: every read fails with it
  int fsync_errno = 0;
  int close_errno = 0;              // !=0: close releases the descriptor and reports it
  int rename_errno = 0;
  int open_errno = 0;               // !=0: the next open with O_CREAT fails with it
  int writes = 0;                   // write calls seen, faults included
};

inline FileFaults& Faults() {
  static FileFaults faults;
  return faults;
}

inline const platform::FileSyscalls& FaultyFileSyscalls() {
  static const platform::FileSyscalls table = [] {
    platform::FileSyscalls t = platform::RealFileSyscalls();
    t.open = [](const char* path, int flags, mode_t mode) {
      if ((flags & O_CREAT) && Faults().open_errno) {
        errno = Faults().open_errno;
        return -1;
      }
      return platform::RealFileSyscalls().open(path, flags, mode);
    };
    t.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
      FileFaults& f = Faults();
      if (f.eintr_reads > 0) {
        --f.eintr_reads;
        errno = EINTR;
        return -1;
      }
      if (f.read_errno) {
        errno = f.read_errno;
        return -1;
      }
      if (f.max_transfer && count > f.max_transfer) count = f.max_transfer;
      return platform::RealFileSyscalls().read(fd, buffer, count);
    };
    t.write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
      FileFaults& f = Faults();
      ++f.writes;
      if (f.eintr_writes > 0) {
        --f.eintr_writes;
        errno = EINTR;
        return -1;
      }
      if (f.write_budget >= 0) {
        if (f.write_budget == 0) {
          errno = f.write_errno;
          return -1;
        }
        if (count > static_cast<std::size_t>(f.write_budget)) count = f.write_budget;
      }
      if (f.max_transfer && count > f.max_transfer) count = f.max_transfer;
      const ssize_t n = platform::RealFileSyscalls().write(fd, buffer, count);
      if (n > 0 && f.write_budget >= 0) f.write_budget -= n;
      return n;
    };
    t.fsync = [](int fd) {
      if (Faults().fsync_errno) {
        errno = Faults().fsync_errno;
        return -1;
      }
      return platform::RealFileSyscalls().fsync(fd);
    };
    t.close = [](int fd) {
      const int r = platform::RealFileSyscalls().close(fd);
      if (r == 0 && Faults().close_errno) {
        errno = Faults().close_errno;
        return -1;
      }
      return r;
    };
    t.rename = [](const char* from, const char* to) {
      if (Faults().rename_errno) {
        errno = Faults().rename_errno;
        return -1;
      }
      return platform::RealFileSyscalls().rename(from, to);
    };
    return t;
  }();
  return table;
}

// Every test gets a fresh scratch folder (TMPDIR points there) and the faulty table
// with no fault armed.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Faults() = FileFaults{};
    // Under the build tree's scratch folder: never in the working folder or the user's
    // own temporary folder.
    old_tmpdir_ = TempPathVariable();
    dir_ = MakeFreshFolder(raruz::test::ScratchBase(), "raruz-file-");
    ASSERT_FALSE(dir_.empty());
    SetTempPathVariable(dir_);
  }
  void TearDown() override {
    Faults() = FileFaults{};
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
    SetTempPathVariable(old_tmpdir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::wstring WPath(const std::string& name) const {
    const std::string p = Path(name);
    return std::wstring(p.begin(), p.end());
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Names in the scratch folder, sorted, so a left-over temporary shows in a comparison.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  platform::ScopedFileSyscalls seam_{FaultyFileSyscalls()};

 private:
  std::string old_tmpdir_;
};

}  // namespace raruz::test
