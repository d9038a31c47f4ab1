// An input stream over bytes in memory, with the semantics of the standard string
// stream: the buffer keeps a private copy of the bytes, so the caller's memory may go
// away while the stream lives. Besides the standard reads it lends the unread bytes in
// place, for decoders that walk them without another copy.
#pragma once

#include <cstddef>
#include <ios>
#include <istream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace KV {

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_momerybuf : public std::basic_streambuf<CharT, Traits> {
 public:
  using char_type = CharT;
  using traits_type = Traits;
  using int_type = typename Traits::int_type;
  using pos_type = typename Traits::pos_type;
  using off_type = typename Traits::off_type;

  // Copies `count` characters at `data`; throws std::bad_alloc when they do not fit.
  basic_momerybuf(const CharT* data, std::size_t count) : bytes_(data, data + count) {
    CharT* begin = bytes_.data();
    this->setg(begin, begin, begin + bytes_.size());
  }
  basic_momerybuf(const basic_momerybuf&) = delete;
  basic_momerybuf& operator=(const basic_momerybuf&) = delete;

  // The characters not yet read, in place.
  std::span<const CharT> unread() const {
    return {this->gptr(), static_cast<std::size_t>(this->egptr() - this->gptr())};
  }
  // Marks `count` characters as read; at most unread().size().
  void consume(std::size_t count) { this->setg(this->eback(), this->gptr() + count, this->egptr()); }

 protected:
  std::streamsize showmanyc() override {
    const auto left = this->egptr() - this->gptr();
    return left > 0 ? static_cast<std::streamsize>(left) : -1;
  }

  // Everything is in the get area from the start: past it is the end of the data.
  int_type underflow() override { return Traits::eof(); }

  int_type pbackfail(int_type c) override {
    if (this->gptr() == this->eback()) return Traits::eof();
    if (Traits::eq_int_type(c, Traits::eof())) {
      this->gbump(-1);
      return Traits::not_eof(c);
    }
    // The copy is private and read-only in use: only the character that was there
    // can be put back.
    if (!Traits::eq(Traits::to_char_type(c), this->gptr()[-1])) return Traits::eof();
    this->gbump(-1);
    return c;
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which = std::ios_base::in) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = this->gptr() - this->eback();
    if (dir == std::ios_base::end) base = this->egptr() - this->eback();
    return seekpos(pos_type(base + off), which);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in) override {
    const off_type to = off_type(pos);
    if (!(which & std::ios_base::in) || to < 0 || to > this->egptr() - this->eback()) {
      return pos_type(off_type(-1));
    }
    this->setg(this->eback(), this->eback() + to, this->egptr());
    return pos;
  }

 private:
  std::vector<CharT> bytes_;
};

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_imemorystream : public std::basic_istream<CharT, Traits> {
 public:
  // Copies `count` characters at `data`; throws std::bad_alloc when they do not fit.
  basic_imemorystream(const CharT* data, std::size_t count)
      : std::basic_istream<CharT, Traits>(nullptr), buf_(data, count) {
    this->init(&buf_);
  }

  basic_momerybuf<CharT, Traits>* rdbuf() const {
    return const_cast<basic_momerybuf<CharT, Traits>*>(&buf_);
  }

 private:
  basic_momerybuf<CharT, Traits> buf_;
};

using momerybuf = basic_momerybuf<char>;
using imemorystream = basic_imemorystream<char>;

}  // namespace KV
