// Builds the AppContext from the compiled-in configuration (native/config,
// resolved by the build) and the deployment settings of the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/context.hpp"
#include "bridge/result.hpp"

namespace selvane {

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Reads the process environment. Throws std::runtime_error with a sentence
// when a deployment setting is malformed.
AppContext build_app_context();
// The same from a given environment (for tests).
AppContext build_app_context(const EnvLookup& env);

// "scheme://host[:port]" of an http(s) address, or an error sentence.
result<std::string> url_origin(const std::string& url);

}  // namespace selvane
