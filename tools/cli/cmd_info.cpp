// `tpltool info FILE...` and `tpltool play FILE`.

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "inspect/describe.h"
#include "files/os_files.h"
#include "files/tool_error.h"
#include "inspect/warnings.h"

namespace tpltool {

namespace {

// What info found for one file: its element, the error that stopped it, its warnings.
struct FileReport {
  std::string text;  // what goes to standard output for the file, in the form asked for
  std::optional<ToolError> error;
  std::vector<Warning> warnings;
};

// An element of the --json array as it stands in the document: dump(2) one level in.
std::string ArrayElementText(const Json& element) {
  const std::string text = element.dump(2);
  std::string indented;
  indented.reserve(text.size() + text.size() / 8);
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    indented.append(text, from, nl + 1 - from).append("  ");
    from = nl + 1;
  }
  return indented.append(text, from, std::string::npos);
}

// The file's output in `form`; a failed file has none in the text form.
std::string FormText(const std::string& file, Json j, bool failed, OutputForm form) {
  if (form == OutputForm::kJson) return ArrayElementText(j);
  if (form == OutputForm::kJsonLines) return j.dump() + '\n';
  if (failed) return {};
  std::ostringstream out;
  out << PathForDisplay(file) << ":\n";
  j.erase("file");
  j.erase("warnings");
  PrintText(out, j, 1);
  return out.str();
}

FileReport DescribeOne(const std::string& file, const std::string& sib, OutputForm form) {
  Json j;
  FileReport r;
  try {
    j = DescribeFile(file, sib);
  } catch (const ToolError& e) {
    r.error = e;
  } catch (const std::bad_alloc&) {
    r.error = ToolError(kExitFile, file, "not enough memory to read it", "ENOMEM");
  } catch (...) {
    // Not expected: every failure the tool knows of is a ToolError in plain words.
    r.error = ToolError(kExitFile, file, "the tool failed on it in a way it does not know", "");
  }
  r.warnings = TakeWarnings();
  if (r.error && !r.error->file().empty() && r.error->file() != file)
    // Another file failed it (its --sib): that file's name leads the cause.
    r.error = ToolError(r.error->exit_code(), file, PathForDisplay(r.error->file()) + ": " + r.error->cause(),
                        r.error->code());
  if (r.error) {
    Json e{{"message", r.error->cause()}};
    if (!r.error->code().empty()) e["code"] = r.error->code();
    j = Json{{"file", PathJson(file)}, {"error", e}};
  }
  if (!r.warnings.empty()) {
    Json w = Json::array();
    for (const Warning& warning : r.warnings) w.push_back(warning.text);
    j["warnings"] = w;
  }
  r.text = FormText(file, std::move(j), r.error.has_value(), form);
  return r;
}

// The --json document written an element at a time, byte for byte what dump(2) of the
// whole array gives, so that the array is never held in memory.
class JsonArrayOut {
 public:
  void Add(const std::string& element) {
    std::cout << (first_ ? "[\n  " : ",\n  ") << element;
    first_ = false;
  }
  void End() { std::cout << (first_ ? "[]" : "\n]") << '\n'; }

 private:
  bool first_ = true;
};

// Files described by `jobs` threads, handed back in the order given. A worker runs at
// most a window ahead of the file printed last, so memory stays bounded. A thread is
// woken only when it waits for what has just changed: the printing thread for the
// report it prints next, a worker for room in the window.
class ParallelReports {
 public:
  ParallelReports(const std::vector<std::string>& files, const std::string& sib, OutputForm form,
                  unsigned jobs)
      : files_(files), sib_(sib), form_(form), reports_(files.size()), window_(std::size_t{jobs} * 16) {
    for (unsigned k = 0; k < jobs; ++k) workers_.emplace_back([this] { Work(); });
  }
  ~ParallelReports() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  ParallelReports(const ParallelReports&) = delete;
  ParallelReports& operator=(const ParallelReports&) = delete;

  // The report of file i, waiting for it; files are taken in order 0, 1, 2, ...
  FileReport Take(std::size_t i) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!reports_[i]) {
      printing_waits_ = true;
      ready_.wait(hold, [&] { return reports_[i].has_value(); });
      printing_waits_ = false;
    }
    FileReport r = std::move(*reports_[i]);
    reports_[i].reset();
    taken_ = i + 1;
    const bool wake = workers_waiting_ > 0;
    hold.unlock();
    if (wake) room_.notify_all();
    return r;
  }

 private:
  void Work() {
    while (true) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> hold(lock_);
        const auto may_take = [&] { return stop_ || next_ >= files_.size() || next_ < taken_ + window_; };
        if (!may_take()) {
          ++workers_waiting_;
          room_.wait(hold, may_take);
          --workers_waiting_;
        }
        if (stop_ || next_ >= files_.size()) return;
        i = next_++;
      }
      FileReport r = DescribeOne(files_[i], sib_, form_);
      bool wake;
      {
        const std::lock_guard<std::mutex> hold(lock_);
        reports_[i] = std::move(r);
        wake = printing_waits_ && i == taken_;
      }
      if (wake) ready_.notify_one();
    }
  }

  const std::vector<std::string>& files_;
  const std::string& sib_;
  const OutputForm form_;
  std::vector<std::optional<FileReport>> reports_;
  const std::size_t window_;
  std::size_t next_ = 0;   // the next file a worker takes
  std::size_t taken_ = 0;  // files handed back; the printing thread waits for this one
  bool stop_ = false;
  bool printing_waits_ = false;
  int workers_waiting_ = 0;
  std::mutex lock_;
  std::condition_variable ready_;  // the report the printing thread waits for is in
  std::condition_variable room_;   // the window has room, or the work stops
  std::vector<std::thread> workers_;
};

}  // namespace

void RunInfo(const std::vector<std::string>& files, const std::string& sib, OutputForm form, unsigned jobs) {
  const bool progress = files.size() > 1 && os::StderrIsTerminal();
  bool failed = false;
  JsonArrayOut all;
  std::optional<ParallelReports> parallel;
  if (jobs > 1 && files.size() > 1) parallel.emplace(files, sib, form, std::min<std::size_t>(jobs, files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (progress) std::cerr << "\r[" << i + 1 << "/" << files.size() << "] " << files[i] << "\x1b[K" << std::flush;
    // Workers also format what a file prints; this thread only writes it, in order.
    FileReport r = parallel ? parallel->Take(i) : DescribeOne(files[i], sib, form);
    // One unreadable file does not hide the others; the exit code still says so.
    if (r.error) failed = true;
    if (progress) std::cerr << "\r\x1b[K";
    if (r.error) std::cerr << "tpltool: " << PathForDisplay(files[i]) << ": " << TextForTerminal(r.error->cause()) << '\n';
    PrintWarnings(r.warnings);
    if (form == OutputForm::kJson) all.Add(r.text);
    else std::cout << r.text;
  }
  if (progress) std::cerr << "\r\x1b[K" << std::flush;
  if (form == OutputForm::kJson) all.End();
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
