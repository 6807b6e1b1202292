//! The tray icon: the logo cropped to its visible pixels, centred on a square and scaled to 64 × 64.
#pragma once

#include <QImage>
#include <QStringList>

namespace zorvel::tray {

inline constexpr int ICON_SIZE = 64;
inline constexpr const char* ICON_FILE_NAME = "logo_zorvel_icon.png";

/// Where the icon file may be: beside the executable, in the "Resources" directory beside the
/// executable's directory (a macOS bundle), then under Assets/Images of the development tree.
QStringList icon_candidates(const QString& executable_directory, const QString& development_root);

/// Crop to the bounding box of the non-transparent pixels (none when all are transparent), centre on a
/// transparent square (offsets rounded down) and scale to 64 × 64. The result is RGBA.
QImage square_icon(const QImage& source);

/// A 64 × 64 image of the opaque colour (15, 110, 116).
QImage fallback_icon();

/// The first candidate that decodes, made square; the fallback when none does.
QImage load_icon_image(const QStringList& candidates);

/// The same for the running program.
QImage load_icon_image();

}  // namespace zorvel::tray
