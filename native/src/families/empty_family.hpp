// A family with a name and no commands yet: every call answers "not found".
#pragma once

#include <string>

#include "bridge/family.hpp"

namespace selvane {

class EmptyFamily : public Family {
public:
    explicit EmptyFamily(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string&, Invoke&, Reply&) override { return false; }

private:
    std::string name_;
};

}  // namespace selvane
