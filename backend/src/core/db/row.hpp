#pragma once
//! One result row: column names and values, with typed getters by column name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvel::db {

/// A bound parameter or a column value; monostate is SQL NULL.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

/// NULL for an empty optional, else the value.
template <typename T>
Value nullable(const std::optional<T>& v) {
    if (!v) return std::monostate{};
    if constexpr (std::is_integral_v<T>) return static_cast<std::int64_t>(*v);
    else return Value(*v);
}

/// A row of a query. The getters throw db::Error on an unknown column or a value of another type
/// (the non-optional ones also on NULL).
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

    const std::vector<std::string>& columns() const { return *columns_; }
    const std::vector<Value>& values() const { return values_; }
    const Value& at(std::string_view column) const;

    bool is_null(std::string_view column) const;
    std::int64_t get_int(std::string_view column) const;
    std::optional<std::int64_t> get_opt_int(std::string_view column) const;
    /// Accepts integers too: SQLite hands back 3.0 stored in a FLOAT column as the integer 3 at times.
    double get_double(std::string_view column) const;
    std::optional<double> get_opt_double(std::string_view column) const;
    std::string get_text(std::string_view column) const;
    std::optional<std::string> get_opt_text(std::string_view column) const;
    /// BOOLEAN columns hold 0 or 1.
    bool get_bool(std::string_view column) const;

private:
    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

}  // namespace zorvel::db
