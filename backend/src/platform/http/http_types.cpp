/*
 * Implements the plain values that handlers receive and return. Lookups give an empty optional or
 * a null pointer when nothing matches, whereas path_int throws. The JSON factories meet in
 * json_text, which sets the content type, and SpooledFile ties a temporary file's life to its
 * object.
 */
#include "platform/http/http_types.hpp"

#include <algorithm>
#include <strings.h>
#include <system_error>

namespace zorvel::http {

SpooledFile::SpooledFile(std::string field, std::string filename, std::string content_type,
                         std::filesystem::path path, std::uint64_t size)
    : field_(std::move(field)), filename_(std::move(filename)), content_type_(std::move(content_type)),
      path_(std::move(path)), size_(size) {}

// The error_code overload keeps the destructor from throwing when the removal fails.
SpooledFile::~SpooledFile() {
    if (owned_) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

// Gives up the deletion but keeps the path, so path() still works afterwards.
std::filesystem::path SpooledFile::release() {
    owned_ = false;
    return path_;
}

// The first value wins: for ?tag=a&tag=b this gives "a", while all() gives both.
std::optional<std::string> QueryParams::get(std::string_view key) const {
    for (const auto& [k, v] : items_)
        if (k == key) return v;
    return std::nullopt;
}

std::vector<std::string> QueryParams::all(std::string_view key) const {
    std::vector<std::string> values;
    for (const auto& [k, v] : items_)
        if (k == key) values.push_back(v);
    return values;
}

// The comparison is exact and the keys are lower-case, so "Cookie" finds nothing where "cookie"
// does.
std::optional<std::string> Request::header(std::string_view name) const {
    if (auto it = headers.find(std::string(name)); it != headers.end()) return it->second;
    return std::nullopt;
}

std::int64_t Request::path_int(const std::string& name) const { return std::stoll(path_params.at(name)); }

// The request keeps ownership; the pointer dies when files is cleared.
SpooledFile* Request::file(std::string_view field) const {
    for (const auto& f : files)
        if (f->field() == field) return f.get();
    return nullptr;
}

std::optional<std::string> Request::form_value(std::string_view field) const {
    if (auto it = form.find(std::string(field)); it != form.end()) return it->second;
    return std::nullopt;
}

// Compact output. The replace handler turns invalid UTF-8 into U+FFFD, where the default one would
// throw.
Response Response::json(int status, const ordered_json& value) {
    return json_text(status, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response Response::json_text(int status, std::string text) {
    Response r;
    r.status = status;
    r.body = std::move(text);
    r.headers.emplace_back("Content-Type", "application/json");
    return r;
}

Response Response::error(int status, std::string_view detail) {
    return json(status, ordered_json{{"detail", detail}});
}

Response Response::empty(int status) {
    Response r;
    r.status = status;
    return r;
}

// Replaces the first header of that name whatever its case, keeping the spelling already there;
// otherwise appends.
void Response::set_header(std::string name, std::string value) {
    for (auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

// Comparing sizes first stops "Content" from matching "Content-Type".
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k.size() == name.size() && strncasecmp(k.c_str(), name.data(), name.size()) == 0) return v;
    return std::nullopt;
}

}  // namespace zorvel::http
