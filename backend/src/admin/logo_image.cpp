#include "admin/logo_image.hpp"

#include "platform/images/image_tool.hpp"

namespace zorvel::admin {

namespace fs = std::filesystem;

void store_logo(const fs::path& upload, const fs::path& logo_file) {
    try {
        // The header is judged before any pixel is decoded, then the whole image once.
        images::verify_image(upload);
        fs::create_directories(logo_file.parent_path());
        images::write_resized_image(upload, logo_file,
                                    {.max_width = LOGO_MAX_SIDE, .max_height = LOGO_MAX_SIDE,
                                     .format = images::ImageFormat::png, .rgba = true});
    } catch (const images::ImageError& e) {
        throw LogoError(e.what());
    } catch (const fs::filesystem_error& e) {
        throw LogoError(e.what());
    }
}

}  // namespace zorvel::admin
