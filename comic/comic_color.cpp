// Reading a text colour such as "RGB(12, 34, 56)" into a text style: three decimal
// numbers separated by commas, ended by ')'; everything else is skipped.
#include <cstdint>

#include "comic/comic_store.h"

void CJXDOMemComic::String2Color(_JXDOMemComicTextInfoU& info, char* text, int last) {
  // Values wrap to their low 8 bits; unsigned arithmetic keeps a long digit run defined.
  std::uint32_t component[3] = {0, 0, 0};
  int current = 0;
  for (std::int64_t k = 0; text != nullptr && k <= last; ++k) {
    const char c = text[k];
    if (c == ')') break;
    if (c == ',') {
      ++current;
    } else if (c >= '0' && c <= '9' && current < 3) {
      component[current] = component[current] * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  info.Color[0] = static_cast<std::uint8_t>(component[0]);
  info.Color[1] = static_cast<std::uint8_t>(component[1]);
  info.Color[2] = static_cast<std::uint8_t>(component[2]);
  info.Color[3] = 255;
}
