// Small value-or-error type used by every fallible function on the native side.
// Nothing thrown crosses the bridge: errors travel as the exact texts the page sees.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace selvane {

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

template <>
class result<void> {
public:
    result() = default;
    result(error e) : err_(std::move(e.text)), ok_(false) {}
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& err() const { return err_; }
    error take_error() const { return error{err_}; }

private:
    std::string err_;
    bool ok_ = true;
};

}  // namespace selvane
