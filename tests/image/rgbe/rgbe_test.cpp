// The RGBE decoder on pictures built byte by byte: the exponent rule, flat and
// run-length scanlines around the width limits, the header rules, and every failure
// with its result and its report line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/rgbe/rgbe.h"
#include "image/rgbe/rgbe_fixtures.h"
#include "image/rgbe/rgbe_steps.h"
#include "support/stderr_capture.h"

namespace {

using rgbe_test::Bytes;
using rgbe_test::Header;
using rgbe_test::Picture;
using rgbe_test::ReportCollector;
using rgbe_test::RunRow;
using rgbe_test::ScanlineHead;
using rgbe_test::UniformScanline;

struct Decoded {
  KVResult result;
  std::vector<std::string> reports;
  std::int32_t width, height;
  std::vector<float> rgb;  // width x height triples when the image was created
};

Decoded Decode(const Bytes& data) {
  ReportCollector reports;
  _KVImage image{};
  static const std::uint8_t kNothing = 0;  // a real pointer for empty data
  // data() of an empty vector may be null, and the decoder refuses null bytes as an invalid
  // argument. With a real pointer and size 0 the EmptyData case reaches the read error instead.
  const std::uint8_t* bytes = data.empty() ? &kNothing : data.data();
  // Braced initialisers are evaluated left to right, so the decode has run by the time image.width
  // and image.height are read. Moving result behind them in Decoded would break this.
  Decoded out{KVRgbeDecode(&image, KV_FILETYPE_HDR, bytes, static_cast<std::uint32_t>(data.size())),
              {}, image.width, image.height, {}};
  out.reports = reports.lines();
  if (KVImageHasPixels(&image) && image.format == KV_FORMAT_RGBF) {
    const KVImagePixels px(image);
    const auto* f = reinterpret_cast<const float*>(px.data());
    out.rgb.assign(f, f + std::size_t(image.width) * std::size_t(image.height) * 3);
  }
  KVImageFree(&image);
  return out;
}

// What a pixel (r, g, b, e) decodes to, computed independently of the decoder's table.
std::vector<float> Expected(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t e) {
  if (e == 0) return {0.0f, 0.0f, 0.0f};
  // The exponent byte is biased by 128, and 8 more makes the colour bytes fractions of 256, hence
  // 136. With e = 129 the factor is 2^-7, so 128 becomes 1. Even 2^-135, at e = 1, is exact as a
  // subnormal float.
  const float f = std::ldexp(1.0f, int{e} - 136);
  return {float(r) * f, float(g) * f, float(b) * f};
}

// Does no bounds check: rgb is empty after a failed decode, so callers assert KV_OK before they
// ask for a pixel.
std::vector<float> PixelAt(const Decoded& d, std::int32_t x, std::int32_t y) {
  const auto i = (std::size_t(y) * std::size_t(d.width) + std::size_t(x)) * 3;
  return {d.rgb[i], d.rgb[i + 1], d.rgb[i + 2]};
}

std::string ReadErrorReport() {
  return std::string("RGBE read error: No data available\n");
}

// ---- The exponent rule -----------------------------------------------------------

TEST(RgbeExponent, EveryExponentByteScalesByAPowerOfTwo) {
  for (int e = 0; e < 256; ++e) {
    for (const std::uint8_t m : {0, 1, 77, 128, 255}) {
      const std::uint8_t px[4] = {m, static_cast<std::uint8_t>(255 - m), 1, static_cast<std::uint8_t>(e)};
      // No pixel decodes to a negative number, so a component left at -1 was not written; this
      // matters at e = 0, where black has to be stored too.
      float rgb[3] = {-1.0f, -1.0f, -1.0f};
      KVRgbeToFloat(px, rgb);
      const auto want = Expected(px[0], px[1], px[2], px[3]);
      EXPECT_EQ(want, std::vector<float>(rgb, rgb + 3)) << "e=" << e << " m=" << int{m};
    }
  }
  const std::uint8_t half[4] = {128, 64, 32, 129};
  float rgb[3];
  KVRgbeToFloat(half, rgb);
  EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f}), std::vector<float>(rgb, rgb + 3));
}

// ---- Flat and run-length scanlines -----------------------------------------------

TEST(RgbeScanlines, NarrowPicturesAreFlatEvenWhenTheyStartLikeARunLengthScanline) {
  // Run-length scanlines need a width of at least 8. At width 7 the head 2, 2, 0, 7 is therefore
  // the first flat pixel, and six black ones complete the row.
  const Bytes data = Picture(Header(7, 1), {ScanlineHead(7), Bytes(6 * 4, 0),});
  const Decoded d = Decode(data);
  ASSERT_EQ(KV_OK, d.result);
  EXPECT_EQ(Expected(2, 2, 0, 7), PixelAt(d, 0, 0));
}

struct WidthCase {
  std::int32_t width;
  bool runLength;  // written as run-length scanlines (else flat)
};

class RgbeWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(RgbeWidths, DecodeAtTheLimits) {
  const auto [width, runLength] = GetParam();
  Bytes pixels;
  if (runLength) {
    pixels = rgbe_test::Repeat(UniformScanline(width, 10, 20, 30, 130), 2);
  } else {
    // Flat data whose first pixel is not a scanline head.
    for (std::int32_t i = 0; i < width * 2; ++i) {
      // Red counts up modulo 251, which does not divide the widths used, so the two rows start on
      // different values: at width 32768 the second row begins with 138. Green is 7, never 2, so
      // no pixel can pass for a head.
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i % 251), 7, 9, 140});
    }
  }
  const Decoded d = Decode(Picture(Header(width, 2), {pixels}));
  ASSERT_EQ(KV_OK, d.result) << (d.reports.empty() ? "" : d.reports[0]);
  ASSERT_EQ(std::size_t(width) * 2 * 3, d.rgb.size());
  for (std::int32_t y = 0; y < 2; ++y) {
    for (const std::int32_t x : {0, width / 2, width - 1}) {
      const auto want = runLength ? Expected(10, 20, 30, 130)
                                  : Expected(static_cast<std::uint8_t>((y * width + x) % 251), 7, 9, 140);
      EXPECT_EQ(want, PixelAt(d, x, y)) << x << "," << y;
    }
  }
}

// 8 and 32767 are the ends of the range in which run-length scanlines are allowed, tried in both
// forms; 32768 and 1 lie outside it and are flat only.
INSTANTIATE_TEST_SUITE_P(Limits, RgbeWidths,
                         testing::Values(WidthCase{8, true}, WidthCase{8, false},
                                         WidthCase{32767, true}, WidthCase{32767, false},
                                         WidthCase{32768, false}, WidthCase{1, false}));

TEST(RgbeScanlines, APictureTooWideForRunsIsFlatEvenWhenItStartsLikeOne) {
  Bytes flat = ScanlineHead(0);  // 2, 2, 0, 0 as the first pixel
  flat.resize(32768 * 4, 0);
  const Decoded d = Decode(Picture(Header(32768, 1), {flat}));
  // A run-length reading would take the head's width of 0, which is not 32768, and fail; KV_OK
  // shows that the four bytes were taken as a pixel. Its exponent is 0, so that pixel is black.
  ASSERT_EQ(KV_OK, d.result);
  EXPECT_EQ(Expected(2, 2, 0, 0), PixelAt(d, 0, 0));
}

TEST(RgbeScanlines, AHeadWithAHighWidthByteOf128OrMoreMeansFlatData) {
  // The low byte 8 equals the picture's width, so a decoder that ignored the high byte, or masked
  // its top bit, would take this for a valid head. As flat data it is the pixel (2, 2, 128) with
  // exponent 8.
  Bytes flat = {2, 2, 128, 8};
  flat.resize(8 * 4, 200);
  const Decoded d = Decode(Picture(Header(8, 1), {flat}));
  ASSERT_EQ(KV_OK, d.result);
  EXPECT_EQ(Expected(2, 2, 128, 8), PixelAt(d, 0, 0));
  EXPECT_EQ(Expected(200, 200, 200, 200), PixelAt(d, 7, 0));
}

TEST(RgbeScanlines, RunsAndLiteralBlocksFillTheComponentRows) {
  // Width 140: red as a 128-byte literal block and a run of 12; green as a run of 10,
  // a three-byte literal and a run of 127; blue and exponent as plain runs.
  const std::int32_t w = 140;
  // Counts up to 128 introduce that many literal bytes; a count above 128 repeats the next byte
  // count - 128 times. Hence 128 is the longest literal and 140 a run of 12.
  Bytes red = {128};
  for (int i = 0; i < 128; ++i) red.push_back(static_cast<std::uint8_t>(i + 1));
  red.insert(red.end(), {128 + 12, 250});
  const Bytes green = {138, 5, 3, 11, 12, 13, 128 + 127, 6};
  const Decoded d = Decode(Picture(Header(w, 1), {ScanlineHead(w), red, green, RunRow(w, 3),
                                                  RunRow(w, 136)}));
  ASSERT_EQ(KV_OK, d.result) << (d.reports.empty() ? "" : d.reports[0]);
  for (std::int32_t x = 0; x < w; ++x) {
    const std::uint8_t r = x < 128 ? static_cast<std::uint8_t>(x + 1) : 250;
    // The literal 11, 12, 13 sits at x = 10 to 12, which is x + 1. Exponent 136 scales by 2^0, so
    // the decoded floats equal the bytes.
    const std::uint8_t g = x < 10 ? 5 : x < 13 ? static_cast<std::uint8_t>(x + 1) : 6;
    ASSERT_EQ(Expected(r, g, 3, 136), PixelAt(d, x, 0)) << "x=" << x;
  }
}

TEST(RgbeScanlines, DataThatTurnsFlatAfterARunLengthScanlineIsReadFlatToTheEnd) {
  Bytes flat;
  for (int i = 0; i < 16; ++i) flat.insert(flat.end(), {static_cast<std::uint8_t>(i), 1, 2, 137});
  // The 16 flat pixels fill rows 1 and 2. Row 1 begins with 0, 1 and not with 2, 2, which turns
  // the decoder to flat reading; pixel 15 then lands at x = 7, y = 2.
  const Decoded d = Decode(Picture(Header(8, 3), {UniformScanline(8, 9, 9, 9, 136), flat}));
  ASSERT_EQ(KV_OK, d.result);
  EXPECT_EQ(Expected(9, 9, 9, 136), PixelAt(d, 7, 0));
  EXPECT_EQ(Expected(0, 1, 2, 137), PixelAt(d, 0, 1));
  EXPECT_EQ(Expected(15, 1, 2, 137), PixelAt(d, 7, 2));
}

// ---- The header ------------------------------------------------------------------

struct HeaderCase {
  const char* name;
  std::string text;
  int result;
  // Bits for what the header gave: 1 for the program type, 2 for gamma, 4 for exposure. The
  // Settings case has all three, so 7.
  std::int32_t flags;
  std::string programType;
  float gamma, exposure;
};

class RgbeHeader : public testing::TestWithParam<HeaderCase> {};

// Failing cases check only the result, so their remaining fields are fillers. The valid ones all
// give 3 for Y and 5 for X, so width and height taken the wrong way round would show.
TEST_P(RgbeHeader, Parse) {
  const HeaderCase& c = GetParam();
  ReportCollector reports;
  KV::imemorystream stream(c.text.data(), c.text.size());
  KVRgbeHeader header{};
  std::int32_t width = -1, height = -1;
  ASSERT_EQ(c.result, KVRgbeParseHeader(stream, &header, &width, &height));
  if (c.result != 0) return;
  EXPECT_TRUE(reports.lines().empty());
  EXPECT_EQ(5, width);
  EXPECT_EQ(3, height);
  EXPECT_EQ(c.flags, header.flags);
  EXPECT_EQ(c.programType, header.programType);
  EXPECT_EQ(c.gamma, header.gamma);
  EXPECT_EQ(c.exposure, header.exposure);
}

const std::string kLine127(127, 'x');

// FORMAT has to match its whole line and come before the first empty line. Further empty lines are
// skipped until the size line, whose blanks are optional. The program type ends at a blank or
// after 15 characters, so the letters A to T keep A to O. The lambda makes each name a test name,
// so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rules, RgbeHeader,
    testing::Values(
        HeaderCase{"Plain", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", 0, 1, "RADIANCE",
                   1.0f, 1.0f},
        HeaderCase{"Settings",
                   "#?RGBE\nGAMMA=2.2\nEXPOSURE= 0.5\nSOFTWARE=x\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n",
                   0, 7, "RGBE", 2.2f, 0.5f},
        HeaderCase{"NoProgramLine", "GAMMA=1.8\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", 0, 2, "",
                   1.8f, 1.0f},
        HeaderCase{"ProgramTypeStopsAtSpaceAnd15",
                   "#?ABCDEFGHIJKLMNOPQRST\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", 0, 1,
                   "ABCDEFGHIJKLMNO", 1.0f, 1.0f},
        HeaderCase{"ProgramTypeAtSpace", "#?RAD IANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", 0, 1,
                   "RAD", 1.0f, 1.0f},
        HeaderCase{"LinesBeforeTheSizeAreSkipped",
                   "FORMAT=32-bit_rle_rgbe\nVIEW=x\n\n\n-Y3+X5\n", 0, 0, "", 1.0f, 1.0f},
        HeaderCase{"A127CharacterLineFits",
                   "#?R\n" + kLine127 + "\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", 0, 1, "R", 1.0f,
                   1.0f},
        HeaderCase{"A128CharacterLineDoesNot",
                   "#?R\n" + kLine127 + "x\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\n", -1, 0, "", 0, 0},
        HeaderCase{"FormatAfterTheEmptyLine", "#?R\n\nFORMAT=32-bit_rle_rgbe\n-Y 3 +X 5\n", -1, 0, "",
                   0, 0},
        HeaderCase{"FormatWithTrailingText", "FORMAT=32-bit_rle_rgbe2\n\n-Y 3 +X 5\n", -1, 0, "", 0,
                   0},
        HeaderCase{"BottomUp", "FORMAT=32-bit_rle_rgbe\n\n+Y 3 +X 5\n", -1, 0, "", 0, 0},
        HeaderCase{"RightToLeft", "FORMAT=32-bit_rle_rgbe\n\n-Y 3 -X 5\n", -1, 0, "", 0, 0},
        HeaderCase{"NoSizeLine", "FORMAT=32-bit_rle_rgbe\n\n", -1, 0, "", 0, 0},
        HeaderCase{"Empty", "", -1, 0, "", 0, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// ---- Failures: result and report -------------------------------------------------

struct FailureCase {
  const char* name;
  Bytes data;
  KVResult result;
  std::string report;  // empty: the read error
};

class RgbeFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(RgbeFailures, FailWithTheirReport) {
  const FailureCase& c = GetParam();
  const Decoded d = Decode(c.data);
  EXPECT_STREQ(KVResultName(c.result), KVResultName(d.result));
  EXPECT_EQ(std::vector<std::string>{c.report.empty() ? ReadErrorReport() : c.report}, d.reports);
}

const Bytes kLiteral8 = {8, 1, 2, 3, 4, 5, 6, 7, 8};
const std::string kBad = "RGBE bad file format: bad scanline data\n";

Bytes Row8WithRed(Bytes red) {
  return Picture(Header(8, 1), {ScanlineHead(8), red, RunRow(8, 1), RunRow(8, 1), RunRow(8, 1)});
}

// The kBad cases break an 8-pixel row: 137 is a run of 9, 133 and 132 are runs of 5 and 4, and 9
// introduces nine literals. Cut data gives the read error instead: in CutInsideARun the count 136
// has no value byte, and in CutInsideFlatData 21 bytes stand for a row that needs 32.
INSTANTIATE_TEST_SUITE_P(
    Reports, RgbeFailures,
    testing::Values(
        FailureCase{"EmptyData", {}, KV_E_IO, ""},
        FailureCase{"NoFormat", Picture("#?RADIANCE\n\n-Y 1 +X 1\n", {}), KV_E_IO,
                    "RGBE bad file format: no FORMAT specifier found\n"},
        FailureCase{"LongLine", Picture(std::string(200, 'A') + "\n", {}), KV_E_IO,
                    std::string("RGBE read error: Message too long\n")},
        FailureCase{"WrongScanlineWidth",
                    Picture(Header(8, 1), {ScanlineHead(9), Bytes(64, 1)}), KV_E_IO,
                    "RGBE bad file format: wrong scanline width\n"},
        FailureCase{"CountZero", Row8WithRed({0, 5, 136, 1}), KV_E_IO, kBad},
        FailureCase{"RunPastTheRow", Row8WithRed({137, 5}), KV_E_IO, kBad},
        FailureCase{"RunPastTheRowAfterOthers", Row8WithRed({133, 5, 132, 5}), KV_E_IO, kBad},
        FailureCase{"LiteralPastTheRow", Row8WithRed({9, 1, 2, 3, 4, 5, 6, 7, 8, 9}), KV_E_IO, kBad},
        // Cut data that still has as many bytes as the picture could need.
        FailureCase{"CutInsideARun", Picture(Header(8, 1), {ScanlineHead(8), kLiteral8, {136}}),
                    KV_E_IO, ""},
        FailureCase{"CutInsideALiteral",
                    Picture(Header(8, 1), {ScanlineHead(8), kLiteral8, {8, 1, 2, 3}}), KV_E_IO, ""},
        FailureCase{"CutBeforeTheNextScanline",
                    Picture(Header(8, 2), {ScanlineHead(8), kLiteral8, kLiteral8, kLiteral8,
                                           kLiteral8}),
                    KV_E_IO, ""},
        FailureCase{"CutInsideFlatData",
                    Picture(Header(8, 2), {UniformScanline(8, 1, 1, 1, 1), Bytes(21, 1)}), KV_E_IO,
                    ""},
        // A header alone may not make the decoder allocate a picture the data cannot fill.
        FailureCase{"HugeClaimFewBytes", Picture(Header(10000, 10000), {Bytes(64, 0)}), KV_E_IO, ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(RgbeDecode, SizesThatMakeNoImageFailAsOutOfMemoryWithoutAReport) {
  // The last size is the smallest height at width 1 whose 12-byte pixels exceed a signed 32-bit
  // size: 178956971 * 12 = 2147483652. Its 64 bytes could not fill the picture either, yet no read
  // error may be reported, so the size is judged before the amount of data.
  for (const auto& size : {Header(0, 4), Header(4, 0), Header(-3, 4), Header(4, -1),
                           Header(2147483647, 2147483647), Header(1, 178956971)}) {
    const Decoded d = Decode(Picture(size, {Bytes(64, 1)}));
    EXPECT_STREQ("KV_E_OUTOFMEMORY", KVResultName(d.result)) << size;
    EXPECT_TRUE(d.reports.empty()) << size;
  }
}

TEST(RgbeDecode, ArgumentsAreCheckedFirst) {
  ReportCollector reports;
  const Bytes data = Picture(Header(1, 1), {{128, 128, 128, 129}});
  _KVImage image{};
  EXPECT_EQ(KV_E_INVALIDARG, KVRgbeDecode(&image, 3, data.data(), std::uint32_t(data.size())));
  EXPECT_EQ(KV_E_INVALIDARG, KVRgbeDecode(&image, KV_FILETYPE_HDR, nullptr, 10));
  EXPECT_EQ(KV_E_INVALIDARG, KVRgbeDecode(nullptr, KV_FILETYPE_HDR, data.data(), 10));
  EXPECT_FALSE(KVImageHasPixels(&image));
  EXPECT_TRUE(reports.lines().empty());
  ASSERT_EQ(KV_OK, KVRgbeDecode(&image, KV_FILETYPE_HDR, data.data(), std::uint32_t(data.size())));
  EXPECT_EQ(KV_FORMAT_RGBF, image.format);
  EXPECT_EQ(12, image.stride);
  KVImageFree(&image);
}

TEST(RgbeDecode, DecodesIntoARecordThatHeldAnotherImage) {
  _KVImage image{};
  // The record already owns a 9 x 9 image of another format and is not freed before the decode,
  // which has to replace width, height and format alike.
  ASSERT_EQ(KV_OK, KVImageCreate(&image, 9, 9, KV_FORMAT_BGRA32, &KVColorZero));
  const Bytes data = Picture(Header(8, 2), {rgbe_test::Repeat(UniformScanline(8, 1, 2, 3, 140), 2)});
  ASSERT_EQ(KV_OK, KVRgbeDecode(&image, KV_FILETYPE_HDR, data.data(), std::uint32_t(data.size())));
  EXPECT_EQ(8, image.width);
  EXPECT_EQ(2, image.height);
  EXPECT_EQ(KV_FORMAT_RGBF, image.format);
  KVImageFree(&image);
}

// ---- Where the reports go --------------------------------------------------------

using raruz::test::StderrOf;

TEST(RgbeReports, GoToStandardErrorUntilAHostSilencesThem) {
  const Bytes bad = Picture("#?X\n\n", {});
  const auto decode = [&] {
    _KVImage image{};
    EXPECT_EQ(KV_E_IO, KVRgbeDecode(&image, KV_FILETYPE_HDR, bad.data(), std::uint32_t(bad.size())));
  };
  EXPECT_EQ("RGBE bad file format: no FORMAT specifier found\n", StderrOf(decode));
  // A null sink drops the reports. The sink is shared state that outlives this test, so the test
  // ends by putting standard error back for those that follow.
  KVRgbeSetReportSink(nullptr, nullptr);
  EXPECT_EQ("", StderrOf(decode));
  KVRgbeReportToStderr();
  EXPECT_EQ("RGBE bad file format: no FORMAT specifier found\n", StderrOf(decode));
}

// ---- The memory stream -----------------------------------------------------------

TEST(MemoryStream, ReadsAPrivateCopyWithStringStreamSemantics) {
  std::string source = "line one\nAB";
  KV::imemorystream stream(source.data(), source.size());
  source.assign(source.size(), '#');  // the stream no longer needs the caller's bytes

  char line[16];
  ASSERT_TRUE(stream.getline(line, sizeof line));
  EXPECT_STREQ("line one", line);
  EXPECT_EQ('A', stream.get());
  ASSERT_TRUE(stream.unget());
  EXPECT_EQ('A', stream.peek());
  char two[4] = {};
  // Two bytes are left for a read of four: gcount gives 2, and the end-of-file and fail bits are
  // set. The zeroed buffer supplies the terminator for the comparison.
  stream.read(two, 4);
  EXPECT_EQ(2, stream.gcount());
  EXPECT_TRUE(stream.eof());
  EXPECT_STREQ("AB", two);

  // The fail bit from the short read would make seekg fail, so it is cleared first.
  stream.clear();
  ASSERT_TRUE(stream.seekg(5));
  EXPECT_EQ('o', stream.get());
  EXPECT_EQ(6, stream.tellg());
  // The data is 11 bytes long, so two before the end is offset 9, the A. Offset 50 lies past the
  // end and the seek fails.
  EXPECT_TRUE(stream.seekg(-2, std::ios_base::end));
  EXPECT_EQ('A', stream.get());
  EXPECT_FALSE(stream.seekg(50));
}

}  // namespace
