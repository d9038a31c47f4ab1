// Template readers given a path that is no regular file, or a file larger than its format
// can hold: each refuses it at once. Every case runs in a child process under an alarm,
// with reads counted, so a reader that blocks or reads without end fails the case
// instead of hanging or exhausting the test run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "expression/expression_files.h"
#include "file_ops.h"
#include "platform/posix/file_syscalls.h"

namespace raruz::test {
namespace {

// Exit codes of the child.
constexpr int kRefused = 0;
constexpr int kAccepted = 1;
constexpr int kOverRead = 2;
constexpr unsigned kAlarmSeconds = 5;
// More than any refusal may read: a reader past it is reading the whole file.
constexpr std::uint64_t kReadCap = 4 * 1024 * 1024;

std::atomic<std::uint64_t> g_read{0};

ssize_t CountingRead(int fd, void* buffer, std::size_t count) {
  const ssize_t n = platform::RealFileSyscalls().read(fd, buffer, count);
  if (n > 0 && (g_read += static_cast<std::uint64_t>(n)) > kReadCap) _exit(kOverRead);
  return n;
}

// Runs `refuses` in a child; what the child's end says about the reader.
std::string RunGuarded(const std::function<bool()>& refuses) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(kAlarmSeconds);
    platform::FileSyscalls table = platform::RealFileSyscalls();
    table.read = CountingRead;
    const platform::ScopedFileSyscalls seam(table);
    _exit(refuses() ? kRefused : kAccepted);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "no child";
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? "blocked" : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  switch (WEXITSTATUS(status)) {
    case kRefused: return "refused";
    case kAccepted: return "accepted";
    case kOverRead: return "read past any bound";
    default: return "exit " + std::to_string(WEXITSTATUS(status));
  }
}

enum class Kind { kFifo, kEndlessDevice, kFolder, kSparseHuge };
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kFifo: return "a FIFO";
    case Kind::kEndlessDevice: return "a link to /dev/zero";
    case Kind::kFolder: return "a folder";
    case Kind::kSparseHuge: return "a sparse file beyond the format";
  }
  return "?";
}

// Makes `path` the special file. A sparse file's size is one past what its format can
// hold: a template text's limit, or the 4 GiB of a comic block and a package.
void MakeSpecial(const std::string& path, Kind kind, std::uint64_t huge) {
  std::filesystem::remove(path);
  switch (kind) {
    case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::kEndlessDevice: std::filesystem::create_symlink("/dev/zero", path); break;
    case Kind::kFolder: std::filesystem::create_directory(path); break;
    case Kind::kSparseHuge: {
      const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(huge)), 0);
      close(fd);
      break;
    }
  }
}

constexpr std::uint64_t kTextHuge = std::uint64_t{expression::kMaxTemplateTextBytes} + 1;
constexpr std::uint64_t kBlockHuge = std::uint64_t{1} << 32;

// One reader: the name it reads from the fixture folder (the special file), and the call.
struct Reader {
  const char* what;
  const char* special;  // file name that becomes the special file
  std::uint64_t huge;
  const char* huge_gives;  // a stamp file is its record: bytes past it are never read
  std::function<bool(const FileSet&)> refuses;
};

const Reader kReaders[] = {
    {"expression .tpl", "face.tpl", kTextHuge, "refused",
     [](const FileSet& f) {
       CJXDOMemExpression s;
       _JXDOMemExpressionTemplateEx rec{};
       return s.LoadTemplateFromFile(f.WPath("face.tpl").c_str(), &rec) == -1;
     }},
    {"expression .pak", "face.pak", kBlockHuge, "refused",
     [](const FileSet& f) {
       CJXDOMemExpression s;
       return s.AddFromFile(f.WPath("face.pak").c_str()) == -1 && s.m_nCount == 0;
     }},
    {"expression GetGUID", "face.tpl", kTextHuge, "refused",
     [](const FileSet& f) { return CJXDOMemExpression().GetGUID(f.WPath("face.tpl").c_str()) == 0; }},
    {"comic .cf4", "comic.cf4", kBlockHuge, "refused",
     [](const FileSet& f) {
       CJXDOMemComic s;
       return s.AddFromFile(f.WPath("comic.cf4").c_str(), nullptr, nullptr, 1) == -1;
     }},
    {"comic .pak", "comic.pak", kBlockHuge, "refused",
     [](const FileSet& f) {
       CJXDOMemComic s;
       return s.AddFromFile(f.WPath("comic.pak").c_str(), nullptr, nullptr, 1) == -1;
     }},
    {"comic LoadStampFromFile", "comic.pak", kBlockHuge, "refused",
     [](const FileSet& f) {
       _KVImage stamp{};
       const bool refused = CJXDOMemComic().LoadStampFromFile(f.WPath("comic.pak").c_str(), &stamp) == -1;
       KVImageFree(&stamp);
       return refused;
     }},
    {"comic GetGUID .cf4", "comic.cf4", kBlockHuge, "refused",
     [](const FileSet& f) { return CJXDOMemComic().GetGUID(f.WPath("comic.cf4").c_str()) == 0; }},
    {"comic GetCustomGUID", "comic.pak", kBlockHuge, "refused",
     [](const FileSet& f) { return CJXDOMemComic().GetCustomGUID(f.WPath("comic.pak").c_str()) == 0; }},
    {"comic .cft", "comic.cft", kBlockHuge, "refused",
     [](const FileSet& f) {
       CJXDOMemComic s;
       return s.AddFromFile(f.WPath("comic.cft").c_str(), nullptr) == -1;
     }},
    {"comic .sib beside a good .cft", "comic.sib", kBlockHuge, "accepted",
     [](const FileSet& f) {
       CJXDOMemComic s;
       return s.AddFromFile(f.WPath("comic.cft").c_str(), f.WPath("comic.sib").c_str()) == -1;
     }},
};

class SpecialFilesTest : public ScratchTest {};

TEST_F(SpecialFilesTest, EveryReaderRefusesWhatIsNoTemplateFile) {
  for (const Reader& reader : kReaders) {
    for (Kind kind : {Kind::kFifo, Kind::kEndlessDevice, Kind::kFolder, Kind::kSparseHuge}) {
      FileSet files{Folder()};
      files.Make();
      // The same call on the real fixture reads it: the refusal is the special file's.
      ASSERT_EQ(RunGuarded([&] { return reader.refuses(files); }), "accepted") << reader.what;
      MakeSpecial(files.Path(reader.special), kind, reader.huge);
      EXPECT_EQ(RunGuarded([&] { return reader.refuses(files); }),
                kind == Kind::kSparseHuge ? reader.huge_gives : "refused")
          << reader.what << " given " << KindName(kind);
      std::filesystem::remove_all(Folder());
      std::filesystem::create_directory(Folder());
    }
  }
}

}  // namespace
}  // namespace raruz::test
