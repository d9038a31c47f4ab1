// A host program: includes the one header, links the installed library, uses a store.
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
  std::puts("consumer ok");
  return 0;
}
