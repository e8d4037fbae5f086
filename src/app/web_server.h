// The front-end's server: the page's files over HTTP and one WebSocket for the game, on one
// port. Single-threaded: the game loop calls Poll() once a frame and nothing runs between.
//
//   WebServer server({.host = "127.0.0.1", .port = 8080, .root = webDir, .token = token});
//   if (!server.Start(why)) ...;
//   std::puts(server.url().c_str());              // http://127.0.0.1:8080/?token=...
//   server.Poll();                                // accept, read, write: never blocks
//   for (auto& m : server.TakeMessages()) ...;    // text messages from the driving page
//   server.Send(delta);
//
// Only the server's own page may drive: the WebSocket upgrade must come from the page's own
// origin (Origin matches Host, and Host names this server on a loopback bind) and carry the
// run's token (/ws?token=...); one driving connection at a time, a second one is refused.
// A message over kMaxPageMessage bytes closes the connection (code 1009); the game goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ds::app {

struct WebServerOptions {
    std::string host = "127.0.0.1";  ///< address to listen on
    unsigned short port = 8080;      ///< 0: any free port (tests)
    std::filesystem::path root;      ///< the page's files
    std::string token;               ///< the run's secret; the page gets it in its URL
};

/// A fresh random token: 32 hex digits.
std::string MakeToken();

/// Whether a WebSocket upgrade may drive the game: its Origin, Host and target against the
/// server's options and bound port. "" when it may, else why not.
std::string CheckUpgrade(const WebServerOptions& o, unsigned short boundPort,
                         std::string_view origin, std::string_view host, std::string_view target);

/// The file under `root` that an HTTP target names ("/" is index.html), or empty when the
/// target is not a plain path of letters, digits, '.', '-', '_' and '/' without "..".
std::filesystem::path StaticFile(const std::filesystem::path& root, std::string_view target);

class WebServer {
  public:
    explicit WebServer(WebServerOptions o);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    /// Binds and listens; false with the reason in `why` when it cannot.
    bool Start(std::string& why);
    unsigned short port() const;
    /// The page's address with the token: what the player opens.
    std::string url() const;
    /// Runs every network handler that is ready, without blocking.
    void Poll();

    /// A page is connected and drives the game.
    bool connected() const;
    /// True once for each driving connection that opened since the last call.
    bool TakeNewConnection();
    /// Text messages from the driving page, in order, since the last call.
    std::vector<std::string> TakeMessages();
    /// Queues a text message to the driving page; dropped when none is connected.
    void Send(std::string message);
    /// Bytes of messages handed to Send while a page was connected.
    std::uint64_t bytesSent() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ds::app
