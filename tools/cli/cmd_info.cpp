// `tpltool info FILE...` and `tpltool play FILE`.
#include <iostream>
#include <new>
#include <optional>

#include "cli/commands.h"
#include "inspect/describe.h"
#include "files/os_files.h"
#include "files/tool_error.h"
#include "inspect/warnings.h"

namespace tpltool {

void RunInfo(const std::vector<std::string>& files, const std::string& sib, OutputForm form) {
  const bool progress = files.size() > 1 && os::StderrIsTerminal();
  bool failed = false;
  Json all = Json::array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (progress) std::cerr << "\r[" << i + 1 << "/" << files.size() << "] " << files[i] << "\x1b[K" << std::flush;
    Json j;
    std::optional<ToolError> error;
    try {
      j = DescribeFile(files[i], sib);
    } catch (const ToolError& e) {
      error = e;
    } catch (const std::bad_alloc&) {
      error = ToolError(kExitFile, files[i], "not enough memory to read it", "ENOMEM");
    } catch (...) {
      // Not expected: every failure the tool knows of is a ToolError in plain words.
      error = ToolError(kExitFile, files[i], "the tool failed on it in a way it does not know", "");
    }
    // One unreadable file does not hide the others; the exit code still says so.
    const std::vector<Warning> warnings = TakeWarnings();
    if (error && !error->file().empty() && error->file() != files[i])
      // Another file failed it (its --sib): that file's name leads the cause.
      error = ToolError(error->exit_code(), files[i], PathForDisplay(error->file()) + ": " + error->cause(),
                        error->code());
    if (error) {
      failed = true;
      Json e{{"message", error->cause()}};
      if (!error->code().empty()) e["code"] = error->code();
      j = Json{{"file", PathJson(files[i])}, {"error", e}};
    }
    if (!warnings.empty()) {
      Json w = Json::array();
      for (const Warning& warning : warnings) w.push_back(warning.text);
      j["warnings"] = w;
    }
    if (progress) std::cerr << "\r\x1b[K";
    if (error) std::cerr << "tpltool: " << PathForDisplay(files[i]) << ": " << TextForTerminal(error->cause()) << '\n';
    PrintWarnings(warnings);
    if (form == OutputForm::kJson) {
      all.push_back(std::move(j));
    } else if (form == OutputForm::kJsonLines) {
      std::cout << j.dump() << '\n';
    } else if (!error) {
      std::cout << PathForDisplay(files[i]) << ":\n";
      j.erase("file");
      j.erase("warnings");
      PrintText(std::cout, j, 1);
    }
  }
  if (progress) std::cerr << "\r\x1b[K" << std::flush;
  if (form == OutputForm::kJson) std::cout << all.dump(2) << '\n';
  if (failed) throw ToolError(kExitFile, "");
}

void RunPlay(const std::string& file, const std::string& sib, bool json) {
  const FileKind kind = KindOfPath(file);
  if (kind == FileKind::kPackage && KindOfPackage(file) != PackageKind::kComic)
    FileError(file, "an expression package has no played form: play reads comic templates");
  if (kind != FileKind::kPackage && kind != FileKind::kComicBinary && kind != FileKind::kComicAuthored)
    FileError(file, "not a comic template file (.cft, .cf4 or .pak)");
  if (!sib.empty() && kind != FileKind::kComicAuthored)
    Warn(file, "--sib is ignored: only a .cft is read with stamp information");
  const Json j = [&] {
    Json out{{"file", PathJson(file)}};
    out.update(DescribePlayed(*LoadComic(file, sib, Pixels::kSizesOnly)));
    return out;
  }();
  if (json) {
    std::cout << j.dump() << '\n';
    return;
  }
  std::cout << PathForDisplay(file) << ": played for " << j["duration_frames"].dump() << " frames\n";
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
