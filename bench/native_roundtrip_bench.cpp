// The bridge's own share of a round trip: Router dispatch, permission check,
// family, Reply, without the web view's transport. Prints the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/build_context.hpp"
#include "bridge/router.hpp"
#include "support/null_runtime.hpp"

using namespace selvane;

namespace {
// Answers each command with its own arguments, so the family adds next to no work of its own to
// the measured time.
class Echo : public Family {
public:
    std::string name() const override { return "path"; }
    bool handle(const std::string&, Invoke& call, Reply& reply) override {
        reply.resolve(call.args());
        return true;
    }
};
}  // namespace

int main() {
    AppContext ctx = build_app_context([](const std::string&) { return std::nullopt; });
    test_support::NullRuntime runtime;
    TaskPool pool(1);
    Router router(ctx, runtime, pool);
    router.register_core_family(std::make_unique<Echo>());
    constexpr int kCalls = 10000;
    std::vector<double> us;
    us.reserve(kCalls);
    int answered = 0;
    // The first 500 rounds warm up caches and allocations and are not recorded; with them the loop
    // makes 10,500 dispatches.
    for (int i = 0; i < kCalls + 500; ++i) {
        // Building the call with its JSON arguments and the Reply falls inside the measured time,
        // not just the dispatch.
        const auto t = std::chrono::steady_clock::now();
        Invoke call{"plugin:path|join", json{{"paths", json::array({"a", "b"})}}, {}, Caller{"main", kAppOrigin}};
        router.dispatch(std::move(call), Reply([&](Answer) { ++answered; }));
        const auto d = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
        if (i >= 500) us.push_back(d);
    }
    std::sort(us.begin(), us.end());
    // With 10,000 sorted samples the median is index 5,000 and p95 is index 9,500.
    std::printf("[bench] native dispatch (router, permission check, family, reply) over %d calls: median %.2f µs, p95 %.2f µs\n",
                kCalls, us[us.size() / 2], us[us.size() * 95 / 100]);
    // An unanswered or doubly answered call changes the count and so the exit status.
    return answered == kCalls + 500 ? 0 : 1;
}
