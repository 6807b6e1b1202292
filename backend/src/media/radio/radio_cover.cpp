/*
 * Turns a picture into a track's JPEG cover, taken either from a media file through ffmpeg or from
 * an uploaded image. Both ways end in the same resize call with the same limits, and the file id
 * alone decides the name, so writing twice with one id hits the same file. Extraction treats
 * failure as having no cover, while saving an uploaded image lets the exception reach the caller.
 */
#include "media/radio/radio_cover.hpp"

#include "media/library_files.hpp"
#include "media/random_id.hpp"
#include "media/video_probe.hpp"
#include "media/work_folders.hpp"
#include "platform/images/image_tool.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

#include <stdexcept>

namespace zorvel::media {

namespace fs = std::filesystem;

fs::path radio_cover_path(const fs::path& covers_dir, const std::string& file_id) {
    return covers_dir / ("cover_" + file_id + ".jpg");
}

std::optional<fs::path> extract_embedded_cover(const fs::path& file, const fs::path& covers_dir,
                                               const std::string& file_id, const fs::path& temp_dir,
                                               const MediaTools& tools) {
    // The picture goes through a temporary JPEG beside the uploads, never straight into the covers:
    // the image tool then checks and shrinks it before anything appears in the library.
    const fs::path temp = temp_dir / (std::string(work_folders::COVER_EXTRACT) + random_hex_id() + ".jpg");
    // Declared after `temp`, whose path it refers to, so it is destroyed first, on each return and
    // on an exception alike.
    struct Remove {
        const fs::path& file;
        ~Remove() { remove_if_present(file); }
    } remove_temp{temp};
    try {
        fs::create_directories(covers_dir);
        // "-an" drops the sound and "-vframes 1" stops after one picture; "-y" keeps ffmpeg from
        // asking before it overwrites.
        const auto result = process::run({tools.ffmpeg, "-y", "-i", tool_path_argument(file), "-an", "-vframes", "1",
                                          tool_path_argument(temp)},
                                         {.timeout = tools.thumbnail_timeout});
        std::error_code ec;
        // A successful exit is not enough: with no output or an empty one there is nothing to
        // resize, and the file counts as having no cover.
        if (!result.succeeded() || !fs::exists(temp, ec) || fs::file_size(temp, ec) == 0) return std::nullopt;
        const auto cover = radio_cover_path(covers_dir, file_id);
        images::write_resized_image(temp, cover,
                                    {.max_width = RADIO_COVER_MAX_SIZE, .max_height = RADIO_COVER_MAX_SIZE,
                                     .format = images::ImageFormat::jpeg, .quality = RADIO_COVER_JPEG_QUALITY});
        return cover;
    } catch (const std::exception& e) {
        // A broken picture costs the track its cover, not its import: the importer stores an empty
        // result as "none".
        logging::get("zorvel.radio")->warn("Extraction de pochette échouée pour {}: {}", file.string(), e.what());
        return std::nullopt;
    }
}

// The caller picks the id; the cover upload passes a new random one, so the track's previous cover
// stays on disk until its row has changed.
fs::path save_cover_image(const fs::path& image, const fs::path& covers_dir, const std::string& file_id) {
    fs::create_directories(covers_dir);
    const auto cover = radio_cover_path(covers_dir, file_id);
    images::write_resized_image(image, cover,
                                {.max_width = RADIO_COVER_MAX_SIZE, .max_height = RADIO_COVER_MAX_SIZE,
                                 .format = images::ImageFormat::jpeg, .quality = RADIO_COVER_JPEG_QUALITY});
    return cover;
}

}  // namespace zorvel::media
