// The application command `call_claude`: relays one conversation to the
// Anthropic Messages API and answers with {"content": <answer text>}, or
// rejects the call with one error text.
//
// Thread-safety: handle_call_claude() is called on the bridge's dispatch
// thread and returns at once. The transfer runs on the command's own worker
// threads (not the shared task pool that serves the vault), at most
// kMaxClaudeCalls at a time; the Reply is answered from that worker.
#pragma once

#include "bridge/invoke.hpp"

namespace selvane {

inline constexpr unsigned kMaxClaudeCalls = 4;

// The refusal of a call made while kMaxClaudeCalls calls are still running.
extern const char* const kClaudeBusyText;

// Returns false, leaving call and reply untouched, unless the command name is
// exactly "call_claude"; otherwise the reply is (or will be) answered.
bool handle_call_claude(Invoke& call, Reply& reply);

}  // namespace selvane
