// Fuzz target: an expression store blob from outside, imported and then read in every
// form. Its count and each template's deform count may say anything; no later
// operation may leave the list, and what the store exports imports again as the same blob.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "expression/expression_store.h"
#include "store_blob.h"

using raruz::fuzz::ExportOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t ops = data[0];
  std::vector<char> blob(data + 1, data + size);
  CJXDOMemExpression store(4);
  if (store.Import(blob.data(), blob.size()) != 1) return 0;

  _JXDOMemExpressionTemplateEx rec;
  _JXDOMemExpressionTemplate plain;
  for (int i = -1; i <= store.m_nCount && i < 8; ++i) {
    std::memset(&rec, 0, sizeof rec);
    store.GetTemplateEx(i, &rec);
    store.GetTemplate(i, &plain);
  }
  store.FindTemplate("", ops);
  store.GetTotalSize();
  unsigned long needed = 0;
  store.GetExpression(nullptr, 0, &needed);
  std::vector<std::uint8_t> set(needed);
  void* got = store.GetExpression(set.data(), needed, &needed);
  CJXDOMemExpression from_set(4);
  if (got != nullptr) from_set.SetExpression(got);

  const std::vector<char> exported = ExportOf(store);
  CJXDOMemExpression again(4);
  std::vector<char> copy = exported;
  if (again.Import(copy.data(), copy.size()) != 1 || ExportOf(again) != exported) std::abort();

  if (ops & 1) store.RemoveTemplate(ops % 5);
  if (ops & 2) store.AddTemplateEx(&rec);
  if (ops & 4) store.SetTemplateEx(ops % 4, &rec);
  if (ops & 8) store.AddTemplate(&plain);
  if (ops & 16) store.New();
  CJXDOMemExpression copied(store);
  ExportOf(copied);
  return 0;
}
