// The data root on a volume of a few megabytes (a tmpfs mounted for the test, which needs root):
// an upload and a conversion that do not fit end with a clear error, leave no partial file and no
// row, and the service goes on serving and takes writes again once space is freed.
#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"
#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>

using namespace zorvel;
using test::HttpClient;
using test::ServiceProcess;
using test::TempDir;
using test::entries_in;
namespace fs = std::filesystem;

namespace {

// A tmpfs of `bytes` mounted on `dir` for the life of the object.
class SmallVolume {
public:
    SmallVolume(fs::path dir, std::uint64_t bytes) : dir_(std::move(dir)) {
        fs::create_directories(dir_);
        const auto options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("zorvel-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            error_ = std::string("mount tmpfs: ") + std::strerror(errno);
    }
    ~SmallVolume() {
        if (!error_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    const std::optional<std::string>& error() const { return error_; }

    std::uint64_t free_bytes() const {
        struct statvfs s {};
        ::statvfs(dir_.c_str(), &s);
        return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
    }

    /// Takes all free space but `keep` bytes with a file of its own; removing it frees the space.
    fs::path fill_leaving(std::uint64_t keep) const {
        const auto filler = dir_ / "filler.bin";
        const auto free = free_bytes();
        std::ofstream out(filler, std::ios::binary);
        const std::string block(64 * 1024, '\0');
        for (std::uint64_t written = 0; free > keep && written + block.size() <= free - keep; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return filler;
    }

private:
    fs::path dir_;
    std::optional<std::string> error_;
};

#define SKIP_WITHOUT(volume) \
    if ((volume).error()) GTEST_SKIP() << "no small volume for the data root: " << *(volume).error()

struct SmallDataRoot {
    TempDir dir{"zorvel-disk-full"};
    fs::path root = dir / "root";
    fs::path data = root / "data";
};

std::string upload_stage(HttpClient& client, const test::HttpResult& accepted, std::string* error = nullptr) {
    if (accepted.status != 202) return "answered " + std::to_string(accepted.status) + " " + accepted.body;
    const auto job = test::await_job(client, accepted.json()["job_id"].get<std::string>());
    if (error && job.contains("error") && job["error"].is_string()) *error = job["error"].get<std::string>();
    return job.value("stage", std::string("none"));
}

}  // namespace

TEST(DiskFull, AnUploadThatDoesNotFitIsRefusedAndLeavesNothing) {
    SmallDataRoot dirs;
    SmallVolume volume(dirs.data, 8u << 20);
    SKIP_WITHOUT(volume);
    ServiceProcess service(dirs.root);
    HttpClient client(service.port());

    const auto refused =
        test::post_form(client, "/api/videos/upload", {{"file", "trop_grand.mp4", std::string(12u << 20, 'v')}});
    EXPECT_EQ(refused.status, 507) << refused.body;
    EXPECT_NE(refused.body.find("Espace disque insuffisant"), std::string::npos) << refused.body;
    EXPECT_EQ(entries_in(dirs.data / "tmp"), std::set<std::string>{}) << "the partial upload stayed";
    EXPECT_EQ(client.get("/api/import-jobs").json().size(), 0u);
    EXPECT_EQ(client.get("/api/videos").json().size(), 0u);

    // The refused upload gave its space back: the next one fits.
    EXPECT_EQ(upload_stage(client, test::upload(client, "/api/videos/upload",
                                                test::media_clip(test::MediaClip::h264_aac_mp4_faststart), "cours.mp4")),
              "done");
    EXPECT_EQ(client.get("/api/health").status, 200);
}

TEST(DiskFull, AConversionThatDoesNotFitFailsItsJobAndLeavesNothing) {
    const auto clip = test::media_clip(test::MediaClip::h264_lossless_mkv);
    const auto clip_bytes = fs::file_size(clip);
    SmallDataRoot dirs;
    SmallVolume volume(dirs.data, 4 * clip_bytes + (4u << 20));
    SKIP_WITHOUT(volume);
    ServiceProcess service(dirs.root);
    HttpClient client(service.port());

    // Room for the upload, which is moved and not copied, but not for its converted copy as well.
    const auto filler = volume.fill_leaving(clip_bytes + clip_bytes / 2);
    std::string error;
    EXPECT_EQ(upload_stage(client, test::upload(client, "/api/videos/upload", clip, "cours.mkv"), &error), "error");
    EXPECT_EQ(error, "Espace disque insuffisant pour convertir le fichier cours.mkv.");
    EXPECT_EQ(entries_in(dirs.data / "videos"), std::set<std::string>{}) << "a partial file stayed";
    EXPECT_EQ(entries_in(dirs.data / "tmp"), std::set<std::string>{});
    EXPECT_EQ(client.get("/api/videos").json().size(), 0u) << "a row without its file";
    EXPECT_EQ(client.get("/api/health").status, 200);

    // Once space is freed, the same import goes through.
    fs::remove(filler);
    EXPECT_EQ(upload_stage(client, test::upload(client, "/api/videos/upload", clip, "cours.mkv")), "done");
    EXPECT_EQ(client.get("/api/videos").json().size(), 1u);
}

TEST(DiskFull, WritesRefusedOnAFullVolumeAreTakenAgainOnceSpaceIsFreed) {
    SmallDataRoot dirs;
    SmallVolume volume(dirs.data, 8u << 20);
    SKIP_WITHOUT(volume);
    ServiceProcess service(dirs.root);
    HttpClient client(service.port());
    const auto create = [&](const std::string& name) {
        return client.request("POST", "/api/playlists", {{"Content-Type", "application/json"}},
                              R"({"name": ")" + name + R"("})");
    };

    const auto filler = volume.fill_leaving(0);
    // The database may still find room in pages it already holds; whatever it answers is the truth.
    for (int i = 0; i < 200; ++i) {
        const auto r = create("Pleine " + std::to_string(i));
        if (r.status == 200) continue;
        EXPECT_GE(r.status, 500) << r.body;
        EXPECT_TRUE(r.json().contains("detail")) << r.body;
        break;
    }
    EXPECT_EQ(client.get("/api/health").status, 200);
    const auto listed = client.get("/api/playlists").json().size();

    fs::remove(filler);
    const auto after = create("Après");
    EXPECT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(client.get("/api/playlists").json().size(), listed + 1);
}
