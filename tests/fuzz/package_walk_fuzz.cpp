// Fuzz target: a package container from outside, walked entry by entry as its readers
// walk it: no entry size may take a read past the file. The entries found are written
// into a new package, which must read back as the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "package/ie_file_module.h"

namespace {

struct Entry {
  char tag[5];
  std::uint32_t value;
  std::vector<std::uint8_t> payload;
  bool operator==(const Entry& o) const {
    return std::strcmp(tag, o.tag) == 0 && value == o.value && payload == o.payload;
  }
};

// A tag as a writer takes it back: its bytes up to the first NUL.
void NormalTag(char (&out)[5], const char* in) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, in, strnlen(in, 4));
}

// Every entry whose payload lies wholly inside the file, in order; false when the file
// is no package at all. An entry that claims more than is left ends the walk.
bool Walk(const std::wstring& path, char (&tag)[5], std::vector<Entry>& entries) {
  CJXIEFileModule package;
  if (package.OpenPackage(path.c_str()) != 1) return false;
  NormalTag(tag, package.m_Header.Tag);
  IEEntryHeader header;
  while (package.ReadEntryHeader(&header) == 1) {
    const std::uint64_t at = package.GetPosition();
    const std::uint64_t length = package.GetLength();
    if (at > length || header.Size > length - at) break;
    Entry e{};
    NormalTag(e.tag, header.Tag);
    e.value = header.Value;
    e.payload.resize(header.Size);
    if (header.Size > 0 && package.Read(e.payload.data(), header.Size) != header.Size) std::abort();
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& scratch = raruz::fuzz::Scratch::Get();
  const std::wstring in = scratch.Write("in.pak", data, size);
  if (in.empty()) return 0;
  char tag[5];
  std::vector<Entry> entries;
  if (!Walk(in, tag, entries)) std::abort();  // any file that exists opens

  const std::wstring out = scratch.PathOf("out.pak");
  {
    CJXIEFileModule package;
    if (package.CreatePackage(out.c_str(), tag) != 1) std::abort();
    for (const Entry& e : entries) {
      if (package.WriteEntry(e.tag, static_cast<std::uint32_t>(e.payload.size()),
                             e.payload.data(), e.value) != 1) {
        std::abort();
      }
    }
    package.Close();
  }
  char again_tag[5];
  std::vector<Entry> again;
  if (!Walk(out, again_tag, again)) std::abort();
  if (std::strcmp(tag, again_tag) != 0 || again != entries) std::abort();
  CJXIEFileModule reread;
  if (reread.OpenPackage(out.c_str()) != 1 ||
      reread.m_Header.Count != static_cast<std::int32_t>(entries.size())) {
    std::abort();
  }
  return 0;
}
