#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_event_family() { return std::make_unique<EmptyFamily>("event"); }

}  // namespace selvane
