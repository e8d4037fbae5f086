#include "app/web_server.h"

// Boost 1.74's asio uses std::exchange without including <utility>.
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <unordered_map>

#include "app/terminal.h"
#include "app/web_protocol.h"

namespace ds::app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Four 32-bit draws, each padded to eight hex digits, give a token of fixed length 32. The digits
// need no escaping in the query string that url() builds.
std::string MakeToken() {
    std::random_device rd;
    std::string t;
    for (int i = 0; i < 4; ++i) t += fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
    return t;
}

namespace {

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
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

std::string_view ContentType(std::string_view name) {
    const auto dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

// The server's notes go to standard error, not to the game's log: the trace holds the game
// alone, so a recording replays to the same trace whatever the network did. A note is printed
// the first time; its repeats are counted and printed as one line at most every `every`, and
// when the server goes, so a flood of refused connections cannot flood the terminal.
class Notes {
  public:
    explicit Notes(double every) : every_(Seconds(every)) {}
    void Add(const std::string& note, Clock::time_point now) {
        auto [it, fresh] = seen_.try_emplace(note);
        Seen& s = it->second;
        if (fresh || (s.repeats == 0 && now - s.printed >= every_)) {
            Print(note);
            s.printed = now;
        } else {
            ++s.repeats;
        }
    }
    void Flush(Clock::time_point now, bool all) {
        for (auto& [note, s] : seen_) {
            if (s.repeats == 0 || (!all && now - s.printed < every_)) continue;
            Print(
                fmt::format("{} ({} more {})", note, s.repeats, s.repeats == 1 ? "time" : "times"));
            s.repeats = 0;
            s.printed = now;
        }
    }

  private:
    struct Seen {
        std::uint64_t repeats = 0;
        Clock::time_point printed{};
    };
    static void Print(const std::string& s) {
        std::fprintf(stderr, "play: %s\n", ForTerminal(s, 300).c_str());
    }
    Clock::duration every_;
    std::map<std::string, Seen> seen_;
};

// ---- the page's files ----------------------------------------------------------------------

struct PageFile {
    std::string bytes;
    std::string_view type;
};
using Page = std::unordered_map<std::string, PageFile>;

struct PageLoad {
    const WebServerLimits& limits;
    Page& page;
    std::size_t bytes = 0;
    std::string why;

    // Reads the regular files under the open directory `dirFd` (which it closes). An entry is
    // looked at without following it, then opened without following a link and without
    // blocking (a FIFO swapped in meanwhile opens at once) and checked again on the open file.
    bool Dir(int dirFd, const std::string& prefix, int depth) {
        DIR* d = fdopendir(dirFd);
        if (!d) {
            ::close(dirFd);
            return Fail(fmt::format("cannot list {}: {}", prefix, std::strerror(errno)));
        }
        std::vector<std::string> names;
        while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
        std::sort(names.begin(), names.end());
        bool ok = true;
        for (const std::string& name : names) {
            // ".", ".." and hidden files (an editor's, the build's) are not the page's.
            if (name.front() == '.') continue;
            const std::string rel = prefix + name;
            if (PageName("/" + rel) != rel) continue;  // no request could name it
            struct stat st {};
            if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(st.st_mode) && !(S_ISDIR(st.st_mode) && depth < 8)) continue;
            const int fd = openat(dirfd(d), name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) continue;
            if (fstat(fd, &st) != 0) {
                ::close(fd);
                continue;
            }
            if (S_ISDIR(st.st_mode) && depth < 8) {
                if (!(ok = Dir(fd, rel + "/", depth + 1))) break;
            } else if (S_ISREG(st.st_mode)) {
                if (!(ok = File(fd, rel, st))) break;
            } else {
                ::close(fd);
            }
        }
        closedir(d);
        return ok;
    }
    bool File(int fd, const std::string& rel, const struct stat& st) {
        if (page.size() >= limits.pageFiles)
            return Fail(
                fmt::format("the page's folder holds more than {} files", limits.pageFiles));
        std::string data;
        data.reserve(static_cast<std::size_t>(st.st_size));
        std::array<char, 65536> buf;
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {  // not served rather than served cut short
                ::close(fd);
                return true;
            }
            if (n == 0) break;
            bytes += static_cast<std::size_t>(n);
            if (bytes > limits.pageBytes) {
                ::close(fd);
                return Fail(fmt::format("the page's files are larger than {} MiB together",
                                        limits.pageBytes >> 20));
            }
            data.append(buf.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
        page.emplace(rel, PageFile{std::move(data), ContentType(rel)});
        return true;
    }
    bool Fail(std::string w) {
        why = std::move(w);
        return false;
    }
};

// The page's address on `a`.
std::string UrlOf(const asio::ip::address& a, unsigned short port, const std::string& token) {
    const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
    return fmt::format("http://{}:{}/?token={}", host, port, token);
}

// Every interface address a wildcard bind answers on; link-local IPv6 ones are left out (a
// browser needs the interface's name with them).
std::vector<asio::ip::address> InterfaceAddresses(bool v6) {
    std::vector<asio::ip::address> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            out.push_back(asio::ip::address_v4(ntohl(in->sin_addr.s_addr)));
        } else if (v6 && i->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            asio::ip::address_v6::bytes_type b;
            std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr),
                      b.begin());
            const asio::ip::address_v6 a(b);
            if (!a.is_link_local()) out.push_back(a);
        }
    }
    freeifaddrs(list);
    return out;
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

std::string PageName(std::string_view target) {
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
    if (path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos)
        return {};
    return std::string(path);
}

// ---- connections ---------------------------------------------------------------------------

class WsSession;

// One open socket, listed with the server while it is open, so the server can count them and
// pick one to close when a new connection needs the room.
class Conn {
  public:
    Conn(WebServer::Impl* server, bool upgraded);
    virtual ~Conn() { Forget(); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    /// Closes the socket now, to make room for another connection.
    virtual void Evict() = 0;

    bool upgraded;             // the driving WebSocket: never evicted
    bool asked = false;        // a whole request came in on it
    std::uint64_t poll = 0;    // the Poll it was opened in
    Clock::time_point active;  // its last read or write

  protected:
    void Touch();
    void Forget();  // no longer counted: its socket is closed or handed on
    WebServer::Impl* server_;

  private:
    bool listed_ = true;
};

// Handlers reach the server state through a plain pointer: it owns the io_context, whose
// destruction destroys every pending handler (and with them the sessions) before it goes.
// Members are destroyed bottom up: the sessions that handlers and `later` hold go while the
// list they unlist themselves from is still there.
struct WebServer::Impl {
    explicit Impl(WebServerOptions o)
        : opts(std::move(o)), notes(opts.limits.noteEvery), acceptor(io) {}
    const WebServerLimits& limits() const { return opts.limits; }
    void AcceptSome(Clock::time_point deadline);
    bool MakeRoom();
    void Note(const std::string& s) { notes.Add(s, now); }
    /// Counts bytes read or written against this Poll's share.
    void Spend(std::size_t n) { bytesLeft -= std::min(n, bytesLeft); }
    /// Runs `f` at the start of the next Poll, when there is a fresh share of work.
    void Later(std::function<void()> f) { later.push_back(std::move(f)); }

    WebServerOptions opts;
    Page page;
    Notes notes;
    std::vector<Conn*> conns;
    std::size_t cap = 0;
    std::uint64_t polls = 0;
    Clock::time_point now{};
    Clock::time_point acceptAfter{};
    Clock::duration backoff{};
    std::size_t bytesLeft = 0;
    asio::ip::address address;
    std::vector<std::string> urls;

    asio::io_context io;
    tcp::acceptor acceptor;
    std::vector<std::function<void()>> later;
    unsigned short port = 0;
    std::shared_ptr<WsSession> driver;  // the one driving connection
    bool newConnection = false;
    std::vector<std::string> inbox;
    std::uint64_t bytesSent = 0;
};

Conn::Conn(WebServer::Impl* server, bool up)
    : upgraded(up), poll(server->polls), active(server->now), server_(server) {
    server_->conns.push_back(this);
}

void Conn::Touch() {
    active = server_->now;
}

void Conn::Forget() {
    if (!std::exchange(listed_, false)) return;
    auto& c = server_->conns;
    c.erase(std::find(c.begin(), c.end(), this));
}

class WsSession : public Conn, public std::enable_shared_from_this<WsSession> {
  public:
    // Pages that fall this far behind are cut off; a new connection gets a fresh snapshot.
    static constexpr std::size_t kMaxQueued = 600;

    WsSession(WebServer::Impl* server, beast::tcp_stream&& stream)
        : Conn(server, true), ws_(std::move(stream)) {}

    void Start(http::request<http::empty_body> req) {
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxPageMessage);
        ws_.text(true);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Drop();
            self->open_ = true;
            self->server_->newConnection = true;
            self->Read();
        });
    }
    /// The handshake is done: messages may go both ways.
    bool open() const { return open_ && !closed_ && !closing_; }
    void Send(std::string m) {
        if (!open()) return;
        if (queue_.size() >= kMaxQueued) {
            server_->Note("the page fell behind; its connection is closed");
            return Drop();
        }
        queue_.push_back(std::move(m));
        if (queue_.size() == 1) Write();
    }
    /// Called at the start of every Poll: a page that filled its share of messages in
    /// `floodPolls` Polls in a row stops driving and is closed (1008).
    void CountPoll() {
        floods_ = full_ ? floods_ + 1 : 0;
        full_ = false;
        if (floods_ < server_->limits().floodPolls) return;
        server_->Note(
            fmt::format("the page sent more than {} messages a frame for {} frames; "
                        "its connection is closed",
                        server_->limits().messagesPerPoll, floods_));
        CloseWith(websocket::close_code::policy_error, "too many messages");
    }
    void Evict() override { Drop(); }

  private:
    void Read() {
        if (closed_ || closing_) return;
        if (server_->inbox.size() >= server_->limits().messagesPerPoll) {
            // The frame's share is taken: the rest waits in the socket, which slows the page.
            full_ = true;
            return server_->Later([self = shared_from_this()] { self->Read(); });
        }
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::message_too_big)
                    self->server_->Note(
                        fmt::format("the page sent a message over {} bytes; its connection "
                                    "is closed",
                                    kMaxPageMessage));
                return self->Drop();
            }
            self->Touch();
            if (self->ws_.got_text())
                self->server_->inbox.push_back(beast::buffers_to_string(self->buffer_.data()));
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }
    void Write() {
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec || self->closed_) return self->Drop();
                            self->queue_.pop_front();
                            if (!self->queue_.empty() && !self->closing_) self->Write();
                        });
    }
    // Sends the close frame and waits a second at most for the page's; it no longer drives.
    void CloseWith(websocket::close_code code, const char* reason) {
        closing_ = true;
        if (queue_.size() > 1) queue_.resize(1);  // the front one may be on its way out
        if (server_->driver.get() == this) server_->driver.reset();
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(1));
        ws_.async_close(websocket::close_reason(code, reason),
                        [self = shared_from_this()](beast::error_code) { self->Drop(); });
    }
    void Drop() {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        Forget();
        if (server_->driver.get() == this) server_->driver.reset();
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool open_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool full_ = false;  // this Poll's share of messages is taken
    int floods_ = 0;     // Polls in a row with a full share
};

class HttpSession : public Conn, public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(WebServer::Impl* server, tcp::socket&& s)
        : Conn(server, false), stream_(std::move(s)) {}

    void Read() {
        if (closed_) return;
        if (server_->bytesLeft == 0)
            return server_->Later([self = shared_from_this()] { self->Read(); });
        parser_.emplace();
        parser_->header_limit(8192);
        parser_->body_limit(0);
        stream_.expires_after(std::chrono::seconds(15));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                             self->server_->Spend(n);
                             if (ec) return self->Close();
                             self->Touch();
                             self->asked = true;
                             self->Handle(self->parser_->release());
                         });
    }
    void Evict() override {
        if (closed_) return;
        closed_ = true;
        stream_.close();
        Forget();
    }

  private:
    void Handle(http::request<http::empty_body> req) {
        // One Host, and one for HTTP/1.1: with two, which one names the server is a guess.
        const std::size_t hosts = req.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && req.version() >= 11))
            return Reply(req, http::status::bad_request, "text/plain",
                         "a request names its Host once\n", true);
        if (websocket::is_upgrade(req)) {
            const std::string why =
                CheckUpgrade(server_->opts, server_->port, View(req[http::field::origin]),
                             View(req[http::field::host]), View(req.target()));
            if (!why.empty()) {
                server_->Note("refused a WebSocket connection: " + why);
                return Reply(req, http::status::forbidden, "text/plain", why + "\n");
            }
            if (server_->driver)
                return Reply(req, http::status::conflict, "text/plain",
                             "another page is driving the game\n");
            closed_ = true;
            Forget();  // the socket is the WebSocket's from here
            auto ws = std::make_shared<WsSession>(server_, std::move(stream_));
            server_->driver = ws;  // a second upgrade is refused from here, a page drives once open
            ws->Start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return Reply(req, http::status::method_not_allowed, "text/plain", "GET only\n");
        const auto file = server_->page.find(PageName(View(req.target())));
        if (file == server_->page.end())
            return Reply(req, http::status::not_found, "text/plain", "not found\n");
        Answer(req, http::status::ok, file->second.type, file->second.bytes, false);
    }
    void Reply(const http::request<http::empty_body>& req, http::status status,
               std::string_view type, std::string text, bool close = false) {
        own_ = std::move(text);
        Answer(req, status, type, own_, close);
    }
    // Starts an answer whose body (`body`, kept alive by the session or the server) goes out
    // in pieces, each within the Poll's share of bytes.
    void Answer(const http::request<http::empty_body>& req, http::status status,
                std::string_view type, std::string_view body, bool close) {
        keepAlive_ = req.keep_alive() && !close;
        const auto reason = http::obsolete_reason(status);
        head_ = fmt::format(
            "HTTP/{}.{} {} {}\r\n"
            "Server: drivingschool\r\n"
            "Content-Type: {}\r\n"
            "Content-Length: {}\r\n"
            "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Content-Security-Policy: default-src 'self'; connect-src 'self'; img-src 'self' "
            "data:; style-src 'self'; frame-ancestors 'none'\r\n"
            "Connection: {}\r\n\r\n",
            req.version() / 10, req.version() % 10, static_cast<unsigned>(status), View(reason),
            type, body.size(), keepAlive_ ? "keep-alive" : "close");
        body_ = req.method() == http::verb::head ? std::string_view{} : body;
        sent_ = 0;
        WriteMore();
    }
    void WriteMore() {
        if (closed_) return;
        const std::size_t total = head_.size() + body_.size();
        if (sent_ == total) return keepAlive_ ? Read() : Close();
        if (server_->bytesLeft == 0)
            return server_->Later([self = shared_from_this()] { self->WriteMore(); });
        std::size_t n = std::min({total - sent_, server_->limits().chunk, server_->bytesLeft});
        server_->Spend(n);
        // The head and the start of the body in one write, so no small segment waits alone.
        std::array<asio::const_buffer, 2> pieces{};
        std::size_t at = sent_, k = 0;
        if (at < head_.size()) {
            const std::size_t h = std::min(n, head_.size() - at);
            pieces[k++] = asio::buffer(head_.data() + at, h);
            at += h;
            n -= h;
        }
        if (n > 0) pieces[k] = asio::buffer(body_.data() + (at - head_.size()), n);
        stream_.expires_after(std::chrono::seconds(15));
        asio::async_write(stream_, pieces,
                          [self = shared_from_this()](beast::error_code ec, std::size_t w) {
                              if (ec) return self->Close();
                              self->sent_ += w;
                              self->Touch();
                              self->WriteMore();
                          });
    }
    void Close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        Forget();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::string head_, own_;
    std::string_view body_;
    std::size_t sent_ = 0;
    bool keepAlive_ = false;
    bool closed_ = false;
};

// Takes waiting connections off the listen queue, within the Poll's share. At the cap, a new
// one takes the place of the idlest that has not upgraded; when accept fails (no descriptor
// left, say) it pauses, longer each time, instead of failing again at once.
void WebServer::Impl::AcceptSome(Clock::time_point deadline) {
    if (now < acceptAfter) return;
    for (std::size_t i = 0; i < limits().acceptsPerPoll && (i == 0 || Clock::now() < deadline);
         ++i) {
        pollfd waiting{acceptor.native_handle(), POLLIN, 0};
        if (::poll(&waiting, 1, 0) != 1 || !(waiting.revents & POLLIN)) return;
        if (conns.size() >= cap && !MakeRoom()) return;  // the rest wait for the next Poll
        beast::error_code ec;
        tcp::socket s(io);
        acceptor.accept(s, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return;
        if (ec == asio::error::connection_aborted) continue;
        if (ec) {
            backoff = backoff == Clock::duration{}
                          ? Seconds(limits().acceptBackoff)
                          : std::min<Clock::duration>(2 * backoff, std::chrono::seconds(1));
            acceptAfter = now + backoff;
            Note("cannot accept a connection (" + ec.message() + "); trying again shortly");
            if (ec == asio::error::no_descriptors || ec.value() == ENFILE) MakeRoom();
            return;
        }
        backoff = {};
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<HttpSession>(this, std::move(s))->Read();
    }
}

// Closes the connection that has waited longest without a request (else the one idle the
// longest), among those that have not upgraded and have had at least one Poll to speak.
bool WebServer::Impl::MakeRoom() {
    Conn* victim = nullptr;
    for (Conn* c : conns) {
        if (c->upgraded || c->poll == polls) continue;
        if (!victim || std::tie(c->asked, c->active) < std::tie(victim->asked, victim->active))
            victim = c;
    }
    if (!victim) return false;
    Note(
        fmt::format("{} connections are open, the most allowed: the idlest is closed for a "
                    "new one",
                    cap));
    victim->Evict();
    return true;
}

// ---- WebServer -----------------------------------------------------------------------------

WebServer::WebServer(WebServerOptions o) : impl_(std::make_unique<Impl>(std::move(o))) {}

WebServer::~WebServer() {
    impl_->notes.Flush(Clock::now(), true);
}

bool WebServer::Start(std::string& why) {
    Impl& s = *impl_;
    const int rootFd = ::open(s.opts.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        why = fmt::format("cannot read the page's folder {}: {}", s.opts.root.string(),
                          std::strerror(errno));
        return false;
    }
    PageLoad load{s.opts.limits, s.page};
    if (!load.Dir(rootFd, "", 0)) {
        why = fmt::format("cannot serve the page from {}: {}", s.opts.root.string(), load.why);
        return false;
    }

    beast::error_code ec;
    s.address = asio::ip::make_address(s.opts.host == "localhost" ? "127.0.0.1" : s.opts.host, ec);
    if (ec) {
        why = fmt::format("'{}' is not an IP address to listen on", s.opts.host);
        return false;
    }
    const tcp::endpoint ep(s.address, s.opts.port);
    auto& a = s.acceptor;
    if (a.open(ep.protocol(), ec); !ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) a.non_blocking(true, ec);
    if (ec) {
        why = fmt::format("cannot listen on {}:{}: {} (--port 0 picks a free port)", s.opts.host,
                          s.opts.port, ec.message());
        return false;
    }
    s.port = a.local_endpoint().port();

    // Each connection holds a descriptor: leave half of them to the game and its store.
    s.cap = s.opts.limits.connections;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        s.cap = std::min<std::size_t>(s.cap, files.rlim_cur / 2);
    s.cap = std::max<std::size_t>(s.cap, 1);

    std::vector<asio::ip::address> shown{s.address};
    if (s.address.is_unspecified()) {
        shown = InterfaceAddresses(s.address.is_v6());
        std::stable_partition(shown.begin(), shown.end(),
                              [](const asio::ip::address& x) { return !x.is_loopback(); });
    }
    for (const auto& x : shown) {
        std::string u = UrlOf(x, s.port, s.opts.token);
        if (std::find(s.urls.begin(), s.urls.end(), u) == s.urls.end())
            s.urls.push_back(std::move(u));
    }
    if (s.urls.empty()) s.urls.push_back(url());
    return true;
}

unsigned short WebServer::port() const {
    return impl_->port;
}

std::string WebServer::url() const {
    const std::string& h = impl_->opts.host;
    const std::string shown = h == "0.0.0.0" || h == "::"        ? "127.0.0.1"
                              : h.find(':') != std::string::npos ? "[" + h + "]"
                                                                 : h;
    return fmt::format("http://{}:{}/?token={}", shown, impl_->port, impl_->opts.token);
}

std::vector<std::string> WebServer::urls() const {
    return impl_->urls;
}

bool WebServer::reachableFromNetwork() const {
    return !impl_->address.is_loopback();
}

void WebServer::Poll() {
    Impl& s = *impl_;
    if (!s.acceptor.is_open()) return;
    s.now = Clock::now();
    ++s.polls;
    s.bytesLeft = s.limits().bytesPerPoll;
    const Clock::time_point deadline = s.now + Seconds(s.limits().pollSeconds);
    // 1. the driving page's flood count; 2. new connections; 3. what waited for this Poll's
    // share; 4. ready handlers, until the shares or the time are used up.
    if (auto driver = s.driver) driver->CountPoll();
    s.AcceptSome(deadline);
    auto waiting = std::exchange(s.later, {});
    auto w = waiting.begin();
    for (; w != waiting.end() && (w == waiting.begin() || Clock::now() < deadline); ++w) (*w)();
    // Those left over go first next time, in the order they came.
    s.later.insert(s.later.begin(), std::make_move_iterator(w),
                   std::make_move_iterator(waiting.end()));
    // Each step above makes some headway, however slow the machine.
    if (s.io.poll_one())
        while (Clock::now() < deadline && s.io.poll_one()) {
        }
    if (s.io.stopped()) s.io.restart();
    s.notes.Flush(s.now, false);
}

std::size_t WebServer::connections() const {
    return impl_->conns.size();
}

bool WebServer::connected() const {
    return impl_->driver && impl_->driver->open();
}

// Reading clears the flag, so several connections between two calls are reported once.
bool WebServer::TakeNewConnection() {
    return std::exchange(impl_->newConnection, false);
}

std::vector<std::string> WebServer::TakeMessages() {
    return std::exchange(impl_->inbox, {});
}

void WebServer::Send(std::string message) {
    // A copy: a page that fell behind is dropped inside Send, which releases the server's hold.
    std::shared_ptr<WsSession> driver = impl_->driver;
    if (!driver || !driver->open()) return;
    impl_->bytesSent += message.size();
    driver->Send(std::move(message));
}

std::uint64_t WebServer::bytesSent() const {
    return impl_->bytesSent;
}

}  // namespace ds::app
