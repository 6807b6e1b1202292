/*
 * Splits a raw request target into a path and query parameters. parse_target cuts at the
 * delimiters first and only then passes each piece to url_decode, so an escaped delimiter such as
 * %26 or %3F stays part of the data.
 */
#include "platform/http/url.hpp"

namespace zorvel::http {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string url_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Two characters must follow the percent sign: for "%4", 0 + 2 is not below the size 2, so
        // the sign is copied as it stands. "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_as_space && c == '+' ? ' ' : c);
    }
    return out;
}

ParsedTarget parse_target(std::string_view target) {
    ParsedTarget parsed;
    const auto q = target.find('?');
    auto path = target.substr(0, q);
    if (const auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    parsed.path = url_decode(path, false);
    if (parsed.path.empty()) parsed.path = "/";
    if (q == std::string_view::npos) return parsed;
    auto query = target.substr(q + 1);
    if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    std::size_t i = 0;
    while (i <= query.size()) {
        auto amp = query.find('&', i);
        // The last pair ends at the end of the text, which puts i one past the size and stops the
        // loop.
        if (amp == std::string_view::npos) amp = query.size();
        const auto pair = query.substr(i, amp - i);
        if (!pair.empty()) {
            // Only the first '=' separates: "a=b=c" gives the value "b=c", and a bare "a" gives an
            // empty value.
            const auto eq = pair.find('=');
            parsed.query.add(url_decode(pair.substr(0, eq), true),
                             eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1), true));
        }
        i = amp + 1;
    }
    return parsed;
}

}  // namespace zorvel::http
