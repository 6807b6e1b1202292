/*
 * Decides whether a path lies below a folder by resolving both and comparing them element by
 * element. library_file returns the stored path as it was given, not its resolved form, and
 * otherwise logs a shortened version of it.
 */
#include "core/config/library_paths.hpp"

#include "platform/logging/logging.hpp"
#include "platform/logging/rate_limit.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zorvel::config {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    auto result = fs::weakly_canonical(path, ec);
    // A resolution error does not throw: the path is then judged by its text alone.
    if (ec) result = path.lexically_normal();
    // "/srv/videos/" and "/srv/videos" are one folder; the empty last element would count as a child.
    if (result.has_relative_path() && result.filename().empty()) result = result.parent_path();
    return result;
}

}  // namespace

bool is_inside_folder(const fs::path& file, const fs::path& folder) {
    if (!file.is_absolute() || folder.empty()) return false;
    const auto base = resolved(fs::absolute(folder));
    const auto target = resolved(file);
    const auto [base_end, rest] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    // Whole elements are compared, so /srv/videos2/a is not inside /srv/videos, though the text
    // prefix matches. The second condition excludes the folder itself.
    return base_end == base.end() && rest != target.end();
}

std::optional<fs::path> library_file(std::string_view stored, const fs::path& folder, std::string_view what) {
    fs::path file{std::string(stored)};
    if (is_inside_folder(file, folder)) return file;
    static logging::RateLimit limit;
    logging::log_limited(*logging::get("zorvel.library"), spdlog::level::warn, limit, what,
                         fmt::format("Chemin hors de la bibliothèque ignoré ({}) : {} n'est pas dans {}", what,
                                     shortened(stored), folder.string()));
    return std::nullopt;
}

std::string shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The limit counts bytes: 100 bytes with a limit of 80 start at byte 20, or slightly later
    // when that byte continues a character.
    auto start = text.size() - limit;
    // Never cut a UTF-8 sequence in two.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return "…" + std::string(text.substr(start));
}

}  // namespace zorvel::config
