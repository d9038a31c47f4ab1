// The Win32 backend's own header: windows.h without its min/max macros and rarely used
// parts, and the conversions between the contract's types and Win32's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/os.h"

namespace raruz::platform::win32 {

inline HANDLE ToHandle(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline OsHandle FromHandle(HANDLE handle) { return reinterpret_cast<OsHandle>(handle); }

// UTF-8 to the UTF-16 the wide calls take; false for bytes that are no UTF-8.
bool Utf8ToWide(const std::string& utf8, std::wstring* wide);
// UTF-16 to UTF-8; false for a lone surrogate.
bool WideToUtf8(const std::wstring& wide, std::string* utf8);

}  // namespace raruz::platform::win32
