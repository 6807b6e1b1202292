#pragma once
//! The running service with helpers for audio courses: MP3 uploads, finished jobs, the library
//! directories, and a check that nothing stray is left behind.

#include "core/db/session.hpp"
#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"

#include <gtest/gtest.h>

namespace zorvel::test {

struct AudioLibrary {
    TestService service;
    HttpClient client = service.client();
    std::filesystem::path data = service.root() / "data";

    explicit AudioLibrary(TestServiceOptions options = {}) : service(std::move(options)) {}

    static FilePart mp3(const std::string& name, MediaClip clip = MediaClip::mp3_1s, const std::string& field = "files") {
        return {field, name, read_file(media_clip(clip))};
    }

    /// Uploads and waits for the job; returns the finished job record.
    nlohmann::ordered_json import(const std::string& target, const std::vector<FilePart>& files,
                                  const std::map<std::string, std::string>& fields) {
        const auto accepted = post_form(client, target, files, fields);
        EXPECT_EQ(accepted.status, 202) << accepted.body;
        if (accepted.status != 202) return {};
        return await_job(client, accepted.json()["job_id"].get<std::string>());
    }

    /// The id of a course imported from these files (the import must succeed).
    std::int64_t course(const std::string& title, const std::vector<FilePart>& files) {
        const auto job = import("/api/audio/upload", files, {{"title", title}});
        EXPECT_EQ(job.value("stage", ""), "done") << job.dump();
        return job.value("result_id", std::int64_t{0});
    }

    std::size_t rows(const std::string& table) {
        db::Session s(service.app().engine());
        return static_cast<std::size_t>(s.query_one("SELECT COUNT(*) AS n FROM " + table)->get_int("n"));
    }

    /// Everything below `dir`, as relative paths.
    static std::set<std::string> tree(const std::filesystem::path& dir) {
        std::set<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            out.insert(std::filesystem::relative(it->path(), dir).generic_string());
        }
        return out;
    }

    /// The spool holds nothing any more, and the audio library holds exactly the tracks of its rows.
    void expect_clean() {
        EXPECT_EQ(tree(data / "tmp"), std::set<std::string>{});
        std::set<std::string> expected;
        db::Session s(service.app().engine());
        for (const auto& row : s.query("SELECT file_path FROM audio_tracks")) {
            const std::filesystem::path file = row.get_text("file_path");
            expected.insert(file.parent_path().filename().string());
            expected.insert(file.parent_path().filename().string() + "/" + file.filename().string());
        }
        EXPECT_EQ(tree(data / "audio"), expected);
    }
};

}  // namespace zorvel::test
