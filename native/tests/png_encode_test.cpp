// The PNG encoder of canvas pixels, read back by libpng: the same pixels in
// every shape the bands can cut, and the refusals of pixels that cannot be
// the picture. libpng stops reading once it has the rows, so the chunks' CRCs
// and the zlib stream's end and Adler-32 are checked here with zlib itself.
#include "families/png_encode.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>

using namespace selvane;

namespace {

struct Decoded {
    std::uint32_t width = 0, height = 0;
    int color_type = -1;
    bytes rgba;
    std::string error;
};

Decoded decode(const bytes& png) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {0, 0, -1, {}, image.message};
    d.width = image.width;
    d.height = image.height;
    d.color_type = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) d.error = image.message;
    png_image_free(&image);
    return d;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// "" when every chunk's CRC holds and the IDAT data inflate, Adler-32 and
// all, to exactly `raw_size` bytes; else what is wrong.
std::string stream_problem(const bytes& png, std::size_t raw_size) {
    bytes idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t size = be32(&png[at]);
        if (at + 12 + size > png.size()) return "a chunk runs past the end";
        const std::uint8_t* type = &png[at + 4];
        if (crc32(0, type, size + 4) != be32(type + 4 + size)) return "a chunk's CRC is wrong";
        if (std::memcmp(type, "IDAT", 4) == 0) idat.insert(idat.end(), type + 4, type + 4 + size);
        at += 12 + size;
    }
    bytes raw(raw_size + 1);
    uLongf got = raw.size();
    const int rc = uncompress(raw.data(), &got, idat.data(), idat.size());
    if (rc != Z_OK) return "the zlib stream does not inflate: " + std::to_string(rc);
    if (got != raw_size) return "the zlib stream holds " + std::to_string(got) + " bytes";
    return {};
}

// Noise over a gradient (an X-ray is neither flat nor random); alpha as asked.
bytes picture(std::uint32_t w, std::uint32_t h, bool opaque, unsigned seed = 7) {
    std::mt19937 rng(seed);
    bytes px(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const unsigned base = (x + y) * 255 / (w + h);
            p[0] = static_cast<std::uint8_t>(base + rng() % 16);
            p[1] = static_cast<std::uint8_t>(base / 2 + rng() % 4);
            p[2] = static_cast<std::uint8_t>(255 - base);
            p[3] = opaque ? 255 : static_cast<std::uint8_t>(rng());
        }
    return px;
}

}  // namespace

TEST(EncodePngRgba, LibpngReadsBackTheSamePixels) {
    struct Case {
        std::uint32_t w, h;
        bool opaque;
    };
    const Case cases[] = {
        {1, 1, true},                       // one pixel, one band
        {1, 1, false},      {7, 3, false},  // fewer rows than a band
        {300, 600, true},                   // bands of equal height
        {301, 577, false},                  // a short last band
        {2000, 65, true},                   // one band short of two
        {3, 1000, false},                   // narrow and tall: many thin bands
        {3000, 2000, true},                 // a plan picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) +
                     (c.opaque ? " opaque" : " with alpha"));
        const bytes px = picture(c.w, c.h, c.opaque);
        auto png = encode_png_rgba(px.data(), px.size(), c.w, c.h);
        ASSERT_TRUE(png) << png.err();
        const std::size_t channels = c.opaque ? 3 : 4;
        EXPECT_EQ(stream_problem(*png, std::size_t{c.h} * (1 + c.w * channels)), "");
        const Decoded d = decode(*png);
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        // Opaque pictures are stored without their alpha channel.
        EXPECT_EQ(d.color_type, c.opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA);
        EXPECT_TRUE(d.rgba == px) << "the decoded pixels differ";
    }
}

TEST(EncodePngRgba, RefusesPixelsThatCannotBeThePicture) {
    const bytes px(4 * 4 * 4, 9);
    struct Case {
        std::size_t size;
        std::uint32_t w, h;
        const char* error;
    };
    const Case cases[] = {
        {63, 4, 4, "the pixels are 63 bytes, expected 4 x 4 x 4 = 64 bytes"},  // a short buffer
        {64, 4, 3, "the pixels are 64 bytes, expected 4 x 3 x 4 = 48 bytes"},  // the wrong size
        {64, 8, 2, ""},  // the same bytes, another shape: fine
        {0, 0, 4, "the picture has no pixels (0 x 4)"},
        {0, 4, 0, "the picture has no pixels (4 x 0)"},
        {64, 32768, 1, "the picture is larger than 32767 pixels a side (32768 x 1)"},
    };
    for (const auto& c : cases) {
        auto png = encode_png_rgba(px.data(), c.size, c.w, c.h);
        if (*c.error) {
            ASSERT_FALSE(png) << c.error;
            EXPECT_EQ(png.err(), c.error);
        } else {
            EXPECT_TRUE(png) << png.err();
        }
    }
    // Sides whose product would overflow 32 bits are still measured right.
    EXPECT_EQ(rgba_size_problem(16, 32767, 32767),
              "the pixels are 16 bytes, expected 32767 x 32767 x 4 = 4294705156 bytes");
}
