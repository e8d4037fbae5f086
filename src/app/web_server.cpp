/*
 * Serves the game's page over HTTP and holds one WebSocket through which that page drives the
 * game. Nothing runs in the background: accepts, reads and writes advance only inside Poll, on the
 * caller's thread, so the shared Impl needs no lock. An accepted socket starts as an HttpSession,
 * which answers file requests or, once CheckUpgrade agrees, moves its stream into a WsSession that
 * becomes the driver. Incoming text collects in the inbox until TakeMessages, and Send queues
 * outgoing text on the driver. Start has to succeed before Poll has connections to serve.
 */
#include "app/web_server.h"

// Boost 1.74's asio uses std::exchange without including <utility>.
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "app/terminal.h"
#include "app/web_protocol.h"

namespace ds::app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Four 32-bit draws, each padded to eight hex digits, give a token of fixed length 32. The digits
// need no escaping in the query string that url() builds.
std::string MakeToken() {
    std::random_device rd;
    std::string t;
    for (int i = 0; i < 4; ++i) t += fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
    return t;
}

namespace {

// The server's own notes go to standard error, not to the game's log: the trace holds the
// game alone, so a recording replays to the same trace whatever the network did.
void Note(const std::string& s) {
    std::fprintf(stderr, "play: %s\n", ForTerminal(s).c_str());
}

std::string_view View(beast::string_view s) {
    return {s.data(), s.size()};
}

// Covers both spellings of the IPv6 loopback: bracketed as in a Host header, bare as in the listen
// option.
bool IsLoopbackName(std::string_view h) {
    return h == "127.0.0.1" || h == "localhost" || h == "[::1]" || h == "::1";
}

// Compares in time that does not depend on where the strings first differ.
bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff, so it ends at zero only when each pair of bytes matched;
    // leaving the loop early would bring back the timing difference.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Returns the first value for key as a view into query, without percent-decoding. With
// "a=1&token=xyz" and "token", "a=1" is too short to match, then "token=xyz" has '=' at index 5
// and yields "xyz". The '=' test keeps "tokens=1" from matching. A missing key and an empty value
// both give an empty view.
std::string_view QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key &&
            pair[key.size()] == '=')
            return pair.substr(key.size() + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// Matches the extension case-sensitively. Reply sends nosniff, so a browser won't guess a better
// type: a new kind of script or stylesheet file needs its line here.
std::string_view ContentType(const std::filesystem::path& p) {
    const std::string ext = p.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

}  // namespace

std::string CheckUpgrade(const WebServerOptions& o, unsigned short boundPort,
                         std::string_view origin, std::string_view host, std::string_view target) {
    // Host: name and port of this server (on a loopback bind, only loopback names: a page of
    // another site that renamed itself to this address is refused).
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(boundPort))
        return "Host does not name this server's port";
    const std::string_view hostName = host.substr(0, colon);
    const bool loopbackBind = IsLoopbackName(o.host);
    if (loopbackBind && !IsLoopbackName(hostName)) return "Host is not a loopback address";
    if (origin != fmt::format("http://{}", host)) return "Origin is not this server's page";
    const auto q = target.find('?');
    if (target.substr(0, q) != "/ws") return "not the game's WebSocket path";
    const std::string_view token = q == std::string_view::npos
                                       ? std::string_view{}
                                       : QueryValue(target.substr(q + 1), "token");
    // An empty configured token refuses everyone; otherwise a request without a token would
    // compare equal to it.
    if (o.token.empty() || !SameSecret(token, o.token)) return "wrong or missing token";
    return "";
}

// Maps a request target to a path under root, or an empty path when refused: "/js/app.js?v=2"
// becomes root/"js/app.js". Percent signs and backslashes fail the character test, so no encoded
// form needs decoding here.
std::filesystem::path StaticFile(const std::filesystem::path& root, std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    if (path.empty() || path[0] != '/') return {};
    if (path == "/") path = "/index.html";
    path.remove_prefix(1);
    if (path.empty() || path.size() > 200 || path.find("..") != std::string_view::npos) return {};
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '/';
        if (!ok) return {};
    }
    // A leading slash, as left over from "//etc", would make the right side absolute, and the path
    // operator / would then discard root.
    if (path.front() == '/' || path.back() == '/') return {};
    return root / std::string(path);
}

// ---- sessions ------------------------------------------------------------------------------

class WsSession;

// Handlers reach the server state through a plain pointer: it owns the io_context, whose
// destruction destroys every pending handler (and with them the sessions) before it goes.
struct WebServer::Impl {
    explicit Impl(WebServerOptions o) : opts(std::move(o)), acceptor(io) {}
    void Accept();

    // Declaration order matters: io must exist before the acceptor is built on it, and the driver
    // and acceptor are destroyed before io.
    WebServerOptions opts;
    asio::io_context io;
    tcp::acceptor acceptor;
    // The port really bound, zero until Start succeeds; CheckUpgrade and url() rely on it.
    unsigned short port = 0;
    std::shared_ptr<WsSession> driver;  // the one driving connection
    bool newConnection = false;
    // Raw text messages in arrival order; parsing is left to whoever takes them.
    std::vector<std::string> inbox;
    std::uint64_t bytesSent = 0;
};

// The driving page's connection. Pending handlers each hold a shared_ptr to it, so it outlives the
// driver slot until the last of them has run.
class WsSession : public std::enable_shared_from_this<WsSession> {
  public:
    // Pages that fall this far behind are cut off; a new connection gets a fresh snapshot.
    static constexpr std::size_t kMaxQueued = 600;

    WsSession(WebServer::Impl* server, beast::tcp_stream&& stream)
        : server_(server), ws_(std::move(stream)) {}

    void Start(http::request<http::empty_body> req) {
        // The HTTP session's 15-second deadline travels with the stream and would cut the game
        // off; the WebSocket layer's own timeouts take over on the next line.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxPageMessage);
        ws_.text(true);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Drop();
            self->Read();
        });
    }
    void Send(std::string m) {
        if (closed_) return;
        if (queue_.size() >= kMaxQueued) {
            Note("the page fell behind; its connection is closed");
            return Drop();
        }
        queue_.push_back(std::move(m));
        // A WebSocket stream allows one write at a time. A size of one means nothing was being
        // written, so this message starts the chain; otherwise the running write's handler gets to
        // it.
        if (queue_.size() == 1) Write();
    }

  private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::message_too_big)
                    Note(
                        fmt::format("the page sent a message over {} bytes; its connection "
                                    "is closed",
                                    kMaxPageMessage));
                return self->Drop();
            }
            // Binary messages are discarded without ending the connection.
            if (self->ws_.got_text())
                self->server_->inbox.push_back(beast::buffers_to_string(self->buffer_.data()));
            // async_read appends to the buffer, so without this the next message would arrive
            // glued to this one.
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }
    void Write() {
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) return self->Drop();
                            self->queue_.pop_front();
                            if (!self->queue_.empty()) self->Write();
                        });
    }
    // Closing the socket makes pending operations finish with an error, and their handlers call
    // Drop again; closed_ turns those repeats into no-ops.
    void Drop() {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        // Frees the slot for another page. This may give up the server's reference, so callers
        // must hold their own: handlers through self, WebServer::Send through its copy.
        if (server_->driver.get() == this) server_->driver.reset();
    }

    WebServer::Impl* server_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool closed_ = false;
};

// One TCP connection, looping through Read, Handle and Reply while keep-alive lasts. It is owned
// only by its pending handlers and disappears when none is left.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(WebServer::Impl* server, tcp::socket&& s)
        : server_(server), stream_(std::move(s)) {}

    void Read() {
        // A Beast parser handles a single message, so each request on a kept-alive connection gets
        // a new one.
        parser_.emplace();
        parser_->header_limit(8192);
        parser_->body_limit(0);
        // The deadline also covers the reply written before the next Read, and it ends idle
        // kept-alive connections.
        stream_.expires_after(std::chrono::seconds(15));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->Close();
                             self->Handle(self->parser_->release());
                         });
    }

  private:
    void Handle(http::request<http::empty_body> req) {
        if (websocket::is_upgrade(req)) {
            const std::string why =
                CheckUpgrade(server_->opts, server_->port, View(req[http::field::origin]),
                             View(req[http::field::host]), View(req.target()));
            if (!why.empty()) {
                Note("refused a WebSocket connection: " + why);
                return Reply(req, http::status::forbidden, "text/plain", why + "\n");
            }
            // Tested after CheckUpgrade, so a page with a bad token gets 403 even while the slot
            // is taken, and only a valid second page gets 409.
            if (server_->driver)
                return Reply(req, http::status::conflict, "text/plain",
                             "another page is driving the game\n");
            // The stream is moved out, so this session must start no further operation on it;
            // returning without Reply or Read lets it end.
            auto ws = std::make_shared<WsSession>(server_, std::move(stream_));
            server_->driver = ws;
            server_->newConnection = true;
            ws->Start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return Reply(req, http::status::method_not_allowed, "text/plain", "GET only\n");
        const auto file = StaticFile(server_->opts.root, View(req.target()));
        std::error_code fsError;
        std::ifstream in(file, std::ios::binary);
        // A directory can open as a stream on some platforms, hence the regular-file test; the
        // error_code overload reports failure without throwing.
        if (file.empty() || !std::filesystem::is_regular_file(file, fsError) || !in)
            return Reply(req, http::status::not_found, "text/plain", "not found\n");
        std::ostringstream body;
        body << in.rdbuf();
        Reply(req, http::status::ok, ContentType(file), body.str());
    }
    void Reply(const http::request<http::empty_body>& req, http::status status,
               std::string_view type, std::string body) {
        // async_write only refers to the response, so the handler captures the shared_ptr to keep
        // it alive until the write ends.
        auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
        res->set(http::field::server, "drivingschool");
        res->set(http::field::content_type, beast::string_view(type.data(), type.size()));
        res->set(http::field::cache_control, "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        // Scripts and styles must come from this server as files, since inline ones are blocked;
        // images may also be data: URLs.
        res->set("Content-Security-Policy",
                 "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                 "style-src 'self'; frame-ancestors 'none'");
        res->keep_alive(req.keep_alive());
        if (req.method() != http::verb::head) res->body() = std::move(body);
        // Derives Content-Length from the body, so it has to follow the body assignment.
        res->prepare_payload();
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                              if (ec || !res->keep_alive()) return self->Close();
                              self->Read();
                          });
    }
    // Ends only the sending side; the socket itself closes when the last handler releases the
    // session.
    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    WebServer::Impl* server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

// Keeps one accept pending and renews it after a failure too, so a single failed connection
// doesn't stop the server listening.
void WebServer::Impl::Accept() {
    acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket s) {
        if (!ec) std::make_shared<HttpSession>(this, std::move(s))->Read();
        if (acceptor.is_open()) Accept();
    });
}

// ---- WebServer -----------------------------------------------------------------------------

WebServer::WebServer(WebServerOptions o) : impl_(std::make_unique<Impl>(std::move(o))) {}

WebServer::~WebServer() = default;

// Each step runs only if the earlier ones left ec clear, so why reports the first failure.
// "localhost" is replaced because make_address takes numeric addresses and resolves no names.
bool WebServer::Start(std::string& why) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(
        impl_->opts.host == "localhost" ? "127.0.0.1" : impl_->opts.host, ec);
    if (ec) {
        why = fmt::format("'{}' is not an IP address to listen on", impl_->opts.host);
        return false;
    }
    const tcp::endpoint ep(address, impl_->opts.port);
    auto& a = impl_->acceptor;
    if (a.open(ep.protocol(), ec); !ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        why = fmt::format("cannot listen on {}:{}: {} (--port 0 picks a free port)",
                          impl_->opts.host, impl_->opts.port, ec.message());
        return false;
    }
    impl_->port = a.local_endpoint().port();
    impl_->Accept();
    return true;
}

unsigned short WebServer::port() const {
    return impl_->port;
}

// A wildcard listen address isn't one to browse to, so loopback is shown instead. The token is
// included because the upgrade check demands it.
std::string WebServer::url() const {
    const std::string& h = impl_->opts.host;
    const std::string shown = h == "0.0.0.0" || h == "::" ? "127.0.0.1" : h;
    return fmt::format("http://{}:{}/?token={}", shown, impl_->port, impl_->opts.token);
}

// Runs whatever is ready and returns without waiting. restart() is needed because a context that
// ran out of work stays stopped and later polls would do nothing.
void WebServer::Poll() {
    impl_->io.poll();
    impl_->io.restart();
}

// True from the moment an upgrade is accepted, before the WebSocket handshake has finished.
bool WebServer::connected() const {
    return impl_->driver != nullptr;
}

// Reading clears the flag, so several connections between two calls are reported once.
bool WebServer::TakeNewConnection() {
    return std::exchange(impl_->newConnection, false);
}

std::vector<std::string> WebServer::TakeMessages() {
    return std::exchange(impl_->inbox, {});
}

// Without a driver the message is discarded and not counted. The count is of message bytes before
// framing, taken even if the driver then drops the message.
void WebServer::Send(std::string message) {
    // A copy: a page that fell behind is dropped inside Send, which releases the server's hold.
    std::shared_ptr<WsSession> driver = impl_->driver;
    if (!driver) return;
    impl_->bytesSent += message.size();
    driver->Send(std::move(message));
}

std::uint64_t WebServer::bytesSent() const {
    return impl_->bytesSent;
}

}  // namespace ds::app
