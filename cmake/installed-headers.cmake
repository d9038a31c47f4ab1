# The installed form of the public headers. A host's include path is the prefix's
# include folder alone: the umbrella header lies there, and every other header under
# RARUZezAvudad/, so the library's folder names (platform/, image/, ...) cannot clash
# with a host's own. In the source tree the headers include each other from the
# checkout's top ("stores/key_records.h"); their installed copies name the same files
# under RARUZezAvudad/ ("RARUZezAvudad/stores/key_records.h"). Nothing else changes.
#
# raruz_stage_public_headers(OUT_DIR HEADER...) writes those copies into OUT_DIR when
# their text changed, removes any other file there, and makes CMake configure again
# when a public header is edited.
function(raruz_stage_public_headers out_dir)
  set(wanted)
  foreach(header IN LISTS ARGN)
    set(source ${PROJECT_SOURCE_DIR}/${header})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX REPLACE "(#[ \t]*include[ \t]*\")([^\"]+\")" "\\1RARUZezAvudad/\\2" text "${text}")
    if(header STREQUAL "RARUZezAvudad.h")
      set(staged ${out_dir}/${header})
    else()
      set(staged ${out_dir}/RARUZezAvudad/${header})
    endif()
    set(old "")
    if(EXISTS ${staged})
      file(READ ${staged} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${staged} "${text}")
    endif()
    list(APPEND wanted ${staged})
  endforeach()
  # A header that is no longer public (moved, renamed, dropped) leaves no stale copy.
  file(GLOB_RECURSE present ${out_dir}/*)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST wanted)
      file(REMOVE ${file})
    endif()
  endforeach()
endfunction()
