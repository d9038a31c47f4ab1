// What the tool's fuzz targets share: the input cut into named files in the target's
// private folder, and a command run as tpltool's main runs it, with its output kept
// in memory. A command may fail only as the tool reports failures (ToolError); anything
// else escaping it, or the words the tool prints for a failure it does not know, is a
// finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "files/input_file.h"
#include "files/tool_error.h"
#include "inspect/warnings.h"

namespace raruz::fuzz {

// The path in the private folder, as the tool takes paths.
inline std::string ToolPath(const char* name) {
  const std::wstring wide = Scratch::Get().PathOf(name);
  return std::string(wide.begin(), wide.end());
}

// Writes `name` in the private folder; false when it cannot be written.
inline bool WriteToolFile(const char* name, const std::uint8_t* data, std::size_t size) {
  return !Scratch::Get().Write(name, data, size).empty();
}

// Files packed one after the other: a byte naming the file (an index into `names`), a
// 3-byte little-endian length, the bytes (the last file may be cut short). Returns the
// index of each file written, in order; a name given twice is written again.
inline std::vector<std::size_t> WriteBundle(const std::uint8_t* data, std::size_t size,
                                            const std::vector<const char*>& names) {
  std::vector<std::size_t> written;
  std::size_t at = 0;
  while (size - at >= 4) {
    const std::size_t name = data[at] % names.size();
    const std::size_t length = data[at + 1] | data[at + 2] << 8 | std::size_t(data[at + 3]) << 16;
    at += 4;
    const std::size_t n = length < size - at ? length : size - at;
    if (!WriteToolFile(names[name], data + at, n)) std::abort();
    written.push_back(name);
    at += n;
  }
  return written;
}

// Runs `command` as the tool's main does: its inputs recorded, standard output and
// error kept in memory, its warnings taken. Returns whether it ended without a
// ToolError, and what it printed on standard output and on standard error.
template <typename Command>
bool RunTool(Command command, std::string* printed = nullptr, std::string* said = nullptr) {
  static std::stringstream out, err;
  out.str({});
  err.str({});
  out.clear();
  err.clear();
  std::streambuf* const cout = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const cerr = std::cerr.rdbuf(err.rdbuf());
  bool ok = true;
  try {
    const tpltool::CommandInputs inputs;
    command();
  } catch (const tpltool::ToolError&) {
    ok = false;
  } catch (const std::exception& e) {  // not a failure the tool knows how to report
    std::fprintf(stderr, "escaped the command: %s\n", e.what());
    std::abort();
  } catch (...) {
    std::abort();
  }
  std::cout.rdbuf(cout);
  std::cerr.rdbuf(cerr);
  tpltool::TakeWarnings();
  const std::string text = out.str() + err.str();
  if (text.find("in a way it does not know") != std::string::npos) {
    std::fprintf(stderr, "%s", text.c_str());
    std::abort();
  }
  if (printed != nullptr) *printed = out.str();
  if (said != nullptr) *said = err.str();
  return ok;
}

}  // namespace raruz::fuzz
