# What the Windows build (MinGW-w64, cmake/mingw-i686-toolchain.cmake) does differently
# from the Linux builds, in one place: where the codec libraries come from, how the DLL is
# named and what it exports, where programs go, and how a test names a file.

if(WIN32)
  # Every program and the DLL in one folder, as Windows finds a DLL beside the program.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  # The C++ runtime is linked into each module, but the unwinder is the compiler's one
  # shared DLL: the i686 compiler unwinds with DWARF tables, and an unwinder linked into
  # the DLL does not know the host's frames, so an exception that the DLL throws (a
  # CFileException) would end the host instead of reaching its catch. The unwinder needs
  # the threads DLL; both go beside every program and are installed with the DLL.
  add_link_options(-static-libstdc++ -shared-libgcc)
  set(RARUZ_MINGW_RUNTIME_DLLS)
  foreach(dll IN ITEMS libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "the compiler's ${dll} was not found")
    endif()
    file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    list(APPEND RARUZ_MINGW_RUNTIME_DLLS ${path})
  endforeach()
endif()

# raruz_find_codecs(TARGET): an interface target with the image codec library and the
# JPEG and PNG decoders. On Linux they are Debian's shared libraries; on Windows the
# static ones scripts/setup-windows.sh cross-built, linked with everything they need.
function(raruz_find_codecs target)
  find_package(PkgConfig REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  add_library(${target} INTERFACE)
  if(WIN32)
    pkg_check_modules(GraphicsMagick REQUIRED GraphicsMagick)
    # The static library's flags (-D_LIB: its functions are not imported from a DLL), and
    # the archives it needs after it, in its order. Each is the static archive (MinGW's zlib
    # also has an import library, which the linker would prefer); the threads library
    # stays the DLL the compiler's unwinder uses.
    target_compile_options(${target} INTERFACE ${GraphicsMagick_STATIC_CFLAGS})
    set(archives)
    foreach(name IN LISTS GraphicsMagick_STATIC_LIBRARIES)
      if(name STREQUAL "pthread")
        list(APPEND archives ${name})
        continue()
      endif()
      find_library(RARUZ_STATIC_${name} NAMES lib${name}.a
        HINTS ${GraphicsMagick_STATIC_LIBRARY_DIRS} REQUIRED)
      list(APPEND archives ${RARUZ_STATIC_${name}})
    endforeach()
    target_link_libraries(${target} INTERFACE ${archives} JPEG::JPEG PNG::PNG)
  else()
    pkg_check_modules(GraphicsMagick REQUIRED IMPORTED_TARGET GraphicsMagick)
    target_link_libraries(${target} INTERFACE PkgConfig::GraphicsMagick JPEG::JPEG PNG::PNG)
  endif()
endfunction()

# raruz_windows_library(TARGET): the DLL is RARUZezAvudad.dll with the import library
# libRARUZezAvudad.dll.a, and exports exactly what is marked for export. Nothing in this
# tree rests on the linker's auto-import of data: a symbol used without its import
# declaration fails the link.
function(raruz_windows_library target)
  if(NOT WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  target_link_options(${target} PRIVATE -Wl,--disable-auto-import -Wl,--exclude-all-symbols)
  target_link_options(${target} INTERFACE $<BUILD_INTERFACE:-Wl,--disable-auto-import>
    -shared-libgcc)  # a host catches the DLL's exceptions only through the shared unwinder
  install(FILES ${RARUZ_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(RARUZ_PC_LINK_EXTRA " -shared-libgcc" PARENT_SCOPE)
endfunction()

# A path of the build or source tree as the programs of this build name it: as it is on
# Linux; on Windows under Wine, on the drive that Wine maps to the root of the file system
# ("Z:" before an absolute path).
if(WIN32 AND CMAKE_HOST_UNIX)
  set(RARUZ_NATIVE_ROOT "Z:")
else()
  set(RARUZ_NATIVE_ROOT "")
endif()
