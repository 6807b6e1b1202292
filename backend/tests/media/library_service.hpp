#pragma once
//! Helpers for tests that drive the media library through the real service: multipart uploads,
//! waiting for an import job to end, seeding rows, listing directories.

#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "support/poll.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvel::test {

/// One file part of a multipart form.
struct FilePart {
    std::string field;
    std::string filename;
    std::string content;
};

inline std::string multipart_body(const std::string& boundary, const std::vector<FilePart>& files,
                                  const std::map<std::string, std::string>& fields = {}) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    for (const auto& f : files) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.field + "\"; filename=\"" +
                f.filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + f.content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

inline std::string multipart_body(const std::string& boundary, const std::string& filename, const std::string& content,
                                  const std::map<std::string, std::string>& fields = {}) {
    return multipart_body(boundary, {{"file", filename, content}}, fields);
}

/// Posts a multipart form with these file parts and fields; returns the answer.
inline HttpResult post_form(HttpClient& client, const std::string& target, const std::vector<FilePart>& files,
                            const std::map<std::string, std::string>& fields = {}) {
    const std::string boundary = "zorvelBoundary7MA4YWxk";
    return client.request("POST", target, {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                          multipart_body(boundary, files, fields));
}

/// Posts `file` under the given name; returns the answer.
inline HttpResult upload(HttpClient& client, const std::string& target, const std::filesystem::path& file,
                         const std::string& filename, const std::map<std::string, std::string>& fields = {}) {
    return post_form(client, target, {{"file", filename, read_file(file)}}, fields);
}

/// Polls the job list until the job is done or in error (bounded), and returns its record.
inline nlohmann::ordered_json await_job(HttpClient& client, const std::string& job_id,
                                        std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto finished = poll_for(
        [&]() -> std::optional<nlohmann::ordered_json> {
            for (const auto& job : client.get("/api/import-jobs").json()) {
                if (job["id"] == job_id && (job["stage"] == "done" || job["stage"] == "error")) return job;
            }
            return std::nullopt;
        },
        limit, std::chrono::milliseconds(50));
    if (finished) return *finished;
    ADD_FAILURE() << "job " << job_id << " not finished in time";
    return {};
}

/// True when `name` is prefix + 32 lower-case hexadecimal digits + suffix; the digits go to `hex`.
inline bool generated_name(const std::string& name, const std::string& prefix, const std::string& suffix,
                           std::string* hex = nullptr) {
    if (name.size() != prefix.size() + 32 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto id = name.substr(prefix.size(), 32);
    if (id.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    if (hex) *hex = id;
    return true;
}

/// Regular file names directly inside `dir`.
inline std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
}

/// Inserts a video row (file path as given) and returns its id.
inline std::int64_t seed_video(app::Application& app, const std::string& file_path, const std::string& title,
                               std::optional<std::string> program = std::nullopt,
                               std::optional<double> duration = std::nullopt,
                               std::string imported_at = db::utc_now_text()) {
    db::Session session(app.engine());
    const auto id = session
                        .execute("INSERT INTO videos (file_path, title, program, duration_seconds, imported_at, source) "
                                 "VALUES (?, ?, ?, ?, ?, 'upload')",
                                 {file_path, title, db::nullable(program), db::nullable(duration), imported_at})
                        .last_insert_id;
    session.commit();
    return id;
}

}  // namespace zorvel::test
