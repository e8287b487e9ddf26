#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_shell_family() { return std::make_unique<EmptyFamily>("shell"); }

}  // namespace selvane
