#include "families/empty_family.hpp"
#include "families/families.hpp"

namespace selvane {

FamilyPtr make_sql_family() { return std::make_unique<EmptyFamily>("sql"); }

}  // namespace selvane
