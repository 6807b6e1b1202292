/*
 * Typed reads from one result row: a getter finds its column by name through at(), then checks
 * which alternative the variant holds. The optional getters turn NULL into nullopt; the
 * non-optional ones build on them and treat nullopt as an error.
 */
#include "core/db/row.hpp"

#include "core/db/error.hpp"

namespace zorvel::db {

namespace {
// Being noreturn lets the getters end with this call without a return value. Code 0 makes both
// is_locked() and is_constraint() false, so a type mismatch is not taken for a lock and retried.
[[noreturn]] void wrong_type(std::string_view column, std::string_view expected) {
    throw Error(0, "Colonne " + std::string(column) + " : valeur de type inattendu (attendu : " +
                       std::string(expected) + ")");
}
}  // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

// Compares names exactly, case included, and the first match wins when a join yields the same name
// twice. The index found among the names is used on the values unchecked, so both lists must have
// the same length.
const Value& Row::at(std::string_view column) const {
    for (std::size_t i = 0; i < columns_->size(); ++i) {
        if ((*columns_)[i] == column) return values_[i];
    }
    throw Error(0, "Colonne inconnue dans le résultat : " + std::string(column));
}

bool Row::is_null(std::string_view column) const { return std::holds_alternative<std::monostate>(at(column)); }

std::optional<std::int64_t> Row::get_opt_int(std::string_view column) const {
    const auto& v = at(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    wrong_type(column, "entier");
}

std::int64_t Row::get_int(std::string_view column) const {
    if (auto v = get_opt_int(column)) return *v;
    wrong_type(column, "entier non nul");
}

std::optional<double> Row::get_opt_double(std::string_view column) const {
    const auto& v = at(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (auto d = std::get_if<double>(&v)) return *d;
    // Conversion goes this way only: get_opt_int rejects a double, even a whole one such as 3.0.
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    wrong_type(column, "nombre");
}

double Row::get_double(std::string_view column) const {
    if (auto v = get_opt_double(column)) return *v;
    wrong_type(column, "nombre non nul");
}

std::optional<std::string> Row::get_opt_text(std::string_view column) const {
    const auto& v = at(column);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (auto s = std::get_if<std::string>(&v)) return *s;
    wrong_type(column, "texte");
}

std::string Row::get_text(std::string_view column) const {
    if (auto v = get_opt_text(column)) return *v;
    wrong_type(column, "texte non nul");
}

// Any non-zero integer counts as true; NULL throws, through get_int.
bool Row::get_bool(std::string_view column) const { return get_int(column) != 0; }

}  // namespace zorvel::db
