/*
 * Turns a request path under a mounted directory into a response that names a file, without
 * reading its contents. The path is first resolved to a real location inside the mount, then
 * checked to be a regular file, and last given its size, content type and, for HTML, a page
 * policy. Site mounts also answer a directory with its index.html and a miss with their own
 * 404.html; whatever remains gets the plain 404 error.
 */
#include "platform/http/static_files.hpp"

#include "platform/http/http_messages.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zorvel::http {

namespace fs = std::filesystem;

// Rejects bad segments by their text, then compares real locations, because a symlink can lead out
// of the directory without any "..". Both paths must exist for canonical() to succeed, so a
// missing file also gives nullopt. The result has its links resolved, so later steps see the
// target's name and extension, not the requested ones.
std::optional<fs::path> resolve_below(const fs::path& dir, std::string_view relative) {
    fs::path target = dir;
    for (auto part : split_path(relative)) {
        if (part == "." ) continue;
        if (part == ".." || part.find('\0') != std::string_view::npos || part.find('\\') != std::string_view::npos)
            return std::nullopt;
        target /= fs::path(std::string(part));
    }
    std::error_code ec;
    const auto root = fs::canonical(dir, ec);
    if (ec) return std::nullopt;
    const auto real = fs::canonical(target, ec);
    if (ec) return std::nullopt;
    // Compares whole path components, not characters: with root /srv/www, /srv/www2/a differs at
    // "www2" and is refused, where a string prefix test would let it through.
    const auto [root_end, real_it] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (root_end != root.end()) return std::nullopt;
    return real;
}

std::string_view content_type_for_file(const fs::path& path) {
    // The array size must equal the number of entries: a spare slot would hold two empty strings
    // and match a file that has no extension.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> types{{
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"}, {".json", "application/json"}, {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"}, {".gif", "image/gif"},
        {".ico", "image/x-icon"}, {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"},
        {".mp4", "video/mp4"}, {".webm", "video/webm"}, {".mp3", "audio/mpeg"}, {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"}, {".xml", "application/xml"},
    }};
    auto ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    for (const auto& [e, t] : types)
        if (e == ext) return t;
    return "application/octet-stream";
}

namespace {

// The pages load everything from the service itself and are never framed by another site: text
// that reached the library from outside (a title, a tag) can then run nothing and send nothing
// elsewhere even if a page were to show it as markup. Covers and thumbnails may be shown from
// data and blob addresses that the pages make themselves.
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "media-src 'self' blob:; connect-src 'self'; font-src 'self' data:; object-src 'none'; "
    "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

Response file_response(const fs::path& file, int status) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return Response::error(404, std::string(messages::NOT_FOUND));
    Response r;
    r.status = status;
    const auto type = content_type_for_file(file);
    r.headers.emplace_back("Content-Type", std::string(type));
    if (type.starts_with("text/html")) r.headers.emplace_back("Content-Security-Policy", std::string(kPagePolicy));
    // The range covers the whole file, from offset 0 to the size measured above.
    r.file = FileBody{file, 0, size};
    return r;
}

}  // namespace

Response serve_static(const StaticMount& mount, std::string_view relative) {
    if (auto found = resolve_below(mount.dir, relative)) {
        std::error_code ec;
        // With an error_code these checks return false on failure instead of throwing, so an
        // unreadable path falls through to the 404 answers.
        if (fs::is_regular_file(*found, ec)) return file_response(*found, 200);
        if (mount.site && fs::is_directory(*found, ec)) {
            const auto index = *found / "index.html";
            if (fs::is_regular_file(index, ec)) return file_response(index, 200);
        }
    }
    if (mount.site) {
        std::error_code ec;
        const auto page = mount.dir / "404.html";
        // Sent with status 404, not 200, so that clients still see a miss although a page is
        // shown.
        if (fs::is_regular_file(page, ec)) return file_response(page, 404);
    }
    return Response::error(404, std::string(messages::NOT_FOUND));
}

}  // namespace zorvel::http
