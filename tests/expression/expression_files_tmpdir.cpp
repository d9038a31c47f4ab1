// The file tests decode thumbnails, which links the memory systems into this program:
// they read TMPDIR when the library's static objects are built, so this program gets
// the same fresh temporary folder, set before them, as the image tests.
#include "image/image_record_tmpdir.cpp"
