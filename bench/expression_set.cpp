// Building the expression set of a full default store, beside a plain copy of as many
// bytes: the cost of the per-template bone check and pointer layout over raw copying.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "expression/expression_store.h"

namespace {

constexpr int kTemplates = 128;

// A store of 128 templates with `deforms` deform entries each, none of them a bone entry.
void Fill(CJXDOMemExpression& store, std::uint16_t deforms) {
  for (int i = 0; i < kTemplates; ++i) {
    _JXDOMemExpressionTemplateEx rec;
    std::memset(&rec, 0, sizeof rec);
    rec.GUID = std::uint32_t(i + 1);
    rec.Data.DeformCount = deforms;
    for (int k = 0; k < 36; ++k) rec.Data.MorphTarget[k] = std::uint16_t(i + k);
    for (int k = 0; k < deforms; ++k) rec.Data.Deform[k] = DeformEntry{1, std::uint8_t(k), 10};
    store.AddTemplateEx(&rec);
  }
}

void BM_GetExpression(benchmark::State& state) {
  CJXDOMemExpression store;
  Fill(store, static_cast<std::uint16_t>(state.range(0)));
  unsigned long need = 0;
  store.GetExpression(nullptr, 0, &need);
  std::vector<std::uint64_t> buffer(need / 8 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetExpression(buffer.data(), need, nullptr));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(need));
}

void BM_MemcpySameBytes(benchmark::State& state) {
  CJXDOMemExpression store;
  unsigned long need = 0;
  Fill(store, static_cast<std::uint16_t>(state.range(0)));
  store.GetExpression(nullptr, 0, &need);
  std::vector<std::uint8_t> source(need, 0x5A);
  std::vector<std::uint8_t> target(need);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), need);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(need));
}

}  // namespace

// Deform entries per template: a light template, and a full one (127 and the bone entry).
BENCHMARK(BM_GetExpression)->Arg(8)->Arg(127);
BENCHMARK(BM_MemcpySameBytes)->Arg(8)->Arg(127);
