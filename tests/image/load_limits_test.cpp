// Files that cost far more work than their size: JPEG files of many scans. Each is
// refused on the direct decoder's path and the codec library's alike, with the same
// code, and leaves the image it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/kv_image_load_steps.h"
#include "load_fixtures.h"

using load_test::HeldImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A grey progressive JPEG of `scans` scans: one DC scan, then one full AC scan (the
// whole band, no successive approximation) repeated. libjpeg takes every repeat without
// a warning, as each refines nothing it has not seen.
Bytes ManyScanJpeg(int scans, bool arithmetic) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.arith_code = arithmetic ? TRUE : FALSE;
  const jpeg_scan_info script[2] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
  info.scan_info = script;
  info.num_scans = 2;
  jpeg_start_compress(&info, TRUE);
  std::uint8_t row[16];
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < 16; ++x) row[x] = static_cast<std::uint8_t>(x * 13 + info.next_scanline * 29);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  const Bytes file(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&info);

  // The AC scan runs from its table marker (the first marker after the DC scan's data)
  // to the end-of-image marker; the DC scan's header is the first SOS.
  std::size_t at = 2;
  int sos = 0;
  std::size_t acStart = 0;
  while (at + 3 < file.size() && acStart == 0) {
    const std::uint8_t marker = file[at + 1];
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    at += 2 + length;
    if (marker != 0xDA) continue;
    if (++sos == 1) {
      while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0)) ++at;
      acStart = at;
    }
  }
  EXPECT_NE(acStart, 0u);
  const std::size_t end = file.size() - 2;
  Bytes bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 2; i < scans; ++i) {
    bytes.insert(bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(acStart),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

// The most scans the loader takes, and beyond it: refused at scan 101 on both paths
// (a file of 20,000 scans stops there as well, so the work is that of 100 scans).
TEST(LoadLimits, JpegScansAreCountedOnBothPaths) {
  const struct {
    int scans;
    KVResult status;
  } cases[] = {{100, KV_OK}, {101, KV_E_IO}, {20000, KV_E_IO}};
  for (const bool arithmetic : {false, true}) {
    for (const auto& c : cases) {
      const Bytes bytes = ManyScanJpeg(c.scans, arithmetic);
      const std::string what = std::to_string(c.scans) + (arithmetic ? " arithmetic" : " Huffman");
      HeldImage direct;
      KVResult status = KV_E_FAIL;
      ASSERT_TRUE(KVImageDecodeDirect(direct.get(), KV_FILETYPE_JPEG, bytes, &status)) << what;
      EXPECT_EQ(status, c.status) << what << ", direct";
      HeldImage codec;
      EXPECT_EQ(KVImageDecodeWithCodec(codec.get(), KV_FILETYPE_JPEG, bytes), c.status)
          << what << ", codec";
      if (c.status == KV_OK) {
        ASSERT_EQ(direct.get()->width, 16) << what;
        ASSERT_EQ(codec.get()->width, 16) << what;
        EXPECT_EQ(std::memcmp(KVImagePixels(*direct.get()).data(),
                              KVImagePixels(*codec.get()).data(), 16 * 8 * 3),
                  0)
            << what;
      } else {
        direct.ExpectUnchanged(what + ", direct");
        codec.ExpectUnchanged(what + ", codec");
      }
    }
  }
}

}  // namespace
