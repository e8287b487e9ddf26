// Byte ranges of a Range request header ("bytes=0-99,200-", "bytes=-500"),
// resolved against the size of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace selvane {

struct ByteRange {
    std::uint64_t first = 0, last = 0;  // inclusive
    bool open_ended = false;            // "bytes=N-": to the end of the file
    std::uint64_t length() const { return last - first + 1; }
};

struct RangeRequest {
    enum Kind {
        Whole,          // no header, another unit or a malformed header: serve the whole file
        Ranges,         // at least one satisfiable range
        Unsatisfiable,  // ranges given, none inside the file
    };
    Kind kind = Whole;
    std::vector<ByteRange> ranges;
};

// At most this many ranges are honoured; a header with more is ignored.
inline constexpr std::size_t kMaxByteRanges = 32;

RangeRequest parse_range_header(const std::string& header, std::uint64_t size);

}  // namespace selvane
