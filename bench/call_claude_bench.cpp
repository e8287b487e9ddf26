// Overhead of call_claude against a loopback stand-in for the Messages API:
// the time from handing the call to the command until its answer arrives,
// minus the stand-in's own time for the request. One call at a time, then
// four callers in parallel (the command's limit).
//
//   build/bench/call_claude_bench [calls=1000] [fake delay in ms=0]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/context.hpp"
#include "call_claude_fake.hpp"
#include "commands/app_commands.hpp"
#include "commands/call_claude.hpp"

using namespace selvane;
using selvane::testing::LoopbackFake;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the fraction: a duration of 1,500 ns gives 1.5.
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes its own copy, so sorting leaves the caller's samples in their order. The index is p times
// the count, rounded down: of 1,000 samples, 0.5 reads index 500 and 0.99 reads index 990. The
// min() keeps p = 1 on the last element instead of one past it, and no samples give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One call from start to answer; false when it failed.
bool timed_call(const json& args, std::vector<double>& totals, std::mutex& mu) {
    // The callback shares ownership of the promise, so it stays alive for as long as the reply
    // holds the callback, whichever thread answers.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Invoke call;
    call.command = "call_claude";
    call.body = args;
    call.caller = {"main", kAppOrigin};
    // The clock starts after the call is filled in but before the Reply is built, so the time
    // includes making the Reply and waking up from the future.
    const auto t0 = Clock::now();
    Reply reply([promise](Answer a) { promise->set_value(std::move(a)); }, "call_claude");
    handle_app_command(call, reply);
    Answer a = future.get();
    const double us = micros(Clock::now() - t0);
    if (!a.ok) {
        std::fprintf(stderr, "[bench] call failed: %s\n", a.error.c_str());
        return false;
    }
    // The time is already taken here, so waiting for another caller to release the lock does not
    // count towards it.
    std::lock_guard lk(mu);
    totals.push_back(us);
    return true;
}

// The times hold successful calls only, in the order they finished; the seconds are wall time for
// the whole run, so calls per second shows the gain from parallel callers.
struct Run {
    std::vector<double> totals;
    double seconds = 0;
};

// Splits the calls by stride: with 4 callers and 10 calls, caller 0 makes calls 0, 4 and 8, and
// caller 3 makes 3 and 7. A failed call ends that caller's share, while the others carry on.
Run run(unsigned callers, unsigned calls, const json& args) {
    Run r;
    std::mutex mu;
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned c = 0; c < callers; ++c) {
        // The caller number is captured by value because the loop changes it; the rest can be
        // references because the threads are joined before this function returns.
        threads.emplace_back([&, c] {
            for (unsigned i = c; i < calls; i += callers)
                if (!timed_call(args, r.totals, mu)) return;
        });
    }
    for (auto& t : threads) t.join();
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned calls = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1000;
    const int delay_ms = argc > 2 ? std::atoi(argv[2]) : 0;

    std::mutex fake_mu;
    std::vector<double> fake_times;
    const std::string reply =
        LoopbackFake::response(200, R"({"content":[{"type":"text","text":"An answer."}]})");
    LoopbackFake fake([&](LoopbackFake&, int fd, const std::string&) {
        const auto t0 = Clock::now();
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        LoopbackFake::send_all(fd, reply);
        const double us = micros(Clock::now() - t0);
        std::lock_guard lk(fake_mu);
        fake_times.push_back(us);
    });
    // Set before the warm-up, so that the loopback address is in the environment for the first
    // call.
    setenv("SELVANE_ANTHROPIC_BASE_URL", fake.base_url().c_str(), 1);

    const json args = {
        {"request",
         {{"api_key", "sk-bench"},
          {"messages", json::array({{{"role", "user"}, {"content", "What is the approach?"}}})},
          {"system", "You are an expert orthopedic surgical assistant."}}}};

    run(1, 20, args);  // warm-up: threads, name look-up, first connections
    {
        // Without this the fake's median for the first row would include warm-up requests.
        std::lock_guard lk(fake_mu);
        fake_times.clear();
    }

    std::printf("[bench] call_claude against a loopback stand-in, %u calls, stand-in delay %d ms\n", calls,
                delay_ms);
    std::printf("%-12s %10s %10s %10s %12s %12s %10s\n", "callers", "median us", "p90 us", "p99 us",
                "fake med us", "overhead us", "calls/s");
    for (unsigned callers : {1u, kMaxClaudeCalls}) {
        Run r = run(callers, calls, args);
        std::vector<double> fake_copy;
        {
            // The swap hands over this round's times and leaves an empty list for the next number
            // of callers.
            std::lock_guard lk(fake_mu);
            fake_copy.swap(fake_times);
        }
        // The overhead is the difference of two medians, not a median of per-call differences: 900
        // and 200 give 700.
        const double median = percentile(r.totals, 0.5);
        const double fake_median = percentile(fake_copy, 0.5);
        std::printf("%-12u %10.0f %10.0f %10.0f %12.0f %12.0f %10.0f\n", callers, median,
                    percentile(r.totals, 0.9), percentile(r.totals, 0.99), fake_median, median - fake_median,
                    static_cast<double>(r.totals.size()) / r.seconds);
        if (r.totals.size() != calls) {
            std::fprintf(stderr, "[bench] only %zu of %u calls succeeded\n", r.totals.size(), calls);
            return 1;
        }
    }
    return 0;
}
