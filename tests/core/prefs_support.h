// Helpers for the preferences store's tests: scratch directories, raw looks at the file, child
// processes, and the length of the proofs (short in CI, long with DS_LONG=1).
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ds::test {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "ds-prefs-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path store() const { return path / "prefs.sqlite3"; }
};

// Every entry moved aside in `dir` ("*.corrupt-*") that holds something: the store's log
// siblings count when they hold bytes; an empty log and the shared-memory index do not.
inline std::vector<fs::path> AsideEntries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".corrupt-") == std::string::npos || name.ends_with("-shm")) continue;
        std::error_code ec;
        if (e.is_regular_file(ec) && !e.is_symlink(ec) && e.file_size(ec) == 0) continue;
        out.push_back(e.path());
    }
    return out;
}

// The moved-aside stores in `dir`, without their log siblings.
inline std::vector<fs::path> MovedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& p : AsideEntries(dir)) {
        const std::string name = p.filename().string();
        const bool sibling = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.starts_with("prefs.sqlite3.corrupt-") && !sibling) out.push_back(p);
    }
    return out;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A raw connection, to look at the file the way another process would.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& uri) {
        sqlite3_open_v2(uri.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    }
    ~Raw() { sqlite3_close(db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    long long Int(const char* sql) {
        sqlite3_stmt* st = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    std::string Text(const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string v = "(no row)";
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            v = t ? t : "";
        }
        sqlite3_finalize(st);
        return v;
    }
    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
};

// The full integrity check of a store file, "ok" when sound.
inline std::string IntegrityOf(const fs::path& file) {
    return Raw(file.string()).Text("PRAGMA integrity_check");
}

// Runs `body` in a child process; returns its wait status.
inline int InChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// How many rounds a proof runs: `quick` in the test suite, `full` under DS_LONG=1.
inline int Rounds(int quick, int full) {
    const char* v = std::getenv("DS_LONG");
    return v && *v && std::string(v) != "0" ? full : quick;
}

}  // namespace ds::test
