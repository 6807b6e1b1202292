// The server on a real socket: routes, bodies, uploads, file bodies and WebSockets.
#include "platform/http/server.hpp"
#include "platform/http/websocket.hpp"

#include "support/http_client.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <future>
#include <thread>

using namespace zorvel::http;
using zorvel::test::HttpClient;
using zorvel::test::TempDir;
using zorvel::test::WsClient;
namespace fs = std::filesystem;

namespace {

// Counts direct entries only, without descending into subdirectories. The iterator throws if the
// directory does not exist, which is why SetUp creates tmp() before anything counts in it.
std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Echoes text frames; "flood N" sends N frames of 64 KiB to the sender; "hello" first on open.
class EchoSocket : public WsHandler {
public:
    // Keeps the connection so that "all " messages can reach it. The greeting doubles as a signal:
    // a client that has read "hello" knows its connection is already in the list, which a finished
    // handshake alone would not tell it.
    void on_open(const std::shared_ptr<WsConnection>& c) override {
        connections.push_back(c);
        c->send(std::string("hello"));
    }
    void on_message(const std::shared_ptr<WsConnection>& c, std::string text) override {
        if (text.rfind("flood ", 0) == 0) {
            // The 64 KiB payload is built once and passed as a shared pointer for each frame, so
            // "flood 2000" does not build 2000 strings here.
            const auto big = std::make_shared<const std::string>(64 * 1024, 'x');
            // The count starts after the six characters of "flood ", so "flood 4" gives 4. Testing
            // is_open() on each turn ends a long flood as soon as the server has given up on a
            // client that does not read.
            for (int i = 0, n = std::stoi(text.substr(6)); i < n && c->is_open(); ++i) c->send(big);
            return;
        }
        if (text.rfind("all ", 0) == 0) {
            // The sender is in the list too, so it gets its own broadcast back. "all 7" reaches
            // each open connection as "7".
            for (auto& other : connections) other->send(text.substr(4));
            return;
        }
        c->send(std::move(text));
    }
    // Counts the close and drops the reference taken in on_open. The vector has no lock, so the
    // three callbacks rely on not running at the same time.
    void on_close(const std::shared_ptr<WsConnection>& c) override {
        ++closed;
        std::erase(connections, c);
    }
    std::vector<std::shared_ptr<WsConnection>> connections;
    // Tests wait for this to reach 1, which shows both that a connection ended and that no second
    // one did.
    std::atomic<int> closed{0};
};

// The range starts and ends inside pattern.bin: the file holds 6 MiB + 123 bytes, so 77 bytes lie
// before the range and 46 after it. An answer that ignores the offset or runs to the end of the
// file therefore differs from the expected one.
constexpr std::uint64_t kPatternFrom = 77;
constexpr std::uint64_t kPatternLength = 6 * 1024 * 1024;

// Runs a real server on a loopback port for each test, with its event loop on a thread of its own
// while the test body acts as the client. SetUp returns once the loop thread has started. TearDown
// stops the server on that thread, joins it and only then destroys the server. Clients are locals
// of the test body, so their connections are gone before TearDown waits for the loop to end.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp());
        zorvel::test::write_file(dir_ / "media/big.bin", std::string(1 << 20, 'z'));
        auto router = std::make_shared<Router>();
        RouteGroup group("test");
        // The handler dereferences r.json without a check because the json body kind and the
        // schema are applied first: a broken body or a wrong "name" is answered with 422 before
        // this code runs.
        group.post("/echo", [](Request& r) { return Response::json(*r.json); },
                   {.body = BodyKind::json,
                    .schema = {{{.name = "name", .type = FieldType::string, .required = true, .nullable = false}}}});
        group.get("/items/{item_id:int}", [](Request& r) { return Response::json({{"id", r.path_int("item_id")}}); });
        // Reports whether the handler ran on the loop thread. This route leaves run_on at its
        // default and the next one asks for the loop, so the pair shows the difference.
        group.get("/where", [this](Request&) {
            return Response::json({{"on_loop", std::this_thread::get_id() == loop_thread_id_}});
        });
        group.get("/where-loop", [this](Request&) {
            return Response::json({{"on_loop", std::this_thread::get_id() == loop_thread_id_}});
        }, {.run_on = RunOn::loop});
        // An ordinary exception must come out as a plain 500 that does not show "boom", while the
        // HttpError of the next route carries its own status and text to the client.
        group.get("/fail", [](Request&) -> Response { throw std::runtime_error("boom"); });
        group.get("/refuse", [](Request&) -> Response { throw HttpError(409, std::string("Déjà là")); });
        group.get("/file", [this](Request&) {
            Response r;
            r.headers.emplace_back("Content-Type", "application/octet-stream");
            // Offset 0 and length 1 << 20 cover the whole of big.bin as written at the top of
            // SetUp, so the two sizes must change together.
            r.file = FileBody{dir_ / "media/big.bin", 0, 1 << 20};
            return r;
        }, {.run_on = RunOn::loop});
        // SetUp does not create pattern.bin; a test that asks for this route has to write it
        // first.
        group.get("/pattern", [this](Request&) {
            Response r;
            r.file = FileBody{dir_ / "media/pattern.bin", kPatternFrom, kPatternLength};
            return r;
        }, {.run_on = RunOn::loop});
        group.post("/upload", [this](Request& r) {
            ordered_json files = ordered_json::array();
            for (const auto& f : r.files) files.push_back({{"field", f->field()}, {"name", f->filename()}, {"size", f->size()}});
            // release() hands over the spooled file, so the clean-up after the request no longer
            // removes it. The rename stays inside dir_, since a rename cannot cross file systems.
            if (r.query.get("keep") && !r.files.empty()) fs::rename(r.files.front()->release(), dir_ / "kept.bin");
            return Response::json(202, {{"title", r.form_value("title").value_or("")}, {"files", files}});
        }, {.body = BodyKind::multipart});
        group.websocket("/ws", echo_);
        router->add_group(std::move(group));

        ServerOptions options;
        options.address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so parallel runs do not collide. listen()
        // returns the port chosen, and the clients connect to that.
        options.port = 0;
        options.temp_dir = tmp();
        // Eight waiting frames leave room for the short exchanges of these tests, yet are passed
        // at once by "flood 2000" to a client that does not read.
        options.ws_queue_limit = 8;
        // Small enough that the 5000-byte body sent to /echo is refused with 413. The 300,000-byte
        // multipart upload still passes, so uploads are not held to this figure.
        options.body_limit = 4096;
        // Called after the defaults are set, so a derived fixture has the last word. It runs from
        // SetUp and not from the constructor, where a virtual call would not reach the override.
        adjust(options);
        server_ = std::make_unique<Server>(loop_, router, options);
        // Listening and starting happen before the thread exists, so nothing else touches the
        // server yet. io_context::run() also returns as soon as it has no work, so the server has
        // to be started before the loop is entered.
        port_ = server_->listen();
        server_->start();
        thread_ = std::thread([this] {
            // The id is stored before the promise is set, and SetUp waits on that promise, so
            // handlers can later read the id without a lock.
            loop_thread_id_ = std::this_thread::get_id();
            ready_.set_value();
            loop_.run();
        });
        ready_.get_future().wait();
    }

    void TearDown() override {
        std::promise<void> stopped;
        // stop() is posted so that it runs on the loop thread, between handlers and not beside
        // them. The promise is captured by reference, which holds because this function waits for
        // it before going on.
        boost::asio::post(loop_, [&] {
            server_->stop();
            stopped.set_value();
        });
        stopped.get_future().wait();
        thread_.join();  // the loop ends once every connection has wound down
        // Destroyed only after the join, when no handler can still be running on the loop thread.
        server_.reset();
    }

    fs::path tmp() const { return dir_ / "tmp"; }
    virtual void adjust(ServerOptions&) {}

    // Whether a predicate, read on the loop, comes to hold within a generous time.
    bool eventually_on_loop(const std::function<bool()>& check) {
        // Each attempt posts the check to the loop and blocks until it has run, so the predicate
        // sees state between handlers. It must be called from the test thread: on the loop thread
        // it would wait for itself. The result is false when the check still fails after 30
        // seconds of tries 10 ms apart.
        return zorvel::test::poll_until(
            [&] {
                std::promise<bool> result;
                boost::asio::post(loop_, [&] { result.set_value(check()); });
                return result.get_future().get();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(10));
    }

    // Members are destroyed in reverse order. The directory comes first so that it outlives the
    // server using it, and the loop comes before the server and the echo handler, whose
    // connections must not outlast their io_context.
    TempDir dir_;
    boost::asio::io_context loop_;
    std::unique_ptr<Server> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::thread::id loop_thread_id_;
    std::promise<void> ready_;
    std::shared_ptr<EchoSocket> echo_ = std::make_shared<EchoSocket>();
};

// Builds a form with a plain field "title" and a file part "file"; the filename is what tells the
// second from the first. Each part opens with "--" and the boundary, and the last line adds a
// closing "--". The boundary must not occur in the content, or the file would end there.
std::string multipart(const std::string& boundary, const std::string& file_content) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nYoga\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cours.mp4\"\r\n"
           "Content-Type: video/mp4\r\n\r\n" + file_content + "\r\n--" + boundary + "--\r\n";
}

}  // namespace

TEST_F(ServerTest, KeepAliveConnectionServesSuccessiveRequests) {
    HttpClient client(port_);
    for (int i = 1; i <= 3; ++i) {
        auto r = client.get("/items/" + std::to_string(i));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["id"], i);
    }
    // The route wants an integer, so "x" is a 422 and not a 404. The request after it shows that a
    // refused one does not spoil the connection for its successor.
    EXPECT_EQ(client.get("/items/x").status, 422);
    EXPECT_EQ(client.get("/items/4").status, 200);
}

TEST_F(ServerTest, ErrorsAreJsonWithDetail) {
    HttpClient client(port_);
    struct Case {
        std::string method, target, body;
        int status;
        std::string detail;
    };
    const Case cases[] = {
        {"GET", "/fail", "", 500, "Internal Server Error"},
        {"GET", "/refuse", "", 409, "Déjà là"},
        {"GET", "/nowhere", "", 404, "Not Found"},
        {"DELETE", "/items/1", "", 405, "Method Not Allowed"},
        {"POST", "/echo", std::string(5000, ' '), 413, "Corps de requête trop volumineux"},
    };
    for (const auto& c : cases) {
        // A new connection for each case, so whatever an error does to its connection cannot
        // affect the next case.
        HttpClient fresh(port_);
        auto r = fresh.request(c.method, c.target, {{"Content-Type", "application/json"}}, c.body);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.header("content-type"), "application/json") << c.target;
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << c.target;
        EXPECT_EQ(r.json()["detail"], c.detail) << c.target;
    }
    // The object stops after the colon, so parsing fails. The second body parses but breaks the
    // schema, and its location reads "body", then "name", hence index 1 below.
    auto bad_json = client.request("POST", "/echo", {{"Content-Type", "application/json"}}, "{\"name\": ");
    EXPECT_EQ(bad_json.status, 422);
    auto wrong_type = client.request("POST", "/echo", {{"Content-Type", "application/json"}}, R"({"name": 3})");
    EXPECT_EQ(wrong_type.status, 422);
    EXPECT_EQ(wrong_type.json()["detail"][0]["loc"][1], "name");
    auto ok = client.request("POST", "/echo", {{"Content-Type", "application/json"}}, R"({"name": "Zumba"})");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json()["name"], "Zumba");
}

TEST_F(ServerTest, BlockingHandlersRunOffTheLoop) {
    HttpClient client(port_);
    EXPECT_EQ(client.get("/where").json()["on_loop"], false);
    EXPECT_EQ(client.get("/where-loop").json()["on_loop"], true);
}

TEST_F(ServerTest, CrossOriginHeadersAndPreflight) {
    HttpClient client(port_);
    // A page of this machine on another port (a development server of the pages).
    const std::string page = "http://localhost:5173";
    auto r = client.get("/items/1", {{"Origin", page}});
    // The page's own origin is echoed and not "*", because browsers refuse a wildcard on requests
    // that carry credentials.
    EXPECT_EQ(r.header("access-control-allow-origin"), page);
    EXPECT_EQ(r.header("access-control-allow-credentials"), "true");
    auto pre = client.request("OPTIONS", "/upload",
                              {{"Origin", page}, {"Access-Control-Request-Method", "POST"},
                               {"Access-Control-Request-Headers", "content-type,x-custom"}});
    EXPECT_EQ(pre.status, 200);
    EXPECT_EQ(pre.header("access-control-allow-headers"), "content-type,x-custom");
    // /upload is registered for POST alone, yet DELETE is listed: the answer names methods the
    // service accepts in general, not those of this route.
    EXPECT_NE(pre.header("access-control-allow-methods").find("DELETE"), std::string::npos);

    // A foreign page is told nothing, and may not even ask.
    auto foreign = client.get("/items/1", {{"Origin", "http://evil.example"}});
    // The request itself is served. Without the allow header, it is the browser that keeps the
    // answer from the foreign page; the preflight below is refused outright.
    EXPECT_EQ(foreign.status, 200);
    EXPECT_EQ(foreign.header("access-control-allow-origin"), "");
    HttpClient other(port_);
    auto refused = other.request("OPTIONS", "/upload",
                                 {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("access-control-allow-origin"), "");
}

TEST_F(ServerTest, UploadIsSpooledAndRemovedUnlessTakenOver) {
    HttpClient client(port_);
    const std::string content(300000, 'v');
    auto r = client.request("POST", "/upload", {{"Content-Type", "multipart/form-data; boundary=B0UND"}},
                            multipart("B0UND", content));
    ASSERT_EQ(r.status, 202);
    EXPECT_EQ(r.json()["title"], "Yoga");
    EXPECT_EQ(r.json()["files"][0]["name"], "cours.mp4");
    EXPECT_EQ(r.json()["files"][0]["size"], content.size());
    // Checked directly, without polling: the spooled file must be gone by the time the client has
    // read the answer.
    EXPECT_EQ(files_in(tmp()), 0u);

    // The Expect header also covers clients that ask for leave before sending a body. With "keep"
    // in the query, the handler moves the file to kept.bin.
    auto kept = client.request("POST", "/upload?keep=1", {{"Content-Type", "multipart/form-data; boundary=B0UND"},
                                                         {"Expect", "100-continue"}},
                               multipart("B0UND", content));
    ASSERT_EQ(kept.status, 202);
    EXPECT_EQ(fs::file_size(dir_ / "kept.bin"), content.size());
    // The spool directory is empty here because the file was moved away, not because it was
    // deleted.
    EXPECT_EQ(files_in(tmp()), 0u);
}

TEST_F(ServerTest, BrokenUploadsLeaveNothingBehind) {
    {
        HttpClient client(port_);
        // The body ends without a closing boundary, so the part is cut although its Content-Length
        // is honoured. The request after it has a complete body but a content type without a
        // boundary.
        auto r = client.request("POST", "/upload", {{"Content-Type", "multipart/form-data; boundary=B0UND"}},
                                "--B0UND\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp4\"\r\n\r\ncut");
        EXPECT_EQ(r.status, 400);
        EXPECT_NE(r.json()["detail"].get<std::string>().find("multipart"), std::string::npos);
        auto no_boundary = client.request("POST", "/upload", {{"Content-Type", "application/json"}}, "{}");
        EXPECT_EQ(no_boundary.status, 400);
    }
    {
        // The client announces a long body and goes away in the middle of it.
        HttpClient client(port_);
        // About 200 KB of the announced 10 MB is sent, enough for an upload to be under way when
        // the connection ends.
        const std::string head =
            "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=B0UND\r\n"
            "Content-Length: 10000000\r\n\r\n"
            "--B0UND\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp4\"\r\n\r\n" +
            std::string(200000, 'p');
        client.raw(head, true);
    }
    // Polled, since no answer marks the moment when the server notices that the client has gone.
    EXPECT_TRUE(eventually_on_loop([&] { return files_in(tmp()) == 0; }));
    EXPECT_EQ(HttpClient(port_).get("/items/1").status, 200);
}

TEST_F(ServerTest, FileBodiesSurviveClientsThatLeaveMidStream) {
    {
        HttpClient client(port_);
        auto r = client.get("/file");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size(), 1u << 20);
        EXPECT_EQ(r.header("content-length"), std::to_string(1 << 20));
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        // HEAD must announce the same length as GET while sending no bytes. Any stray body would
        // be taken for the start of the next answer on this connection.
        auto head = client.request("HEAD", "/file");
        EXPECT_EQ(head.header("content-length"), std::to_string(1 << 20));
        EXPECT_TRUE(head.body.empty());
    }
    // Writing to a socket whose peer has closed can raise SIGPIPE, which by default ends the
    // process, and here server and test share one. The full download after the loop shows the
    // server is still there.
    for (int i = 0; i < 5; ++i) {
        HttpClient leaving(port_);
        leaving.raw("GET /file HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true);
    }
    EXPECT_EQ(HttpClient(port_).get("/file").body.size(), 1u << 20);
}

TEST_F(ServerTest, FileBodiesAreTheSameBytesWhetherCachedOrReadFromDisk) {
    // Larger than a socket buffer, so the body takes many sendfile calls; bytes that tell their
    // offset, so a chunk sent twice, skipped or shifted shows.
    std::string content(6 * 1024 * 1024 + 123, '\0');
    // The values repeat every 251 bytes, a prime, so a shift by a usual block size shows: 4096
    // leaves 80 when divided by 251, and 65536 leaves 25. Only a shift by a multiple of 251 would
    // go unseen. The first bytes are 0, 131, 11.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) % 251);
    const auto file = dir_ / "media/pattern.bin";
    zorvel::test::write_file(file, content);
    const std::string expected = content.substr(kPatternFrom, kPatternLength);

    // Written back and dropped from the page cache: the first answer reads from the disk.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The flush has to come before the advice, because dirty pages are not dropped by
    // POSIX_FADV_DONTNEED.
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    // The first pass brings the file into the page cache, which is what makes the second one the
    // cached case. Swapping the labels would make them wrong.
    for (const char* pass : {"from disk", "cached"}) {
        SCOPED_TRACE(pass);
        auto r = HttpClient(port_).get("/pattern");
        EXPECT_EQ(r.status, 200);
        // A plain comparison inside EXPECT_TRUE, so that a failure prints the size and not two
        // bodies of 6 MiB.
        EXPECT_TRUE(r.body == expected) << r.body.size() << " bytes";
    }
}

TEST_F(ServerTest, WebSocketFramesArriveWholeAndInOrder) {
    WsClient a(port_, "/ws");
    WsClient b(port_, "/ws");
    // Both greetings are read before anything is sent; otherwise the first broadcasts could go out
    // before b is in the handler's list.
    EXPECT_EQ(a.receive(), "hello");
    EXPECT_EQ(b.receive(), "hello");
    // All fifty go out before the first is read, so frames follow closely on one another.
    // Comparing the numbers in turn shows a lost, doubled or swapped frame on either connection.
    for (int i = 0; i < 50; ++i) a.send("all " + std::to_string(i));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(a.receive(), std::to_string(i));
        EXPECT_EQ(b.receive(), std::to_string(i));
    }
}

TEST_F(ServerTest, WebSocketFramesOfEveryLengthEncodingArriveIntact) {
    WsClient client(port_, "/ws");
    ASSERT_EQ(client.receive(), "hello");
    // One-byte, two-byte and eight-byte lengths, at their edges.
    for (const std::size_t size : {0u, 1u, 125u, 126u, 127u, 65535u, 65536u, 200000u}) {
        SCOPED_TRACE(size);
        std::string text(size, 'a');
        // The cycling letters reveal a lost or shifted stretch. The text starts with "abc", so it
        // cannot be mistaken for a "flood " or "all " command, and the empty message is echoed as
        // well.
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
        client.send(text);
        EXPECT_EQ(client.receive(), text);
    }
}

TEST_F(ServerTest, WebSocketPongsAndClosingHandshakeKeepTheirPlaceAmongFrames) {
    namespace beast = boost::beast;
    boost::asio::io_context io;
    beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port_});
    ws.handshake("127.0.0.1", "/ws");
    bool pong = false;
    // Beast calls this from within read operations, so a pong is noticed only while next_text() is
    // reading. The io_context is not run, as the calls here are synchronous.
    ws.control_callback([&](beast::websocket::frame_type kind, beast::string_view payload) {
        if (kind == beast::websocket::frame_type::pong && payload == "p1") pong = true;
    });
    beast::flat_buffer buffer;
    const auto next_text = [&] {
        // A read appends to the buffer, so the previous message has to be removed first.
        buffer.consume(buffer.size());
        ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    };
    ASSERT_EQ(next_text(), "hello");
    // Frames larger than the socket buffers are still being written when the ping arrives.
    ws.text(true);
    ws.write(boost::asio::buffer(std::string("flood 4")));
    ws.ping("p1");
    ws.write(boost::asio::buffer(std::string("after")));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(next_text(), std::string(64 * 1024, 'x'));
    EXPECT_EQ(next_text(), "after");
    // The ping was sent between the two messages, so its pong must have passed by the time "after"
    // is read. If it came later, the flag would still be false here.
    EXPECT_TRUE(pong);
    // The server's close frame reaches us whole, then the server ends the connection.
    ws.close(beast::websocket::close_code::normal);
    // The close call above throws if the closing handshake fails. This waits for the other half,
    // the handler being told that its connection ended.
    EXPECT_TRUE(eventually_on_loop([&] { return echo_->closed.load() == 1; }));
}

TEST_F(ServerTest, ClientThatReadsNothingIsDroppedAndOthersCarryOn) {
    WsClient slow(port_, "/ws");
    WsClient healthy(port_, "/ws");
    ASSERT_EQ(slow.receive(), "hello");
    ASSERT_EQ(healthy.receive(), "hello");
    // 2000 frames of 64 KiB make 125 MiB, while eight waiting frames hold 512 KiB. Nothing reads
    // on this side after the greeting, so the queue fills and the connection is dropped.
    slow.send("flood 2000");  // far more than socket buffers and the queue bound hold
    EXPECT_TRUE(eventually_on_loop([&] { return echo_->closed.load() == 1; }));
    healthy.send("still here");
    EXPECT_EQ(healthy.receive(), "still here");
}

// Limits that only show with several connections, slow clients or hostile requests.
class ServerLimitsTest : public ServerTest {
protected:
    // One second of idling makes unfinished requests end quickly. The frame bound is set out of
    // reach so that the 1 MiB byte bound acts first. The body limit of 4 MiB lets a single
    // 700,000-byte body through, so that it is the 1 MiB shared by bodies in flight that refuses
    // the second.
    void adjust(ServerOptions& options) override {
        options.idle_timeout = std::chrono::seconds(1);
        options.ws_queue_limit = 100000;
        options.ws_queue_bytes = 1024 * 1024;
        options.body_limit = 4 * 1024 * 1024;
        options.body_memory_limit = 1024 * 1024;
    }
};

namespace {

// A plain TCP connection that sends what it is given and reads answers, for requests no client
// library would write.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    void send(const std::string& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
    /// Nothing more will be sent.
    void finish() { socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send); }
    /// What arrives until the peer closes, or `limit` passes.
    std::string read_until_closed(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Waiting in slices of 100 ms lets the deadline be checked even when nothing arrives; a
        // bare read_some would block for as long as the peer stays silent.
        pollfd p{socket_.native_handle(), POLLIN, 0};
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            boost::system::error_code ec;
            const auto n = socket_.read_some(boost::asio::buffer(chunk), ec);
            // Appended before the error is looked at, so that bytes delivered by the last read are
            // kept. End of stream and a reset both end the loop.
            got.append(chunk, n);
            if (ec) break;
        }
        return got;
    }
    // Takes nothing from the socket, so the answer can still be read whole afterwards. A peer that
    // has closed also counts as readable.
    bool readable_within(std::chrono::milliseconds limit) {
        pollfd p{socket_.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }

private:
    boost::asio::io_context io_;
    // Declared after io_, which it is built on and must not outlive.
    boost::asio::ip::tcp::socket socket_{io_};
};

// Without a line end, find gives npos and the whole text is returned, so an empty answer stays
// empty.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace

TEST_F(ServerLimitsTest, OversizedAndUnfinishedRequestsGetAStatus) {
    std::string many_headers = "GET /items/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 10000; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
    many_headers += "\r\n";
    std::string few_small_headers = "GET /items/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // These 150 fields come to about 1.2 KB, so it must be their number that earns the 431. The 70
    // KB field further down tests size with a single field.
    for (int i = 0; i < 150; ++i) few_small_headers += "X" + std::to_string(i) + ": v\r\n";
    few_small_headers += "\r\n";
    struct Case {
        const char* name;
        std::string request;
        bool complete;  // the client then says it sends nothing more
        const char* status;
    };
    const Case cases[] = {
        {"request line of 1 MB", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true,
         "HTTP/1.1 414"},
        {"target past the limit", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true,
         "HTTP/1.1 414"},
        {"10,000 header fields", many_headers, true, "HTTP/1.1 431"},
        {"one header field of 70 KB", "GET /items/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(70 * 1024, 'b') + "\r\n\r\n",
         true, "HTTP/1.1 431"},
        {"150 small header fields", few_small_headers, true, "HTTP/1.1 431"},
        {"chunked body that never ends",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"nam\r\n", false,
         "HTTP/1.1 408"},
        {"headers that never end", "GET /items/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", false, "HTTP/1.1 408"},
    };
    for (const auto& c : cases) {
        RawConnection connection(port_);
        connection.send(c.request);
        // Only the sending side is shut, so the answer can still come back. The unfinished
        // requests leave it open: the server then sees silence, not an end, and has to run into
        // its idle timeout to answer 408.
        if (c.complete) connection.finish();
        const auto answer = connection.read_until_closed();
        // Twelve characters cover "HTTP/1.1 " and the three digits, which leaves the reason phrase
        // out of the comparison.
        EXPECT_EQ(status_line(answer).substr(0, 12), c.status) << c.name << ": " << status_line(answer);
        EXPECT_NE(answer.find("\"detail\""), std::string::npos) << c.name;
    }
    // A connection that never sent a byte ends without an answer.
    RawConnection idle(port_);
    EXPECT_EQ(idle.read_until_closed(), "");
}

TEST_F(ServerLimitsTest, BodiesInFlightShareOneMemoryBound) {
    // Two bodies of 700 KB announced, most of each sent: together past the 1 MB bound, so one of
    // the two is refused (which one depends on the order the server reads them in).
    const std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Content-Length: 700000\r\n\r\n{\"name\": \"";
    RawConnection first(port_), second(port_);
    // With the ten characters that open the JSON, 600,010 of 700,000 bytes are sent. Neither body
    // can complete, so neither gives its share back by finishing.
    first.send(head + std::string(600000, 'a'));
    second.send(head + std::string(600000, 'b'));
    std::string answer;
    // Takes turns because the connection that was not refused may stay silent. Two waits of 50 ms
    // in each of 300 rounds give about 30 seconds in all, and the inner test stops the second
    // connection from replacing an answer already read.
    for (int round = 0; round < 300 && answer.empty(); ++round) {
        for (auto* c : {&first, &second}) {
            if (answer.empty() && c->readable_within(std::chrono::milliseconds(50))) answer = c->read_until_closed();
        }
    }
    EXPECT_EQ(status_line(answer), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
    // The bound is given back: a complete request passes afterwards.
    HttpClient client(port_);
    EXPECT_EQ(client.request("POST", "/echo", {{"Content-Type", "application/json"}}, R"({"name": "ok"})").status, 200);
}

TEST_F(ServerLimitsTest, WebSocketQueueIsBoundedInBytes) {
    WsClient slow(port_, "/ws");
    ASSERT_EQ(slow.receive(), "hello");
    // 400 frames of 64 KiB: few frames for the frame bound, 25 MiB for the byte bound.
    slow.send("flood 400");
    // At 64 KiB a frame, 1 MiB is reached after 16 of them, far below the 100,000 frames this
    // fixture allows.
    EXPECT_TRUE(eventually_on_loop([&] { return echo_->closed.load() == 1; }));
}

TEST_F(ServerLimitsTest, BinaryFrameClosesTheConnectionUnrun) {
    namespace websocket = boost::beast::websocket;
    boost::asio::io_context io;
    websocket::stream<boost::beast::tcp_stream> ws(io);
    boost::beast::get_lowest_layer(ws).connect({boost::asio::ip::make_address("127.0.0.1"), port_});
    ws.handshake("127.0.0.1", "/ws");
    boost::beast::flat_buffer buffer;
    ws.read(buffer);  // "hello"
    buffer.consume(buffer.size());
    ws.binary(true);
    // As text this would come straight back from the echo handler, so an echo here would mean that
    // the frame had been run.
    ws.write(boost::asio::buffer(std::string("echo me")));
    boost::system::error_code ec;
    // Uses the form that reports an error, since this read is meant to fail and the other form
    // would throw.
    ws.read(buffer, ec);
    // The server may have shut its socket down by the time the client answers the close frame, so
    // the read ends either with "closed" or with the failed answer; the frame never comes back.
    EXPECT_TRUE(ec == websocket::error::closed || ec == boost::asio::error::not_connected)
        << "the binary frame came back: " << ec.message();
    // Holds the code from the server's close frame, so it shows why the connection ended even when
    // the client's reply to that frame failed.
    EXPECT_EQ(ws.reason().code, websocket::close_code::unknown_data);
}
