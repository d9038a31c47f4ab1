/// \file
/// Marks what the library exports. Everything else stays hidden, so a host sees only
/// the store classes, their records and the documented C functions.
///   ELF: default visibility in a library built with hidden visibility.
///   Windows: exported when the DLL is built, imported from it in a host, so that no
///   data symbol (KVColorZero) rests on the linker's auto-import; a program that links
///   the library's objects themselves (RARUZ_STATIC) imports nothing.
#pragma once

#if defined(_WIN32)
#if defined(RARUZ_BUILDING_LIBRARY)
/// Marks a class or function that the library exports.
#define RARUZ_API __declspec(dllexport)
#elif defined(RARUZ_STATIC)
#define RARUZ_API
#else
#define RARUZ_API __declspec(dllimport)
#endif
#else
/// Marks a class or function that the shared object exports.
#define RARUZ_API __attribute__((visibility("default")))
#endif
