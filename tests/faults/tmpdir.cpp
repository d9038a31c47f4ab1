// The memory systems read TMPDIR when the library's static objects are built; this
// program's memory-mapped images must land in a fresh folder, like the image tests'.
#include "image/image_record_tmpdir.cpp"
