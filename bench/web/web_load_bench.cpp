// The frame of `drivingschool play` while the network attacks its server: the frame as play
// runs it (Poll, the page's messages parsed and queued, the game's step, the delta sent) at
// 60 Hz, its time measured without the wait for the next frame, under each load against an
// idle server measured in the same run. The loads run in a child process (its own file
// limit, lower priority, the other cores); this process keeps the 1024 descriptors of a
// default shell and runs on one core.
//
//   build/bench/web/web_load_bench [--frames N] [--rounds R]   (default 400 frames, 3 rounds)
//
// Goal: each load's p99 within 2 ms of the idle server's. The frame thread's CPU time is shown
// beside it: on a busy machine the wall-clock figure also holds the moments it was not running.
#include <utility>  // Boost 1.74's asio needs it first

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/game.h"
#include "app/launch.h"
#include "app/web_input.h"
#include "app/web_protocol.h"
#include "app/web_server.h"
#include "core/log.h"
#include "platform/physics/vehicle.h"

namespace {

using namespace ds;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::size_t kThreeBytes = 658900;  // three.module.js as the page ships it

tcp::endpoint At(unsigned short port) {
    return {asio::ip::make_address("127.0.0.1"), port};
}

// ---- the loads, each in a child that runs until it is killed --------------------------------

// 1,100 connections that never send a byte, opened again as soon as the server closes one.
void HoldIdle(unsigned short port) {
    asio::io_context io;
    std::vector<tcp::socket> socks;
    for (int i = 0; i < 1100; ++i) {
        socks.emplace_back(io);
        beast::error_code ec;
        socks.back().connect(At(port), ec);
    }
    std::vector<pollfd> fds(socks.size());
    for (;;) {
        for (std::size_t i = 0; i < socks.size(); ++i)
            fds[i] = {socks[i].native_handle(), POLLIN, 0};
        ::poll(fds.data(), fds.size(), 10);
        for (std::size_t i = 0; i < socks.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            beast::error_code ec;
            socks[i].close(ec);
            socks[i] = tcp::socket(io);
            socks[i].connect(At(port), ec);
        }
    }
}

// 50 connections, each sending 60 pipelined GETs of three.js and reading every answer.
void PipelinedGets(unsigned short port) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 50; ++t)
        threads.emplace_back([port] {
            std::string requests;
            for (int i = 0; i < 60; ++i)
                requests +=
                    "GET /three.module.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\n\r\n";
            std::vector<char> buf(1 << 16);
            for (;;) {
                asio::io_context io;
                tcp::socket s(io);
                beast::error_code ec;
                s.connect(At(port), ec);
                if (!ec) asio::write(s, asio::buffer(requests), ec);
                for (std::size_t got = 0; !ec && got < 60 * kThreeBytes;)
                    got += s.read_some(asio::buffer(buf), ec);
                if (ec) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    for (auto& t : threads) t.join();
}

// The driving page sending 4 KB messages as fast as its socket takes them while it reads what
// the game sends; closed, it connects again.
void FloodMessages(unsigned short port, const std::string& token) {
    std::string message = R"({"t":"drive","gas":true,"pad":")";
    message += std::string(app::kMaxPageMessage - message.size() - 2, 'x') + "\"}";
    for (;;) {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        beast::error_code ec;
        ws.next_layer().connect(At(port), ec);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        ws.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
        if (!ec) ws.handshake(host, "/ws?token=" + token, ec);
        if (ec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        beast::flat_buffer in;
        std::function<void()> read = [&] {
            ws.async_read(in, [&](beast::error_code e, std::size_t) {
                in.consume(in.size());
                if (!e) read();
            });
        };
        std::function<void()> write = [&] {
            ws.async_write(asio::buffer(message), [&](beast::error_code e, std::size_t) {
                if (!e) write();
            });
        };
        read();
        write();
        io.run();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Upgrades with a wrong token, one after another from four threads.
void RefusedUpgrades(unsigned short port) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([port] {
            const std::string host = "127.0.0.1:" + std::to_string(port);
            for (;;) {
                asio::io_context io;
                websocket::stream<tcp::socket> ws(io);
                beast::error_code ec;
                ws.next_layer().connect(At(port), ec);
                ws.set_option(websocket::stream_base::decorator([host](websocket::request_type& r) {
                    r.set(http::field::origin, "http://" + host);
                }));
                if (!ec) ws.handshake(host, "/ws?token=wrong", ec);
            }
        });
    for (auto& t : threads) t.join();
}

struct Load {
    const char* name;
    std::function<void(unsigned short port, const std::string& token)> run;  // null: idle
};

// ---- the frame ------------------------------------------------------------------------------

struct Game {
    LogCapture quiet;
    std::unique_ptr<app::Game> game;
    Engine* e = nullptr;
    app::PageInputs* inputs = nullptr;
    std::unique_ptr<app::SceneMirror> mirror;

    Game() {
        app::RunOptions r;
        r.mode = app::GameMode::Drive;
        r.inMemory = true;
        app::LaunchSetup setup{app::GameOptionsFor(r)};
        setup.game.sceneReplacements["GamePlay"] =
            std::filesystem::path(DS_SOURCE_DIR) / "tests/web/scenes/gameplay.json";
        game = app::PrepareLaunch(r, std::move(setup)).game;
        e = &game->engine();
        inputs = &e->AddSystem<app::PageInputs>(*e);
        game->Boot();
        for (int i = 0; i < 600 && e->activeSceneName() != "GamePlay"; ++i) e->Step(1.0 / 60);
        mirror = std::make_unique<app::SceneMirror>(*e);
        (void)mirror->Snapshot();
    }
};

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    double cpu99 = 0;  // the frame thread's own time, without the moments the system ran others
};

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double P99(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// The frame runs on the last core it may use (the first ones take more interrupts), the
// loads on the others (when there are).
cpu_set_t gLoadCores;

void PinFrameAndLoads() {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return;
    gLoadCores = all;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
        if (!CPU_ISSET(c, &all)) continue;
        if (CPU_COUNT(&all) > 1) CPU_CLR(c, &gLoadCores);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

Figures Measure(Game& g, const Load& load, const std::filesystem::path& root, int frames) {
    app::WebServer server({"127.0.0.1", 0, root, app::MakeToken()});
    std::string why;
    if (!server.Start(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
    const std::string token = server.url().substr(server.url().find("token=") + 6);
    pid_t child = -1;
    if (load.run) {
        child = fork();
        if (child == 0) {
            // Below the game in the scheduler's eyes, so the figures show the server's work
            // more than a machine short of cores (an attacker elsewhere costs this one nothing).
            setpriority(PRIO_PROCESS, 0, 10);
            sched_setaffinity(0, sizeof gLoadCores, &gLoadCores);
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            load.run(server.port(), token);
            _exit(0);
        }
    }
    const double dt = 1.0 / 60;
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
    std::vector<double> ms, cpu;
    auto next = Clock::now();
    for (int i = 0; i < frames + 60; ++i) {  // the first second lets the load build up
        const double c0 = ThreadMs();
        const auto t0 = Clock::now();
        server.Poll();
        if (server.TakeNewConnection()) server.Send(g.mirror->Snapshot());
        for (const std::string& m : server.TakeMessages()) {
            auto in = app::ParsePageMessage(m);
            if (auto* bad = std::get_if<std::string>(&in))
                server.Send(*bad);
            else
                g.inputs->Queue(std::get<app::PageInput>(std::move(in)));
        }
        g.e->Step(dt);
        server.Send(g.mirror->Delta());
        const auto t1 = Clock::now();
        if (i >= 60) {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpu.push_back(ThreadMs() - c0);
        }
        next += frame;
        if (t1 > next + 15 * frame) next = t1;
        std::this_thread::sleep_until(next);
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    Figures f;
    f.p99 = P99(ms);
    f.p50 = ms[ms.size() / 2];
    f.max = ms.back();
    f.cpu99 = P99(cpu);
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 400, rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(100, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // The descriptors of a default shell, as a player's game has them.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
    setrlimit(RLIMIT_NOFILE, &files);

    const auto root =
        std::filesystem::temp_directory_path() / ("ds_web_load_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "index.html") << "<!doctype html><title>page</title>";
    std::ofstream(root / "three.module.js") << std::string(kThreeBytes, 'x');

    PinFrameAndLoads();
    Game g;
    MobileControls::Of(*g.e).input.gas = true;
    MobileControls::Of(*g.e).input.left = true;
    const std::vector<Load> loads = {
        {"idle server", nullptr},
        {"1100 idle connections, reopened when closed",
         [](unsigned short p, const std::string&) { HoldIdle(p); }},
        {"50 connections x 60 pipelined GETs of three.js",
         [](unsigned short p, const std::string&) { PipelinedGets(p); }},
        {"the driving page flooding 4 KB messages",
         [](unsigned short p, const std::string& t) { FloodMessages(p, t); }},
        {"refused upgrades from 4 threads",
         [](unsigned short p, const std::string&) { RefusedUpgrades(p); }},
    };
    std::printf(
        "%d frames a load at 60 Hz, %d rounds; frame = Poll + messages + step + delta; "
        "ms, each a median over the rounds\n\n",
        frames, rounds);
    // Rounds one after another, so a moment the machine was busy falls on one load only.
    std::vector<std::vector<Figures>> runs(loads.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t l = 0; l < loads.size(); ++l)
            runs[l].push_back(Measure(g, loads[l], root, frames));
    auto median = [&](std::size_t l, double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : runs[l]) v.push_back(f.*field);
        return Median(v);
    };
    std::printf("%-48s %7s %7s %7s %11s %8s %11s\n", "load", "p50", "p99", "max", "p99 - idle",
                "cpu p99", "cpu - idle");
    bool ok = true;
    for (std::size_t l = 0; l < loads.size(); ++l) {
        const double diff = median(l, &Figures::p99) - median(0, &Figures::p99);
        ok = ok && diff <= 2.0;
        std::printf("%-48s %7.3f %7.3f %7.3f %+11.3f %8.3f %+11.3f %s\n", loads[l].name,
                    median(l, &Figures::p50), median(l, &Figures::p99), median(l, &Figures::max),
                    diff, median(l, &Figures::cpu99),
                    median(l, &Figures::cpu99) - median(0, &Figures::cpu99),
                    l == 0 ? "" : (diff <= 2.0 ? "ok" : "MISSED"));
    }
    std::printf("\ngoal: p99 within 2 ms of the idle server's: %s\n", ok ? "ok" : "MISSED");
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
