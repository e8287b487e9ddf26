// plugin:image — pictures the page drew, encoded on the native side.
//
// encode_png: the raw RGBA pixels of a canvas (getImageData) as the body, with
// `width` and `height` headers; answers the PNG file's bytes. The engine's own
// encoder is slow on large canvases, the first time above all.
#include <charconv>
#include <memory>

#include "bridge/task_pool.hpp"
#include "families/families.hpp"
#include "families/png_encode.hpp"

namespace selvane {
namespace {

constexpr const char kEncodePng[] = "encode_png";

class ImageFamily : public Family {
public:
    std::string name() const override { return "image"; }

    result<void> init(FamilyHost& host) override {
        tasks_ = &host.tasks;
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command != kEncodePng) return false;
        encode_png(call, reply);
        return true;
    }

private:
    // A header holding a whole number (decimal digits only).
    static result<std::uint64_t> side(const Invoke& call, const char* key) {
        auto it = call.headers.find(key);
        if (it == call.headers.end())
            return fail(invalid_args(kEncodePng, key,
                                     "command encode_png expects the pixels as the raw body with width and "
                                     "height headers"));
        const std::string& text = it->second;
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail(invalid_args(kEncodePng, key, "not a whole number: \"" + text + "\""));
        return v;
    }

    void encode_png(Invoke& call, Reply& reply) {
        if (!std::holds_alternative<bytes>(call.body))
            return reply.reject(invalid_args(
                kEncodePng, "body",
                "command encode_png expects the pixels as the raw body with width and height headers"));
        auto width = side(call, "width");
        if (!width) return reply.reject(width.err());
        auto height = side(call, "height");
        if (!height) return reply.reject(height.err());
        auto pixels = std::make_shared<bytes>(std::move(std::get<bytes>(call.body)));
        // Checked here too, so bad input is refused without a trip to the pool.
        if (auto problem = rgba_size_problem(pixels->size(), *width, *height); !problem.empty())
            return reply.reject(invalid_args(kEncodePng, "body", problem));
        tasks_->spawn([r = std::make_shared<Reply>(std::move(reply)), pixels,
                       w = static_cast<std::uint32_t>(*width), h = static_cast<std::uint32_t>(*height)] {
            auto png = encode_png_rgba(pixels->data(), pixels->size(), w, h);
            if (!png) return r->reject(png.err());
            r->resolve_bytes(std::move(*png));
        });
    }

    TaskPool* tasks_ = nullptr;
};

}  // namespace

FamilyPtr make_image_family() { return std::make_unique<ImageFamily>(); }

}  // namespace selvane
