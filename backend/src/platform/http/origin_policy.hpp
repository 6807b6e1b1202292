#pragma once
//! Which requests may reach the service: the names it answers to (Host) and the web pages that
//! may drive it from a browser (Origin).
//!
//! Without this, a page from anywhere opened on a studio computer could send it commands (a form
//! post needs no permission from us) or reach it through a name of its own that resolves to our
//! address (DNS rebinding). Address literals are always accepted, with any port: phones reach the
//! studio by address, and a name is what rebinding needs.

#include "platform/http/http_types.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::http {

class OriginPolicy {
public:
    /// `extra_hosts`: names accepted besides localhost, the machine's host name, its .local name
    /// and address literals. `extra_origins`: whole origins ("https://studio.example") accepted
    /// besides those whose host is accepted.
    OriginPolicy(std::vector<std::string> extra_hosts = {}, std::vector<std::string> extra_origins = {});

    /// The host part of a Host header ("name:port", "[::1]:8000") is one of ours.
    bool host_allowed(std::string_view host_header) const;
    /// An Origin header ("http://name:port") names a page allowed to use the service.
    bool origin_allowed(std::string_view origin) const;

    /// The refusal (403 with a `detail`) for a request that must not be served, or none.
    /// Requests with a foreign Origin are refused when they could change something (every method
    /// but GET, HEAD and OPTIONS) or open a WebSocket; reads are served without CORS headers,
    /// so the foreign page cannot see the answer.
    std::optional<Response> refusal(const Request& request, bool websocket_upgrade) const;

private:
    std::vector<std::string> hosts_;
    std::vector<std::string> origins_;
};

/// Splits a comma- or blank-separated list of names from the configuration.
std::vector<std::string> split_name_list(std::string_view text);

}  // namespace zorvel::http
