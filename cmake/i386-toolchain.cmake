# The 32-bit x86 build on a 64-bit Debian host: GCC or Clang with -m32, Debian's i386
# libraries from their multiarch folder, the codec library from RARUZ_I386_CODEC_DIR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# x87 arithmetic keeps intermediates in 80 bits and rounds them at will; SSE2 gives the
# same IEEE single and double results as the 64-bit build (every x86 CPU since 2003).
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Only the 32-bit libraries and their pkg-config files. (The checks' inner projects read
# this file again without the cache, so they leave a set path alone.)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(RARUZ_I386_CODEC_DIR "" CACHE PATH "Where scripts/setup-i386.sh unpacked the codec library")
set(_raruz_pc_dirs "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
if(RARUZ_I386_CODEC_DIR)
  set(ENV{PKG_CONFIG_LIBDIR} "${RARUZ_I386_CODEC_DIR}/pkgconfig:${_raruz_pc_dirs}")
  # The codec library lies outside the system's folders: the installed library finds it
  # through its RUNPATH.
  set(CMAKE_INSTALL_RPATH "${RARUZ_I386_CODEC_DIR}/root/usr/lib")
elseif(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} "${_raruz_pc_dirs}")
endif()
