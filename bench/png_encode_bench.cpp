// The native PNG encoder of flattened plan pictures on its own, without the
// bridge's transport: a 3,000 x 2,000 canvas of one colour with a few shapes
// (what a plan over a plain picture gives) and one of noise over a gradient
// (closer to an X-ray). Prints the median and p95 of 20 encodings each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "families/png_encode.hpp"

using namespace selvane;

namespace {

constexpr std::uint32_t kW = 3000, kH = 2000;

bytes flat_with_shapes() {
    bytes px(std::size_t{kW} * kH * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = 30, px[i + 1] = 40, px[i + 2] = 60, px[i + 3] = 255;
    for (std::uint32_t k = 0; k < 100; ++k)
        for (std::uint32_t y = 100 + k / 25 * 90; y < 104 + k / 25 * 90; ++y)
            for (std::uint32_t x = 100 + k % 25 * 110; x < 180 + k % 25 * 110; ++x)
                px[(std::size_t{y} * kW + x) * 4] = 239;
    return px;
}

bytes noisy() {
    std::mt19937 rng(1);
    bytes px(std::size_t{kW} * kH * 4);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const auto v = static_cast<std::uint8_t>((x + y) * 200 / (kW + kH) + rng() % 12);
            std::uint8_t* p = &px[(std::size_t{y} * kW + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return px;
}

int measure(const char* what, const bytes& px) {
    std::vector<double> ms;
    std::size_t size = 0;
    for (int i = 0; i < 22; ++i) {
        const auto t = std::chrono::steady_clock::now();
        auto png = encode_png_rgba(px.data(), px.size(), kW, kH);
        const auto d =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        if (!png) return 1;
        size = png->size();
        if (i >= 2) ms.push_back(d);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("[bench] native PNG encoder, 3,000 x 2,000 %s: median %.1f ms, p95 %.1f ms, %zu bytes\n",
                what, ms[ms.size() / 2], ms[ms.size() * 95 / 100], size);
    return 0;
}

}  // namespace

int main() {
    return measure("plain picture with 100 shapes", flat_with_shapes()) | measure("noisy gradient", noisy());
}
