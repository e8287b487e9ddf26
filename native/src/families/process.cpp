#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_process_family() { return std::make_unique<EmptyFamily>("process"); }

}  // namespace selvane
