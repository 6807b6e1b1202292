/*
 * Pins the exact French wording of the media messages, both those shown to users and those written
 * to the log, and the text clean-ups they rely on: dropping trailing line breaks and reducing
 * server paths to file names. The time limits come from a default-constructed MediaTools, so
 * changing a default timeout breaks these tests just as changing a sentence does.
 */
#include "media/media_messages.hpp"
#include "media/media_tools.hpp"
#include "media/shown_paths.hpp"

#include <gtest/gtest.h>

namespace zm = zorvel::media;
namespace msg = zorvel::media::messages;

TEST(MediaMessages, TimeLimitsReadAsTheServiceStatesThem) {
    const zm::MediaTools defaults;
    EXPECT_EQ(msg::probe_timed_out(defaults.probe_timeout), "L'analyse du fichier vidéo a dépassé 30s (ffprobe)");
    EXPECT_EQ(msg::log_probe_timed_out(defaults.probe_timeout, "/m/a.mp4"), "ffprobe : délai dépassé (30s) pour /m/a.mp4");
    EXPECT_EQ(msg::normalize_timed_out(defaults.normalize_timeout),
              "La normalisation de la vidéo a dépassé 30 min (ffmpeg) — fichier probablement trop volumineux ou corrompu.");
    // The same limit reads as 30 min in the shown message and as 1800s in the log (30 × 60). The
    // log line also keeps the full path.
    EXPECT_EQ(msg::log_normalize_timed_out(defaults.normalize_timeout, "/m/a.mkv"),
              "ffmpeg : délai dépassé (1800s) en normalisant /m/a.mkv");
}

TEST(MediaMessages, ToolOutputLosesOnlyItsTrailingLineBreaks) {
    EXPECT_EQ(msg::probe_failed("x.mp4: Invalid data\n"), "Impossible de lire le fichier vidéo avec ffprobe : x.mp4: Invalid data");
    // Only the end is trimmed: the final "\r\n" goes, while the inner "\n" and the two leading
    // spaces stay. With the message's own space, that makes three after the colon.
    EXPECT_EQ(msg::normalize_failed("  a\nb\r\n"), "Échec de la normalisation de la vidéo avec ffmpeg :   a\nb");
    EXPECT_EQ(msg::trimmed("\n\n"), "");
}

TEST(MediaMessages, ShownTextsNameFilesWithoutTheirFolders) {
    // A path ends at a colon, bracket, quote or space, and a folder with a trailing slash keeps
    // its last name. The slashes in "2/3" and "/s" must survive, because they belong to ordinary
    // text.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"/srv/zorvel/data/tmp/upload_3f.mp4: Invalid data found when processing input",
         "upload_3f.mp4: Invalid data found when processing input"},
        {"filesystem error: cannot rename: No such file or directory [/a/b/c.mp3] [/d/e/f.mp3]",
         "filesystem error: cannot rename: No such file or directory [c.mp3] [f.mp3]"},
        {"Error opening input file '/root/x/data/radio/track_1.mp3'.", "Error opening input file 'track_1.mp3'."},
        {"dossier /home/studio/import/ illisible", "dossier import illisible"},
        {"50 % à 2/3, débit 10 /s", "50 % à 2/3, débit 10 /s"},
        {"sans chemin", "sans chemin"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(zm::without_server_paths(c.text), c.shown) << c.text;
    EXPECT_EQ(msg::probe_failed("/var/lib/zorvel/tmp/upload_1.mp4: Invalid data\n"),
              "Impossible de lire le fichier vidéo avec ffprobe : upload_1.mp4: Invalid data");
}
