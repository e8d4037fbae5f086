// The front-end's server over real sockets: the page's files, the driving WebSocket, and the
// connections it must refuse. The server is polled on this thread, the client runs on another.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's asio needs it first

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/web_protocol.h"
#include "app/web_server.h"
#include "core/log.h"

namespace ds::app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Each test gets a fresh server on loopback, on a port the system picks, over a folder holding one
// small index page. The server moves on only inside Poll, so a blocking client call goes through
// WithClient, which runs it on a second thread, and PollUntil waits for a change in the server's
// own state. A test that needs other limits or other files calls Restart, then reads the port
// again, since the new server gets its own. The tests near the end instead fork a child that polls
// a server under a small file limit, with this process as its client.
struct Served : testing::Test {
    // Declared before the server, so it is destroyed after it and is still there while the
    // server's destructor runs.
    LogCapture quiet;
    // One folder per test: CTest runs them side by side.
    std::filesystem::path root = std::filesystem::path(testing::TempDir()) /
                                 (std::string("ds_web_root_") +
                                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string token = MakeToken();
    std::unique_ptr<WebServer> server;

    void SetUp() override {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::ofstream(root / "index.html") << "<!doctype html><title>page</title>";
        Restart();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // A new server on the folder as it is now.
    void Restart(WebServerLimits limits = {}) {
        // Destroys the old server before the new one is built. With the assignment alone both
        // would exist for a moment, as make_unique runs first.
        server.reset();
        server = std::make_unique<WebServer>(
            WebServerOptions{"127.0.0.1", 0, root, token, std::move(limits)});
        std::string why;
        // A fatal failure here during SetUp keeps the test's body from running, so no body starts
        // out with a server that did not start.
        ASSERT_TRUE(server->Start(why)) << why;
    }
    // Built from the current port on each call, so it still matches the server after a Restart.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

    // Runs `client` on its own thread while this thread polls the server, until it is done.
    template <class F>
    auto WithClient(F client) {
        // The launch policy matters: under the default one the call may be deferred, wait_for
        // would then never report ready, and the loop below would not end.
        auto result = std::async(std::launch::async, client);
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            server->Poll();
        // One more turn for whatever the client left on the wire just before it finished. An
        // exception thrown in the client comes out of get() on this thread and fails the test.
        server->Poll();
        return result.get();
    }
    // Polls until `done` or a second has passed.
    template <class P>
    bool PollUntil(P done) {
        // `done` is tested before each Poll and once more for the result, so it must still hold
        // when asked again after it came true. A predicate that takes messages has to keep them,
        // as the one that fills `got` does.
        for (int i = 0; i < 1000 && !done(); ++i) {
            server->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// A blocking WebSocket client.
struct Client {
    // Never run: the client makes only synchronous calls. It stands before `ws`, which is built on
    // it and must be destroyed first.
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    // Returns an empty error code on success, which is why the tests expect false from it. When
    // the server answers the handshake with anything but a switch to WebSocket, the result is
    // upgrade_declined.
    beast::error_code Connect(unsigned short port, const std::string& origin,
                              const std::string& target) {
        beast::error_code ec;
        ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) return ec;
        // Beast sends no Origin header of its own, so the decorator adds one to the upgrade
        // request. It has to be set before the handshake, which is when the request is built.
        ws.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
        ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
        return ec;
    }
};

// Uses the throwing overloads: a refused connection or a broken answer leaves as an exception, and
// WithClient passes it on to the test.
int HttpStatus(unsigned short port, const std::string& target) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(s, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    return static_cast<int>(res.result_int());
}

// The status of the answer to a request written as it goes on the wire.
int RawStatus(unsigned short port, const std::string& request) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(s, asio::buffer(request));
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    // Unlike HttpStatus, a failed read gives -1 here, so a connection closed without an answer
    // shows up as a wrong status in the table of cases.
    beast::error_code ec;
    http::read(s, buf, res, ec);
    return ec ? -1 : static_cast<int>(res.result_int());
}

// Gives up on a socket read or write after `seconds` instead of waiting for ever, so a server
// that hangs fails the test.
void GiveUpAfter(tcp::socket& s, int seconds) {
    const timeval t{seconds, 0};
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(s.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

TEST_F(Served, ServesThePageAndNothingOutsideIt) {
    const unsigned short port = server->port();
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/"); }), 200);
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/missing.js"); }), 404);
    // The path leaves the folder and comes back into it, so a server that resolved the `..` would
    // find a real page. The 404 shows that the `..` itself is refused.
    EXPECT_EQ(WithClient([&] {
                  return HttpStatus(port, "/../" + root.filename().string() + "/index.html");
              }),
              404);
    EXPECT_NE(server->url().find("token=" + token), std::string::npos);
}

TEST_F(Served, OneDrivingPageExchangesMessagesAndASecondIsRefused) {
    const unsigned short port = server->port();
    Client a;
    ASSERT_FALSE(WithClient([&] { return a.Connect(port, origin(), "/ws?token=" + token); }));
    ASSERT_TRUE(PollUntil([&] { return server->connected(); }));
    // The news of a connection can be taken once: the first call reports it and clears it, the
    // second finds nothing, though the page is still connected.
    EXPECT_TRUE(server->TakeNewConnection());
    EXPECT_FALSE(server->TakeNewConnection());

    Client b;
    // The origin and token are the ones that worked for `a`, so the only ground for refusal is
    // that a page is already driving.
    EXPECT_EQ(WithClient([&] { return b.Connect(port, origin(), "/ws?token=" + token); }),
              websocket::error::upgrade_declined);

    WithClient(
        [&] { return a.ws.write(asio::buffer(std::string(R"({"t":"press","name":"X"})"))); });
    std::vector<std::string> got;
    ASSERT_TRUE(PollUntil([&] {
        for (auto& m : server->TakeMessages()) got.push_back(m);
        return !got.empty();
    }));
    EXPECT_EQ(got[0], R"({"t":"press","name":"X"})");

    // Queued on this thread before the client starts to read; the Polls inside WithClient carry it
    // out.
    server->Send(R"({"t":"frame"})");
    const std::string echoed = WithClient([&] {
        beast::flat_buffer buf;
        a.ws.read(buf);
        return beast::buffers_to_string(buf.data());
    });
    EXPECT_EQ(echoed, R"({"t":"frame"})");
}

TEST_F(Served, APageDrivesOnceItsHandshakeIsDoneAndGetsWhatIsSentFromThen) {
    WebServerLimits limits;
    limits.pollSeconds = 0;  // one handler a Poll: the game runs between every step
    Restart(limits);
    const unsigned short port = server->port();
    Client a;
    // Not WithClient, because this loop has to call Send between Polls as well. The client
    // connects and reads in one go, so the first message after its handshake is what it returns.
    auto page = std::async(std::launch::async, [&] {
        beast::error_code ec = a.Connect(port, origin(), "/ws?token=" + token);
        beast::flat_buffer buf;
        if (!ec) a.ws.read(buf, ec);
        return ec ? ec.message() : beast::buffers_to_string(buf.data());
    });
    // As the game does every frame: a connected page is sent the frame.
    while (page.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        server->Poll();
        // If connected() came true before the handshake was finished, a frame would be sent too
        // early, and the client would fail to connect or to read it.
        if (server->connected()) server->Send(R"({"t":"frame"})");
    }
    EXPECT_EQ(page.get(), R"({"t":"frame"})");
    EXPECT_TRUE(server->connected());
}

TEST_F(Served, RefusesOtherOriginsAndWrongTokens) {
    const unsigned short port = server->port();
    // Each case breaks one condition and keeps the other: a foreign origin with the right token,
    // the right origin with another token, and the right origin with no token at all.
    for (auto [org, target] :
         {std::pair<std::string, std::string>{"http://evil.example", "/ws?token=" + token},
          {origin(), "/ws?token=" + MakeToken()},
          {origin(), "/ws"}}) {
        Client c;
        EXPECT_EQ(WithClient([&] { return c.Connect(port, org, target); }),
                  websocket::error::upgrade_declined)
            << org << " " << target;
    }
    EXPECT_FALSE(server->connected());
}

TEST_F(Served, AnOversizedMessageClosesThatConnectionOnly) {
    const unsigned short port = server->port();
    Client a;
    ASSERT_FALSE(WithClient([&] { return a.Connect(port, origin(), "/ws?token=" + token); }));
    ASSERT_TRUE(PollUntil([&] { return server->connected(); }));
    const beast::error_code ec = WithClient([&] {
        beast::error_code e;
        // One byte over the limit, the smallest message that must be refused.
        a.ws.write(asio::buffer(std::string(kMaxPageMessage + 1, 'x')), e);
        beast::flat_buffer buf;
        if (!e) a.ws.read(buf, e);  // the server's close frame
        return e;
    });
    EXPECT_EQ(ec, websocket::error::closed);
    EXPECT_EQ(a.ws.reason().code, websocket::close_code::too_big);
    ASSERT_TRUE(PollUntil([&] { return !server->connected(); }));
    // The oversized message is dropped whole; no part of it reaches the game.
    EXPECT_TRUE(server->TakeMessages().empty());

    Client again;  // the server goes on: a new page may drive
    EXPECT_FALSE(WithClient([&] { return again.Connect(port, origin(), "/ws?token=" + token); }));
    EXPECT_TRUE(PollUntil([&] { return server->connected(); }));
}

// ---- what is served ------------------------------------------------------------------------

TEST_F(Served, NeverServesThroughALink) {
    // A sibling whose name begins with the folder's own full path. A check that only compared the
    // start of the path strings would take it for a part of the folder.
    const auto outside = root.string() + "_outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "secret";
    std::filesystem::create_symlink(outside + "/secret.txt", root / "leak.txt");
    std::filesystem::create_directory_symlink(outside, root / "linked");
    std::filesystem::create_directories(root / "img");
    std::ofstream(root / "img" / "car.png") << "png";
    // The links and the image were made after SetUp had started its server, so a new one is
    // started on the finished folder.
    Restart();
    const unsigned short port = server->port();
    for (auto [target, status] : {std::pair<const char*, int>{"/leak.txt", 404},
                                  {"/linked/secret.txt", 404},
                                  {"/img/car.png", 200},
                                  {"/", 200}})
        EXPECT_EQ(WithClient([&] { return HttpStatus(port, target); }), status) << target;
    // TearDown removes only the page's folder, and removing a link there does not remove its
    // target, so this one has to go here.
    std::filesystem::remove_all(outside);
}

// Opens a FIFO to write after a while unless stopped, so a server that opened it to read and
// waits for a writer is released and the test fails instead of hanging.
struct FifoWatchdog {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> fired = false;  // it had to release a reader
    // Declared last, so the mutex, the condition variable and both flags exist before the thread
    // that uses them starts.
    std::thread t;
    explicit FifoWatchdog(std::filesystem::path fifo)
        : t([this, fifo] {
              std::unique_lock lock(m);
              // Returns true as soon as Stop has set `done`, and the FIFO is then left alone. Only
              // after ten seconds without a Stop does the thread go on to open it.
              if (cv.wait_for(lock, std::chrono::seconds(10), [this] { return done; })) return;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              fired = fd >= 0;  // only a waiting reader lets a non-blocking writer open
              if (fd >= 0) ::close(fd);
          }) {}
    bool Stop() {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        // Joining before `fired` is read makes the answer final. The joinable check lets the
        // destructor call Stop again after a test has already done so.
        if (t.joinable()) t.join();
        return fired;
    }
    // Covers a test that leaves early: destroying a std::thread that was not joined would end the
    // whole process.
    ~FifoWatchdog() { Stop(); }
};

TEST_F(Served, AFifoInThePageIsNeitherServedNorWaitedOn) {
    ASSERT_EQ(mkfifo((root / "pipe.js").c_str(), 0600), 0);
    // Started before the Restart, so it also covers a server that would open the FIFO while
    // starting.
    FifoWatchdog watchdog(root / "pipe.js");
    Restart();
    const unsigned short port = server->port();
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/pipe.js"); }), 404);
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/"); }), 200);
    EXPECT_FALSE(watchdog.Stop()) << "the server waited for a writer on the FIFO";
}

TEST_F(Served, ARequestNamesItsHostOnce) {
    const unsigned short port = server->port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string upgrade = "GET /ws?token=" + token +
                                " HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:" +
                                std::to_string(port) + "\r\n";
    // HTTP/1.1 wants exactly one Host header: with two or none the answer is 400. HTTP/1.0 does
    // not require it, so that request gets the page. The last case is an upgrade with the right
    // token and origin, refused only for its second Host.
    for (auto [request, status] : {
             std::pair<std::string, int>{"GET / HTTP/1.1\r\n" + host + "\r\n", 200},
             {"GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400},
             {"GET / HTTP/1.1\r\n\r\n", 400},
             {"GET / HTTP/1.0\r\n\r\n", 200},
             {upgrade + host + "Host: evil.example\r\n\r\n", 400},
         })
        EXPECT_EQ(WithClient([&] { return RawStatus(port, request); }), status) << request;
    EXPECT_FALSE(server->connected());
}

// ---- under load ----------------------------------------------------------------------------

TEST_F(Served, RepeatedRefusalsAreCountedOnOneLine) {
    WebServerLimits limits;
    // Long enough that no periodic note falls within the test. Of the 20 refusals the first is
    // printed at once and the other 19 are only counted, until the server's destructor prints them
    // as the second line.
    limits.noteEvery = 3600;
    Restart(limits);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) {
        Client c;
        EXPECT_EQ(WithClient([&] { return c.Connect(server->port(), origin(), "/ws?token=x"); }),
                  websocket::error::upgrade_declined);
    }
    server.reset();  // prints what is still counted
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
        if (err.substr(at, nl - at).find("wrong or missing token") != std::string::npos)
            lines.push_back(err.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0], "play: refused a WebSocket connection: wrong or missing token");
    EXPECT_EQ(lines[1],
              "play: refused a WebSocket connection: wrong or missing token (19 more times)");
}

TEST_F(Served, AtTheCapAnIdleConnectionGivesWayAndThePageStillConnects) {
    WebServerLimits limits;
    limits.connections = 8;
    Restart(limits);
    const unsigned short port = server->port();
    // Connections that never send a byte (the kernel completes them before any accept).
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 20; ++i) {
        idle.emplace_back(io);
        idle.back().connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // The 20 connections are already waiting in the kernel, so these Polls have to accept past the
    // cap of 8, and the count may not exceed it after any of them.
    for (int i = 0; i < 5; ++i) {
        server->Poll();
        EXPECT_LE(server->connections(), 8u);
    }
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/"); }), 200);
    Client page;
    ASSERT_FALSE(WithClient([&] { return page.Connect(port, origin(), "/ws?token=" + token); }));
    EXPECT_TRUE(PollUntil([&] { return server->connected(); }));
    EXPECT_LE(server->connections(), 8u);
    // The idle ones that gave way read the end of their stream.
    int ended = 0;
    for (auto& s : idle) {
        std::array<char, 16> buf;
        beast::error_code ec;
        // An idle connection the server still holds has nothing to read; non-blocking, it gives
        // would_block and is not counted, where a blocking read would hang.
        s.non_blocking(true);
        s.read_some(asio::buffer(buf), ec);
        ended += ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    // 20 idle connections less the 8 that may be held leaves at least 12 that were closed.
    EXPECT_GE(ended, 12);
}

TEST_F(Served, APollWritesAtMostItsShareOfBytes) {
    std::ofstream(root / "big.js") << std::string(256 << 10, 'x');
    WebServerLimits limits;
    limits.bytesPerPoll = 16 << 10;
    limits.chunk = 4 << 10;
    Restart(limits);
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    std::string requests;
    // Four requests go out in one write on one connection, so the share has to hold across answers
    // that follow each other directly, not just within one file.
    for (int i = 0; i < 4; ++i)
        requests += "GET /big.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                    "\r\n\r\n";
    asio::write(s, asio::buffer(requests));
    s.non_blocking(true);
    // What the client has after k Polls is at most what k shares allow; all of it arrives.
    std::size_t received = 0;
    // 4 × 262144 = 1048576 bytes. At 16384 a Poll that takes at least 64 Polls, far below the
    // loop's bound of 5000.
    const std::size_t whole = 4 * (256 << 10);
    int polls = 0;
    for (; polls < 5000 && received < whole; ++polls) {
        server->Poll();
        std::array<char, 65536> buf;
        // Reads until the socket has nothing more and reports would_block, so `received` counts
        // all that has arrived so far.
        for (beast::error_code ec; !ec;) received += s.read_some(asio::buffer(buf), ec);
        // `polls` counts from 0, so polls + 1 Polls have run here: at most 16384 bytes after the
        // first, 32768 after the second.
        ASSERT_LE(received, static_cast<std::size_t>(polls + 1) * limits.bytesPerPoll);
        if (polls % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(received, whole);  // the bodies and their heads
}

TEST_F(Served, APollTakesAtMostItsShareOfMessagesAndAFloodIsClosed) {
    WebServerLimits limits;
    limits.messagesPerPoll = 4;
    limits.floodPolls = 5;
    Restart(limits);
    Client a;
    ASSERT_FALSE(
        WithClient([&] { return a.Connect(server->port(), origin(), "/ws?token=" + token); }));
    ASSERT_TRUE(PollUntil([&] { return server->connected(); }));
    a.ws.next_layer().set_option(tcp::no_delay(true));  // each message on its way at once
    // All 60 are written before the next Poll, so the server finds a backlog well beyond the 5 × 4
    // = 20 messages it takes before it gives up.
    for (int i = 0; i < 60; ++i)
        a.ws.write(asio::buffer(std::string(R"({"t":"press","name":"X"})")));
    std::size_t taken = 0;
    int polls = 0;
    // Polls one to five each hand over 4 messages, 20 in all. The sixth finds the flood still
    // going, closes the connection and hands over none, so the loop ends with `polls` at 6.
    for (; polls < 100 && server->connected(); ++polls) {
        server->Poll();
        const auto got = server->TakeMessages();
        EXPECT_LE(got.size(), 4u);
        taken += got.size();
    }
    ASSERT_FALSE(server->connected());  // else the read below would wait for ever
    EXPECT_EQ(polls, 6);                // five full shares, then the close
    EXPECT_EQ(taken, 20u);
    const beast::error_code ec = WithClient([&] {
        beast::error_code e;
        // Reads until an error comes; the close frame arrives as `closed`, and the reason is then
        // kept in the stream.
        for (beast::flat_buffer buf; !e;) a.ws.read(buf, e);
        return e;
    });
    EXPECT_EQ(ec, websocket::error::closed);
    EXPECT_EQ(a.ws.reason().code, websocket::close_code::policy_error);
}

// ---- out of file descriptors -------------------------------------------------------------
// The server runs in a child with a small file limit; this process is the network.

struct Child {
    pid_t pid = -1;
    int line = -1;  // this end of a socket pair with the child
    // Runs `body(lineToParent)` in a child, which exits with its result. Its work takes
    // milliseconds: an alarm after ten seconds kills a child whose Poll hangs.
    template <class F>
    explicit Child(F body) {
        // Each process closes the end it does not use. Otherwise its own copy would keep the pair
        // open, and a read would not notice that the other process had ended.
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        pid = fork();
        if (pid == 0) {
            ::close(pair[0]);
            alarm(10);
            // _exit rather than exit: the child is a copy of the test process and must not run its
            // exit handlers or flush its buffered output a second time.
            _exit(body(pair[1]));
        }
        ::close(pair[1]);
        line = pair[0];
    }
    // The child's exit status, or 128 + the signal that ended it.
    int Wait() {
        // The child must have been told to stop first, because its end of the pair is closed only
        // after the wait. A child killed by its alarm gives 128 + 14 = 142 on Linux.
        int status = 0;
        waitpid(pid, &status, 0);
        ::close(line);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// A number over the socket pair; false when the other side is gone.
bool SendInt(int fd, int v) {
    // Without MSG_NOSIGNAL, writing to a process that has ended would raise SIGPIPE and kill this
    // one instead of returning an error.
    return ::send(fd, &v, sizeof v, MSG_NOSIGNAL) == sizeof v;
}
// The next number, or -1 when the other side ended first.
int ReadInt(int fd) {
    int v = -1;
    return ::recv(fd, &v, sizeof v, MSG_WAITALL) == sizeof v ? v : -1;
}

// Asks without waiting, so the child can go on polling its server. It is also true when the other
// side has closed, which ends the child's loop if the test process goes away.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST_F(Served, UnderAFileLimitThePageConnectsWhile600IdleConnectionsAreOpen) {
    // The body runs in the child, and each step that can fail returns its own number, so the exit
    // status compared at the end tells which one it was.
    Child child([&](int parent) {
        // Set in the child alone: this process needs more than 600 descriptors for its side of the
        // connections.
        const rlimit files{256, 256};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
        WebServer s({"127.0.0.1", 0, root, token});
        std::string why;
        if (!s.Start(why)) return 11;
        if (!SendInt(parent, s.port())) return 12;
        while (!Readable(parent)) {
            s.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // 0 only if the server ended with at most 64 connections open, well within the 256
        // descriptors it was allowed.
        return s.connections() <= 64 ? 0 : 13;
    });
    const int port = ReadInt(child.line);
    ASSERT_GT(port, 0);
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 600; ++i) {
        idle.emplace_back(io);
        idle.back().connect(
            {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    }
    // Connected after the 600 idle ones, so the request is answered only if the server gets past
    // them.
    tcp::socket get(io);
    get.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    GiveUpAfter(get, 20);
    http::request<http::empty_body> req(http::verb::get, "/", 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(get, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(get, buf, res, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(res.result_int(), 200u);

    Client page;
    GiveUpAfter(page.ws.next_layer(), 20);
    EXPECT_FALSE(page.Connect(static_cast<unsigned short>(port),
                              "http://127.0.0.1:" + std::to_string(port), "/ws?token=" + token));
    // Any number makes the child's line readable and ends its loop; it has to come before Wait.
    SendInt(child.line, 1);
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Served, WithNoDescriptorLeftPollReturnsAndServesOnceOneIsFree) {
    Child child([&](int parent) {
        const rlimit files{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 10;
        WebServer s({"127.0.0.1", 0, root, token});
        std::string why;
        if (!s.Start(why)) return 11;
        std::vector<int> spare;  // every descriptor left
        // Duplicates stderr until dup fails, which uses up the limit of 64. The server is started
        // before this, as it needs descriptors of its own.
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) spare.push_back(fd);
        if (!SendInt(parent, s.port())) return 12;
        // Waits until the parent has connected and sent its request, so the Polls below are sure
        // to meet a waiting connection.
        if (ReadInt(parent) != 1) return 13;
        for (int i = 0; i < 100; ++i) s.Poll();  // a connection waits that cannot be accepted
        if (!SendInt(parent, 1)) return 14;
        // Frees the descriptors; the waiting connection can now be accepted and its request
        // answered by the loop below.
        for (int fd : spare) ::close(fd);
        while (!Readable(parent)) {
            s.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    });
    const int port = ReadInt(child.line);
    ASSERT_GT(port, 0);
    asio::io_context io;
    tcp::socket get(io);
    get.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    GiveUpAfter(get, 20);
    http::request<http::empty_body> req(http::verb::get, "/", 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(get, req);
    SendInt(child.line, 1);
    // If a Poll hangs, the alarm ends the child, its end of the pair closes and this reads -1, so
    // the test fails rather than waits.
    EXPECT_EQ(ReadInt(child.line), 1) << "Poll did not return while no descriptor was left";
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(get, buf, res, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(res.result_int(), 200u);
    SendInt(child.line, 1);
    EXPECT_EQ(child.Wait(), 0);
}

// ---- where it listens ----------------------------------------------------------------------

TEST_F(Served, OnEveryInterfaceItSaysSoAndListsItsAddresses) {
    EXPECT_FALSE(server->reachableFromNetwork());
    EXPECT_EQ(server->urls(), std::vector<std::string>{server->url()});
    WebServer all({"0.0.0.0", 0, root, token});
    std::string why;
    ASSERT_TRUE(all.Start(why)) << why;
    EXPECT_TRUE(all.reachableFromNetwork());
    const std::string tail = ":" + std::to_string(all.port()) + "/?token=" + token;
    const auto urls = all.urls();
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), "http://127.0.0.1" + tail);  // loopback last
    // Whatever the interface, each URL must end in the same port and token, or the page opened
    // from it could not connect.
    for (const auto& u : urls) EXPECT_EQ(u.substr(u.size() - tail.size()), tail) << u;
}

// An IPv6 address is written in brackets, or the browser reads its last group as the port.
TEST_F(Served, AnIPv6AddressIsShownInBrackets) {
    WebServer v6({"::1", 0, root, token});
    std::string why;
    // A machine without an IPv6 loopback cannot bind ::1, so the test is skipped there rather than
    // failed.
    if (!v6.Start(why)) GTEST_SKIP() << "no IPv6 loopback here: " << why;
    const std::string want = "http://[::1]:" + std::to_string(v6.port()) + "/?token=" + token;
    EXPECT_EQ(v6.url(), want);
    EXPECT_EQ(v6.urls(), std::vector<std::string>{want});
}

}  // namespace
}  // namespace ds::app
