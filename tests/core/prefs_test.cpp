/*
 * Runs the preferences store through its public calls and compares its answers with the raw files
 * it leaves behind. Typed reads and change events run over both the in-memory and the SQLite
 * store; the rest is SQLite alone. Scratch directories are prepared by playing a game, damaging
 * bytes or killing a child process, then reopened to see which values, log lines, notices and
 * moved-aside files result. A directory admits one open store at a time, so tests close a store,
 * by scope or reset, before they reopen it to check what reached the disk.
 */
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
#include "fault_vfs.h"
#include "prefs_support.h"

namespace ds::test {
namespace {

namespace fs = std::filesystem;

// ---- typed reads, over both stores -------------------------------------------------------

enum class Kind { Memory, Sqlite };

// Runs each of its tests once per store kind, with a new directory and a new store for each run.
class EveryStore : public ::testing::TestWithParam<Kind> {
  protected:
    // Declared before prefs on purpose: members are destroyed in reverse order, so the store
    // closes before its directory is removed.
    TempDir dir;
    // GetParam() already works in a member initializer, because GoogleTest sets the parameter
    // before it constructs the fixture.
    std::unique_ptr<Prefs> prefs =
        GetParam() == Kind::Memory ? Prefs::InMemory() : Prefs::Open(dir.path);
};

INSTANTIATE_TEST_SUITE_P(Prefs, EveryStore, ::testing::Values(Kind::Memory, Kind::Sqlite),
                         [](const auto& info) {
                             return info.param == Kind::Memory ? "Memory" : "Sqlite";
                         });

// A read converts nothing: a key that holds another type reads exactly like an absent one, and
// only HasKey tells the two apart.
TEST_P(EveryStore, TypedReadsReturnTheDefaultForAbsentKeysAndOtherTypes) {
    struct Case {
        const char* what;
        std::function<void(Prefs&)> write;
        bool has;
        // The defaults are values that no case writes, so a default that comes back cannot be
        // mistaken for a stored value.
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
             // The last write decides the type. 3.0f equals 3, yet GetInt must give -1 afterwards,
             // because the float replaced the int under the same key.
             p.SetInt("k", 3);
             p.SetFloat("k", 3.0f);
         },
         true, -1, 3.0f, "def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A store of its own for each case keeps "k" from carrying over. The SQLite one needs a
        // subdirectory, since the fixture's prefs already holds dir.path and a second store there
        // would be refused.
        auto p = GetParam() == Kind::Memory ? Prefs::InMemory() : Prefs::Open(dir.path / c.what);
        c.write(*p);
        EXPECT_EQ(p->HasKey("k"), c.has);
        EXPECT_EQ(p->GetInt("k", -1), c.i);
        EXPECT_EQ(p->GetFloat("k", -1.5f), c.f);
        EXPECT_EQ(p->GetString("k", "def"), c.s);
        EXPECT_FALSE(p->HasKey("other"));
    }
}

// Each value is written twice in a row, so six writes must give three events, in the order of the
// first writes.
TEST_P(EveryStore, AChangingWriteEmitsKeyAndValueAndARepeatEmitsNothing) {
    std::vector<Event> seen;
    EventStream events;
    prefs->SetEvents(&events);
    Subscription sub = events.Subscribe([&](const Event& e) {
        // Other event types are dropped here, so the count below covers preference changes alone.
        if (e.type == EventType::Pref) seen.push_back(e);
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
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(seen[1].Find("value"), nullptr);
    // The event carries a float as a double. 0.5 is exact in binary, so plain equality holds; a
    // value such as 0.1f would differ from the double 0.1.
    EXPECT_EQ(std::get<double>(*seen[1].Find("value")), 0.5);
    EXPECT_EQ(seen[2].Str("value"), "Ann");
}

// ---- the SQLite store --------------------------------------------------------------------

TEST(SqlitePrefs, ValuesSurviveReopenBitForBit) {
    // The awkward values are those a conversion would alter: negative zero, the smallest denormal
    // (1e-45f), the largest float, an infinity and NaNs with particular bits.
    TempDir dir;
    // NaNs too, quiet, negative with a payload and signalling: SQLite alone reads them as NULL.
    const std::vector<float> floats = {0.1f,
                                       -0.0f,
                                       1e-45f,
                                       FLT_MAX,
                                       -INFINITY,
                                       0.7f / 3.0f,
                                       std::bit_cast<float>(0x7fc00000u),
                                       std::bit_cast<float>(0xffc00123u),
                                       std::bit_cast<float>(0x7f800001u)};
    // An empty string must come back as present, quotes and SQL text must stay data, and the last
    // entry needs its explicit length (3 + 1 + 6 = 10), since a plain literal would end at the
    // embedded nul.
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
    // Compares bit patterns, since a NaN never equals itself and -0.0f equals 0.0f. The default
    // 1.0f is not in the list, so a missing key fails too.
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p->GetFloat("f" + std::to_string(i), 1.0f)),
                  std::bit_cast<std::uint32_t>(floats[i]))
            << "float " << i;
    // With "absent" as the default, a lost empty string shows up as a difference.
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(p->GetString("s" + std::to_string(i), "absent"), strings[i]) << "string " << i;
    EXPECT_EQ(p->GetString("Zoë's \"key\""), "v");
}

// Watches from a second connection: data_version, asked repeatedly on one connection, changes when
// another connection commits to the file and stays put otherwise.
TEST(SqlitePrefs, RewritingTheHeldValueCommitsNothing) {
    TempDir dir;
    auto p = Prefs::Open(dir.path);
    p->SetInt("TotalScore", 150);
    p->SetFloat("Music", 0.75f);
    p->SetString("Name", "Ann");
    p->Sync();
    // Opened after the Sync, and kept open to the end, because data_version values can be compared
    // only within one connection.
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

// Skipping a repeated write is right only while the file still agrees with the values in memory.
// Here memory says 5 and the file says 9, so writing 5 has to reach the file although the store
// already holds 5.
TEST(SqlitePrefs, AWriteIsNotSkippedAsHeldWhenSomethingElseChangedTheFile) {
    TempDir dir;
    auto p = Prefs::Open(dir.path);
    p->SetInt("TotalScore", 5);
    p->SetInt("Coins", 1);
    p->Sync();
    {
        // The ordinary case first: with no outside change, the repeat stays silent, so the line
        // counted further down comes from the outside change.
        LogCapture quiet;
        p->SetInt("TotalScore", 5);  // held, and the file agrees: nothing reloaded, nothing said
        EXPECT_TRUE(quiet.Lines().empty());
    }
    // Not another game (the lock keeps those out): a database tool, say.
    Raw(dir.store().string()).Exec("UPDATE prefs SET value = 9 WHERE key = 'TotalScore'");
    LogCapture log;
    p->SetInt("TotalScore", 5);
    // A key the outside change did not touch still reads the same after the mismatch is noticed.
    EXPECT_EQ(p->GetInt("Coins"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    // Closes the store and gives up its lock; the reopen below then reads the file and not this
    // object's memory.
    p.reset();
    EXPECT_EQ(Prefs::Open(dir.path)->GetInt("TotalScore"), 5) << "the write reached the file";
}

TEST(SqlitePrefs, SyncPutsEveryWriteIntoTheDatabaseFileItself) {
    TempDir dir;
    auto p = Prefs::Open(dir.path);
    p->SetInt("levelad_3", 1);
    // immutable=1 reads the database file alone, ignoring the write-ahead log.
    const std::string fileOnly = "file:" + dir.store().string() + "?immutable=1";
    // Counts rows instead of reading the value, because Raw::Int gives -1 both for no row and for
    // a failed statement. A 0 proves that the table is already in the file and only the row is
    // missing.
    EXPECT_EQ(Raw(fileOnly).Int("SELECT count(*) FROM prefs WHERE key = 'levelad_3'"), 0)
        << "committed to the log only, before a sync";
    p->Sync();
    EXPECT_EQ(Raw(fileOnly).Int("SELECT value FROM prefs WHERE key = 'levelad_3'"), 1);
}

// ---- every state the file can be found in -----------------------------------------------

// A store as a played game leaves it: closed cleanly, so all of it is in the database file.
void SavedStore(const TempDir& d) {
    auto p = Prefs::Open(d.path);
    p->SetInt("TotalScore", 5);
    // About 30,000 bytes of text, so the table spans many pages and damage can land beyond the
    // first one. The letter follows from the index: key7 holds 100 times 'a' + 7 = 'h', which the
    // recovery test reads back.
    for (int i = 0; i < 300; ++i)
        p->SetString("key" + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
}

// Reads the whole file, changes one byte and writes it all back, so the store must be closed. at()
// throws when the offset lies past the end, so a file shorter than expected does not pass
// unnoticed.
void Poke(const fs::path& file, std::size_t offset, unsigned char byte) {
    std::string bytes = ReadFile(file);
    bytes.at(offset) = static_cast<char>(byte);
    WriteFile(file, bytes);
}

// Bit 0 is the lowest. Flipping guarantees a changed byte whatever was there, while Poke with a
// fixed value might write what the file already holds.
void FlipBit(const fs::path& file, std::size_t offset, int bit) {
    const auto byte = static_cast<unsigned char>(ReadFile(file).at(offset));
    Poke(file, offset, static_cast<unsigned char>(byte ^ (1u << bit)));
}

// The saved store, then a game killed after writing TotalScore = 6 and "Later": those two are
// only in the write-ahead log.
void SavedStoreAndALog(const TempDir& d) {
    SavedStore(d);
    // SIGKILL runs no destructors, so the store is not closed and its log stays behind. The parent
    // has closed its own store by then, which leaves the directory free for the child.
    const int status = InChild([&] {
        auto p = Prefs::Open(d.path);
        p->SetInt("TotalScore", 6);
        p->SetInt("Later", 1);
        ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    // A write-ahead log starts with a 32-byte header, so a longer file holds at least part of a
    // frame. A fatal failure here only leaves this helper; the test that calls it checks for one
    // itself.
    ASSERT_GT(fs::file_size(d.path / "prefs.sqlite3-wal"), 32u);
}

// The outcome selects the checks made by the recovery test: which values must show, whether saving
// works, whether the player gets a notice and whether the store file itself moves.
enum class Outcome {
    MovedAside,  // the file is set aside as found, the game starts afresh and says so
    Carried,     // moved aside (unwritable, or not laid out as ours), its values in a fresh store
    Kept,        // the store is used with its values (a bad sibling moved aside, markers mended)
    Reverted,    // values only in a damaged log revert to the last checkpoint
    Fresh,       // nothing was in it: it becomes the new store, nothing moved
    Newer,       // left untouched; the game runs without saving
};

struct FileCase {
    const char* name;
    std::function<void(const TempDir&)> make;
    Outcome outcome;
    const char* says;  // in the one line logged about it ("" for no line at all)
    // Counted by AsideEntries, which skips empty regular files but counts directories, pipes and
    // links.
    int aside;         // entries moved aside (a store with its log counts two)
};

// Each row builds one damaged or foreign directory and states the result. make runs before the log
// is captured, so whatever it logs is not counted against the row.
const FileCase kFileCases[] = {
    {"GarbageBytesWithALog",
     [](const TempDir& d) {
         // The log beside it is not empty, so it counts as well when it is moved with the store:
         // two entries.
         WriteFile(d.store(), std::string(5000, '\x5a'));
         WriteFile(d.path / "prefs.sqlite3-wal", "not a log either");
     },
     Outcome::MovedAside, "file is not a database", 2},
    {"TruncatedToHalf",
     [](const TempDir& d) {
         SavedStore(d);
         // The header and the first pages survive, so a look at the start of the file alone would
         // not reveal the loss.
         fs::resize_file(d.store(), fs::file_size(d.store()) / 2);
     },
     Outcome::MovedAside, "damaged", 1},
    {"TruncatedInsideTheHeader",
     [](const TempDir& d) {
         SavedStore(d);
         // An SQLite header takes 100 bytes, so this cuts it in the middle, after the magic
         // string.
         fs::resize_file(d.store(), 50);
     },
     Outcome::MovedAside, "damaged", 1},
    {"ForeignSqliteFile",
     [](const TempDir& d) {
         Raw(d.store().string())
             .Exec("CREATE TABLE scores(who TEXT, points INT); INSERT INTO scores VALUES('x', 1);");
     },
     Outcome::MovedAside, "not a preferences store of this game", 1},
    {"OurMarksWithoutOurTable",
     [](const TempDir& d) {
         // The markers match while the table does not exist, so the markers alone must not be
         // enough to accept a file.
         Raw(d.store().string())
             .Exec(
                 "PRAGMA application_id=1146318962; PRAGMA user_version=1; CREATE TABLE other(x);");
     },
     Outcome::MovedAside, "the preferences table is missing", 1},
    {"DuplicateKeysInTheTable",
     [](const TempDir& d) {
         // Rows (key, value) sorted by both, then declared keyed by key alone: a B-tree that
         // holds "TotalScore" twice, as a damaged page can.
         Raw r(d.store().string());
         // The page size comes first because it takes effect only before the database has content.
         // Under the two-column key, ('TotalScore', 5) and ('TotalScore', 9) are distinct rows;
         // once the schema text names key alone, the same page holds a duplicate. The connection
         // closes at the end of the lambda, so Open parses the altered schema.
         r.Exec(
             "PRAGMA page_size=1024;"
             "CREATE TABLE prefs(key TEXT, value ANY, PRIMARY KEY(key, value)) STRICT, "
             "WITHOUT ROWID;"
             "INSERT INTO prefs VALUES('TotalScore', 5), ('TotalScore', 9), ('b', 1);"
             "PRAGMA application_id=1146318962; PRAGMA user_version=1;"
             "PRAGMA writable_schema=ON;"
             "UPDATE sqlite_schema SET sql = 'CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY) "
             "STRICT, WITHOUT ROWID' WHERE name = 'prefs';");
     },
     Outcome::MovedAside, "PRIMARY KEY order", 1},
    {"BitFlipInTheHeaderMagic",
     [](const TempDir& d) {
         SavedStore(d);
         // Byte 3 is the "i" of "SQLite format 3": 0x69 with bit 2 flipped becomes 0x6d, an "m".
         FlipBit(d.store(), 3, 2);
     },
     Outcome::MovedAside, "file is not a database", 1},
    {"BitFlipInThePageSize",
     [](const TempDir& d) {
         SavedStore(d);
         // Bytes 16 and 17 hold the page size, high byte first. 1024 is 0x0400, and flipping the
         // lowest bit gives 1025, which is not a power of two.
         FlipBit(d.store(), 17, 0);
     },
     Outcome::MovedAside, "file is not a database", 1},
    {"BitFlipInATablePageHeader",
     [](const TempDir& d) {
         SavedStore(d);
         FlipBit(d.store(), 1024 + 0, 6);  // page 2: the table's root, its page type
     },
     Outcome::MovedAside, "damaged", 1},
    {"UnsupportedSchemaFormat",
     [](const TempDir& d) {
         SavedStore(d);
         // Bytes 44 to 47 hold the schema format number, high byte first; SQLite knows 1 to 4.
         Poke(d.store(), 47, 5);
     },
     Outcome::MovedAside, "unsupported file format", 1},
    {"UnknownWriteVersionInTheHeader",
     [](const TempDir& d) {
         SavedStore(d);
         // Byte 18 is the write version alone. The read version in byte 19 stays valid, so the
         // values can still be read and carried into a fresh store.
         Poke(d.store(), 18, 3);  // SQLite opens it read-only
     },
     Outcome::Carried, "unsupported format", 1},
    // Our markers and table, and more than this game writes: a database tool's additions, which
    // a write would run (the trigger drops every key it updates).
    {"TriggerInTheStore",
     [](const TempDir& d) {
         SavedStore(d);
         Raw(d.store().string())
             .Exec(
                 "CREATE TRIGGER drop_coins AFTER UPDATE ON prefs "
                 "BEGIN DELETE FROM prefs WHERE key = new.key; END;");
     },
     Outcome::Carried, "trigger \"drop_coins\"", 1},
    {"ViewInTheStore",
     [](const TempDir& d) {
         SavedStore(d);
         Raw(d.store().string()).Exec("CREATE VIEW scores AS SELECT value FROM prefs;");
     },
     Outcome::Carried, "view \"scores\"", 1},
    {"IndexInTheStore",
     [](const TempDir& d) {
         SavedStore(d);
         Raw(d.store().string()).Exec("CREATE INDEX by_value ON prefs(value);");
     },
     Outcome::Carried, "index \"by_value\"", 1},
    {"AnotherTableInTheStore",
     [](const TempDir& d) {
         SavedStore(d);
         Raw(d.store().string()).Exec("CREATE TABLE notes(x);");
     },
     Outcome::Carried, "table \"notes\"", 1},
    {"OurTableWithAnotherLayout",
     [](const TempDir& d) {
         SavedStore(d);
         Raw(d.store().string()).Exec("ALTER TABLE prefs ADD COLUMN note TEXT;");
     },
     Outcome::Carried, "table \"prefs\" is laid out otherwise", 1},
    {"BitFlipInTheApplicationId",
     [](const TempDir& d) {
         SavedStore(d);
         // Bytes 68 to 71 hold the application id. The table itself is intact, so the values
         // outweigh the damaged marker.
         FlipBit(d.store(), 70, 4);
     },
     Outcome::Kept, "markers were damaged", 0},
    {"VersionMarkerZeroed",
     [](const TempDir& d) {
         SavedStore(d);
         // Byte 63 is the low byte of the user version, so version 1 turns into 0.
         Poke(d.store(), 63, 0);
     },
     Outcome::Kept, "markers were damaged", 0},
    {"DirectoryAsTheLog",
     [](const TempDir& d) {
         SavedStore(d);
         // Counts as one entry aside even when empty, since only empty regular files are skipped,
         // but not as a moved store: the store file stays in place.
         fs::create_directory(d.path / "prefs.sqlite3-wal");
     },
     Outcome::Kept, "was a directory", 1},
    {"PipeAsTheLog",
     [](const TempDir& d) {
         SavedStore(d);
         ::mkfifo((d.path / "prefs.sqlite3-wal").c_str(), 0600);
     },
     Outcome::Kept, "was a pipe", 1},
    {"DeviceAsTheSharedMemory",
     [](const TempDir& d) {
         SavedStore(d);
         fs::create_symlink("/dev/null", d.path / "prefs.sqlite3-shm");
     },
     Outcome::Kept, "was a device", 1},
    {"DanglingLinkAsTheSharedMemory",
     [](const TempDir& d) {
         SavedStore(d);
         fs::create_symlink(d.path / "gone", d.path / "prefs.sqlite3-shm");
     },
     Outcome::Kept, "was a dangling link", 1},
    {"LinkAsTheLog",
     [](const TempDir& d) {
         SavedStore(d);
         WriteFile(d.path / "elsewhere-wal", "");
         // The target is an empty regular file, yet the entry counts, because AsideEntries leaves
         // links out of its empty-file rule.
         fs::create_symlink(d.path / "elsewhere-wal", d.path / "prefs.sqlite3-wal");
     },
     Outcome::Kept, "prefs.sqlite3-wal was a link", 1},
    {"LinkAsTheSharedMemory",
     [](const TempDir& d) {
         SavedStore(d);
         WriteFile(d.path / "elsewhere-shm", "");
         fs::create_symlink(d.path / "elsewhere-shm", d.path / "prefs.sqlite3-shm");
     },
     Outcome::Kept, "prefs.sqlite3-shm was a link", 1},
    {"DirectoryAsTheLock",
     [](const TempDir& d) {
         SavedStore(d);
         // The lock file outlives the store that made it, so it has to go before a directory can
         // take its name.
         fs::remove(d.path / "prefs.lock");
         fs::create_directory(d.path / "prefs.lock");
     },
     Outcome::Kept, "was a directory", 1},
    {"LinkAsTheLock",
     [](const TempDir& d) {
         SavedStore(d);
         // Keeps a real lock file as the link's target, so this is a working link and not a
         // dangling one. The rename throws if the closed store left no lock file.
         fs::rename(d.path / "prefs.lock", d.path / "elsewhere");
         fs::create_symlink(d.path / "elsewhere", d.path / "prefs.lock");
     },
     Outcome::Kept, "was a link", 1},
    {"DirectoryInPlaceOfTheStore", [](const TempDir& d) { fs::create_directory(d.store()); },
     Outcome::MovedAside, "was a directory", 1},
    {"DanglingLinkAsTheStore",
     [](const TempDir& d) { fs::create_symlink(d.path / "gone", d.store()); }, Outcome::MovedAside,
     "was a dangling link", 1},
    {"DamagedLogFrame",
     [](const TempDir& d) {
         SavedStoreAndALog(d);
         // 32 bytes of log header, 24 of frame header, then 200 into the page: offset 256. Frame
         // checksums build on one another, so a bad first frame invalidates those after it too,
         // and TotalScore falls back from 6 to 5.
         FlipBit(d.path / "prefs.sqlite3-wal", 32 + 24 + 200, 0);  // frame 1's page
     },
     Outcome::Reverted, "", 0},
    {"DamagedLogHeader",
     [](const TempDir& d) {
         SavedStoreAndALog(d);
         FlipBit(d.path / "prefs.sqlite3-wal", 1, 0);  // the log's magic number
     },
     Outcome::Reverted, "", 0},
    {"ZeroLengthStore", [](const TempDir& d) { WriteFile(d.store(), ""); }, Outcome::Fresh,
     "was empty", 0},
    {"ZeroLengthStoreWithALog",
     [](const TempDir& d) {
         SavedStoreAndALog(d);
         // The log that remains has no database to belong to. It is the one entry moved aside, and
         // neither TotalScore nor "Later" may come back from it.
         fs::resize_file(d.store(), 0);
     },
     Outcome::Fresh, "was empty, with a log", 1},
    {"NewerVersion",
     [](const TempDir& d) {
         SavedStore(d);
         // The same low byte as in VersionMarkerZeroed, now above the version the game writes: 2
         // must be respected as newer, while 0 is mended as damage.
         Poke(d.store(), 63, 2);
     },
     Outcome::Newer, "newer version of the game", 0},
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages; without it,
// the struct would appear as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreFoundAs : public ::testing::TestWithParam<FileCase> {};

INSTANTIATE_TEST_SUITE_P(Prefs, StoreFoundAs, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens the prepared directory once to see the judgement, writes a value, closes, then opens it
// again to see that the recovery lasted and moved nothing more.
TEST_P(StoreFoundAs, IsJudgedAtOpenAndRecovered) {
    const FileCase& c = GetParam();
    TempDir dir;
    c.make(dir);
    // A fatal failure inside make ends only the helper, so the test has to stop here itself.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // symlink_status does not follow links, so a link in the store's place counts as not regular
    // and no bytes are compared for it.
    const bool regular = fs::is_regular_file(fs::symlink_status(dir.store()));
    const std::string original = regular ? ReadFile(dir.store()) : "";
    LogCapture log;
    {
        auto p = Prefs::Open(dir.path);
        const bool keeps = c.outcome == Outcome::Carried || c.outcome == Outcome::Kept ||
                           c.outcome == Outcome::Reverted;
        // 5 is the value in the database file itself. The rows with a log had 6 there, which must
        // not show once the log is damaged.
        EXPECT_EQ(p->GetInt("TotalScore", -1), keeps ? 5 : -1);
        EXPECT_FALSE(p->HasKey("Later")) << "only in a damaged log";
        if (keeps) {
            EXPECT_EQ(p->GetString("key7"), std::string(100, 'h'));
        }
        if (c.outcome == Outcome::Newer) {
            EXPECT_FALSE(p->persistent());
            EXPECT_EQ(p->statusMessage(), "Cannot save progress: " + dir.store().string() +
                                              " was saved by a newer version of the game "
                                              "(version 2); it is left as it is");
        } else {
            EXPECT_TRUE(p->persistent()) << p->statusMessage();
            p->SetInt("TotalScore", 7);
        }
        // The player is told when the store file itself was moved; mended markers, a moved sibling
        // or a reverted log give no notice.
        const bool told = c.outcome == Outcome::MovedAside || c.outcome == Outcome::Carried;
        EXPECT_EQ(!p->notice().empty(), told) << p->notice();
    }
    if (*c.says) {
        ASSERT_EQ(log.Lines().size(), 1u) << "one problem, one line";
        EXPECT_TRUE(log.Contains(c.says)) << log.Lines()[0];
    } else {
        EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    }
    // Counted after the store has closed, so a clean shutdown must not leave further entries
    // aside.
    EXPECT_EQ(AsideEntries(dir.path).size(), static_cast<std::size_t>(c.aside));
    const auto moved = MovedAside(dir.path);
    if (c.outcome == Outcome::MovedAside || c.outcome == Outcome::Carried) {
        ASSERT_EQ(moved.size(), 1u);
        if (regular) {
            // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of binary bytes.
            EXPECT_TRUE(ReadFile(moved[0]) == original) << "moved aside as found";
        }
        EXPECT_TRUE(log.Contains(moved[0].string())) << "the line names the moved file";
    } else {
        EXPECT_TRUE(moved.empty());
    }
    if (c.outcome == Outcome::Newer) {
        EXPECT_TRUE(ReadFile(dir.store()) == original) << "left untouched";
    } else {
        // The temporary store closes at the end of this statement, which leaves a closed file for
        // the integrity check. Reading 7 shows that the write after recovery was saved.
        EXPECT_EQ(Prefs::Open(dir.path)->GetInt("TotalScore"), 7) << "the store is kept";
        EXPECT_EQ(IntegrityOf(dir.store()), "ok");
        EXPECT_EQ(AsideEntries(dir.path).size(), static_cast<std::size_t>(c.aside));
    }
}

// ---- one game per data directory ---------------------------------------------------------

TEST(SqlitePrefs, ASecondStoreOnTheSameDirectoryIsRefusedAndWritesNothing) {
    TempDir dir;
    auto first = Prefs::Open(dir.path);
    first->SetInt("TotalScore", 5);
    {
        LogCapture log;
        // Both stores live in one process, so the refusal has to work there as well, where plain
        // POSIX record locks would not conflict.
        auto second = Prefs::Open(dir.path);
        EXPECT_TRUE(second->inUse());
        EXPECT_FALSE(second->persistent());
        const std::string says =
            "Another Driving School game is running with " + dir.path.string() + "; close it first";
        EXPECT_EQ(second->statusMessage(), says);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{says});
        // Writes to the refused store must not reach the file: after the reopen, TotalScore is 6
        // from the first store and "Other" does not exist.
        second->SetInt("TotalScore", 99);
        second->SetInt("Other", 1);
    }
    EXPECT_FALSE(first->inUse());
    first->SetInt("TotalScore", 6);
    first.reset();
    auto again = Prefs::Open(dir.path);
    EXPECT_FALSE(again->inUse()) << "the lock goes with the store";
    EXPECT_EQ(again->GetInt("TotalScore"), 6);
    EXPECT_FALSE(again->HasKey("Other"));
    EXPECT_TRUE(AsideEntries(dir.path).empty());
}

// `held`: the value of "TotalScore" the store is expected to show, read from the file.
void ExpectUnsaved(const fs::path& data, const std::string& status, int held) {
    // Checks one launch that cannot save: the status text is also the single log line, and new
    // values still read back. Pass -1 as held when there is no file to read from.
    LogCapture log;
    auto p = Prefs::Open(data);
    EXPECT_FALSE(p->persistent());
    EXPECT_EQ(p->statusMessage(), status);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{status}) << "said once, where and what";
    EXPECT_EQ(p->GetInt("TotalScore", -1), held);
    p->SetInt("TotalScore", 90);
    EXPECT_EQ(p->GetInt("TotalScore"), 90) << "values are kept for this run";
    p->Sync();
}

TEST(SqlitePrefs, ADataDirectoryThatCannotBeCreatedKeepsValuesInMemory) {
    TempDir dir;
    WriteFile(dir.path / "file", "x");
    // A path that runs through a regular file fails with "Not a directory" for root too, so this
    // test needs no change of user.
    const fs::path data = dir.path / "file" / "data";
    ExpectUnsaved(
        data, "Cannot save progress: cannot create " + data.string() + " (Not a directory)", -1);
}

TEST(SqlitePrefs, AReadOnlyDataDirectoryKeepsValuesInMemoryAndLeavesTheStoreAlone) {
    TempDir dir;
    Prefs::Open(dir.path)->SetInt("TotalScore", 5);
    const std::string before = ReadFile(dir.store());
    // Others keep read and execute so that "nobody" can still enter the directory and read the
    // store. TempDir adds the owner's rights back before it removes the directory.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // Permissions do not bind root: the check runs as "nobody" then.
    const int status = InChild([&] {
        // The child drops root, which a process cannot take back, so the parent keeps its rights.
        // Exit code 2 means that the permissions cannot be tested here; the access check on the
        // next line also catches systems that let the user write anyway.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        if (::access(dir.path.c_str(), W_OK) == 0) ::_exit(2);
        ExpectUnsaved(dir.path, "Cannot save progress: " + dir.path.string() + " is read-only", 5);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    // Failures recorded in the child stay in its memory, so its exit code carries them: 0 passed,
    // 1 failed, 2 skipped.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user that the permissions bind";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
    EXPECT_EQ(ReadFile(dir.store()), before);
    EXPECT_TRUE(MovedAside(dir.path).empty());
}

TEST(SqlitePrefs, AReadOnlyStoreFileShowsItsValuesAndSaysItCannotSave) {
    TempDir dir;
    Prefs::Open(dir.path)->SetInt("TotalScore", 5);
    // mkdtemp makes the directory private to its owner. Opening it to everyone lets "nobody" in
    // and leaves the store file as the one thing that cannot be written.
    fs::permissions(dir.path, fs::perms::all);
    fs::permissions(dir.store(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = ReadFile(dir.store());
    // Permissions do not bind root: the check runs as "nobody" then.
    const int status = InChild([&] {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        if (::access(dir.store().c_str(), W_OK) == 0) ::_exit(2);
        ExpectUnsaved(dir.path, "Cannot save progress: " + dir.store().string() + " is read-only",
                      5);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user that the permissions bind";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
    EXPECT_EQ(ReadFile(dir.store()), before);
    EXPECT_TRUE(AsideEntries(dir.path).empty());
}

// Reading the saved progress must not need a write, even when it sits in a log whose index is gone
// and would normally be rebuilt on disk.
TEST(SqlitePrefs, AFullDiskAtLaunchShowsTheSavedValuesAndSavesNothing) {
    struct Case {
        const char* what;
        bool log;  // 4242 only in the write-ahead log, its shared-memory index gone
    };
    for (const Case c : {Case{"a store closed cleanly", false},
                         Case{"a log without its index (a power cut)", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path wal = dir.path / "prefs.sqlite3-wal";
        // In the log case the database file gets 1 and the log 4242, so a reader that ignores the
        // log is caught by the value.
        Prefs::Open(dir.path)->SetInt("TotalScore", c.log ? 1 : 4242);
        if (c.log) {
            const int status = InChild([&] {
                auto p = Prefs::Open(dir.path);
                p->SetInt("TotalScore", 4242);
                ::raise(SIGKILL);
            });
            ASSERT_TRUE(WIFSIGNALED(status));
            fs::remove(dir.path / "prefs.sqlite3-shm");
        }
        const std::string store = ReadFile(dir.store()), log = ReadFile(wal);
        // Confirms the setup: a cleanly closed store leaves no frames, and a missing log reads as
        // an empty string, while the killed child leaves more than the 32-byte header.
        ASSERT_EQ(log.size() > 32, c.log);
        FaultVfs& vfs = FaultVfs::Get();
        vfs.Reset();
        vfs.DiskFull(true);
        {
            LogCapture lines;
            auto p = Prefs::Open(dir.path, {.vfs = FaultVfs::kName});
            EXPECT_FALSE(p->persistent());
            // Only the start of the message is fixed here; the reason after the colon is left
            // open.
            EXPECT_TRUE(p->statusMessage().starts_with(
                "Cannot save progress: " + dir.store().string() + ": "))
                << p->statusMessage();
            EXPECT_EQ(lines.Lines(), std::vector<std::string>{p->statusMessage()});
            EXPECT_EQ(p->GetInt("TotalScore"), 4242) << "the saved progress, read as it is";
            p->SetInt("TotalScore", 10);
            p->Sync();
        }
        vfs.DiskFull(false);
        EXPECT_TRUE(ReadFile(dir.store()) == store) << "not a byte written";
        EXPECT_TRUE(ReadFile(wal) == log) << "the log is left for the next launch";
        EXPECT_TRUE(AsideEntries(dir.path).empty());
        // Once the disk takes writes again, the launch saves normally and shows 4242, not the 10
        // that was held only in memory.
        auto again = Prefs::Open(dir.path, {.vfs = FaultVfs::kName});
        EXPECT_TRUE(again->persistent()) << again->statusMessage();
        EXPECT_EQ(again->GetInt("TotalScore"), 4242);
    }
}

// No Sync is called, so a write must be in the file or its log by the time the call returns.
TEST(SqlitePrefs, EveryReturnedWriteSurvivesAKilledProcess) {
    TempDir dir;
    constexpr int kWrites = 1000;  // enough for the background checkpoint to run meanwhile
    const int status = InChild([&] {
        auto p = Prefs::Open(dir.path);
        for (int i = 0; i < kWrites; ++i) {
            // i * 7 ties each value to its key, and the default -1 used in the count below keeps a
            // lost "k0", whose value is 0, from passing.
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
    // "Music" was overwritten in every round, so the last one must win: 999 / 3 = 333.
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
        // Only the soft limit is lowered. The hard limit stays, so the child may raise the soft
        // one again later without privileges.
        rlimit capped = full;
        // The cap is the log's present size, so appending even one more frame fails. "a" was
        // written first so that the log exists and holds data.
        capped.rlim_cur = fs::file_size(dir.path / "prefs.sqlite3-wal");
        ::setrlimit(RLIMIT_FSIZE, &capped);  // the log cannot grow: writes fail with EFBIG
        p->SetInt("b", 2);
        p->SetString("c", "three");
        if (p->GetInt("b") != 2 || p->GetString("c") != "three") ::_exit(1);
        if (p->persistent() || p->statusMessage().empty()) ::_exit(2);
        // Two writes have failed by now, but the reason may be logged only once.
        int errors = 0;
        for (const auto& l : log.Lines())
            errors += l.find("Cannot save progress") != std::string::npos;
        if (errors != 1) ::_exit(3);
        ::setrlimit(RLIMIT_FSIZE, &full);
        // This write succeeds and must take the earlier failures along: "b" and "c" are not set
        // again, yet the reopen below expects them in the file.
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
