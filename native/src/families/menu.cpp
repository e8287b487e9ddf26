/*
 * Builds the "menu" family as an EmptyFamily given only that name.
 */
#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_menu_family() { return std::make_unique<EmptyFamily>("menu"); }

}  // namespace selvane
