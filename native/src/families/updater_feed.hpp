// The update feed served at "<update server>/updates/latest.json":
//
//   {
//     "version": "1.0.53",                         semantic version of the offered release
//     "notes": "What changed ...",                 release text shown to the user
//     "pub_date": "2026-12-01T10:00:00Z",          RFC 3339 date
//     "platforms": {
//       "linux-x86_64": {                          <os>-<machine>: linux-x86_64, linux-aarch64, ...
//         "url": "https://.../selvane-1.0.53",     the new executable
//         "signature": "<Base64 of the .minisig file>"   made with `minisign -S -m <file>`
//       }
//     }
//   }
//
// The package is the new executable itself; it must be signed with the key
// the app is built with (the Base64 of the minisign public-key file).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bridge/result.hpp"

namespace selvane {

struct UpdateOffer {
    std::string version, notes, date, url, signature;
    nlohmann::json raw;  // the whole feed
};

// The release a package's signature was made for: its trusted comment holds
// "version:<version>" and "platform:<os>-<machine>" (blank-separated tokens,
// e.g. -t "version:1.0.53 platform:linux-x86_64"). The signed version must be
// the offered one and newer than the running one, the platform this machine's;
// otherwise a short lower-case reason. The global signature, checked with the
// package, makes the comment trustworthy.
result<void> check_signed_release(const std::string& trusted_comment, const std::string& offered,
                                  const std::string& platform, const std::string& running);

// "linux-x86_64" on this machine.
std::string update_platform();
result<UpdateOffer> parse_update_feed(const std::string& body, const std::string& platform);
// <0, 0, >0 as a is older than, the same as or newer than b. Leading "v" is
// ignored; a pre-release ("1.1.0-beta.2") is older than its release.
// A text that is not a version is an error.
result<int> compare_versions(const std::string& a, const std::string& b);

}  // namespace selvane
