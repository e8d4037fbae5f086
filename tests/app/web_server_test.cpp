// The front-end's server over real sockets: the page's files, the driving WebSocket, and the
// connections it must refuse. The server is polled on this thread, the client runs on another.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's asio needs it first

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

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

// Each test gets a started server with its own root folder and a fresh token. The server is
// declared last, so it is destroyed before the log capture, root and token it was set up with.
struct Served : testing::Test {
    LogCapture quiet;
    std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "ds_web_root";
    std::string token = MakeToken();
    std::unique_ptr<WebServer> server;

    void SetUp() override {
        std::filesystem::create_directories(root);
        std::ofstream(root / "index.html") << "<!doctype html><title>page</title>";
        // Port 0 lets the system pick a free port, so tests must ask server->port() for the real
        // one.
        server = std::make_unique<WebServer>(WebServerOptions{"127.0.0.1", 0, root, token});
        std::string why;
        ASSERT_TRUE(server->Start(why)) << why;
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

    // Runs `client` on its own thread while this thread polls the server, until it is done.
    template <class F>
    auto WithClient(F client) {
        // The client blocks on its sockets while the server moves on only when polled, so the two
        // need separate threads; run here, the client would wait forever.
        auto result = std::async(std::launch::async, client);
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            server->Poll();
        // One more poll takes in what the client sent just before it returned.
        server->Poll();
        return result.get();
    }
    // Polls until `done` or a second has passed.
    template <class P>
    bool PollUntil(P done) {
        // The condition is tested before each poll and once more on return, so one met by the very
        // last poll still counts.
        for (int i = 0; i < 1000 && !done(); ++i) {
            server->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// A blocking WebSocket client.
struct Client {
    asio::io_context io;
    // Built on io, so io has to be declared first.
    websocket::stream<tcp::socket> ws{io};
    beast::error_code Connect(unsigned short port, const std::string& origin,
                              const std::string& target) {
        beast::error_code ec;
        ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) return ec;
        // Must be set before the handshake: the decorator runs on the upgrade request and adds the
        // Origin header, which a browser would send by itself.
        ws.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
        ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
        return ec;
    }
};

// Uses the throwing overloads, so a failed connect or read surfaces as an exception from
// WithClient's result.get(). The target is sent as written, without tidying up any dots.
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

TEST_F(Served, ServesThePageAndNothingOutsideIt) {
    const unsigned short port = server->port();
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/"); }), 200);
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/missing.js"); }), 404);
    // This path leads back to a file that does exist, so the 404 shows that the path was refused,
    // not that nothing was there.
    EXPECT_EQ(WithClient([&] { return HttpStatus(port, "/../ds_web_root/index.html"); }), 404);
    EXPECT_NE(server->url().find("token=" + token), std::string::npos);
}

TEST_F(Served, OneDrivingPageExchangesMessagesAndASecondIsRefused) {
    const unsigned short port = server->port();
    Client a;
    // An error_code converts to true on failure, so false means the handshake went through.
    ASSERT_FALSE(WithClient([&] { return a.Connect(port, origin(), "/ws?token=" + token); }));
    ASSERT_TRUE(PollUntil([&] { return server->connected(); }));
    // A new connection is reported once: the second call returns false although the page is still
    // connected.
    EXPECT_TRUE(server->TakeNewConnection());
    EXPECT_FALSE(server->TakeNewConnection());

    Client b;
    // Origin and token are both right here, so the open connection of a is the only reason to
    // decline.
    EXPECT_EQ(WithClient([&] { return b.Connect(port, origin(), "/ws?token=" + token); }),
              websocket::error::upgrade_declined);

    WithClient(
        [&] { return a.ws.write(asio::buffer(std::string(R"({"t":"press","name":"X"})"))); });
    std::vector<std::string> got;
    // The condition may run many times, and each run takes the waiting messages out of the server,
    // so they are gathered in got.
    ASSERT_TRUE(PollUntil([&] {
        for (auto& m : server->TakeMessages()) got.push_back(m);
        return !got.empty();
    }));
    EXPECT_EQ(got[0], R"({"t":"press","name":"X"})");

    server->Send(R"({"t":"frame"})");
    const std::string echoed = WithClient([&] {
        beast::flat_buffer buf;
        a.ws.read(buf);
        return beast::buffers_to_string(buf.data());
    });
    EXPECT_EQ(echoed, R"({"t":"frame"})");
}

TEST_F(Served, RefusesOtherOriginsAndWrongTokens) {
    const unsigned short port = server->port();
    // Each case spoils one thing: the origin, the token's value, or the token's presence.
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
    // The client can see the close before the server has dropped its side, so this polls on.
    ASSERT_TRUE(PollUntil([&] { return !server->connected(); }));
    EXPECT_TRUE(server->TakeMessages().empty());

    Client again;  // the server goes on: a new page may drive
    EXPECT_FALSE(WithClient([&] { return again.Connect(port, origin(), "/ws?token=" + token); }));
    EXPECT_TRUE(PollUntil([&] { return server->connected(); }));
}

}  // namespace
}  // namespace ds::app
