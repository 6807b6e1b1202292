#pragma once
//! The request and response that route handlers see: plain values, no sockets, no Beast.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zorvel::http {

using ordered_json = nlohmann::ordered_json;

/// A file part of a multipart body, spooled to the temporary directory. The file is deleted when
/// the request ends unless a handler took it over with release().
class SpooledFile {
public:
    SpooledFile(std::string field, std::string filename, std::string content_type, std::filesystem::path path,
                std::uint64_t size);
    ~SpooledFile();
    SpooledFile(const SpooledFile&) = delete;
    SpooledFile& operator=(const SpooledFile&) = delete;

    const std::string& field() const { return field_; }
    const std::string& filename() const { return filename_; }
    const std::string& content_type() const { return content_type_; }
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

    /// The caller now owns the file on disk (moves it, or deletes it itself).
    std::filesystem::path release();

private:
    std::string field_, filename_, content_type_;
    std::filesystem::path path_;
    std::uint64_t size_;
    bool owned_ = true;
};

/// Query parameters in their order, with repeated keys kept (`?tag=a&tag=b`).
class QueryParams {
public:
    void add(std::string key, std::string value) { items_.emplace_back(std::move(key), std::move(value)); }
    std::optional<std::string> get(std::string_view key) const;
    std::vector<std::string> all(std::string_view key) const;
    bool has(std::string_view key) const { return get(key).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

struct Request {
    std::string method;   // "GET", "POST", ...
    std::string target;   // as received: path and query
    std::string path;     // decoded path
    QueryParams query;
    std::map<std::string, std::string> headers;  // lower-case names
    std::map<std::string, std::string> path_params;
    std::string body;                      // raw body (JSON routes and plain bodies)
    std::optional<ordered_json> json;      // the validated JSON body of routes that declare one
    std::multimap<std::string, std::string> form;  // multipart text fields
    std::vector<std::unique_ptr<SpooledFile>> files;  // multipart file parts
    std::string remote_address;

    std::optional<std::string> header(std::string_view lower_case_name) const;
    /// Path parameter declared as {name:int}; the router has already checked it.
    std::int64_t path_int(const std::string& name) const;
    /// The first file part of the given form field, if any.
    SpooledFile* file(std::string_view field) const;
    std::optional<std::string> form_value(std::string_view field) const;
};

/// A byte range of a file sent as the response body; the server reads it chunk by chunk off the loop.
struct FileBody {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    /// Whatever the file depends on (a descriptor its path names, a lock), released once the
    /// answer is sent or dropped.
    std::shared_ptr<const void> hold = {};
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<FileBody> file;

    static Response json(int status, const ordered_json& value);
    static Response json(const ordered_json& value) { return json(200, value); }
    /// JSON already written as text (see JsonTextWriter).
    static Response json_text(int status, std::string text);
    /// `{"detail": "<message>"}`
    static Response error(int status, std::string_view detail);
    static Response empty(int status);
    void set_header(std::string name, std::string value);
    std::optional<std::string> header(std::string_view name) const;
};

/// Thrown by handlers to answer an error: `{"detail": detail}` with the given status.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string detail) : std::runtime_error(detail), status_(status), detail_(std::move(detail)) {}
    HttpError(int status, ordered_json detail)
        : std::runtime_error(detail.dump()), status_(status), detail_(std::move(detail)) {}
    int status() const { return status_; }
    const ordered_json& detail() const { return detail_; }

private:
    int status_;
    ordered_json detail_;
};

}  // namespace zorvel::http
