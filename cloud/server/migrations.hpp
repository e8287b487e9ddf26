// Applies cloud/schema/NNN_*.sql in name order, each once and in its own
// transaction, recorded in public.schema_migrations. Serialised across
// servers sharing a database by an advisory lock.
#pragma once

#include <optional>
#include <string>

#include "pg.hpp"

namespace cloud {

// Answers an error text, or nullopt when the schema is current.
std::optional<std::string> apply_migrations(PgConn& c, const std::string& dir);

}  // namespace cloud
