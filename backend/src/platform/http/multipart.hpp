#pragma once
//! An incremental multipart/form-data parser and the spooler that writes file parts to disk as
//! they arrive, so that memory does not grow with the size of an upload.

#include "platform/http/http_types.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvel::http {

class MultipartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A file part grew past the limit its route sets.
class FileTooLarge : public MultipartError {
public:
    FileTooLarge() : MultipartError("fichier trop volumineux") {}
};

/// A file part could not be written to the spool (a full disk, most often): the fault is the
/// server's, not the body's. `error_number` is the errno of the failed write.
class SpoolWriteError : public std::runtime_error {
public:
    SpoolWriteError(const std::string& what, int error_number) : std::runtime_error(what), error_number_(error_number) {}
    int error_number() const { return error_number_; }

private:
    int error_number_;
};

/// The boundary parameter of a multipart/form-data content type.
std::optional<std::string> multipart_boundary(std::string_view content_type);

struct PartHeaders {
    std::string name;
    std::optional<std::string> filename;
    std::string content_type;
};

class MultipartParser {
public:
    struct Callbacks {
        std::function<void(const PartHeaders&)> on_part_begin;
        std::function<void(std::string_view)> on_data;
        std::function<void()> on_part_end;
    };
    MultipartParser(std::string boundary, Callbacks callbacks);

    /// Feeds the next bytes of the body; throws MultipartError on a malformed body.
    void feed(std::string_view chunk);
    /// True once the closing delimiter was read.
    bool done() const { return state_ == State::done; }

private:
    enum class State { preamble, after_delimiter, headers, body, done };
    void parse_headers(std::string_view block);

    std::string delimiter_;  // "\r\n--" + boundary
    Callbacks cb_;
    State state_ = State::preamble;
    std::string buffer_;
};

/// Writes the file parts of one request into `temp_dir` and collects its text fields.
class MultipartSpooler {
public:
    /// `max_file_bytes`: the largest file part the route takes (FileTooLarge beyond, before more is written).
    MultipartSpooler(std::string boundary, std::filesystem::path temp_dir,
                     std::optional<std::uint64_t> max_file_bytes = std::nullopt);
    ~MultipartSpooler();

    void feed(std::string_view chunk);
    /// Checks that the body ended properly and hands its parts to the request.
    void finish(Request& request);

private:
    void begin(const PartHeaders& headers);
    void data(std::string_view bytes);
    void end();
    void discard_current();

    std::filesystem::path temp_dir_;
    std::optional<std::uint64_t> max_file_bytes_;
    MultipartParser parser_;
    std::optional<PartHeaders> current_;
    std::string field_value_;
    std::FILE* file_ = nullptr;
    std::filesystem::path file_path_;
    std::uint64_t file_size_ = 0;
    std::size_t parts_ = 0;
    std::size_t field_bytes_ = 0;  // all text fields of the request
    std::multimap<std::string, std::string> fields_;
    std::vector<std::unique_ptr<SpooledFile>> files_;
};

}  // namespace zorvel::http
