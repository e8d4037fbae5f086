#include "core/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/log.h"

namespace ds::test {
namespace {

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
    fs::path store() const { return path / "prefs.sqlite3"; }
};

// The moved-aside stores in `dir`, without their log siblings.
std::vector<fs::path> MovedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const bool sibling = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.starts_with("prefs.sqlite3.corrupt-") && !sibling) out.push_back(e.path());
    }
    return out;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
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
    long long Int(const char* sql) {
        sqlite3_stmt* st = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

// ---- typed reads, over both stores -------------------------------------------------------

enum class Kind { Memory, Sqlite };

class EveryStore : public ::testing::TestWithParam<Kind> {
  protected:
    TempDir dir;
    std::unique_ptr<Prefs> prefs =
        GetParam() == Kind::Memory ? Prefs::InMemory() : Prefs::Open(dir.path);
};

INSTANTIATE_TEST_SUITE_P(Prefs, EveryStore, ::testing::Values(Kind::Memory, Kind::Sqlite),
                         [](const auto& info) {
                             return info.param == Kind::Memory ? "Memory" : "Sqlite";
                         });

TEST_P(EveryStore, TypedReadsReturnTheDefaultForAbsentKeysAndOtherTypes) {
    struct Case {
        const char* what;
        std::function<void(Prefs&)> write;
        bool has;
        int i;  // what GetInt(k, -1), GetFloat(k, -1.5f) and GetString(k, "def") give
        float f;
        const char* s;
    };
    const Case cases[] = {
        {"never written", [](Prefs&) {}, false, -1, -1.5f, "def"},
        {"int", [](Prefs& p) { p.SetInt("k", 42); }, true, 42, -1.5f, "def"},
        {"float", [](Prefs& p) { p.SetFloat("k", 0.25f); }, true, -1, 0.25f, "def"},
        {"string", [](Prefs& p) { p.SetString("k", "12"); }, true, -1, -1.5f, "12"},
        {"empty string", [](Prefs& p) { p.SetString("k", ""); }, true, -1, -1.5f, ""},
        {"int then float",
         [](Prefs& p) {
             p.SetInt("k", 3);
             p.SetFloat("k", 3.0f);
         },
         true, -1, 3.0f, "def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = GetParam() == Kind::Memory ? Prefs::InMemory() : Prefs::Open(dir.path / c.what);
        c.write(*p);
        EXPECT_EQ(p->HasKey("k"), c.has);
        EXPECT_EQ(p->GetInt("k", -1), c.i);
        EXPECT_EQ(p->GetFloat("k", -1.5f), c.f);
        EXPECT_EQ(p->GetString("k", "def"), c.s);
        EXPECT_FALSE(p->HasKey("other"));
    }
}

TEST_P(EveryStore, AChangingWriteEmitsKeyAndValueAndARepeatEmitsNothing) {
    std::vector<Event> seen;
    EventStream events;
    prefs->SetEvents(&events);
    Subscription sub = events.Subscribe([&](const Event& e) {
        if (e.type == "pref") seen.push_back(e);
    });
    prefs->SetInt("TotalScore", 50);
    prefs->SetInt("TotalScore", 50);
    prefs->SetFloat("Music", 0.5f);
    prefs->SetFloat("Music", 0.5f);
    prefs->SetString("Name", "Ann");
    prefs->SetString("Name", "Ann");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Str("key"), "TotalScore");
    EXPECT_EQ(seen[0].Int("value"), 50);
    EXPECT_EQ(seen[1].Str("key"), "Music");
    ASSERT_NE(seen[1].Find("value"), nullptr);
    EXPECT_EQ(std::get<double>(*seen[1].Find("value")), 0.5);
    EXPECT_EQ(seen[2].Str("value"), "Ann");
}

// ---- the SQLite store --------------------------------------------------------------------

TEST(SqlitePrefs, ValuesSurviveReopenBitForBit) {
    TempDir dir;
    const std::vector<float> floats = {0.1f, -0.0f, 1e-45f, FLT_MAX, -INFINITY, 0.7f / 3.0f};
    const std::vector<std::string> strings = {"", " ", "Zoë «Ünïcødé» 運転 🚗",
                                              "O'Brien \"quoted\"; DROP TABLE prefs;--",
                                              std::string("nul\0inside", 10)};
    {
        auto p = Prefs::Open(dir.path);
        ASSERT_TRUE(p->persistent()) << p->statusMessage();
        p->SetInt("min", INT_MIN);
        p->SetInt("max", INT_MAX);
        for (std::size_t i = 0; i < floats.size(); ++i)
            p->SetFloat("f" + std::to_string(i), floats[i]);
        for (std::size_t i = 0; i < strings.size(); ++i)
            p->SetString("s" + std::to_string(i), strings[i]);
        p->SetString("Zoë's \"key\"", "v");
    }
    auto p = Prefs::Open(dir.path);
    EXPECT_EQ(p->GetInt("min"), INT_MIN);
    EXPECT_EQ(p->GetInt("max"), INT_MAX);
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p->GetFloat("f" + std::to_string(i), 1.0f)),
                  std::bit_cast<std::uint32_t>(floats[i]))
            << "float " << i;
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(p->GetString("s" + std::to_string(i), "absent"), strings[i]) << "string " << i;
    EXPECT_EQ(p->GetString("Zoë's \"key\""), "v");
}

TEST(SqlitePrefs, RewritingTheHeldValueCommitsNothing) {
    TempDir dir;
    auto p = Prefs::Open(dir.path);
    p->SetInt("TotalScore", 150);
    p->SetFloat("Music", 0.75f);
    p->SetString("Name", "Ann");
    p->Sync();
    Raw other(dir.store().string());
    const long long before = other.Int("PRAGMA data_version");

    p->SetInt("TotalScore", 150);
    p->SetFloat("Music", 0.75f);
    p->SetString("Name", "Ann");
    p->Sync();  // nothing written since the last sync: nothing to fold in either
    EXPECT_EQ(other.Int("PRAGMA data_version"), before);

    p->SetFloat("Music", -0.0f);  // control: a changed value does commit
    EXPECT_NE(other.Int("PRAGMA data_version"), before);
}

TEST(SqlitePrefs, SyncPutsEveryWriteIntoTheDatabaseFileItself) {
    TempDir dir;
    auto p = Prefs::Open(dir.path);
    p->SetInt("levelad_3", 1);
    // immutable=1 reads the database file alone, ignoring the write-ahead log.
    const std::string fileOnly = "file:" + dir.store().string() + "?immutable=1";
    EXPECT_EQ(Raw(fileOnly).Int("SELECT count(*) FROM prefs WHERE key = 'levelad_3'"), 0)
        << "committed to the log only, before a sync";
    p->Sync();
    EXPECT_EQ(Raw(fileOnly).Int("SELECT value FROM prefs WHERE key = 'levelad_3'"), 1);
}

TEST(SqlitePrefs, AnUnusableFileIsMovedAsideAndAFreshStoreWorks) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* log;  // the log beside the file, moved along with it
    };
    const Case cases[] = {
        {"garbage bytes with a log beside them",
         [](const TempDir& d) {
             WriteFile(d.store(), std::string(5000, '\x5a'));
             WriteFile(d.path / "prefs.sqlite3-wal", "not a log either");
         },
         "not a log either"},
        {"truncated store",
         [](const TempDir& d) {
             {
                 auto p = Prefs::Open(d.path);
                 for (int i = 0; i < 300; ++i)
                     p->SetString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
             }
             fs::resize_file(d.store(), fs::file_size(d.store()) / 2);
         },
         nullptr},
        {"foreign SQLite file",
         [](const TempDir& d) {
             Raw r(d.store().string());
             sqlite3_exec(r.db,
                          "CREATE TABLE scores(who TEXT, points INT);"
                          "INSERT INTO scores VALUES('x', 1);",
                          nullptr, nullptr, nullptr);
         },
         nullptr},
        {"our marks without our table",
         [](const TempDir& d) {
             Raw r(d.store().string());
             sqlite3_exec(r.db,
                          "PRAGMA application_id=1146318962; PRAGMA user_version=1;"
                          "CREATE TABLE other(x);",
                          nullptr, nullptr, nullptr);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string original = ReadFile(dir.store());
        LogCapture log;
        {
            auto p = Prefs::Open(dir.path);
            EXPECT_TRUE(p->persistent()) << p->statusMessage();
            EXPECT_FALSE(p->HasKey("key0"));
            p->SetInt("TotalScore", 7);
        }
        const auto moved = MovedAside(dir.path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(ReadFile(moved[0]) == original) << "moved aside as it was found";
        EXPECT_TRUE(log.Contains(moved[0].string())) << "the log names the moved file";
        if (c.log) {
            EXPECT_EQ(ReadFile(moved[0].string() + "-wal"), c.log);
        }
        EXPECT_EQ(Prefs::Open(dir.path)->GetInt("TotalScore"), 7);
        EXPECT_EQ(MovedAside(dir.path).size(), 1u) << "the fresh store is kept";
    }
}

// Runs `body` in a child process; returns its wait status.
int InChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void ExpectUnsaved(const fs::path& data) {
    LogCapture log;
    auto p = Prefs::Open(data);
    EXPECT_FALSE(p->persistent());
    EXPECT_EQ(p->statusMessage(),
              "Progress will not be saved: " + data.string() + " is not writable");
    EXPECT_TRUE(log.Contains(data.string()));
    p->SetInt("TotalScore", 90);
    EXPECT_EQ(p->GetInt("TotalScore"), 90) << "values are kept for this run";
    p->Sync();
}

TEST(SqlitePrefs, ADataDirectoryThatCannotBeCreatedKeepsValuesInMemory) {
    TempDir dir;
    WriteFile(dir.path / "file", "x");
    ExpectUnsaved(dir.path / "file" / "data");
}

TEST(SqlitePrefs, AReadOnlyDataDirectoryKeepsValuesInMemoryAndLeavesTheStoreAlone) {
    TempDir dir;
    Prefs::Open(dir.path)->SetInt("TotalScore", 5);
    const std::string before = ReadFile(dir.store());
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // Permissions do not bind root: the check runs as "nobody" then.
    const int status = InChild([&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        if (::access(dir.path.c_str(), W_OK) == 0) ::_exit(2);
        ExpectUnsaved(dir.path);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user that the permissions bind";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
    EXPECT_EQ(ReadFile(dir.store()), before);
    EXPECT_TRUE(MovedAside(dir.path).empty());
}

TEST(SqlitePrefs, EveryReturnedWriteSurvivesAKilledProcess) {
    TempDir dir;
    constexpr int kWrites = 1000;  // enough for the background checkpoint to run meanwhile
    const int status = InChild([&] {
        auto p = Prefs::Open(dir.path);
        for (int i = 0; i < kWrites; ++i) {
            p->SetInt("k" + std::to_string(i), i * 7);
            p->SetFloat("Music", static_cast<float>(i) / 3.0f);
        }
        ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    auto p = Prefs::Open(dir.path);
    int found = 0;
    for (int i = 0; i < kWrites; ++i) found += p->GetInt("k" + std::to_string(i), -1) == i * 7;
    EXPECT_EQ(found, kWrites);
    EXPECT_EQ(p->GetFloat("Music"), static_cast<float>(kWrites - 1) / 3.0f);
}

TEST(SqlitePrefs, AFailingDiskKeepsValuesCachedLogsOnceAndCatchesUpLater) {
    TempDir dir;
    // The child exits with the number of the first check that failed.
    const int status = InChild([&] {
        LogCapture log;
        auto p = Prefs::Open(dir.path);
        p->SetInt("a", 1);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit full{};
        ::getrlimit(RLIMIT_FSIZE, &full);
        rlimit capped = full;
        capped.rlim_cur = fs::file_size(dir.path / "prefs.sqlite3-wal");
        ::setrlimit(RLIMIT_FSIZE, &capped);  // the log cannot grow: writes fail with EFBIG
        p->SetInt("b", 2);
        p->SetString("c", "three");
        if (p->GetInt("b") != 2 || p->GetString("c") != "three") ::_exit(1);
        if (p->persistent() || p->statusMessage().empty()) ::_exit(2);
        int errors = 0;
        for (const auto& l : log.Lines()) errors += l.find("could not save") != std::string::npos;
        if (errors != 1) ::_exit(3);
        ::setrlimit(RLIMIT_FSIZE, &full);
        p->SetInt("d", 4);
        if (!p->persistent()) ::_exit(4);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the store must not crash";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
    auto p = Prefs::Open(dir.path);
    EXPECT_EQ(p->GetInt("a"), 1);
    EXPECT_EQ(p->GetInt("b"), 2) << "retried once the disk took writes again";
    EXPECT_EQ(p->GetString("c"), "three");
    EXPECT_EQ(p->GetInt("d"), 4);
}

}  // namespace
}  // namespace ds::test
