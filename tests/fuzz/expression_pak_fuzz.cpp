// Fuzz target: an expression package from outside. The walk to its template text never
// reads past the file whatever its sizes and counts say, and the store's reading of the
// file agrees with the walk over the same bytes in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "expression/expression_files.h"
#include "expression/expression_store.h"
#include "fuzz_scratch.h"

namespace ex = raruz::expression;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  ex::SpanPackageBytes memory(bytes);
  ex::PackageText where;
  const ex::PackageWalk walk = ex::FindPackageText(memory, where);
  _JXDOMemExpressionTemplateEx from_memory;
  std::memset(&from_memory, 0, sizeof from_memory);
  if (walk == ex::PackageWalk::kText) {
    if (where.size != 0 && where.offset > size) std::abort();
    const auto text = where.size == 0 ? std::span<const std::byte>()
                                      : bytes.subspan(static_cast<std::size_t>(where.offset));
    ex::ReadTemplateText(text, where.size, from_memory);
  }

  const std::wstring path = raruz::fuzz::Scratch::Get().Write("t.pak", data, size);
  if (path.empty()) return 0;
  CJXDOMemExpression store(2);
  _JXDOMemExpressionTemplateEx from_file;
  std::memset(&from_file, 0, sizeof from_file);
  const int r = store.LoadTemplateFromFile(path.c_str(), &from_file);
  if ((r == 0) != (walk == ex::PackageWalk::kText)) std::abort();
  if (r == 0 && (from_file.GUID != from_memory.GUID ||
                 std::memcmp(from_file.Data.MorphTarget, from_memory.Data.MorphTarget,
                             sizeof from_file.Data.MorphTarget) != 0)) {
    std::abort();
  }
  if (store.GetGUID(path.c_str()) != (r == 0 ? from_file.GUID : 0)) std::abort();
  store.AddFromFile(path.c_str());
  if (store.m_nCount != (r == 0 ? 1 : 0)) std::abort();
  return 0;
}
