// Builds a small key track, edits, searches and sorts it, exports it as a blob and
// imports it into a second track, printing each step.
#include <RARUZezAvudad.h>

#include <cstdio>
#include <vector>

namespace {
void PrintTrack(const char* title, CJXDOMemKey& track) {
  std::printf("%s: %lu keys at %lu positions:", title, track.GetTotalSize(), track.GetPosTotal());
  _JXDOMEMFloatKeyEdit e{};
  for (int n = 0; track.GetKeyBySortedIndex(n, &e) == 0; ++n) {
    std::printf(" [slot %d: pos %u, value %.1f]", track.FindKeyBySortedIndex(n), e.SampleID, e.Value1);
  }
  std::printf("\n");
}

void Append(CJXDOMemKey& track, unsigned pos, float value) {
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  e.SampleID = pos;
  e.Value1 = value;
  track.SetKey(track.InsertKey(-1), &e);
}
}  // namespace

int main() {
  CJXDOMemKey track;
  std::printf("new track: %lu slots\n", track.GetKeyTotal());

  // Appended out of order: the list keeps insertion order until it is sorted.
  Append(track, 30, 3.0f);
  Append(track, 10, 1.0f);
  Append(track, 20, 2.0f);
  PrintTrack("appended", track);

  track.SortKeyBySampleID();
  PrintTrack("sorted", track);

  // An ordered insert goes in front of the first key after its position.
  _JXDOMEMFloatKeyEdit e{};
  e.Mask = 0xFF;
  e.SampleID = 15;
  e.Value1 = 1.5f;
  const int slot = track.InsertKey(track.FindKey(15, 4));
  track.SetKey(slot, &e);
  PrintTrack("inserted 15", track);

  std::printf("FindKey(20, exact) = slot %d, last key before 20 = slot %d\n", track.FindKey(20, 1),
              track.FindKey(20, 8));
  track.Select(10, 20);
  std::printf("selection [10, 20): key at 15 selected = %d, key at 20 selected = %d\n",
              track.IsKeySelection(slot), track.IsKeySelection(track.FindKey(20, 1)));

  track.DeleteKey(track.FindKey(10, 1));
  PrintTrack("deleted 10", track);

  unsigned long size = 0;
  track.Export(nullptr, size);
  std::vector<char> blob(size);
  track.Export(blob.data(), size);
  CJXDOMemKey copy(16);
  const int imported = copy.Import(blob.data(), size);
  std::printf("exported %lu bytes; imported into a 16-slot track: result %d, %lu slots\n", size,
              imported, copy.GetKeyTotal());
  PrintTrack("imported", copy);
  return 0;
}
