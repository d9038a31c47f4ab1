// CStdioFile: line reading in text and binary mode, and that reads, writes and seeks
// mixed through the buffer keep the logical position and the bytes of the file.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/file_faults.h"

namespace raruz::test {
namespace {

class CStdioFileTest : public FileTest {
 protected:
  // Every line ReadString(char*, max) gives for `content`.
  std::vector<std::string> LinesOf(const std::string& content, std::uint32_t max, unsigned type) {
    WriteAll(Path("l"), content);
    CStdioFile file(WPath("l").c_str(), CFile::modeRead | type);
    std::vector<std::string> lines;
    std::vector<char> buf(max + 1, '#');
    while (file.ReadString(buf.data(), max)) lines.emplace_back(buf.data());
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(CStdioFileTest, ReadStringSplitsLinesLikeFgets) {
  struct Case {
    std::string content;
    std::uint32_t max;
    unsigned type;
    Lines lines;
  } cases[] = {
      {"ab\ncd\n", 100, 0, {"ab\n", "cd\n"}},
      {"ab\r\ncd", 100, 0, {"ab\n", "cd"}},                  // CR before LF dropped, last line kept
      {"a\rb\r\r\n", 100, 0, {"a\rb\r\n"}},                  // only the CR before the LF
      {"ab\r\ncd", 100, CFile::typeBinary, {"ab\r\n", "cd"}},
      {"abcdefg\nh", 4, 0, {"abc", "def", "g\n", "h"}},      // long lines in pieces of max - 1
      {"ab\r\n", 3, 0, {"ab", "\n"}},
      {"", 100, 0, {}},
      {std::string(70000, 'z') + "\n", 100000, 0, {std::string(70000, 'z') + "\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(c.content, c.max, c.type), c.lines) << c.content.substr(0, 20);
  }
  CStdioFile file(WPath("l").c_str(), CFile::modeRead);
  char one[1] = {'#'};
  EXPECT_EQ(file.ReadString(one, 1), one);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(file.ReadString(one, 0), nullptr);
}

TEST_F(CStdioFileTest, ReadStringIntoAStringDropsTheLineEnd) {
  WriteAll(Path("l"), "first\r\nsecond\n\nlast");
  CStdioFile file(WPath("l").c_str(), CFile::modeRead);
  std::string line;
  Lines got;
  while (file.ReadString(line)) got.push_back(line);
  EXPECT_EQ(got, (Lines{"first", "second", "", "last"}));
}

TEST_F(CStdioFileTest, MixedReadsWritesAndSeeksKeepThePosition) {
  CStdioFile file(WPath("m").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  file.WriteString("abcdef\n");
  EXPECT_EQ(file.GetPosition(), 7u);
  EXPECT_EQ(file.GetLength(), 7u);  // still in the buffer
  file.SeekToBegin();
  char two[2];
  ASSERT_EQ(file.Read(two, 2), 2u);
  EXPECT_EQ(file.GetPosition(), 2u);  // the rest is read ahead
  file.Write("XY", 2);                // lands at the logical position
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(file.Seek(-1, CFile::current), 3u);
  std::string line;
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, "Yef");
  file.SetLength(3);
  file.Close();
  EXPECT_EQ(ReadAll(Path("m")), "abX");
}

TEST_F(CStdioFileTest, BufferedBytesReachTheFileOrAnException) {
  {
    CStdioFile file(WPath("b").c_str(), CFile::modeCreate | CFile::modeWrite);
    file.WriteString("kept by the destructor");
  }
  EXPECT_EQ(ReadAll(Path("b")), "kept by the destructor");

  CStdioFile file(WPath("b").c_str(), CFile::modeCreate | CFile::modeWrite);
  file.WriteString("lost");
  Faults().write_budget = 0;
  try {
    file.Close();
    ADD_FAILURE() << "a failed write of the buffer was dropped";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
  EXPECT_FALSE(file.IsOpen());

  // The destructor drops the same failure.
  EXPECT_NO_THROW({
    CStdioFile quiet(WPath("c").c_str(), CFile::modeCreate | CFile::modeWrite);
    quiet.WriteString("x");
  });
}

}  // namespace
}  // namespace raruz::test
