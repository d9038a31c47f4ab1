// Fresh folders made exclusively: a random name that std::filesystem::create_directory
// makes only when nothing has that name yet.
#include "support/scratch.h"

#include "scratch_base.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace raruz::test {

std::string MakeFreshFolder(const std::string& base, const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 random(std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (std::uint64_t{counter.fetch_add(1)} << 40));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const std::filesystem::path path = std::filesystem::path(base) / name;
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
      return path.string();
    }
    if (ec && ec != std::errc::file_exists) return std::string();
  }
  return std::string();
}

namespace {

// A plain array: constant-initialised, so it is there before any constructor runs and
// still there after every destructor.
char g_process_folder[4096];

void RemoveProcessFolder() {
  std::error_code ec;
  if (g_process_folder[0] != '\0') std::filesystem::remove_all(g_process_folder, ec);
}

}  // namespace

void UseFreshProcessTempFolder(const char* stem) {
  const std::string folder = MakeFreshFolder(ScratchBase(), stem);
  if (folder.empty() || folder.size() >= sizeof g_process_folder) std::abort();
  std::memcpy(g_process_folder, folder.c_str(), folder.size() + 1);
  SetTempPathVariable(folder);
  // Registered before the static objects' destructors, so it runs after them.
  std::atexit(RemoveProcessFolder);
}

}  // namespace raruz::test
