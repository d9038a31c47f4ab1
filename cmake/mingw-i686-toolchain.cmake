# The 32-bit Windows build on a Debian host: MinGW-w64's i686 compilers with the posix
# thread model (the win32 model has no std::mutex or std::thread), the codec libraries and
# GoogleTest that scripts/setup-windows.sh cross-built into RARUZ_WINDOWS_DEPS_DIR, and
# Wine to run what the build makes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RARUZ_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${RARUZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RARUZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RARUZ_MINGW_TRIPLE}-windres)

# SSE2 arithmetic, as in the other builds: the compiler's default x87 code keeps
# intermediates in 80 bits, and the codec library's resize then differs from the Linux
# build's in rare bytes. (How programs link the compiler's runtime is the project's choice,
# in cmake/windows.cmake.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Libraries and headers only from the MinGW sysroot and the cross-built folder; programs
# from the host. (The checks' inner projects read this file again without the cache, so
# the folder also travels in the environment.)
set(RARUZ_WINDOWS_DEPS_DIR "$ENV{RARUZ_WINDOWS_DEPS_DIR}" CACHE PATH
  "Where scripts/setup-windows.sh installed the cross-built libraries")
if(RARUZ_WINDOWS_DEPS_DIR)
  set(ENV{RARUZ_WINDOWS_DEPS_DIR} "${RARUZ_WINDOWS_DEPS_DIR}")
  set(ENV{PKG_CONFIG_LIBDIR} "${RARUZ_WINDOWS_DEPS_DIR}/lib/pkgconfig")
  list(APPEND CMAKE_PREFIX_PATH "${RARUZ_WINDOWS_DEPS_DIR}")
endif()
unset(ENV{PKG_CONFIG_PATH})
# A host's own CMAKE_PREFIX_PATH (where it installed this library) counts as well.
set(CMAKE_FIND_ROOT_PATH /usr/${RARUZ_MINGW_TRIPLE} ${RARUZ_WINDOWS_DEPS_DIR} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config's answers are for the cross-built folder, whose .pc files name it in full.
set(PKG_CONFIG_EXECUTABLE pkg-config)

# MinGW's zlib comes as a static archive and an import library side by side; the static
# one, so that no program needs zlib1.dll.
set(ZLIB_LIBRARY /usr/${RARUZ_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${RARUZ_MINGW_TRIPLE}/include CACHE PATH "")

# ctest runs each test program through Wine.
find_program(RARUZ_WINE wine)
if(RARUZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RARUZ_WINE})
endif()
