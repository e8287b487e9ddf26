// The router's view of HTTP: a parsed request and the response it answers.
// Plain values, no I/O, so the router and the API handlers are pure functions of them.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cloud {

std::string url_decode(std::string_view s, bool plus_is_space = true);
std::string url_encode(std::string_view s);
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view q);
std::string lower(std::string s);

struct Request {
    std::string method;  // upper case
    std::string path;    // decoded path without the query
    std::string raw_path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;              // lower-case names
    std::string body;
    std::string peer;  // remote address

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    std::optional<std::string> param(const std::string& name) const {
        for (auto& [k, v] : query)
            if (k == name) return v;
        return std::nullopt;
    }
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    Response& set(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    static Response json(int status, const nlohmann::json& j) {
        Response r;
        r.status = status;
        // Error texts echo what the client sent, which need not be UTF-8: such bytes become U+FFFD.
        r.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        r.set("Content-Type", "application/json; charset=utf-8");
        return r;
    }
    static Response raw_json(int status, std::string body) {
        Response r;
        r.status = status;
        r.body = std::move(body);
        r.set("Content-Type", "application/json; charset=utf-8");
        return r;
    }
    static Response text(int status, std::string body, std::string type = "text/plain; charset=utf-8") {
        Response r;
        r.status = status;
        r.body = std::move(body);
        r.set("Content-Type", std::move(type));
        return r;
    }
    static Response empty(int status) {
        Response r;
        r.status = status;
        return r;
    }
};

}  // namespace cloud
