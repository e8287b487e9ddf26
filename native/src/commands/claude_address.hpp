// Where the API key may be sent: the origin of an address, and whether a
// host or a connected peer is this computer (loopback), the only place plain
// http is allowed to.
#pragma once

#include <optional>
#include <string>

namespace selvane {

struct Origin {
    std::string scheme, host, port;  // scheme and host in lower case; the port always filled in
    bool has_userinfo = false;
    bool operator==(const Origin& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
};

// The origin of an absolute URL, or nullopt when it cannot be parsed.
std::optional<Origin> origin_of(const std::string& url);

// 127.0.0.0/8, ::1 (with or without brackets) or an IPv4-mapped 127.x address.
bool is_loopback_address(std::string text);
// As is_loopback_address, or the name "localhost".
bool is_loopback_host(const std::string& host);

}  // namespace selvane
