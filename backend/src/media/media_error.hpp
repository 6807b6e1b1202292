#pragma once
//! The one failure type of the media toolkit: its message is French and goes to the user unchanged.

#include <stdexcept>
#include <string>

namespace zorvel::media {

/// Callers show what() as is: as an import job's error text or as an HTTP 400 detail.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zorvel::media
