// The library's lifetime: loading and unloading the shared object in a child process,
// with TMPDIR at a fresh folder, and the application object's place in the module.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "mmf/scratch_dir.h"
#include "module/raruz_app.h"
#include "platform/app_base.h"

// The load and unload cases run in a forked child, because the shared object must enter and leave
// a process whose TMPDIR was set beforehand. The child writes what it saw as one line of text,
// InChild carries that line back through a pipe, and the parent compares it with an exact string.
// The parent then looks at the folder itself, after the child has ended. The last case needs no
// child and checks the application object in the test process.
RARUZ_TEST_PROCESS_TMPDIR()

namespace {

using raruz::test::ListNames;

struct Library {
  void* so = nullptr;
  bool (*alloc)(std::uint32_t, std::uint32_t*) = nullptr;
  void (*free)(std::uint32_t*) = nullptr;
  void* (*lock)(std::uint32_t) = nullptr;
  std::uint32_t (*size)(std::uint32_t) = nullptr;

  // Looks the functions up by their mangled C++ names, so a changed parameter type makes dlsym
  // return null and the load counts as failed.
  bool Load() {
    so = ::dlopen(RARUZ_SHARED_OBJECT, RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) return false;
    alloc = reinterpret_cast<decltype(alloc)>(::dlsym(so, "_Z8MMFAllocjPj"));
    free = reinterpret_cast<decltype(free)>(::dlsym(so, "_Z7MMFFreePj"));
    lock = reinterpret_cast<decltype(lock)>(::dlsym(so, "_Z7MMFLockj"));
    size = reinterpret_cast<decltype(size)>(::dlsym(so, "_Z10MMFGetSizej"));
    return alloc && free && lock && size;
  }
  // True when the object really left the process.
  bool Unload() {
    ::dlclose(so);
    // dlclose merely drops a reference. RTLD_NOLOAD finds an object only if it is still resident,
    // so null here proves that it was unmapped.
    return ::dlopen(RARUZ_SHARED_OBJECT, RTLD_NOW | RTLD_NOLOAD) == nullptr;
  }
};

// Runs `body` in a child process whose TMPDIR is `tmpdir` and returns what it wrote.
std::string InChild(const std::string& tmpdir, const std::function<void(std::ostream&)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    std::ostringstream out;
    body(out);
    const std::string text = out.str();
    // The parent compares the whole text, so a short write must show up as a failing exit code.
    // _exit keeps the child from running the exit handlers and buffered output it inherited from
    // the test runner.
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  // Reading to the end of the pipe comes before waitpid, otherwise a child with more text than the
  // pipe holds would block forever. The loop can end because the parent has closed its own write
  // end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The marker spoils the comparison even when the text itself arrived intact.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " [child failed]";
  return text;
}

TEST(ModuleLifetime, LoadingAndUnloadingTouchesNoFile) {
  raruz::test::ScratchDir tmp;
  const std::string report = InChild(tmp.path(), [](std::ostream& out) {
    Library lib;
    out << "loaded=" << lib.Load();
    out << " unloaded=" << lib.Unload();
  });
  EXPECT_EQ(report, "loaded=1 unloaded=1");
  EXPECT_TRUE(ListNames(tmp.path()).empty());
}

TEST(ModuleLifetime, UnloadingReclaimsLiveBlocks) {
  raruz::test::ScratchDir tmp;
  const std::string kvtmp = tmp.kvtmp();
  const std::string report = InChild(tmp.path(), [&](std::ostream& out) {
    Library lib;
    if (!lib.Load()) return;
    std::uint32_t first = 0, second = 0, single = 0, none = 42;
    // The expected handles are 0x10001, 0x10003 and 0x20001. The 131072 bytes move the low half on
    // by two, and 64 MiB plus one byte gets a new high half.
    lib.alloc(131072, &first);
    lib.alloc(1, &second);
    lib.alloc(67108865, &single);
    out << first << " " << std::hex << second << " " << single << std::dec;
    // The 42 must survive, which shows that a refused allocation leaves the output alone.
    out << " zero:" << lib.alloc(0, &none) << "," << none;
    out << " sizes:" << lib.size(first) << "," << lib.size(single);
    std::uint32_t gone = 0;
    lib.alloc(65536, &gone);
    lib.free(&gone);
    out << " freed:" << gone;
    // The handle is already 0 here, so this second free has to be harmless.
    lib.free(&gone);
    auto* p = static_cast<std::uint8_t*>(lib.lock(first));  // left locked
    if (p != nullptr) p[131071] = 1;
    out << " files:" << ListNames(kvtmp).size();
    out << " unloaded:" << lib.Unload();
    out << " after:" << ListNames(kvtmp).size() << "," << raruz::test::Exists(kvtmp);
  });
  EXPECT_EQ(report,
            "65537 10003 20001 zero:0,42 sizes:131072,67108865 freed:0 files:2 unloaded:1 after:0,1");
}

TEST(ModuleLifetime, UnloadingSweepsStrayFilesAndTheFolder) {
  raruz::test::ScratchDir tmp;
  const std::string kvtmp = tmp.kvtmp();
  ASSERT_EQ(::mkdir(kvtmp.c_str(), 0700), 0);
  std::ofstream(kvtmp + "/KV_ABC.tmp") << "left by an earlier process";
  const std::string report = InChild(tmp.path(), [&](std::ostream& out) {
    Library lib;
    out << "loaded=" << lib.Load();
    out << " stray=" << ListNames(kvtmp).size();  // loading sweeps nothing
    out << " unloaded=" << lib.Unload();
  });
  EXPECT_EQ(report, "loaded=1 stray=1 unloaded=1");
  // The folder goes too, although the test made it; the case with live blocks expects its folder
  // to remain.
  EXPECT_FALSE(raruz::test::Exists(kvtmp));
}

TEST(ModuleObjects, ApplicationObjectIsTheModulesAndRunning) {
  CWinApp* app = AfxGetApp();
  ASSERT_EQ(app, &TheRaruzApp());
  EXPECT_EQ(app->AppName(), nullptr);
  ASSERT_NE(AfxGetModuleState(), nullptr);
  EXPECT_TRUE(AfxGetModuleState()->m_bInstanceRunning);

  // The empty message map chains up to CWinApp's and on to the root.
  const AFX_MSGMAP* map = app->GetMessageMap();
  ASSERT_EQ(map, CRARUZezAvudadApp::GetThisMessageMap());
  // A zero entry in first place ends the table, so the class handles no message itself.
  EXPECT_EQ(map->lpEntries[0].nMessage, 0u);
  EXPECT_EQ(map->lpEntries[0].pfn, nullptr);
  const AFX_MSGMAP* base = map->pfnGetBaseMap();
  EXPECT_EQ(base, CWinApp::GetThisMessageMap());
  EXPECT_EQ(base->pfnGetBaseMap(), CCmdTarget::GetThisMessageMap());
  EXPECT_EQ(CCmdTarget::GetThisMessageMap()->pfnGetBaseMap(), nullptr);
}

}  // namespace
