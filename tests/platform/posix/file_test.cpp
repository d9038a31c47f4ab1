// CFile and CFileException: open results, whole transfers through short and
// interrupted system calls, errors thrown with their errno, positions and lengths.
#include "platform/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/file_faults.h"

namespace raruz::test {
namespace {

using ::testing::HasSubstr;

// Drives CFile, and in places CStdioFile, against real files in a scratch folder and compares
// results, positions and exceptions with what the system reported. The fixture's Faults() record
// shortens, interrupts or fails the system calls below the class; tests set it just before the
// call under test, since an armed fault also hits later calls. Open with an error argument returns
// false, while the constructor and the other operations throw CFileException, so most failure
// tests catch it and check its cause. Many tests reuse one short name, because modeCreate empties
// the file again.
class CFileTest : public FileTest {};

// Byte i is i * 31 + 7 cut to eight bits: 7, 38, 69, and at i = 9 the sum 286 becomes 30.
// Neighbours differ, so a byte lost or sent twice at a cut between transfers shows in the
// comparison.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

// What a failed Open reports, and that the object stays closed.
TEST_F(CFileTest, OpenFailuresReportCauseAndErrno) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  // The test holds the pipe open at both ends, so an open of it cannot block even where
  // the file layer would wait for a writer.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int pipe_end = open(Path("pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe_end, 0);
  // Reaches a device through a link inside the scratch folder, so the check has to look at what
  // was opened and not at the name.
  std::filesystem::create_symlink("/dev/zero", Path("zero"));
  // A high surrogate with no partner has no UTF-8 form, so the path fails in conversion and no
  // file is made.
  const std::wstring surrogate = WPath("bad") + L'\xD800';
  struct Case {
    std::wstring path;
    unsigned flags;
    int cause;
    int os_error;
  } cases[] = {
      {WPath("missing"), CFile::modeRead, CFileException::fileNotFound, ENOENT},
      {WPath("no/such/folder"), CFile::modeCreate | CFile::modeWrite,
       CFileException::fileNotFound, ENOENT},
      {WPath("sub"), CFile::modeRead, CFileException::accessDenied, EISDIR},
      // Only a regular file opens: a pipe, a device has no end a read could stop at.
      {WPath("pipe"), CFile::modeRead, CFileException::accessDenied, EPERM},
      {WPath("pipe"), CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied, EPERM},
      {WPath("zero"), CFile::modeRead, CFileException::accessDenied, EPERM},
      {L"/dev/null", CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied, EPERM},
      {surrogate, CFile::modeCreate | CFile::modeWrite, CFileException::badPath, EILSEQ},
      {L"", CFile::modeRead, CFileException::badPath, EILSEQ},
      {WPath("x"), CFile::modeCreate | 0x0003, CFileException::genericException, EINVAL},
  };
  for (const Case& c : cases) {
    CFile file;
    CStdioFile text;
    // Both classes must report alike. The cast gives the list a single element type, and the error
    // is new on each turn so that no earlier value can satisfy a check.
    for (CFile* f : {&file, static_cast<CFile*>(&text)}) {
      CFileException error;
      EXPECT_FALSE(f->Open(c.path.c_str(), c.flags, &error));
      EXPECT_EQ(error.m_cause, c.cause) << CFileException::CauseName(error.m_cause);
      EXPECT_EQ(error.m_lOsError, c.os_error);
      EXPECT_EQ(error.m_strFileName, c.path);
      EXPECT_FALSE(f->IsOpen());
    }
  }
  // The flags of the last row are refused before the file system is touched; modeCreate alone
  // would have left a file here.
  EXPECT_FALSE(std::filesystem::exists(Path("x")));
  close(pipe_end);
}

TEST_F(CFileTest, ThrowingConstructorAndOpenOnAnOpenFile) {
  try {
    // The constructor has no error argument, so a failed open can only come out as an exception.
    CFile file(WPath("missing").c_str(), CFile::modeRead);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_THAT(e.what(), HasSubstr("fileNotFound"));
    EXPECT_THAT(e.what(), HasSubstr(std::strerror(ENOENT)));
    EXPECT_THAT(e.what(), HasSubstr(Path("missing")));
  }
  CFile file(WPath("a").c_str(), CFile::modeCreate | CFile::modeWrite);
  CFileException error;
  // The second open is refused without closing the first file, changing its stored path or
  // creating b.
  EXPECT_FALSE(file.Open(WPath("b").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetFilePath(), WPath("a"));
  EXPECT_FALSE(std::filesystem::exists(Path("b")));
}

TEST_F(CFileTest, WidePathReachesTheFileSystemAsUtf8) {
  // The characters need two, three and four bytes in UTF-8. The check below spells the name out in
  // bytes, so it does not depend on the conversion under test.
  const std::wstring name = WPath("") + L"gr\u00fc\u00df-\u6f22-\U0001F600.pak";
  {
    CFile file(name.c_str(), CFile::modeCreate | CFile::modeWrite);
    file.Write("x", 1);
  }
  EXPECT_EQ(ReadAll(Path("gr\xc3\xbc\xc3\x9f-\xe6\xbc\xa2-\xf0\x9f\x98\x80.pak")), "x");
}

TEST_F(CFileTest, CreateTruncatesUnlessTold) {
  // The file starts with content so that truncation is visible. Each CFile lives in a block of its
  // own and is closed before its content is read back.
  WriteAll(Path("f"), "abcdef");
  { CFile file(WPath("f").c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); }
  EXPECT_EQ(ReadAll(Path("f")), "abcdef");
  { CFile file(WPath("f").c_str(), CFile::modeCreate | CFile::modeWrite); }
  EXPECT_EQ(ReadAll(Path("f")), "");
}

// Every transfer comes out whole however the system cuts or interrupts it.
TEST_F(CFileTest, TransfersSurviveShortAndInterruptedCalls) {
  struct Case {
    std::size_t max_transfer;
    int eintr;
  } cases[] = {{0, 0}, {1, 0}, {7, 3}, {4096, 1}};
  // With transfers cut to 7 bytes, 10000 bytes take at least 1429 calls; with 4096 they take
  // three, the last carrying 1808.
  const std::string data = Pattern(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_transfer);
    Faults() = FileFaults{};
    Faults().max_transfer = c.max_transfer;
    Faults().eintr_writes = c.eintr;
    Faults().eintr_reads = c.eintr;
    CFile file(WPath("t").c_str(), CFile::modeCreate | CFile::modeReadWrite);
    file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(file.GetPosition(), data.size());
    file.SeekToBegin();
    // Ten bytes more than the file holds: Read must carry on after short transfers, yet stop at
    // the end of the file and return 10000.
    std::string back(data.size() + 10, '\0');
    EXPECT_EQ(file.Read(back.data(), static_cast<std::uint32_t>(back.size())), data.size());
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // At the end of the file Read returns 0 and does not throw.
    EXPECT_EQ(file.Read(back.data(), 1), 0u);
  }
}

TEST_F(CFileTest, FailedTransfersThrowWithTheirErrno) {
  struct Case {
    int write_errno;
    int read_errno;
    int cause;
  } cases[] = {
      {ENOSPC, 0, CFileException::diskFull},
      {EIO, 0, CFileException::hardIO},
      {EDQUOT, 0, CFileException::diskFull},
      {0, EIO, CFileException::hardIO},
  };
  const std::string data = Pattern(100);
  for (const Case& c : cases) {
    Faults() = FileFaults{};
    CFile file(WPath("t").c_str(), CFile::modeCreate | CFile::modeReadWrite);
    // A row names one errno, and the zero in the other column selects the direction to test.
    if (c.write_errno) {
      Faults().write_budget = 40;  // the disk fills part-way through the write
      Faults().write_errno = c.write_errno;
    } else {
      // The content is written before the read fault is armed, so the failure can only come from
      // the read.
      file.Write(data.data(), 100);
      file.SeekToBegin();
      Faults().read_errno = c.read_errno;
    }
    try {
      char buf[100];
      if (c.write_errno) {
        // 40 of the 100 bytes fit before the error. Write throws even so, and the caller gets no
        // short count.
        file.Write(data.data(), 100);
      } else {
        file.Read(buf, 100);
      }
      ADD_FAILURE() << "no exception for " << c.cause;
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
      EXPECT_EQ(e.m_lOsError, c.write_errno ? c.write_errno : c.read_errno);
      EXPECT_EQ(e.m_strFileName, WPath("t"));
    }
    // A failed transfer does not close the file; that is left to the caller or the destructor.
    EXPECT_TRUE(file.IsOpen());
  }
}

TEST_F(CFileTest, SeekPositionAndLength) {
  CFile file(WPath("s").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  file.Write("0123456789", 10);
  EXPECT_EQ(file.Seek(3, CFile::begin), 3u);
  EXPECT_EQ(file.Seek(4, CFile::current), 7u);
  EXPECT_EQ(file.Seek(-2, CFile::end), 8u);
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.GetPosition(), 8u);  // the length leaves the position alone
  EXPECT_EQ(file.SeekToEnd(), 10u);

  try {
    // Eleven back from the end of a 10-byte file is position -1.
    file.Seek(-11, CFile::end);
    ADD_FAILURE() << "seek before the start";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
    EXPECT_EQ(e.m_lOsError, EINVAL);
  }
  // 7 is none of the three seek origins. Neither failed seek moves the position, which is still
  // the 10 that SeekToEnd left.
  EXPECT_THROW(file.Seek(0, 7), CFileException);
  EXPECT_EQ(file.GetPosition(), 10u);

  // SetLength cuts or extends and leaves the position at the new end.
  file.Seek(2, CFile::begin);
  // The position goes from 2 to 4, even though 2 was still inside the shortened file.
  file.SetLength(4);
  EXPECT_EQ(file.GetPosition(), 4u);
  file.SetLength(6);
  EXPECT_EQ(file.GetPosition(), 6u);
  file.Close();
  // The extension from 4 to 6 reads back as zero bytes. The explicit length keeps them in the
  // expected string, which would otherwise end at the first one.
  EXPECT_EQ(ReadAll(Path("s")), std::string("0123\0\0", 6));
}

TEST_F(CFileTest, ClosedFileOperationsThrowInvalidFile) {
  CFile file;
  char buf[4];
  const std::function<void()> ops[] = {
      [&] { file.Read(buf, 4); },
      [&] { file.Write(buf, 4); },
      [&] { file.Seek(0, CFile::begin); },
      [&] { file.GetPosition(); },
      [&] { file.GetLength(); },
      [&] { file.SetLength(0); },
  };
  for (const auto& op : ops) {
    try {
      op();
      ADD_FAILURE() << "no exception on a closed file";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::invalidFile);
      EXPECT_EQ(e.m_lOsError, EBADF);
    }
  }
  // These three have nothing to do on a closed file and return quietly, so cleanup code may call
  // them without asking IsOpen.
  EXPECT_NO_THROW(file.Close());
  EXPECT_NO_THROW(file.Flush());
  EXPECT_NO_THROW(file.Abort());
}

// close(2) failing is reported once, after the file is already closed; the destructor
// and Abort drop it.
TEST_F(CFileTest, CloseErrorsAndDestructor) {
  CFile file(WPath("c").c_str(), CFile::modeCreate | CFile::modeWrite);
  Faults().close_errno = EIO;
  try {
    file.Close();
    ADD_FAILURE() << "close error dropped";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
    EXPECT_EQ(e.m_strFileName, WPath("c"));
  }
  EXPECT_FALSE(file.IsOpen());
  // The close fault is still armed, so a second close of the descriptor would throw here.
  EXPECT_NO_THROW(file.Close());

  Faults().close_errno = EINTR;  // the descriptor is gone all the same: nothing to report
  CFile interrupted(WPath("c").c_str(), CFile::modeRead);
  EXPECT_NO_THROW(interrupted.Close());

  Faults().close_errno = EIO;
  EXPECT_NO_THROW({ CFile scoped(WPath("c").c_str(), CFile::modeRead); });
  CFile aborted(WPath("c").c_str(), CFile::modeRead);
  EXPECT_NO_THROW(aborted.Abort());
  EXPECT_FALSE(aborted.IsOpen());
}

TEST_F(CFileTest, FlushReportsTheDiskError) {
  CFile file(WPath("f").c_str(), CFile::modeCreate | CFile::modeWrite);
  file.Write("abc", 3);
  // Passes before the fault is armed, which ties the exception below to the failing fsync.
  EXPECT_NO_THROW(file.Flush());
  Faults().fsync_errno = EIO;
  try {
    file.Flush();
    ADD_FAILURE() << "fsync error dropped";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::hardIO);
  }
}

TEST(CFileExceptionTest, CausesOfErrnoValues) {
  const std::pair<int, int> rows[] = {
      {0, CFileException::none},
      {ENOENT, CFileException::fileNotFound},
      {ENOTDIR, CFileException::badPath},
      {EMFILE, CFileException::tooManyOpenFiles},
      {EACCES, CFileException::accessDenied},
      {EROFS, CFileException::accessDenied},
      {EBADF, CFileException::invalidFile},
      {ENOSPC, CFileException::diskFull},
      {EIO, CFileException::hardIO},
      {EXDEV, CFileException::genericException},
  };
  for (const auto& [err, cause] : rows) {
    EXPECT_EQ(CFileException::OsErrorToCause(err), cause) << err;
  }
  EXPECT_STREQ(CFileException::CauseName(CFileException::endOfFile), "endOfFile");
  // 15 is not a cause, and the lookup answers with a fixed name for it.
  EXPECT_STREQ(CFileException::CauseName(15), "unknown");
  EXPECT_STREQ(CFileException(CFileException::none).what(), "none");
}

}  // namespace
}  // namespace raruz::test
