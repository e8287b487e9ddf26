// Which origin made a call of the page's command bridge, from the request's
// headers as the browser wrote them (pure; no GTK).
//
// WebKitGTK quirk (seen with 2.50): a URI-scheme handler gets no Origin header
// for a same-origin POST, nor for a no-cors one, although fetch sends Origin
// on POST elsewhere. Hence the Referer fallback below. Should a later WebKitGTK
// send Origin there, the fallback is simply no longer taken; keep it while any
// supported version omits the header (e2e/desktop/bridge.e2e.test.ts shows it).
#pragma once

#include <map>
#include <string>

namespace selvane::shell {

// A cross-origin request always carries Origin. WebKit leaves Origin out of a
// same-origin request to a custom scheme (and out of a no-cors one), whose
// Referer then names the calling document: a page may drop its Referer but
// never put another origin's there. No provenance gives the empty origin,
// which no permission matches.
inline std::string calling_origin(const std::map<std::string, std::string>& headers) {
    if (auto it = headers.find("origin"); it != headers.end()) return it->second;
    auto it = headers.find("referer");
    if (it == headers.end()) return {};
    const std::string& ref = it->second;
    const auto scheme_end = ref.find("://");
    if (scheme_end == std::string::npos) return {};  // about:srcdoc, data:, ...: no origin of its own
    return ref.substr(0, ref.find_first_of("/?#", scheme_end + 3));
}

}  // namespace selvane::shell
