// The template text reader over empty lines: they are skipped, and reading goes on to
// the end of the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expression/expression_files.h"

namespace {
using namespace raruz::expression;
using namespace std::string_literals;

// An empty line is an LF, a CR-LF, or a line whose text ends at a NUL at once (what
// follows the NUL on that line is not read).
TEST(TemplateTextEmptyLines, DoNotEndTheText) {
  const std::string text =
      "\n\r\nGUID:\n\t7\n\nDeform:  1  2  3\n\0Deform:  9  1  9\nDeform:  2  3  4\n"s;
  _JXDOMemExpressionTemplateEx rec;
  std::memset(&rec, 0, sizeof rec);
  ReadTemplateText(std::as_bytes(std::span(text.data(), text.size())),
                   static_cast<std::uint32_t>(text.size()), rec);
  EXPECT_EQ(7u, rec.GUID);
  ASSERT_EQ(2, rec.Data.DeformCount);
  const DeformEntry want[] = {{2, 1, 3}, {3, 2, 4}};  // {kind, code, amount}
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(want[k].Kind, rec.Data.Deform[k].Kind) << k;
    EXPECT_EQ(want[k].Code, rec.Data.Deform[k].Code) << k;
    EXPECT_EQ(want[k].Amount, rec.Data.Deform[k].Amount) << k;
  }
}

}  // namespace
