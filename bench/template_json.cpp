// tpltool dump and build beside the library's own load and save of the same comic
// package: the sample package, and a template with every part full (four tracks of 64
// keys, 16 sequences of 128 frames, a text style) and a 512 x 512 stamp. Run with TMPDIR
// pointing at a folder of its own; it works in a folder it makes there.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "../tests/tools/textform/rich_template.h"
#include "inspect/loaded_files.h"
#include "cli/template_commands.h"
#include "textform/template_document.h"
#include "files/wide_path.h"

namespace {

namespace fs = std::filesystem;

struct Files {
  fs::path dir, sample, rich, thumbnail;
  Files() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : ".") + "/bench_template_json.XXXXXX";
    dir = mkdtemp(pattern.data());
    sample = fs::path(SAMPLES_DIR) / "wave.pak";
    thumbnail = fs::path(SAMPLES_DIR) / "wave-thumbnail.png";
    rich = dir / "rich.pak";
    _JXDOMemComicTemplateExTbU rec;
    rich_template::Fill(rec);
    tpltool::OwnedImage stamp, original;
    rich_template::Image(stamp.image, 512, 512, KV_FORMAT_BGRA32);
    rich_template::Image(original.image, 64, 64, KV_FORMAT_BGR24);
    CJXDOMemComic store(1);
    if (store.SaveToFile(W(rich).c_str(), W(thumbnail).c_str(), 0, &rec, &stamp.image, &original.image) != 0)
      std::abort();
  }
  ~Files() { fs::remove_all(dir); }
  static std::wstring W(const fs::path& p) { return tpltool::WidePath(p.string()); }
  const fs::path& Of(int which) const { return which == 0 ? sample : rich; }
};

const Files& Get() {
  static const Files files;
  return files;
}

void LibraryLoad(benchmark::State& state) {
  const fs::path& file = Get().Of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CJXDOMemComic store(1);
    tpltool::OwnedImage stamp, original;
    _JXDOMemComicTemplateExTbU rec;
    if (store.AddFromFile(Files::W(file).c_str(), &stamp.image, &original.image, 1) != 0 ||
        store.GetExTbTemplate(0, &rec) != 0)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(rec);
  }
}

void LibrarySave(benchmark::State& state) {
  const fs::path& file = Get().Of(static_cast<int>(state.range(0)));
  CJXDOMemComic store(1);
  tpltool::OwnedImage stamp, original;
  _JXDOMemComicTemplateExTbU rec;
  store.AddFromFile(Files::W(file).c_str(), &stamp.image, &original.image, 1);
  store.GetExTbTemplate(0, &rec);
  const fs::path out = Get().dir / "saved.pak";
  for (auto _ : state)
    if (store.SaveToFile(Files::W(out).c_str(), Files::W(Get().thumbnail).c_str(), 0, &rec, &stamp.image,
                         &original.image) != 0)
      state.SkipWithError("save failed");
}

void Dump(benchmark::State& state) {
  const fs::path& file = Get().Of(static_cast<int>(state.range(0)));
  const fs::path out = Get().dir / ("dump" + std::to_string(state.range(0)));
  for (auto _ : state) tpltool::WriteDump(tpltool::DumpFile(file.string()), out.string());
}

// The dump held in memory, no files written: what reading costs beside the library's load.
void DumpInMemory(benchmark::State& state) {
  const fs::path& file = Get().Of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tpltool::DocumentText(tpltool::DumpFile(file.string()).json));
}

void Build(benchmark::State& state) {
  const fs::path& file = Get().Of(static_cast<int>(state.range(0)));
  const fs::path in = Get().dir / ("build-input" + std::to_string(state.range(0)));
  tpltool::WriteDump(tpltool::DumpFile(file.string()), in.string());
  const fs::path out = Get().dir / "built.pak";
  for (auto _ : state) benchmark::DoNotOptimize(tpltool::BuildTemplateFile(in.string(), out.string()));
}

// Argument 0: the sample package; 1: the full template with the 512 x 512 stamp.
BENCHMARK(LibraryLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DumpInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibrarySave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Build)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
