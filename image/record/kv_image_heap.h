// Heap pixel memory: arrays of new[] that every free path releases with delete[], with a
// hint for large buffers to be served in large pages. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

// `size` uncleared bytes, or null when they cannot be had. Release with delete[].
std::uint8_t* KVImageNewHeapPixels(std::size_t size);
