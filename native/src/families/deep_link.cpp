// plugin:deep-link|get_current and the event "deep-link://new-url": links of
// the app's own schemes (configuration: plugins["deep-link"]["schemes"])
// given at launch or forwarded by a second launch. Links of other schemes
// are ignored.
#include <algorithm>

#include "app/context.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/launch_links.hpp"
#include "families/families.hpp"

namespace selvane {
namespace {

// Scheme names ignore case, so both sides of the comparison go through here. The unsigned char
// parameter matters: tolower is undefined for negative values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

class DeepLinkFamily : public Family {
public:
    ~DeepLinkFamily() override {
        // The handler given in init captures this object, so it is replaced by an empty one before
        // the object goes. If init never ran, nothing was registered and nothing is touched.
        if (listening_) LaunchLinks::instance().on_new({});
    }
    std::string name() const override { return "deep-link"; }

    result<void> init(FamilyHost& host) override {
        const auto& plugins = host.context.config.plugins;
        // On a const json, [] with a missing key is undefined, hence contains() first. A missing
        // or malformed entry leaves the scheme list empty, and then no link matches.
        if (plugins.contains("deep-link") && plugins["deep-link"].is_object()) {
            const auto& cfg = plugins["deep-link"];
            if (cfg.contains("schemes") && cfg["schemes"].is_array())
                for (const auto& s : cfg["schemes"])
                    if (s.is_string() && !s.get<std::string>().empty())
                        schemes_.push_back(lower(s.get<std::string>()));
        }
        EventHub* events = &host.events;
        // Registered after the schemes are read, so that a link arriving at once meets the full
        // list.
        LaunchLinks::instance().on_new([this, events](const std::vector<std::string>& urls) {
            auto ours = filter(urls);
            if (!ours.empty()) events->emit(kDeepLinkEvent, ours);
        });
        listening_ = true;
        return {};
    }

    bool handle(const std::string& command, Invoke&, Reply& reply) override {
        if (command != "get_current") return false;
        auto ours = filter(LaunchLinks::instance().current());
        // With no matching link the page gets null, not an empty list.
        if (ours.empty())
            reply.resolve(nullptr);
        else
            reply.resolve(ours);
        return true;
    }

private:
    std::vector<std::string> filter(const std::vector<std::string>& urls) const {
        std::vector<std::string> out;
        for (const auto& u : urls) {
            auto colon = u.find(':');
            if (colon == std::string::npos || colon == 0) continue;
            if (std::find(schemes_.begin(), schemes_.end(), lower(u.substr(0, colon))) != schemes_.end())
                out.push_back(u);
        }
        return out;
    }

    // Lower case and not empty; filled by init and only read afterwards.
    std::vector<std::string> schemes_;
    bool listening_ = false;
};

}  // namespace

FamilyPtr make_deep_link_family() { return std::make_unique<DeepLinkFamily>(); }

}  // namespace selvane
