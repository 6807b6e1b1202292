/*
 * Turns a TOML document into a one-level map; both public readers share read_flat and differ only
 * in whether an error is printed. Tables are walked in source order because a later value simply
 * overwrites an earlier one of the same name. A file that cannot be parsed gives the same empty
 * map as an empty document.
 */
#include "core/config/config_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <iostream>
#include <tuple>
#include <vector>

namespace zorvel::config {

namespace {

// Each test matches the exact node type, so 3 stays an integer and 3.0 a double; converting is
// left to whoever reads the map.
FileValue to_file_value(const toml::node& node) {
    if (auto v = node.as_string()) return v->get();
    if (auto v = node.as_integer()) return v->get();
    if (auto v = node.as_floating_point()) return v->get();
    if (auto v = node.as_boolean()) return v->get();
    return std::monostate{};
}

// The node pointer refers into the parsed table, so an entry is usable only while that table
// lives.
struct Entry {
    toml::source_position where;
    std::string key;
    const toml::node* node;
};

// toml++ keeps the keys of a table sorted; "the later one wins" is about the order of the
// document, which the source positions give back.
std::vector<Entry> in_document_order(const toml::table& table) {
    std::vector<Entry> entries;
    for (const auto& [key, node] : table) entries.push_back({node.source().begin, std::string(key.str()), &node});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.where.line, a.where.column) < std::tie(b.where.line, b.where.column);
    });
    return entries;
}

FlatConfig read_flat(const std::filesystem::path& path, bool report) {
    toml::table document;
    try {
        document = toml::parse_file(path.string());
    } catch (const toml::parse_error& e) {
        if (report) std::cout << "Erreur lors du chargement de la configuration TOML: " << e.description() << std::endl;
        return {};
    } catch (const std::exception& e) {
        if (report) std::cout << "Erreur lors du chargement de la configuration TOML: " << e.what() << std::endl;
        return {};
    }
    FlatConfig flat;
    for (const auto& top : in_document_order(document)) {
        if (const auto* section = top.node->as_table()) {
            // With port = 1 at the top, then port = 2 under [a] and port = 3 under [b], the map
            // ends with 3. A table nested in a section is not descended into.
            for (const auto& inner : in_document_order(*section)) flat[inner.key] = to_file_value(*inner.node);
        } else {
            flat[top.key] = to_file_value(*top.node);
        }
    }
    return flat;
}

}  // namespace

FlatConfig read_config_file(const std::filesystem::path& path) { return read_flat(path, true); }

FlatConfig read_config_file_quietly(const std::filesystem::path& path) { return read_flat(path, false); }

}  // namespace zorvel::config
