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
//
// Whatever the network does, a Poll does a bounded amount of work (WebServerLimits): so many
// connections accepted, so many bytes of files written, so many page messages taken, and no
// more handler time than `pollSeconds`; the rest waits for the next frame. The page's files
// are read once, at Start, into memory: regular files only, never through a link, so a Poll
// never touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ds::app {

/// What one Poll may do, and how many connections may be open.
struct WebServerLimits {
    /// Sockets open at once, the driving one included; at most half the process's file limit.
    /// At the cap a new connection takes the place of the idlest one that has not upgraded.
    std::size_t connections = 64;
    std::size_t acceptsPerPoll = 16;       ///< connections taken from the listen queue per Poll
    std::size_t bytesPerPoll = 256 << 10;  ///< HTTP bytes read and written per Poll, all together
    std::size_t chunk = 32 << 10;          ///< largest single write of an answer (bytes)
    /// Page messages taken per Poll; more wait in the socket until the next one.
    std::size_t messagesPerPoll = 16;
    /// Polls in a row in which the page filled its share: then it is closed (code 1008).
    int floodPolls = 120;
    double pollSeconds = 0.0005;  ///< handler time per Poll, a backstop for the caps above (s)
    double acceptBackoff = 0.05;  ///< first pause after a failed accept, doubling to 1 s (s)
    double noteEvery = 5;         ///< repeats of one note are counted and printed this often (s)
    std::size_t pageBytes = 64 << 20;  ///< most bytes of page files held in memory
    std::size_t pageFiles = 1024;      ///< most page files
};

struct WebServerOptions {
    std::string host = "127.0.0.1";  ///< address to listen on
    unsigned short port = 8080;      ///< 0: any free port (tests)
    std::filesystem::path root;      ///< the page's files
    std::string token;               ///< the run's secret; the page gets it in its URL
    WebServerLimits limits = {};
};

/// A fresh random token: 32 hex digits.
std::string MakeToken();

/// Whether a WebSocket upgrade may drive the game: its Origin, Host and target against the
/// server's options and bound port. "" when it may, else why not.
std::string CheckUpgrade(const WebServerOptions& o, unsigned short boundPort,
                         std::string_view origin, std::string_view host, std::string_view target);

/// The page file an HTTP target names, relative to the page's folder ("/" is index.html), or
/// "" when the target is not a plain path of letters, digits, '.', '-', '_' and '/' without
/// "..".
std::string PageName(std::string_view target);

class WebServer {
  public:
    explicit WebServer(WebServerOptions o);
    /// Prints the notes still counted.
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    /// Reads the page into memory, binds and listens; false with the reason in `why`.
    bool Start(std::string& why);
    unsigned short port() const;
    /// The page's address with the token, on this machine: what the player opens.
    std::string url() const;
    /// The page's address on every address the server listens on (this machine's interfaces
    /// for a wildcard bind), loopback ones last.
    std::vector<std::string> urls() const;
    /// The server listens on an address other machines can reach (not a loopback one).
    bool reachableFromNetwork() const;
    /// Runs the network handlers that are ready, within the limits, without blocking.
    void Poll();

    /// Connections open now, the driving one included.
    std::size_t connections() const;
    /// A page is connected, its handshake done, and drives the game.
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
