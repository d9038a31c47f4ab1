// The whole blob a store exports, for the fuzz targets and the seed writer.
#pragma once

#include <cstdlib>
#include <vector>

namespace raruz::fuzz {

// Asks for the size, then exports into exactly that much; a store that refuses either
// step is a finding.
template <typename Store>
std::vector<char> ExportOf(Store& store) {
  unsigned long size = 0;
  if (store.Export(nullptr, size) != 1) std::abort();
  std::vector<char> blob(size);
  if (store.Export(blob.data(), size) != 1) std::abort();
  return blob;
}

}  // namespace raruz::fuzz
