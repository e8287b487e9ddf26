// One exchange with the Anthropic Messages API: builds the request from a
// ClaudeRequest, sends it with a libcurl handle made for this exchange alone,
// and turns the reply into the answer text or the error text the page shows.
//
// Thread-safety: exchange_messages() blocks for the whole transfer and may run
// on any thread; concurrent exchanges share nothing.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "bridge/result.hpp"
#include "commands/claude_request.hpp"

namespace selvane {

inline constexpr const char* kClaudeModel = "claude-sonnet-4-6";
inline constexpr int kClaudeMaxTokens = 1024;
inline constexpr const char* kAnthropicVersion = "2023-06-01";
inline constexpr const char* kDefaultAnthropicBaseUrl = "https://api.anthropic.com";

struct ClaudeSettings {
    std::string base_url = kDefaultAnthropicBaseUrl;
    // Connecting (name look-up, TCP and TLS) must finish within this time.
    long connect_timeout_ms = 30'000;
    // Once connected, the exchange fails when no byte moves for this long.
    // Generous: the API sends nothing until the whole reply is written.
    long idle_timeout_ms = 180'000;

    // SELVANE_ANTHROPIC_BASE_URL; SELVANE_ANTHROPIC_TIMEOUT_MS sets both
    // time-outs at once (tests use a short one).
    static ClaudeSettings from_env();
};

// The compact request body: {"max_tokens":1024,"messages":[...],"model":"...","system":"..."}.
std::string build_request_body(const ClaudeRequest& request);

// Steps after the whole body has arrived: parse it (before looking at the
// status), then the first content block's text, or "API error ...".
result<std::string> answer_from_reply(unsigned status, std::string_view body);

// Sends the conversation and waits for the answer text. `cancel` (may be
// null) aborts the transfer when it becomes true.
result<std::string> exchange_messages(const ClaudeRequest& request, const ClaudeSettings& settings,
                                      const std::atomic<bool>* cancel = nullptr);

}  // namespace selvane
