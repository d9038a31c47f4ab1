// Where a comic template is cut short: its chunks walked as the comic store walks them
// (an 8-byte header {tag, count}, then 16-byte chunk headers {tag, value, size, 0}),
// to say in plain words where the file ends when the store refused it.
#pragma once

#include <cstdint>
#include <string>

#include "files/input_file.h"

namespace tpltool {

enum class BlockForm {
  kBinary,    // ".cf4", or a comic package's "dat" entry: unknown chunks skip no payload
  kAuthored,  // ".cft": every chunk is followed by its payload
};

// "the template ends inside chunk 3 ("img") at byte 180 of 240", for the block of
// `length` bytes at `offset`; empty when the block holds all the chunks its header
// counts.
std::string WhereCut(const InputFile& in, std::uint64_t offset, std::uint64_t length, BlockForm form);

}  // namespace tpltool
