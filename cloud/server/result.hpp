// Value-or-error results used by every fallible function of the server; an
// error carries the text (and, where it matters, the HTTP-facing code) that
// the boundary turns into the answer.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace cloud {

struct error {
    std::string text;
};

inline error fail(std::string text) { return error{std::move(text)}; }

template <class T>
class result {
public:
    result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    result(error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& err() const { return std::get<1>(v_).text; }
    error take_error() const { return std::get<1>(v_); }

private:
    std::variant<T, error> v_;
};

}  // namespace cloud
