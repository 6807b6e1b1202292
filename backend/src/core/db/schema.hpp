#pragma once
//! The tables of the service and the triggers that delete the rows a deleted record owns.

#include <string_view>
#include <vector>

namespace zorvel::db {

struct TableDefinition {
    std::string_view name;
    std::string_view create_sql;  // CREATE TABLE IF NOT EXISTS ...
};

/// Every table, in creation order.
const std::vector<TableDefinition>& tables();

/// CREATE TRIGGER IF NOT EXISTS statements. Foreign keys stay off; these triggers carry the
/// owned relationships instead, so that every deleter gets them.
const std::vector<std::string_view>& ownership_triggers();

}  // namespace zorvel::db
