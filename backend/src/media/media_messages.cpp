/*
 * Formats the toolkit's messages from time limits, file paths and the output of ffprobe and
 * ffmpeg. User texts pass tool output through without_server_paths, while log lines keep full
 * paths so that the file can be found. Limits arrive in milliseconds and are shown in seconds or
 * minutes by the two helpers below.
 */
#include "media/media_messages.hpp"

#include "media/shown_paths.hpp"

#include <fmt/format.h>

namespace zorvel::media::messages {
namespace {

// Whole seconds, or a decimal figure for the shortened limits of tests.
std::string seconds(std::chrono::milliseconds limit) {
    // {:g} drops trailing zeros: 30000 ms gives "30" and 250 ms gives "0.25".
    return fmt::format("{:g}", static_cast<double>(limit.count()) / 1000.0);
}

// Dividing as double keeps part minutes: 1800000 ms gives "30" and 90000 ms gives "1.5".
std::string minutes(std::chrono::milliseconds limit) {
    return fmt::format("{:g}", static_cast<double>(limit.count()) / 60000.0);
}

}  // namespace

// Cuts spaces, tabs and line breaks from the end only; leading ones stay. The result is a view
// into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view tool_output) {
    const auto end = tool_output.find_last_not_of(" \t\r\n");
    // npos means the text is empty or all whitespace, and gives an empty view. For "error\r\n" the
    // last kept index is 4, so five characters remain.
    return end == std::string_view::npos ? std::string_view{} : tool_output.substr(0, end + 1);
}

std::string probe_timed_out(std::chrono::milliseconds limit) {
    return fmt::format("L'analyse du fichier vidéo a dépassé {}s (ffprobe)", seconds(limit));
}

std::string probe_failed(std::string_view stderr_text) {
    // Trimmed first, so the tool's closing line break does not end up in the message.
    return fmt::format("Impossible de lire le fichier vidéo avec ffprobe : {}", without_server_paths(trimmed(stderr_text)));
}

std::string probe_unreadable(std::string_view error) {
    return fmt::format("Erreur lors de la lecture des métadonnées : {}", without_server_paths(error));
}

std::string drm_protected() {
    return "Le fichier vidéo est protégé par DRM (FairPlay, etc.) et ne peut pas être lu.";
}

std::string thumbnail_empty() {
    return "Impossible de générer la miniature avec ffmpeg : le fichier de sortie est vide ou inexistant.";
}

std::string thumbnail_timed_out(std::chrono::milliseconds limit) {
    return fmt::format("La génération de la miniature a dépassé {}s (ffmpeg)", seconds(limit));
}

std::string normalize_timed_out(std::chrono::milliseconds limit) {
    return fmt::format(
        "La normalisation de la vidéo a dépassé {} min (ffmpeg) — fichier probablement trop volumineux ou corrompu.",
        minutes(limit));
}

std::string normalize_failed(std::string_view stderr_text) {
    return fmt::format("Échec de la normalisation de la vidéo avec ffmpeg : {}",
                       without_server_paths(trimmed(stderr_text)));
}

std::string log_probe_timed_out(std::chrono::milliseconds limit, const std::filesystem::path& file) {
    return fmt::format("ffprobe : délai dépassé ({}s) pour {}", seconds(limit), file.string());
}

std::string log_probe_failed(const std::filesystem::path& file, std::string_view stderr_text) {
    // Logs the file's path and the tool's own text with its paths left in, unlike probe_failed.
    return fmt::format("ffprobe failed for {}: {}", file.string(), trimmed(stderr_text));
}

std::string log_probe_error(const std::filesystem::path& file, std::string_view error) {
    return fmt::format("Error running ffprobe for {}: {}", file.string(), error);
}

std::string log_box_walk_failed(const std::filesystem::path& file, std::string_view error) {
    return fmt::format("Impossible de vérifier l'ordre des atomes MP4 de {} : {}", file.string(), error);
}

std::string log_normalize_timed_out(std::chrono::milliseconds limit, const std::filesystem::path& input) {
    return fmt::format("ffmpeg : délai dépassé ({}s) en normalisant {}", seconds(limit), input.string());
}

std::string log_normalize_failed(std::string_view stderr_text) {
    return fmt::format("ffmpeg normalization failed: {}", trimmed(stderr_text));
}

}  // namespace zorvel::media::messages
