/*
 * Turns RGBA pixels into a PNG held in memory. After the size check, encode_png_rgba picks RGB or
 * RGBA and splits the rows into bands, and compress_band filters and deflates each on its own
 * thread, the first on the caller's. Once the threads have joined, the band checksums are combined
 * and the pieces are written in row order. The workers share the source pixels read-only and write
 * only to their own Band.
 */
#include "families/png_encode.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace selvane {
namespace {

// Bands narrower than this are not worth a thread of their own.
constexpr std::uint32_t kMinBandRows = 64;
constexpr unsigned kMaxBands = 8;

// PNG stores numbers with the high byte first: 258 becomes 0, 0, 1, 2.
void put_u32(bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the data alone, while the CRC covers the type letters and the data, hence size
// + 4 from start. start is an index because the inserts may move the buffer.
void put_chunk(bytes& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// A single alpha below 255 clears a bit that no later pixel can set again.
bool all_opaque(const std::uint8_t* rgba, std::size_t pixels) {
    std::uint8_t all = 0xff;
    for (std::size_t i = 0; i < pixels; ++i) all &= rgba[i * 4 + 3];
    return all == 0xff;
}

// ok stays false until deflate has succeeded, so an early return counts as failure. 1 is the
// Adler-32 of no data.
struct Band {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    bytes deflated;
    std::uint32_t adler = 1;
    std::size_t filtered_size = 0;
    bool ok = false;
};

// Filters the band's rows with "Up" (each byte minus the one above it; above
// the first row is zero) and deflates them as raw deflate data. Every band but
// the last ends on a byte boundary with a sync flush, so the bands join.
void compress_band(Band& band, const std::uint8_t* rgba, std::uint32_t width, bool rgb, bool last) {
    const std::size_t channels = rgb ? 3 : 4;
    // The extra byte holds the filter type. At width 100 an RGB line takes 301 bytes, read from
    // 400 source bytes.
    const std::size_t line = 1 + width * channels;
    const std::size_t src_line = static_cast<std::size_t>(width) * 4;
    bytes filtered(line * band.rows);
    for (std::uint32_t r = 0; r < band.rows; ++r) {
        const std::uint32_t y = band.first_row + r;
        const std::uint8_t* cur = rgba + y * src_line;
        // y counts from the top of the picture, so a band's first row is filtered against the last
        // source row of the band before it, as a decoder expects. Only picture row 0 has nothing
        // above.
        const std::uint8_t* up = y ? cur - src_line : nullptr;
        std::uint8_t* out = filtered.data() + r * line;
        *out++ = 2;
        // Differences wrap at 256: 5 below 10 is stored as 251, and the decoder's 251 + 10 wraps
        // back to 5.
        if (!rgb) {
            if (up)
                for (std::size_t i = 0; i < src_line; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
            else
                std::memcpy(out, cur, src_line);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                out[x * 3 + c] = static_cast<std::uint8_t>(cur[x * 4 + c] - (up ? up[x * 4 + c] : 0));
    }
    band.filtered_size = filtered.size();
    band.adler = static_cast<std::uint32_t>(adler32(1, filtered.data(), static_cast<uInt>(filtered.size())));

    z_stream z{};
    // Negative window bits ask for raw deflate with no header or checksum per band; those are
    // written once for the joined stream.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // deflateBound is meant for a finishing call, so the spare bytes leave room for the sync flush
    // marker.
    band.deflated.resize(deflateBound(&z, filtered.size()) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = band.deflated.data();
    z.avail_out = static_cast<uInt>(band.deflated.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    const int done = deflate(&z, flush);
    // A finishing call must report the stream's end; a flushed band reports Z_OK and must also
    // have taken in all its input.
    band.ok = last ? done == Z_STREAM_END : (done == Z_OK && z.avail_in == 0);
    band.deflated.resize(band.deflated.size() - z.avail_out);
    deflateEnd(&z);
}

}  // namespace

std::string rgba_size_problem(std::size_t size, std::uint64_t width, std::uint64_t height) {
    const std::string dims = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) return "the picture has no pixels (" + dims + ")";
    if (width > kMaxPngSide || height > kMaxPngSide)
        return "the picture is larger than " + std::to_string(kMaxPngSide) + " pixels a side (" + dims + ")";
    // Both sides are at most 32767 by now, so the 64-bit product cannot overflow.
    const std::uint64_t expected = width * height * 4;
    if (size != expected)
        return "the pixels are " + std::to_string(size) + " bytes, expected " + dims +
               " x 4 = " + std::to_string(expected) + " bytes";
    return {};
}

result<bytes> encode_png_rgba(const std::uint8_t* rgba, std::size_t size, std::uint32_t width,
                              std::uint32_t height) {
    if (auto problem = rgba_size_problem(size, width, height); !problem.empty()) return fail(problem);
    const bool rgb = all_opaque(rgba, static_cast<std::size_t>(width) * height);

    // One band per core, and no thinner than kMinBandRows rows. A band's
    // filtered bytes stay below 4 GiB, zlib's limit for one call.
    const std::size_t line = 1 + static_cast<std::size_t>(width) * (rgb ? 3 : 4);
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxBands);
    // With 8 cores, 200 rows give 200 / 64 = 3 bands of 67, 67 and 66 rows. hardware_concurrency
    // may be 0, which the clamp above turns into 1.
    count = std::min<unsigned>(count, std::max<std::uint32_t>(1, height / kMinBandRows));
    while (line * ((height + count - 1) / count) >= 0xffffffffu - 64) ++count;
    std::vector<Band> bands(count);
    const std::uint32_t per = (height + count - 1) / count;
    std::uint32_t row = 0;
    for (auto& b : bands) {
        b.first_row = row;
        b.rows = std::min(per, height - row);
        row += b.rows;
    }
    // If rounding up used the rows early, an empty band at the end would take the finishing flush
    // from the last real one.
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](const Band& b) { return b.rows == 0; }),
                bands.end());
    {
        // The threads join when this block closes, so the bands are complete before they are read
        // below.
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < bands.size(); ++i)
            workers.emplace_back(
                [&, i] { compress_band(bands[i], rgba, width, rgb, i + 1 == bands.size()); });
        compress_band(bands[0], rgba, width, rgb, bands.size() == 1);
    }

    std::uint32_t adler = 1;
    std::size_t deflated = 0;
    for (const auto& b : bands) {
        if (!b.ok) return fail("the picture could not be compressed");
        // Combining needs the length of the uncompressed, filtered bytes, and the bands must come
        // in row order.
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, b.adler, static_cast<z_off_t>(b.filtered_size)));
        deflated += b.deflated.size();
    }

    bytes out;
    // Each chunk adds 12 bytes for length, type and CRC. The signature and the fixed chunks need
    // 75 bytes, within the 128.
    out.reserve(deflated + 128 + 12 * bands.size());
    static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    bytes header;
    put_u32(header, width);
    put_u32(header, height);
    // Bit depth 8, colour type 2 for RGB or 6 for RGBA, then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(rgb ? 2 : 6), 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());
    // The zlib stream: its header (deflate, 32 KiB window, fastest level), the
    // bands' deflate data, one IDAT chunk each, and the Adler-32 of it all.
    const std::array<std::uint8_t, 2> zlib_head{0x78, 0x01};
    put_chunk(out, "IDAT", zlib_head.data(), zlib_head.size());
    for (const auto& b : bands) {
        for (std::size_t at = 0; at < b.deflated.size();) {
            // A PNG chunk length may not exceed 2^31 - 1. Decoders join the IDAT data, so a split
            // may fall anywhere.
            const std::size_t n = std::min<std::size_t>(b.deflated.size() - at, 0x7fffffff);
            put_chunk(out, "IDAT", b.deflated.data() + at, n);
            at += n;
        }
    }
    bytes tail;
    put_u32(tail, adler);
    put_chunk(out, "IDAT", tail.data(), tail.size());
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace selvane
