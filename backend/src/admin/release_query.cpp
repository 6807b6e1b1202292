/*
 * Asks a GitHub-style API for a repository's latest release and returns the parsed JSON. The
 * request blocks the calling thread while libcurl passes the answer in pieces to a callback, which
 * gathers them up to a size limit. Size, transfer, HTTP status and JSON syntax are then checked in
 * that order, and a failure in any of them is thrown as std::runtime_error.
 */
#include "admin/release_query.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace zorvel::admin {

namespace {

// A release answer is a few kilobytes; anything far larger is not one.
constexpr std::size_t MAX_BODY_BYTES = 4 * 1024 * 1024;

// The flag records why collect ended a transfer, which curl's own result code cannot tell.
struct Body {
    std::string text;
    bool overflow = false;
};

// Called by curl for each piece received; returning fewer bytes than were offered makes the
// transfer fail.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const auto n = size * count;
    // Tested before appending, so the text never exceeds 4194304 bytes: with 4190000 held, a piece
    // of 16384 is refused whole. A body of exactly the limit passes.
    if (body->text.size() + n > MAX_BODY_BYTES) {
        body->overflow = true;
        return 0;  // ends the transfer
    }
    body->text.append(data, n);
    return n;
}

}  // namespace

nlohmann::json fetch_latest_release(const ReleaseQuery& query) {
    // curl's global setup is done once per process, even when several threads make their first
    // query together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("curl_easy_init a échoué");
    const auto url = fmt::format("{}/repos/{}/releases/latest", query.api_base, query.slug);
    const auto agent = fmt::format("User-Agent: Zorvel-Updater/2.0 (+{})", PROJECT_ADDRESS);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    for (const auto* header : {agent.c_str(), "Accept: application/vnd.github+json"}) {
        auto* grown = curl_slist_append(headers.get(), header);
        // On failure curl leaves the old list untouched, and headers still owns and frees it.
        if (!grown) throw std::runtime_error("curl_slist_append a échoué");
        // The grown list contains the old one, so ownership is dropped first; a plain reset would
        // free the nodes just extended.
        headers.release();
        headers.reset(grown);
    }
    Body body;
    auto* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Limits the whole transfer, redirects included; curl reads 0 as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(query.timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name resolution
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const auto rc = curl_easy_perform(h);
    // Comes before the result code, because an oversized answer also makes curl report a write
    // error, which would hide the real cause.
    if (body.overflow) throw std::runtime_error("réponse trop volumineuse");
    if (rc != CURLE_OK) throw std::runtime_error(fmt::format("{} (code {})", curl_easy_strerror(rc), static_cast<int>(rc)));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // After redirects this is the status of the last answer. An error page is rejected here,
    // before its body is parsed.
    if (status != 200) throw std::runtime_error(fmt::format("statut HTTP {}", status));
    try {
        return nlohmann::json::parse(body.text);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("réponse illisible : ") + e.what());
    }
}

}  // namespace zorvel::admin
