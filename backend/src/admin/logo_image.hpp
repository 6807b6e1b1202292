#pragma once
//! The custom logo: any still image the decoder reads, stored as a PNG that fits the screens.

#include <filesystem>
#include <stdexcept>

namespace zorvel::admin {

inline constexpr int LOGO_MAX_SIDE = 800;

/// Thrown with the decoder's own text when the upload is not a usable image.
class LogoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Checks `upload` (refusing, from the header alone, images above the decoder's pixel limit),
/// shrinks it to fit LOGO_MAX_SIDE square (never enlarges) and replaces `logo_file` with it as a
/// PNG with the image's own transparency. The old logo stays until the new one is complete.
/// Throws LogoError.
void store_logo(const std::filesystem::path& upload, const std::filesystem::path& logo_file);

}  // namespace zorvel::admin
