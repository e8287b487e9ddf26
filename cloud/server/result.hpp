// Value-or-error results used by every fallible function of the server; an
// error carries the text that the boundary turns into the answer. The same
// small type as the desktop side's.
#pragma once

#include "../../native/src/bridge/result.hpp"

namespace cloud {

using selvane::error;
using selvane::fail;
using selvane::result;

}  // namespace cloud
