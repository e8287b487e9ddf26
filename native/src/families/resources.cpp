/*
 * Builds the resources family as an EmptyFamily given only its name.
 */
#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_resources_family() { return std::make_unique<EmptyFamily>("resources"); }

}  // namespace selvane
