/*
 * Feeds hand-written ffprobe documents to reduce_probe and compares the whole resulting
 * VideoMetadata with an expected one, so no ffprobe process or media file is needed. One table
 * holds the documents, and a single loop parses, reduces and compares them. A second test fixes
 * the JSON text that to_json makes from a record.
 */
#include "media/video_metadata.hpp"

#include <gtest/gtest.h>

using zorvel::media::reduce_probe;
using zorvel::media::VideoMetadata;
using json = nlohmann::json;

TEST(ReduceProbe, TableOfProbeDocuments) {
    struct Case {
        const char* name;
        const char* probe;
        // The initialisers go in member order: duration, width, height, video codec, audio codec,
        // is_drm, then a flag for a picture of the file's own. Rows that stop earlier leave the
        // rest at their defaults, so {} expects a record with nothing set.
        VideoMetadata expected;
    };
    // A container duration that parses wins: 2.0 stays although the audio stream says 9, while
    // "N/A" gives way to the stream's 4.0. Cover art still fills codec and size (mjpeg, 500x500),
    // but its attached_pic of 1 keeps the last flag false. Encryption marks count in either letter
    // case, as ENCV and enca show.
    const Case cases[] = {
        {"video and audio",
         R"({"format":{"duration":"12.500000"},"streams":[
              {"codec_type":"video","codec_name":"h264","codec_tag_string":"avc1","width":1920,"height":1080},
              {"codec_type":"audio","codec_name":"aac","codec_tag_string":"mp4a"}]})",
         {12.5, 1920, 1080, "h264", "aac", false, true}},
        {"first streams of each type win",
         R"({"format":{"duration":"3"},"streams":[
              {"codec_type":"audio","codec_name":"ac3"},
              {"codec_type":"video","codec_name":"vp9","width":640,"height":360},
              {"codec_type":"video","codec_name":"h264","width":10,"height":10},
              {"codec_type":"audio","codec_name":"aac"}]})",
         {3.0, 640, 360, "vp9", "ac3", false, true}},
        {"stream duration when the container has none",
         R"({"format":{},"streams":[{"codec_type":"video","codec_name":"h264","duration":"7.25","width":2,"height":2}]})",
         {7.25, 2, 2, "h264", std::nullopt, false, true}},
        {"unparsable container duration falls back to the stream",
         R"({"format":{"duration":"N/A"},"streams":[{"codec_type":"video","codec_name":"h264","duration":"4.0"}]})",
         {4.0, std::nullopt, std::nullopt, "h264", std::nullopt, false, true}},
        {"nothing parses",
         R"({"format":{"duration":"N/A"},"streams":[{"codec_type":"video","codec_name":"h264","duration":"x"}]})",
         {std::nullopt, std::nullopt, std::nullopt, "h264", std::nullopt, false, true}},
        {"audio only: no video fields",
         R"({"format":{"duration":"2.0"},"streams":[{"codec_type":"audio","codec_name":"mp3","duration":"9"}]})",
         {2.0, std::nullopt, std::nullopt, std::nullopt, "mp3", false, false}},
        {"an audio file's cover art is no picture of its own",
         R"({"format":{"duration":"2.0"},"streams":[
              {"codec_type":"audio","codec_name":"mp3"},
              {"codec_type":"video","codec_name":"mjpeg","width":500,"height":500,"disposition":{"default":0,"attached_pic":1}}]})",
         {2.0, 500, 500, "mjpeg", "mp3", false, false}},
        {"empty document", R"({})", {}},
        {"streams not a list", R"({"streams":{"codec_type":"video"},"format":[]})", {}},
        {"encrypted sample entry as codec name",
         R"({"streams":[{"codec_type":"video","codec_name":"ENCV"}]})",
         {std::nullopt, std::nullopt, std::nullopt, "ENCV", std::nullopt, true, true}},
        {"encrypted sample entry as tag",
         R"({"streams":[{"codec_type":"audio","codec_name":"aac","codec_tag_string":"enca"}]})",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "aac", true}},
        {"encryption tag key",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","tags":{"com.apple.Encryption-Info":"x"}}]})",
         {std::nullopt, std::nullopt, std::nullopt, "h264", std::nullopt, true, true}},
        {"drm tag key on a data stream",
         R"({"streams":[{"codec_type":"data","tags":{"DRM_scheme":"1"}}]})",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
        {"drm only in a tag value does not count",
         R"({"streams":[{"codec_type":"video","codec_name":"h264","tags":{"handler_name":"DRM"}}]})",
         {std::nullopt, std::nullopt, std::nullopt, "h264", std::nullopt, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The streamed message is evaluated only when the comparison fails, so the second parse
        // and reduction cost nothing on a passing row.
        EXPECT_EQ(reduce_probe(json::parse(c.probe)), c.expected) << to_json(reduce_probe(json::parse(c.probe))).dump();
    }
}

TEST(ReduceProbe, JsonRecordHasExactlyTheDocumentedMembersInOrder) {
    // Only six values are given; the seventh member keeps its default and has no place in the
    // record. Comparing the dumped text rather than a parsed object makes member order part of the
    // check, and shows that a missing audio codec is written as null instead of being left out.
    const auto record = to_json(VideoMetadata{1.5, 160, 120, "h264", std::nullopt, false});
    EXPECT_EQ(record.dump(),
              R"({"duration_seconds":1.5,"width":160,"height":120,"codec":"h264","audio_codec":null,"is_drm":false})");
}
