#include "commands/call_claude.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/claude_exchange.hpp"
#include "commands/claude_request.hpp"

namespace selvane {

const char* const kClaudeBusyText =
    "Too many Claude requests are running at once. Try again when one of them has finished.";

namespace {

struct ClaudeJob {
    ClaudeRequest request;
    ClaudeSettings settings;
    Reply reply;
};

// A few threads of the command's own, so that a slow reply never holds a
// worker of the shared pool. Accepts a job only while fewer than
// kMaxClaudeCalls are in flight, so every accepted job has a thread at once
// and nothing queues up without bound.
class ClaudeWorkers {
public:
    static ClaudeWorkers& get() {
        static ClaudeWorkers workers;
        return workers;
    }

    ~ClaudeWorkers() {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
        }
        cancel_ = true;  // running transfers end within about a second
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // False when the limit is reached; the job is then left untouched.
    bool try_start(ClaudeJob& job) {
        std::lock_guard lk(mu_);
        if (stopping_ || in_flight_ >= kMaxClaudeCalls) return false;
        ++in_flight_;
        queue_.push_back(std::move(job));
        if (threads_.size() < kMaxClaudeCalls) threads_.emplace_back([this] { run(); });
        cv_.notify_one();
        return true;
    }

private:
    ClaudeWorkers() = default;

    void run() {
        for (;;) {
            std::optional<ClaudeJob> job;
            {
                std::unique_lock lk(mu_);
                cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job.emplace(std::move(queue_.front()));
                queue_.pop_front();
            }
            result<std::string> answer = fail("Request failed: the request could not be completed.");
            try {
                answer = exchange_messages(job->request, job->settings, &cancel_);
            } catch (...) {
                // Nothing thrown leaves the command; the call still gets its answer.
            }
            job->request.wipe_key();
            {
                // Free the slot before answering, so the page may call again as soon
                // as it has the answer.
                std::lock_guard lk(mu_);
                --in_flight_;
            }
            if (answer.ok())
                job->reply.resolve(ClaudeResponse{std::move(answer).value()}.to_value());
            else
                job->reply.reject(answer.err());
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<ClaudeJob> queue_;
    std::vector<std::thread> threads_;
    unsigned in_flight_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
};

}  // namespace

bool handle_call_claude(Invoke& call, Reply& reply) {
    if (call.command != kCallClaudeCommand) return false;
    auto request = take_request_arg(call);
    if (!request) {
        reply.reject(request.err());
        return true;
    }
    ClaudeJob job{std::move(*request), ClaudeSettings::from_env(), std::move(reply)};
    if (!ClaudeWorkers::get().try_start(job)) {
        job.request.wipe_key();
        job.reply.reject(kClaudeBusyText);
    }
    return true;
}

}  // namespace selvane
