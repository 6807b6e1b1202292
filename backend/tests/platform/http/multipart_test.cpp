/*
 * Feeds multipart bodies to a spooler that writes file parts to a directory while they arrive and
 * collects the other fields. The order is the constructor with boundary and directory, feed for
 * each piece, then finish, which fills the request. From then on the request owns the spooled
 * files and deletes them when it goes, unless one is released. Bad bodies and files over the limit
 * end in exceptions, and the tests then count what is left in the directory.
 */
#include "platform/http/multipart.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The s suffix covers the whole joined literal and keeps the zero byte in the file part, where a
// plain C string would end. The file also holds a line that starts like a delimiter but goes on
// with other text, so it must stay content.
const std::string kBody =
    "preamble ignored\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
    "Cours du lundi\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"body pump \\\"60\\\".mp4\"\r\n"
    "Content-Type: video/mp4\r\n\r\n"
    "\x00\x01" "binary\r\n--XyZnot-a-delimiter\r\nend"
    "\r\n--XyZ--\r\nepilogue"s;

std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(Multipart, BoundaryComesFromTheContentType) {
    EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=XyZ"), "XyZ");
    // The type matches in any case, other parameters are passed over and a quoted value loses its
    // quotes.
    EXPECT_EQ(multipart_boundary("Multipart/Form-Data; charset=utf-8; boundary=\"a b\""), "a b");
    EXPECT_FALSE(multipart_boundary("application/json"));
    EXPECT_FALSE(multipart_boundary("multipart/form-data"));
}

TEST(Multipart, SameResultWhateverTheChunkBoundaries) {
    const std::string body(kBody.data(), kBody.size());
    // Steps of one byte split the delimiter at each possible place, 7 is the length of
    // "\r\n--XyZ", and the last step feeds the body in one call.
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}, body.size()}) {
        zorvel::test::TempDir dir;
        Request req;
        {
            // The spooler is gone before the checks, so the file on disk must by then belong to
            // the request.
            MultipartSpooler spooler("XyZ", dir.path());
            for (std::size_t i = 0; i < body.size(); i += step) spooler.feed(std::string_view(body).substr(i, step));
            spooler.finish(req);
        }
        EXPECT_EQ(req.form_value("title"), "Cours du lundi") << step;
        ASSERT_EQ(req.files.size(), 1u) << step;
        const auto* file = req.file("file");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->filename(), "body pump \"60\".mp4");
        EXPECT_EQ(file->content_type(), "video/mp4");
        // The line break before the closing delimiter is part of the delimiter, so the content
        // ends with "end".
        const auto content = "\x00\x01" "binary\r\n--XyZnot-a-delimiter\r\nend"s;
        EXPECT_EQ(zorvel::test::read_file(file->path()), content);
        EXPECT_EQ(file->size(), content.size());
        EXPECT_EQ(file->path().parent_path(), dir.path());
    }
}

TEST(Multipart, SpooledFileIsRemovedUnlessReleased) {
    zorvel::test::TempDir dir;
    fs::path kept;
    {
        Request req;
        MultipartSpooler spooler("XyZ", dir.path());
        spooler.feed(std::string(kBody.data(), kBody.size()));
        spooler.finish(req);
        // release() gives up the ownership along with the path, so the file outlives the request
        // and the test has to remove it.
        kept = req.files.front()->release();
    }
    EXPECT_TRUE(fs::exists(kept));
    fs::remove(kept);
    {
        Request req;
        MultipartSpooler spooler("XyZ", dir.path());
        spooler.feed(std::string(kBody.data(), kBody.size()));
        spooler.finish(req);
    }
    EXPECT_EQ(files_in(dir.path()), 0u);
}

TEST(Multipart, MalformedOrTruncatedBodiesLeaveNoFile) {
    const std::string cases[] = {
        // Cut off in the middle of the file part.
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp4\"\r\n\r\npartial data",
        // No closing delimiter.
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp4\"\r\n\r\ndata\r\n--XyZ",
        // A part without Content-Disposition.
        "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--\r\n",
        // Garbage after a delimiter.
        "--XyZgarbage\r\n",
        // No delimiter at all.
        "just some bytes",
    };
    for (const auto& body : cases) {
        zorvel::test::TempDir dir;
        bool failed = false;
        try {
            // Request and spooler live inside the try block, so unwinding destroys them before the
            // directory is counted. A body cut short can only be recognised in finish, as more
            // bytes might still follow a feed.
            Request req;
            MultipartSpooler spooler("XyZ", dir.path());
            spooler.feed(body);
            spooler.finish(req);
        } catch (const MultipartError&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << body;
        EXPECT_EQ(files_in(dir.path()), 0u) << body;
    }
}

TEST(Multipart, AFileOverTheRoutesLimitStopsBeforeItIsWrittenWhole) {
    // The file part of kBody holds 35 bytes.
    const std::string body(kBody.data(), kBody.size());
    // The limit is inclusive. The content is 2 + 6 + 2 + 20 + 2 + 3 = 35 bytes, so 35 passes and
    // 34 is refused.
    for (const auto& [limit, refused] : std::vector<std::pair<std::uint64_t, bool>>{{34, true}, {35, false}}) {
        zorvel::test::TempDir dir;
        Request req;
        bool too_large = false;
        {
            MultipartSpooler spooler("XyZ", dir.path(), limit);
            try {
                // Fed byte by byte: the limit holds whatever the chunks.
                for (const char c : body) spooler.feed(std::string_view(&c, 1));
                spooler.finish(req);
            } catch (const FileTooLarge&) {
                too_large = true;
            }
        }
        EXPECT_EQ(too_large, refused) << limit;
        if (!refused) EXPECT_EQ(req.files.front()->size(), limit);
        // Drops the accepted file, so that both cases must leave an empty directory.
        req.files.clear();
        EXPECT_EQ(files_in(dir.path()), 0u) << limit;
    }
}
