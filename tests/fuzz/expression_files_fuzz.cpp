// Fuzz target: bytes from outside, read as a template package and as template text. No
// read may leave its input or the deform array; the text written from what was read
// must read back to a record that writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "expression/expression_files.h"

namespace {
using namespace raruz::expression;

_JXDOMemExpressionTemplateEx ReadText(std::span<const std::byte> text, std::uint32_t size) {
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  ReadTemplateText(text, size, rec);
  if (rec.Data.DeformCount == 0 || rec.Data.DeformCount > kMaxDeform) __builtin_trap();
  return rec;
}

std::span<const std::byte> AsBytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

void CheckRewrite(const _JXDOMemExpressionTemplateEx& read) {
  const std::string once = BuildTemplateText(read);
  const auto again = ReadText(AsBytes(once), static_cast<std::uint32_t>(once.size() + 1));
  const std::string twice = BuildTemplateText(again);
  const auto third = ReadText(AsBytes(twice), static_cast<std::uint32_t>(twice.size() + 1));
  if (BuildTemplateText(third) != twice) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));

  SpanPackageBytes package(bytes);
  PackageText where;
  if (FindPackageText(package, where) == PackageWalk::kText) {
    if (where.size != 0 && where.offset > size) __builtin_trap();
    const auto text = where.size == 0 ? bytes.subspan(0, 0) : bytes.subspan(where.offset);
    CheckRewrite(ReadText(text, where.size));
  }
  CheckRewrite(ReadText(bytes, static_cast<std::uint32_t>(size)));
  return 0;
}
