#pragma once

#include <cstddef>
#include <string_view>
#include <variant>

// `count` bytes of a file from byte `first` on.
struct ByteRange {
  std::size_t first = 0;
  std::size_t count = 0;
};

// A range that lies wholly past the end of the file.
struct UnsatisfiableRange {};

// What a request's Range header asks of a file: nothing apart (no header, or
// one this server does not read, such as several ranges or another unit; the
// whole file is answered), one range of it, or a range past its end.
using RangeAsked = std::variant<std::monostate, ByteRange, UnsatisfiableRange>;

// Reads one `bytes=first-last`, `bytes=first-` or `bytes=-suffix` range of a
// file of `size` bytes; a last byte past the end stands for the end.
RangeAsked range_asked(std::string_view header, std::size_t size);
