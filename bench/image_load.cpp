// Loading speed: KVImageLoadFromFile of a 4000 x 3000 JPEG and PNG beside reading the
// same files and decoding them with libjpeg(-turbo) and libpng directly, one thread each,
// and beside the codec library's path alone (the loader before the direct decoders).
// The fixtures are written once per run by the GraphicsMagick command-line tool into a
// fresh folder, and the peers' pixels are compared with ours before anything is timed.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

// libjpeg's header wants the standard types declared first.
#include <jpeglib.h>

#include "image/load/kv_image_load_steps.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A photograph-like picture: smooth gradients, edges and a little noise.
std::vector<std::uint8_t> SyntheticRgb() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t seed = 12345;
  std::size_t i = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const bool stripe = ((x / 97) + (y / 61)) % 3 == 0;
      rgb[i++] = static_cast<std::uint8_t>(((x * 255) / kWidth + noise + (stripe ? 40 : 0)) & 255);
      rgb[i++] = static_cast<std::uint8_t>(((y * 255) / kHeight + noise) & 255);
      rgb[i++] = static_cast<std::uint8_t>((((x + y) * 128) / (kWidth + kHeight) + noise + 60) & 255);
    }
  }
  return rgb;
}

// The two fixture files, made once per run.
struct Fixtures {
  std::string folder;
  std::string jpeg;
  std::string png;

  Fixtures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "raruz-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    const std::vector<std::uint8_t> rgb = SyntheticRgb();
    std::ofstream(folder + "/src.rgb", std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    jpeg = folder + "/photo.jpg";
    png = folder + "/photo.png";
    const std::string make = "cd '" + folder + "' && gm convert -size 4000x3000 -depth 8 rgb:src.rgb";
    if (std::system((make + " -quality 90 photo.jpg").c_str()) != 0 ||
        std::system((make + " photo.png").c_str()) != 0) {
      std::abort();
    }
  }
  ~Fixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const Fixtures& Files() {
  static const Fixtures fixtures;
  return fixtures;
}

// The whole file in one read, as the loader reads it.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// libjpeg straight into B, G, R rows.
bool DecodeJpeg(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& bgr) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  bgr.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &bgr[static_cast<std::size_t>(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// libpng's simplified reader into B, G, R rows.
bool DecodePng(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& bgr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGR;
  bgr.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, bgr.data(), 0, nullptr) != 0;
}

using Decoder = bool (*)(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&);

// Ours against the peer on the same file: same size and the very same pixels.
void CompareWithPeer(benchmark::State& state, const std::string& path, Decoder peer) {
  _KVImage image{};
  std::vector<std::uint8_t> theirs;
  if (KVImageLoadFromFile(&image, nullptr, Wide(path).c_str()) != KV_OK ||
      !peer(ReadFile(path), theirs)) {
    state.SkipWithError("a decode failed");
    return;
  }
  std::size_t differing = 0;
  int largest = 0;
  const KVImagePixels pixels(image);
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const int d = std::abs(int(pixels.data()[i]) - int(theirs[i]));
    differing += d != 0;
    largest = std::max(largest, d);
  }
  state.counters["differing_bytes"] = static_cast<double>(differing);
  state.counters["largest_difference"] = largest;
  KVImageFree(&image);
}

void LoadOurs(benchmark::State& state, const std::string& path, Decoder peer) {
  CompareWithPeer(state, path, peer);
  _KVImage image{};
  const std::wstring wide = Wide(path);
  for (auto _ : state) {
    if (KVImageLoadFromFile(&image, nullptr, wide.c_str()) != KV_OK) state.SkipWithError("load");
    benchmark::DoNotOptimize(image.pixels);
  }
  state.counters["megapixels_per_s"] = benchmark::Counter(
      double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  KVImageFree(&image);
}

void LoadPeer(benchmark::State& state, const std::string& path, Decoder peer) {
  std::vector<std::uint8_t> bgr;
  for (auto _ : state) {
    if (!peer(ReadFile(path), bgr)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(bgr.data());
  }
  state.counters["megapixels_per_s"] = benchmark::Counter(
      double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// The whole-file read and the codec library's decode, as the loader did for every file.
void LoadCodec(benchmark::State& state, const std::string& path, KVFileType type) {
  _KVImage image{};
  const std::wstring wide = Wide(path);
  for (auto _ : state) {
    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;
    if (KVReadFileToMemory(wide.c_str(), &size, &data) != KV_OK) state.SkipWithError("read");
    const std::unique_ptr<std::uint8_t[]> bytes(data);
    if (KVImageDecodeWithCodec(&image, type, std::span<const std::uint8_t>(data, size)) != KV_OK) {
      state.SkipWithError("decode");
    }
    benchmark::DoNotOptimize(image.pixels);
  }
  state.counters["megapixels_per_s"] = benchmark::Counter(
      double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  KVImageFree(&image);
}

void BM_LoadJpeg_Ours(benchmark::State& state) { LoadOurs(state, Files().jpeg, DecodeJpeg); }
void BM_LoadJpeg_Libjpeg(benchmark::State& state) { LoadPeer(state, Files().jpeg, DecodeJpeg); }
void BM_LoadJpeg_CodecPath(benchmark::State& state) {
  LoadCodec(state, Files().jpeg, KV_FILETYPE_JPEG);
}
void BM_LoadPng_Ours(benchmark::State& state) { LoadOurs(state, Files().png, DecodePng); }
void BM_LoadPng_Libpng(benchmark::State& state) { LoadPeer(state, Files().png, DecodePng); }
void BM_LoadPng_CodecPath(benchmark::State& state) { LoadCodec(state, Files().png, KV_FILETYPE_PNG); }

BENCHMARK(BM_LoadJpeg_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_Libjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_CodecPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPng_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPng_Libpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPng_CodecPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
