/*
 * Checks the parser that turns ffmpeg's progress text into a percentage and a time left. Text is
 * fed in pieces, and a reading comes out once a "progress=" line has closed a block. The share is
 * out_time over the duration, and the time left is the remaining media time divided by the speed.
 */
#include "media/conversion_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zm = zorvel::media;

namespace {

/// One block of ffmpeg's -progress report at `out_time`, with its speed.
std::string block(const std::string& out_time, const std::string& speed, const std::string& state = "continue") {
    // out_time_us stays at 5 seconds whatever out_time says, so the expected shares hold only if
    // the parser reads out_time.
    return "frame=120\nfps=48.0\nbitrate= 900.1kbits/s\nout_time_us=5000000\nout_time=" + out_time +
           "\ndup_frames=0\nspeed=" + speed + "\nprogress=" + state + "\n";
}

}  // namespace

TEST(ConversionProgress, ReadsTheShareDoneAndTheTimeLeft) {
    struct Case {
        const char* name;
        std::optional<double> duration;
        std::string report;
        std::optional<double> percent;  // none: no reading at all
        std::optional<double> eta;
    };
    // For the first case, 10 s of 40 s is 25 %, and the remaining 30 s at 2x take 15 s. In the
    // second, 5400 s of 7200 s is 75 %, and 1800 s at 1.5x take 1200 s. An unknown or zero speed
    // leaves the time left empty instead of dividing by it, and "end" gives 100 even at 39.96 s.
    const Case cases[] = {
        {"a quarter at twice real time", 40.0, block("00:00:10.000000", "2x"), 25.0, 15.0},
        {"hours and minutes count", 7200.0, block("01:30:00.000000", "1.5x"), 75.0, 1200.0},
        {"speed not known yet", 40.0, block("00:00:10.000000", "N/A"), 25.0, std::nullopt},
        {"zero speed is not known either", 40.0, block("00:00:10.000000", "0x"), 25.0, std::nullopt},
        {"no time before the first frame", 40.0, block("N/A", "N/A"), 0.0, std::nullopt},
        {"a negative time before the first frame", 40.0, block("-00:00:00.023220", "N/A"), 0.0, std::nullopt},
        {"past the probed length stays at 100", 40.0, block("00:00:41.000000", "3x"), 100.0, 0.0},
        {"the end is 100", 40.0, block("00:00:39.960000", "3x", "end"), 100.0, 0.0},
        {"windows line ends", 40.0, "out_time=00:00:20.000000\r\nspeed=1x\r\nprogress=continue\r\n", 50.0, 20.0},
        {"no duration: no share", std::nullopt, block("00:00:10.000000", "2x"), std::nullopt, std::nullopt},
        {"a zero duration is no duration", 0.0, block("00:00:10.000000", "2x"), std::nullopt, std::nullopt},
        {"a block not finished yet", 40.0, "out_time=00:00:10.000000\nspeed=2x\n", std::nullopt, std::nullopt},
        {"garbage", 40.0, "progress\n=\nout_time=ab:cd\n\n", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, because it keeps unfinished text and values between calls.
        zm::ConversionProgressParser parser(c.duration);
        const auto reading = parser.feed(c.report);
        ASSERT_EQ(reading.has_value(), c.percent.has_value());
        if (!reading) continue;
        EXPECT_NEAR(reading->percent, *c.percent, 1e-9);
        ASSERT_EQ(reading->eta_seconds.has_value(), c.eta.has_value());
        if (c.eta) EXPECT_NEAR(*reading->eta_seconds, *c.eta, 1e-9);
    }
}

TEST(ConversionProgress, ChunksCutAnywhereGiveTheSameReadings) {
    const std::string report = block("00:00:05.000000", "1x") + block("00:00:10.000000", "2x") +
                               block("00:00:20.000000", "2x", "end");
    // One block is over 100 bytes, so sizes 1, 3 and 17 cut inside lines and the parser must keep
    // the rest for the next call. At 1000 the whole report arrives at once.
    for (std::size_t size : {1u, 3u, 17u, 1000u}) {
        SCOPED_TRACE(size);
        zm::ConversionProgressParser parser(20.0);
        std::vector<double> seen;
        for (std::size_t at = 0; at < report.size(); at += size) {
            if (const auto r = parser.feed(std::string_view(report).substr(at, size))) seen.push_back(r->percent);
        }
        // A chunk holding two block ends gives the later reading only.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 100.0);
        // Byte by byte, no block end can hide another, so all three readings appear: 5, 10 and 20
        // s of 20 s.
        if (size == 1) EXPECT_EQ(seen, (std::vector<double>{25.0, 50.0, 100.0}));
    }
}
