// PNG encoding of raw RGBA pixels (8 bits a channel, rows top to bottom, not
// premultiplied: what a canvas's getImageData gives).
//
// Rows are filtered with "Up" and deflated at zlib's fastest level, in bands
// compressed side by side and joined into one zlib stream. A picture whose
// every pixel is opaque is written as RGB: the same pixels, a quarter less to
// compress. Thread-safety: a pure function; it starts and joins its own threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/invoke.hpp"
#include "bridge/result.hpp"

namespace selvane {

// The largest side accepted, as WebKit's canvas allows.
inline constexpr std::uint32_t kMaxPngSide = 32767;

// Why `size` bytes cannot be a width x height RGBA picture ("" when they can).
std::string rgba_size_problem(std::size_t size, std::uint64_t width, std::uint64_t height);

// The PNG file of the pixels, or the reason they cannot be one.
result<bytes> encode_png_rgba(const std::uint8_t* rgba, std::size_t size, std::uint32_t width,
                              std::uint32_t height);

}  // namespace selvane
