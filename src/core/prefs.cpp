#include "core/prefs.h"

#include <fmt/chrono.h>
#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/events.h"
#include "core/log.h"

namespace ds {

namespace {

namespace fs = std::filesystem;

using Value = std::variant<int, float, std::string>;

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};
// Keyed by std::string, looked up by string_view: a read never allocates.
using ValueMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

// Floats compare by their bits: -0.0 replaces 0.0, and a NaN rewrite is a no-op.
bool Holds(const Value& held, int v) {
    const int* p = std::get_if<int>(&held);
    return p && *p == v;
}
bool Holds(const Value& held, float v) {
    const float* p = std::get_if<float>(&held);
    return p && std::bit_cast<std::uint32_t>(*p) == std::bit_cast<std::uint32_t>(v);
}
bool Holds(const Value& held, std::string_view v) {
    const std::string* p = std::get_if<std::string>(&held);
    return p && *p == v;
}
Value Stored(int v) {
    return Value(std::in_place_type<int>, v);
}
Value Stored(float v) {
    return Value(std::in_place_type<float>, v);
}
Value Stored(std::string_view v) {
    return Value(std::in_place_type<std::string>, v);
}

// Typed reads and change detection over the cache; subclasses persist what changed.
class CachedPrefs : public Prefs {
  public:
    int GetInt(std::string_view key, int def) const override { return Get<int>(key, def); }
    float GetFloat(std::string_view key, float def) const override { return Get<float>(key, def); }
    std::string GetString(std::string_view key, std::string_view def) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::string(def);
        const auto* s = std::get_if<std::string>(&it->second);
        return s ? *s : std::string(def);
    }
    bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
    void SetInt(std::string_view key, int v) override { Put(key, v); }
    void SetFloat(std::string_view key, float v) override { Put(key, v); }
    void SetString(std::string_view key, std::string_view v) override { Put(key, v); }

  protected:
    /// Called once the cache holds a changed value.
    virtual void Persist(const std::string& key, const Value& value) = 0;
    ValueMap values_;

  private:
    template <class T>
    T Get(std::string_view key, T def) const {
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : def;
    }
    template <class T>
    void Put(std::string_view key, T v) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            it = values_.emplace(std::string(key), Stored(v)).first;
        } else {
            if (Holds(it->second, v)) return;
            it->second = Stored(v);
        }
        Persist(it->first, it->second);
        if (events_) events_->Emit("pref", "key", key, "value", v);
    }
};

// Values for this run only; also the fallback when the data directory is unusable.
class MemoryPrefs final : public CachedPrefs {
  public:
    explicit MemoryPrefs(std::string status = {}) : status_(std::move(status)) {}
    bool persistent() const override { return false; }
    std::string statusMessage() const override { return status_; }

  private:
    void Persist(const std::string&, const Value&) override {}
    std::string status_;
};

constexpr const char* kFileName = "prefs.sqlite3";
// "DSpr": marks the file as ours, so a foreign SQLite file is never mistaken for a store.
constexpr int kApplicationId = 0x44537072;
constexpr int kSchemaVersion = 1;
// Small pages: a write logs one small leaf, and the whole store is a handful of pages.
constexpr int kPageSize = 1024;
// Sync() folds the log into the database and restarts it. Restarting costs the first write to
// the new log a flush of its header, so only a sync may do it in play. Past this size without a
// sync (64 MiB: tens of thousands of changed values), a background checkpoint bounds the file,
// and the write after it pays that one flush: a single hitch instead of an unbounded log.
constexpr int kCheckpointPages = 65536;
// A restarted log is cut back to this size, so one long session does not keep a large file.
constexpr int kLogSizeLimit = 1 << 20;
constexpr int kBusyTimeoutMs = 250;

enum class Verdict { Ok, Corrupt, Unwritable };

struct Failure {
    Verdict verdict = Verdict::Ok;
    std::string why;
};

Verdict Classify(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Verdict::Corrupt
                                                                 : Verdict::Unwritable;
}

std::string Describe(sqlite3* db, int rc) {
    if (db && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs a statement that yields one row of one column; *out gets that column as text.
int QueryText(sqlite3* db, const char* sql, std::string* out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out->assign(t ? t : "");
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out->clear();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

int QueryInt(sqlite3* db, const char* sql, long long* out) {
    std::string text;
    int rc = QueryText(db, sql, &text);
    if (rc == SQLITE_OK) *out = std::strtoll(text.c_str(), nullptr, 10);
    return rc;
}

class SqlitePrefs final : public CachedPrefs {
  public:
    /// Opens `file`; on failure returns nullptr and says why and what kind of failure.
    static std::unique_ptr<SqlitePrefs> Open(const fs::path& file, Failure* failure);

    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    void Sync() override;
    bool persistent() const override { return !failing_; }
    std::string statusMessage() const override { return status_; }

  private:
    SqlitePrefs(sqlite3* db, fs::path file) : db_(db), file_(std::move(file)) {}
    Failure Init();
    Failure CheckSchema();
    int LoadValues();
    void StartCheckpointer();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3*, const char*, int pages);

    void Persist(const std::string& key, const Value& value) override;
    bool Upsert(const std::string& key, const Value& value);
    void RetryPending();

    sqlite3* db_;
    fs::path file_;
    sqlite3_stmt* upsert_ = nullptr;
    const std::string restartLog_ = fmt::format("PRAGMA user_version={}", kSchemaVersion);
    bool dirty_ = false;  // committed since the last Sync()
    bool failing_ = false;
    std::string status_;
    std::unordered_set<std::string> pending_;  // cached values a failed write left unsaved

    // Checkpoints run on their own thread and connection, so no frame ever waits for one.
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;  // one checkpoint at a time: background or Sync()
    std::atomic<std::uint32_t> wake_{0};
    std::atomic<bool> checkpointWanted_{false};
    std::atomic<bool> stop_{false};
};

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const fs::path& file, Failure* failure) {
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *failure = {Classify(rc), Describe(db, rc)};
        sqlite3_close(db);
        return nullptr;
    }
    // Until the file is known to be ours, closing must not fold a log into it: a damaged
    // store is moved aside as it was found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::unique_ptr<SqlitePrefs> p(new SqlitePrefs(db, file));
    *failure = p->Init();
    if (failure->verdict != Verdict::Ok) return nullptr;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    p->StartCheckpointer();
    return p;
}

Failure SqlitePrefs::Init() {
    auto fail = [this](int rc) { return Failure{Classify(rc), Describe(db_, rc)}; };
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Reads first: a foreign file is judged before anything is written to it.
    std::string check;
    if (int rc = QueryText(db_, "PRAGMA quick_check", &check); rc != SQLITE_OK) return fail(rc);
    if (check != "ok") return {Verdict::Corrupt, "integrity check: " + check};
    if (Failure f = CheckSchema(); f.verdict != Verdict::Ok) return f;

    std::string mode;
    if (int rc = QueryText(db_, "PRAGMA journal_mode=WAL", &mode); rc != SQLITE_OK) return fail(rc);
    if (mode != "wal") return {Verdict::Unwritable, "cannot use a write-ahead log here"};
    // synchronous is per connection; Debian's build defaults to FULL even in WAL mode.
    if (int rc = Exec(db_, "PRAGMA synchronous=NORMAL"); rc != SQLITE_OK) return fail(rc);
    const std::string limit = fmt::format("PRAGMA journal_size_limit={}", kLogSizeLimit);
    if (int rc = Exec(db_, limit.c_str()); rc != SQLITE_OK) return fail(rc);
    // Commits never checkpoint; the hook hands that to the background thread.
    sqlite3_wal_autocheckpoint(db_, 0);
    sqlite3_wal_hook(db_, &SqlitePrefs::OnWalCommit, this);

    // Takes the write lock: the directory must let us create the log and commit.
    if (int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) return fail(rc);
    Exec(db_, "ROLLBACK");

    // Our marks but not our table: as damaged as a bad page.
    auto damaged = [&](int rc) {
        return (rc & 0xff) == SQLITE_ERROR ? Failure{Verdict::Corrupt, Describe(db_, rc)}
                                           : fail(rc);
    };
    if (int rc = LoadValues(); rc != SQLITE_OK) return damaged(rc);
    const char* upsert =
        "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (int rc = sqlite3_prepare_v3(db_, upsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        rc != SQLITE_OK)
        return damaged(rc);
    return {};
}

Failure SqlitePrefs::CheckSchema() {
    auto fail = [this](int rc) { return Failure{Classify(rc), Describe(db_, rc)}; };
    long long app = 0, version = 0, objects = 0;
    if (int rc = QueryInt(db_, "PRAGMA application_id", &app); rc != SQLITE_OK) return fail(rc);
    if (int rc = QueryInt(db_, "PRAGMA user_version", &version); rc != SQLITE_OK) return fail(rc);
    if (int rc = QueryInt(db_, "SELECT count(*) FROM sqlite_schema", &objects); rc != SQLITE_OK)
        return fail(rc);
    if (app == kApplicationId && version == kSchemaVersion) {
        long long tables = 0;
        const char* ours =
            "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'";
        if (int rc = QueryInt(db_, ours, &tables); rc != SQLITE_OK) return fail(rc);
        if (tables == 1) return {};
        return {Verdict::Corrupt, "the preferences table is missing"};
    }
    if (app != 0 || version != 0 || objects != 0)
        return {Verdict::Corrupt, "not a preferences store of this game"};

    const std::string create = fmt::format(
        "PRAGMA page_size={};"
        "BEGIN IMMEDIATE;"
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID;"
        "PRAGMA application_id={};"
        "PRAGMA user_version={};"
        "COMMIT;",
        kPageSize, kApplicationId, kSchemaVersion);
    if (int rc = Exec(db_, create.c_str()); rc != SQLITE_OK) {
        Exec(db_, "ROLLBACK");
        return fail(rc);
    }
    return {};
}

int SqlitePrefs::LoadValues() {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        switch (sqlite3_column_type(st, 1)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(st, 1);
                if (v >= INT32_MIN && v <= INT32_MAX) values_.emplace(key, static_cast<int>(v));
                break;
            }
            case SQLITE_FLOAT:
                values_.emplace(key, static_cast<float>(sqlite3_column_double(st, 1)));
                break;
            case SQLITE_TEXT: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                values_.emplace(
                    key,
                    std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
                break;
            }
            default:
                break;  // never written by this game
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void SqlitePrefs::StartCheckpointer() {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(file_.c_str(), &checkpointDb_, flags, nullptr) != SQLITE_OK ||
        Exec(checkpointDb_, "PRAGMA synchronous=NORMAL") != SQLITE_OK) {
        Log::Warn(
            "Preferences store: no background checkpoints ({}); the log is folded in at "
            "each sync",
            sqlite3_errmsg(checkpointDb_));
        sqlite3_close(checkpointDb_);
        checkpointDb_ = nullptr;
        return;
    }
    sqlite3_wal_autocheckpoint(checkpointDb_, 0);
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
}

void SqlitePrefs::CheckpointLoop() {
    std::uint32_t seen = 0;
    for (;;) {
        wake_.wait(seen);
        seen = wake_.load();
        if (stop_.load()) return;
        {
            std::lock_guard lock(checkpointMutex_);
            sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        }
        checkpointWanted_.store(false);
    }
}

int SqlitePrefs::OnWalCommit(void* self, sqlite3*, const char*, int pages) {
    auto* p = static_cast<SqlitePrefs*>(self);
    if (pages >= kCheckpointPages && p->checkpointDb_ && !p->checkpointWanted_.exchange(true)) {
        p->wake_.fetch_add(1);
        p->wake_.notify_one();
    }
    return SQLITE_OK;
}

SqlitePrefs::~SqlitePrefs() {
    if (!pending_.empty()) RetryPending();
    if (checkpointer_.joinable()) {
        stop_.store(true);
        wake_.fetch_add(1);
        wake_.notify_one();
        checkpointer_.join();
    }
    sqlite3_close(checkpointDb_);
    sqlite3_finalize(upsert_);
    // The last connection to close folds the log into the database and removes it.
    sqlite3_close(db_);
}

void SqlitePrefs::Persist(const std::string& key, const Value& value) {
    if (!Upsert(key, value)) {
        pending_.insert(key);
        return;
    }
    if (!pending_.empty()) {
        pending_.erase(key);
        RetryPending();
    }
}

bool SqlitePrefs::Upsert(const std::string& key, const Value& value) {
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(upsert_, 2, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        // float -> double -> float is exact, so the value reads back bit for bit.
        sqlite3_bind_double(upsert_, 2, static_cast<double>(*f));
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_text(upsert_, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
        if (!failing_) {
            failing_ = true;
            status_ = fmt::format("Progress is not being saved: {}", Describe(db_, rc));
            Log::Error(
                "Preferences store {}: could not save \"{}\" ({}); keeping it for this run "
                "and retrying",
                file_.string(), key, Describe(db_, rc));
        }
        return false;
    }
    if (failing_) {
        failing_ = false;
        status_.clear();
        Log::Info("Preferences store {}: saving again", file_.string());
    }
    dirty_ = true;
    return true;
}

void SqlitePrefs::RetryPending() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto v = values_.find(*it);
        if (v == values_.end() || Upsert(v->first, v->second)) {
            it = pending_.erase(it);
        } else {
            return;  // still failing; the next write or sync tries again
        }
    }
}

void SqlitePrefs::Sync() {
    if (!pending_.empty()) RetryPending();
    if (!dirty_) return;
    std::lock_guard lock(checkpointMutex_);
    // A checkpoint syncs the log before copying it into the database, then syncs the database.
    int logged = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (rc == SQLITE_OK && copied < logged)
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logged, &copied);
    // Restart the log here with a one-page write: the first write to a restarted log flushes
    // the log header, and that flush belongs in a sync, not in some later frame.
    if (rc == SQLITE_OK && copied == logged) rc = Exec(db_, restartLog_.c_str());
    if (rc == SQLITE_OK) {
        dirty_ = false;
    } else {
        Log::Warn("Preferences store {}: sync failed ({})", file_.string(), Describe(db_, rc));
    }
}

std::string UtcStamp() {
    return fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::time(nullptr)));
}

// Renames the store and its log siblings to "<file>.corrupt-<time>[-wal|-shm]", so the set
// still opens as one database. Returns the new name, or "" when the rename failed.
fs::path MoveAside(const fs::path& file, std::error_code* ec) {
    const std::string base = file.string() + ".corrupt-" + UtcStamp();
    fs::path target = base;
    std::error_code probe;
    for (int n = 2; fs::exists(target, probe); ++n) target = fmt::format("{}-{}", base, n);
    fs::rename(file, target, *ec);
    if (*ec) return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path sibling = file.string() + suffix;
        std::error_code sec;
        if (!fs::exists(sibling, sec)) continue;
        fs::rename(sibling, target.string() + suffix, sec);
        // A stale log would be replayed into the fresh store: it must go one way or another.
        if (sec) fs::remove(sibling, sec);
        if (sec) {
            *ec = sec;
            return {};
        }
    }
    return target;
}

std::unique_ptr<Prefs> Unsaved(const fs::path& dir, const std::string& why) {
    Log::Error("Preferences store: {} is not writable ({}); progress will not be saved",
               dir.string(), why);
    return std::make_unique<MemoryPrefs>(
        fmt::format("Progress will not be saved: {} is not writable", dir.string()));
}

}  // namespace

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::make_unique<MemoryPrefs>();
}

std::unique_ptr<Prefs> Prefs::Open(const fs::path& dataDir) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) return Unsaved(dataDir, ec.message());
    const fs::path file = dataDir / kFileName;

    Failure failure;
    if (auto p = SqlitePrefs::Open(file, &failure)) return p;
    if (failure.verdict == Verdict::Corrupt) {
        const fs::path moved = MoveAside(file, &ec);
        if (moved.empty())
            return Unsaved(dataDir, "cannot move aside a damaged store: " + ec.message());
        Log::Warn("Preferences store {} was unusable ({}); moved it to {} and started afresh",
                  file.string(), failure.why, moved.string());
        if (auto p = SqlitePrefs::Open(file, &failure)) return p;
    }
    return Unsaved(dataDir, failure.why);
}

std::filesystem::path Prefs::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "drivingschool";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local" / "share" / "drivingschool";
    return std::filesystem::current_path() / "drivingschool-data";
}

}  // namespace ds
