// Pictures written at test time by ImageMagick's Radiance writer (its floating-point
// build, which keeps values above 1.0), decoded by us and compared with what the same
// tool decodes from the same file.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/load/load_fixtures.h"
#include "image/rgbe/rgbe.h"

extern char** environ;

namespace {

// The floating-point build of ImageMagick 6, as Debian installs it.
constexpr const char* kTool = "convert-im6.q16hdri";

// Runs the tool with `args` (no shell in between); true when it exits with 0.
bool RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, kTool, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test works in a scratch folder that is also the tool's temporary folder.
class RgbeEncoder : public testing::Test {
 protected:
  // Writes a picture of w x h from the tool's `source` with values scaled by `gain`,
  // then checks our decode of it against the tool's own.
  void CompareWithTool(const std::string& source, int w, int h, const std::string& gain) {
    const std::string hdr = dir_.File("picture.hdr");
    const std::string raw = dir_.File("picture.raw");
    ASSERT_TRUE(RunTool({"-size", std::to_string(w) + "x" + std::to_string(h), "-seed", "7", source,
                         "-evaluate", "multiply", gain, "-depth", "32", hdr}))
        << kTool << " is missing or failed: scripts/setup-deps.sh installs it";
    // Read the values as they are stored, without a colour-space conversion.
    ASSERT_TRUE(RunTool({hdr, "-set", "colorspace", "sRGB", "-depth", "32", "-define",
                         "quantum:format=floating-point", "-endian", "LSB", "RGB:" + raw}));

    const std::vector<std::uint8_t> file = load_test::ReadBytes(hdr);
    const std::vector<std::uint8_t> reference = load_test::ReadBytes(raw);
    ASSERT_EQ(std::size_t(w) * std::size_t(h) * 12, reference.size());

    _KVImage image{};
    ASSERT_EQ(KV_OK, KVRgbeDecode(&image, KV_FILETYPE_HDR, file.data(),
                                  static_cast<std::uint32_t>(file.size())));
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    {
      const KVImagePixels px(image);
      const auto* ours = reinterpret_cast<const float*>(px.data());
      const auto* theirs = reinterpret_cast<const float*>(reference.data());
      float largest = 0.0f;
      std::size_t mismatches = 0;
      for (std::size_t i = 0; i < reference.size() / 4; ++i) {
        largest = std::max(largest, theirs[i]);
        if (std::fabs(ours[i] - theirs[i]) > 1e-6f * std::max(1.0f, std::fabs(theirs[i]))) {
          if (++mismatches <= 5) ADD_FAILURE() << "value " << i << ": " << ours[i] << " vs " << theirs[i];
        }
      }
      EXPECT_EQ(0u, mismatches);
      EXPECT_GT(largest, 1.0f);  // the picture really has high-dynamic-range values
    }
    KVImageFree(&image);
  }

  load_test::ScratchDir dir_;
};

TEST_F(RgbeEncoder, RunLengthScanlinesMatchTheToolsOwnDecode) {
  CompareWithTool("plasma:", 97, 23, "4");
}

TEST_F(RgbeEncoder, FlatNarrowPictureMatchesTheToolsOwnDecode) {
  CompareWithTool("plasma:", 5, 9, "3");
}

}  // namespace
