// `tpltool info FILE...` and `tpltool play FILE`.
#include <unistd.h>

#include <iostream>

#include "commands.h"
#include "describe.h"
#include "tool_error.h"

namespace tpltool {

// Prints what the Describe functions report: RunInfo a description of each file, RunPlay the key
// tracks and sub-image sequences of one comic template. Both build a Json value first, then print
// it as it is or as text. RunInfo goes on past a file that fails and lets the last failure decide
// the exit code, while RunPlay stops at its first error.
void RunInfo(const std::vector<std::string>& files, bool json) {
  const bool progress = files.size() > 1 && isatty(STDERR_FILENO);
  int failed_code = kExitOk;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The carriage return goes back to the start of the line, and the escape erases what a longer
    // name left there.
    if (progress) std::cerr << "\r[" << i + 1 << "/" << files.size() << "] " << files[i] << "\x1b[K" << std::flush;
    try {
      const Json j = DescribeFile(files[i]);
      if (json) {
        std::cout << j.dump() << '\n';
      } else {
        std::cout << files[i] << ":\n";
        Json body = j;
        // The name is already printed as the heading above.
        body.erase("file");
        PrintText(std::cout, body, 1);
      }
    } catch (const ToolError& e) {
      // One unreadable file does not hide the others; the exit code still says so.
      if (progress) std::cerr << "\r\x1b[K";
      std::cerr << "tpltool: " << e.what() << '\n';
      failed_code = e.exit_code();
    }
  }
  if (progress) std::cerr << "\r\x1b[K" << std::flush;
  // The text is empty because each failure has been printed in the loop; only the code still has
  // to reach main.
  if (failed_code != kExitOk) throw ToolError(failed_code, "");
}

void RunPlay(const std::string& file, const std::string& sib, bool json) {
  const FileKind kind = KindOfPath(file);
  if (kind == FileKind::kPackage && KindOfPackage(file) != PackageKind::kComic)
    FileError(file, "an expression package has no played form: play reads comic templates");
  if (kind != FileKind::kPackage && kind != FileKind::kComicBinary && kind != FileKind::kComicAuthored)
    FileError(file, "not a comic template file (.cft, .cf4 or .pak)");
  const Json j = [&] {
    // The file goes in first because ordered_json keeps the order of insertion.
    Json out{{"file", file}};
    out.update(DescribePlayed(*LoadComic(file, sib)));
    return out;
  }();
  if (json) {
    std::cout << j.dump() << '\n';
    return;
  }
  std::cout << file << ": played for " << j["duration_frames"].dump() << " frames\n";
  for (const Json& t : j["tracks"]) {
    std::cout << "  track " << t["track"].get<int>() << ": " << t["keys"].size() << " keys\n";
    for (const Json& k : t["keys"])
      std::cout << "    frame " << k["time"].dump() << "  opacity " << k["opacity"].dump() << "  size "
                << k["size"][0].dump() << "x" << k["size"][1].dump() << "  position ("
                << k["position"][0].dump() << ", " << k["position"][1].dump() << ")\n";
  }
  const Json& seqs = j["stamp"]["sequences"];
  for (std::size_t s = 0; s < seqs.size(); ++s) {
    std::cout << "  sub-image sequence " << s << ":";
    for (const Json& f : seqs[s]["frames"]) std::cout << ' ' << f.dump();
    std::cout << '\n';
  }
}

}  // namespace tpltool
