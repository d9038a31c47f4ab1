// A host program: includes the one header, links the installed library, and uses a
// store, an image in memory-mapped storage and the resampler, and catches the exception a
// failed save throws.
#include <RARUZezAvudad.h>

#include <cstdio>

int main() {
  CJXDOMemKey track;
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  e.SampleID = 42;
  if (track.SetKey(track.InsertKey(-1), &e) != 0 || track.FindKey(42, 1) != 0) return 1;
  CJXDOMemComic comic;
  CJXDOMemExpression expression;
  unsigned long size = 0;
  comic.Export(nullptr, size);
  if (size != 4) return 1;
  expression.Export(nullptr, size);
  if (size != 4) return 1;

  // A 64 x 32 BGR picture whose pixels live in a memory-mapped temporary file,
  // halved by the filtered zoom into an ordinary heap image.
  _KVImage mapped{}, half{};
  mapped.storage = KV_STORAGE_MMF;
  if (KVImageCreate(&mapped, 64, 32, KV_FORMAT_BGR24, &KVColorZero) != KV_OK) return 1;
  if (KVImageResize(&mapped, 32, 16, &half) != KV_OK || half.width != 32) return 1;
  KVImageFree(&half);
  KVImageFree(&mapped);

  // A template file that cannot be written reaches the host as the file layer's
  // exception, thrown inside the library and caught here.
  _JXDOMemExpressionTemplateEx rec{};
  try {
    expression.SaveTemplateToFile(L"no-such-folder/smile.tpl", nullptr, &rec);
    return 1;
  } catch (const CFileException& e) {
    if (e.m_cause == CFileException::none) return 1;
  }
  std::puts("consumer ok");
  return 0;
}
