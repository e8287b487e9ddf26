// The database's own description of what the REST interface may name: tables
// and views of schema public with their columns, keys and foreign keys, and the
// functions callable as remote procedures. Names in requests are looked up here
// and never pasted into SQL otherwise. Snapshots are immutable and shared.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pg.hpp"

namespace cloud {

struct Column {
    std::string name, type;
};

struct ForeignKey {
    std::string name, table, ref_table;
    std::vector<std::string> cols, ref_cols;
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::string> primary_key;
    std::vector<std::vector<std::string>> unique_keys;  // primary key first when there is one
    const Column* column(const std::string& n) const {
        for (auto& c : columns)
            if (c.name == n) return &c;
        return nullptr;
    }
};

struct Function {
    std::string name;
    std::vector<std::pair<std::string, std::string>> args;  // IN arguments: name, type
    int defaults = 0;
    bool returns_set = false;
    bool returns_void = false;
};

struct CatalogSnapshot {
    std::map<std::string, Table> tables;
    std::vector<ForeignKey> foreign_keys;
    std::map<std::string, std::vector<Function>> functions;
    const Table* table(const std::string& n) const {
        auto it = tables.find(n);
        return it == tables.end() ? nullptr : &it->second;
    }
};

class Catalog {
public:
    // Reads the catalogue; answers an error text when the database refuses.
    std::optional<std::string> load(PgConn& c);
    std::shared_ptr<const CatalogSnapshot> snapshot() const {
        std::lock_guard lk(m_);
        return snap_;
    }

private:
    mutable std::mutex m_;
    std::shared_ptr<const CatalogSnapshot> snap_ = std::make_shared<CatalogSnapshot>();
};

}  // namespace cloud
