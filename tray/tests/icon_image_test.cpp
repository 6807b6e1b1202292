/*
 * Checks how a logo becomes the square tray icon: its transparent margin is cropped, the rest is
 * centred on a square and scaled to ICON_SIZE. Further tests cover the choice among candidate
 * files, where unreadable ones are skipped and a plain coloured square is the last resort.
 */
#include "icon_image.hpp"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

const QColor visible(200, 30, 30);

/// A 200 × 100 image, transparent but for a 40 × 20 opaque rectangle at (50, 30).
QImage logo_with_wide_margin() {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(50, 30, 40, 20), visible);
    return image;
}

TEST(IconImage, VisiblePartIsCentredOnASquareAndScaledToFill) {
    const QImage icon = square_icon(logo_with_wide_margin());
    ASSERT_EQ(icon.size(), QSize(ICON_SIZE, ICON_SIZE));
    EXPECT_EQ(icon.format(), QImage::Format_RGBA8888);
    // 40 × 20 centred on a 40 × 40 square: rows 10 to 29 of 40, that is 16 to 47 of 64, full width.
    for (const QPoint inside : {QPoint(1, 32), QPoint(62, 32), QPoint(32, 18), QPoint(32, 45)}) {
        EXPECT_EQ(icon.pixelColor(inside).alpha(), 255) << inside.x() << "," << inside.y();
        EXPECT_EQ(icon.pixelColor(inside).red(), visible.red());
    }
    // Rows 13 and 50 lie three pixels outside the visible band, which leaves room for edges
    // softened by scaling.
    for (const QPoint outside : {QPoint(32, 2), QPoint(32, 13), QPoint(32, 50), QPoint(32, 62)}) {
        EXPECT_EQ(icon.pixelColor(outside).alpha(), 0) << outside.x() << "," << outside.y();
    }
}

// With no visible pixel there is nothing to crop to, so the whole 30 × 10 image is used and the
// result is still a full-size transparent icon.
TEST(IconImage, WhollyTransparentImageIsNotCropped) {
    QImage empty(30, 10, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    const QImage icon = square_icon(empty);
    ASSERT_EQ(icon.size(), QSize(ICON_SIZE, ICON_SIZE));
    EXPECT_EQ(icon.pixelColor(32, 32).alpha(), 0);
}

TEST(IconImage, FirstDecodableCandidateWinsAndTheFallbackCoversTheRest) {
    QTemporaryDir directory;
    const QString broken = directory.filePath(QStringLiteral("broken.png"));
    const QString good = directory.filePath(QStringLiteral("good.png"));
    const QString missing = directory.filePath(QStringLiteral("missing.png"));
    {
        // The inner block closes the file at its end, so the text is on disk before the image
        // loader reads it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    ASSERT_TRUE(logo_with_wide_margin().save(good));

    // The missing file and the one that is not an image are both passed over without ending the
    // search.
    const QImage loaded = load_icon_image({missing, broken, good});
    EXPECT_EQ(loaded.pixelColor(32, 32).red(), visible.red());

    const QImage fallback = load_icon_image({missing, broken});
    ASSERT_EQ(fallback.size(), QSize(ICON_SIZE, ICON_SIZE));
    // Opposite corners of the 64 × 64 fallback, both opaque, show that the colour reaches the
    // edges.
    EXPECT_EQ(fallback.pixelColor(0, 0), QColor(15, 110, 116, 255));
    EXPECT_EQ(fallback.pixelColor(63, 63), QColor(15, 110, 116, 255));
}

// The order matters because the first decodable file wins. The bundle's path comes from the
// program's directory, with MacOS replaced by Resources, and is expected without any ".." in it.
TEST(IconImage, CandidatesAreBesideTheProgramThenInTheBundleThenInTheTree) {
    EXPECT_EQ(icon_candidates(QStringLiteral("/Applications/Zorvel.app/Contents/MacOS"), QStringLiteral("/src/tray")),
              (QStringList{QStringLiteral("/Applications/Zorvel.app/Contents/MacOS/logo_zorvel_icon.png"),
                           QStringLiteral("/Applications/Zorvel.app/Contents/Resources/logo_zorvel_icon.png"),
                           QStringLiteral("/src/tray/Assets/Images/logo_zorvel_icon.png")}));
}

}  // namespace
}  // namespace zorvel::tray
