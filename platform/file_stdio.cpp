// CStdioFile: one buffer over CFile's descriptor, holding either read-ahead bytes or
// bytes waiting to be written; the logical position is the descriptor's, corrected by
// what the buffer holds.
#include <algorithm>
#include <cstring>

#include "platform/file.h"

// Serves small reads and writes from a single buffer whose role m_bWriting selects. While reading,
// the descriptor stands ahead of the caller by the unread bytes; while writing, it stands behind
// by the pending ones. Each switch of direction therefore settles the buffer first: reads call
// WritePending, writes call DropReadAhead. Position and length are computed from the descriptor
// and the buffer together.
CStdioFile::CStdioFile(const wchar_t* path, unsigned openFlags) {
  CFileException error;
  if (!Open(path, openFlags, &error)) throw error;
}

CStdioFile::~CStdioFile() {
  try {
    Close();
  } catch (...) {
    // Destructors never throw; the descriptor is closed by Close on every path.
  }
}

bool CStdioFile::Open(const wchar_t* path, unsigned openFlags, CFileException* error) {
  if (IsOpen()) return CFile::Open(path, openFlags, error);  // reports the misuse
  ResetBuffers();
  m_bText = !(openFlags & typeBinary);
  return CFile::Open(path, openFlags, error);
}

void CStdioFile::ResetBuffers() {
  m_buffer.clear();
  m_nReadPos = 0;
  m_bWriting = false;
}

// Replaces the buffer, so it may run only when every read-ahead byte is consumed and nothing waits
// to be written. On an exception the buffer is emptied, so its filler bytes are never taken for
// file data.
bool CStdioFile::Refill() {
  m_buffer.resize(kBufferSize);
  m_nReadPos = 0;
  try {
    m_buffer.resize(CFile::Read(m_buffer.data(), kBufferSize));
  } catch (...) {
    m_buffer.clear();
    throw;
  }
  return !m_buffer.empty();
}

int CStdioFile::PeekByte() {
  if (m_nReadPos == m_buffer.size() && !Refill()) return -1;
  return static_cast<unsigned char>(m_buffer[m_nReadPos]);
}

void CStdioFile::WritePending() {
  if (!m_bWriting) return;
  // The bytes leave the buffer before the write, so after a failure a later Close does not write
  // them a second time.
  const std::string pending = std::move(m_buffer);
  ResetBuffers();
  CFile::Write(pending.data(), static_cast<std::uint32_t>(pending.size()));
}

void CStdioFile::DropReadAhead() {
  if (m_bWriting) return;
  const std::size_t unread = m_buffer.size() - m_nReadPos;
  ResetBuffers();
  // With 65536 bytes read and 100 consumed, the descriptor moves back 65436, to where the caller
  // believes it is.
  if (unread > 0) CFile::Seek(-static_cast<std::int64_t>(unread), current);
}

char* CStdioFile::ReadString(char* buffer, std::uint32_t max) {
  if (max == 0) return nullptr;
  ThrowIfClosed();
  WritePending();
  std::uint32_t n = 0;
  bool ended = false;
  // One byte stays reserved for the NUL; a `max` of 1 reads nothing and returns an empty string,
  // not null.
  while (n + 1 < max) {
    const int c = PeekByte();
    if (c < 0) {
      ended = true;
      break;
    }
    ++m_nReadPos;
    // The CR is already consumed, so this peek may refill the buffer without losing it. A CR
    // before anything but LF is kept.
    if (m_bText && c == '\r' && PeekByte() == '\n') continue;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return (ended && n == 0) ? nullptr : buffer;
}

bool CStdioFile::ReadString(std::string& line) {
  ThrowIfClosed();
  WritePending();
  line.clear();
  bool any = false;
  for (int c; (c = PeekByte()) >= 0;) {
    ++m_nReadPos;
    // Set before the LF test, so an empty line returns true and differs from the end of the file.
    any = true;
    if (c == '\n') break;
    if (m_bText && c == '\r' && PeekByte() == '\n') continue;
    line += static_cast<char>(c);
  }
  return any;
}

void CStdioFile::WriteString(const char* text) {
  Write(text, static_cast<std::uint32_t>(std::strlen(text)));
}

std::uint32_t CStdioFile::Read(void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  WritePending();
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    if (m_nReadPos == m_buffer.size()) {
      // Large reads bypass the buffer.
      if (count - done >= kBufferSize) return done + CFile::Read(out + done, count - done);
      if (!Refill()) break;
    }
    const std::size_t take = std::min<std::size_t>(count - done, m_buffer.size() - m_nReadPos);
    std::memcpy(out + done, m_buffer.data() + m_nReadPos, take);
    m_nReadPos += take;
    done += static_cast<std::uint32_t>(take);
  }
  return done;
}

void CStdioFile::Write(const void* buffer, std::uint32_t count) {
  ThrowIfClosed();
  DropReadAhead();
  // Any pending bytes plus a count of kBufferSize or more exceed the limit, so they go out before
  // the direct write below and order is kept.
  if (m_buffer.size() + count > kBufferSize) WritePending();
  if (count >= kBufferSize) {
    CFile::Write(buffer, count);
    return;
  }
  m_bWriting = true;
  m_buffer.append(static_cast<const char*>(buffer), count);
}

std::uint64_t CStdioFile::Seek(std::int64_t offset, unsigned from) {
  ThrowIfClosed();
  WritePending();
  const auto unread = static_cast<std::int64_t>(m_buffer.size() - m_nReadPos);
  ResetBuffers();
  // With 4000 bytes unread, moving 10 from the current position asks the descriptor for -3990.
  return CFile::Seek(from == current ? offset - unread : offset, from);
}

std::uint64_t CStdioFile::GetPosition() const {
  const std::uint64_t pos = CFile::GetPosition();
  return m_bWriting ? pos + m_buffer.size() : pos - (m_buffer.size() - m_nReadPos);
}

std::uint64_t CStdioFile::GetLength() const {
  const std::uint64_t length = CFile::GetLength();
  // Pending bytes may overwrite or extend: at length 100 and descriptor 90, 30 pending bytes give
  // 120.
  return m_bWriting ? std::max(length, CFile::GetPosition() + m_buffer.size()) : length;
}

void CStdioFile::SetLength(std::uint64_t length) {
  ThrowIfClosed();
  WritePending();
  DropReadAhead();
  CFile::SetLength(length);
}

void CStdioFile::Flush() {
  if (IsOpen()) WritePending();
}

void CStdioFile::Close() {
  if (!IsOpen()) return;
  try {
    WritePending();
  } catch (...) {
    // The descriptor is released even when the last write fails, then that error goes on to the
    // caller.
    CFile::Abort();
    throw;
  }
  ResetBuffers();
  CFile::Close();
}

void CStdioFile::Abort() {
  ResetBuffers();
  CFile::Abort();
}
