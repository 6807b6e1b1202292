/*
 * Finds, decodes and normalises the tray icon. The parameterless load_icon_image builds the
 * candidate paths and hands them to the overload, which passes the first decodable image through
 * square_icon or falls back to a plain colour. Either way the caller gets an opaque or transparent
 * RGBA image of ICON_SIZE by ICON_SIZE, so a missing logo doesn't stop the tray.
 */
#include "icon_image.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace zorvel::tray {
namespace {

/// Bounding box of the pixels whose alpha is not zero; null when there is none.
QRect visible_bounds(const QImage& image) {
    // The edges start inverted, so the first visible pixel sets all four and a right edge still at
    // -1 means nothing was visible.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    // Both corners are inclusive: columns 30 to 69 give a width of 40.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

QStringList icon_candidates(const QString& executable_directory, const QString& development_root) {
    const QString name = QLatin1String(ICON_FILE_NAME);
    const QDir directory(executable_directory);
    // cleanPath folds the "..", so /X/Contents/MacOS yields /X/Contents/Resources/ plus the file
    // name.
    QStringList candidates{directory.filePath(name), QDir::cleanPath(directory.filePath(QStringLiteral("../Resources/") + name))};
    if (!development_root.isEmpty()) candidates << QDir(development_root).filePath(QStringLiteral("Assets/Images/") + name);
    return candidates;
}

QImage square_icon(const QImage& source) {
    // Non-premultiplied ARGB so that alpha can be read straight off each pixel.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRect bounds = visible_bounds(image);
    // A fully transparent image is left uncropped, since copying a null rectangle would copy the
    // whole image anyway.
    if (!bounds.isNull()) image = image.copy(bounds);

    const int side = std::max(image.width(), image.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the square is read for scaling. Source mode
        // copies alpha as it is instead of blending it. A 40 × 21 crop gets side 40 and is drawn
        // at (0, 9), as 19 / 2 rounds down.
        QPainter painter(&square);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    }
    // The image is already square, so ignoring the aspect ratio distorts nothing.
    return square.scaled(ICON_SIZE, ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

QImage fallback_icon() {
    QImage image(ICON_SIZE, ICON_SIZE, QImage::Format_RGBA8888);
    image.fill(QColor(15, 110, 116, 255));
    return image;
}

QImage load_icon_image(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isFile()) continue;
        QImage image;
        // A file that exists but can't be decoded doesn't end the search; the next candidate is
        // tried.
        if (!image.load(candidate) || image.isNull()) continue;
        return square_icon(image);
    }
    return fallback_icon();
}

QImage load_icon_image() {
#ifdef ZORVEL_TRAY_DIRECTORY
    const QString development_root = QStringLiteral(ZORVEL_TRAY_DIRECTORY);
#else
    const QString development_root;
#endif
    return load_icon_image(icon_candidates(QCoreApplication::applicationDirPath(), development_root));
}

}  // namespace zorvel::tray
