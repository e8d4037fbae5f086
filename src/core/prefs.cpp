#include "core/prefs.h"

#include <fmt/chrono.h>
#include <sqlite3.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/events.h"
#include "core/instance_lock.h"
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
    /// Before a write is skipped as already held: false when the cache had to be reloaded
    /// because something else changed the file since.
    virtual bool CacheIsCurrent() { return true; }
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
            if (Holds(it->second, v) && CacheIsCurrent()) return;
            it = values_.find(key);  // a reload may have replaced the entry, or dropped it
            if (it == values_.end()) {
                it = values_.emplace(std::string(key), Stored(v)).first;
            } else {
                if (Holds(it->second, v)) return;
                it->second = Stored(v);
            }
        }
        Persist(it->first, it->second);
        if (events_) events_->Emit(EventType::Pref, "key", key, "value", v);
    }
};

// Values for this run only; also the fallback when progress cannot be saved.
class MemoryPrefs final : public CachedPrefs {
  public:
    MemoryPrefs() = default;
    MemoryPrefs(std::string status, ValueMap values, bool inUse = false)
        : status_(std::move(status)), inUse_(inUse) {
        values_ = std::move(values);
    }
    bool persistent() const override { return false; }
    std::string statusMessage() const override { return status_; }
    bool inUse() const override { return inUse_; }

  private:
    void Persist(const std::string&, const Value&) override {}
    std::string status_;
    bool inUse_ = false;
};

constexpr const char* kLockName = "prefs.lock";
// "DSpr": marks the file as ours, so a foreign SQLite file is never mistaken for a store.
constexpr int kApplicationId = 0x44537072;
constexpr int kSchemaVersion = 1;
// The store's whole schema: this one table, as SQLite keeps its definition.
constexpr const char* kTableSql =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY) STRICT, WITHOUT ROWID";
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

enum class Verdict {
    Ok,
    Damaged,     // moved aside; the game starts afresh (with `values`, when they were readable)
    ReadOnly,    // the game runs on `values` without saving
    Newer,       // a later version's store: left untouched, the game runs without saving
    Unwritable,  // an I/O error, a full disk: the game runs without saving
};

struct Failure {
    Verdict verdict = Verdict::Ok;
    std::string why;
    ValueMap values;  // what could still be read, for ReadOnly and Damaged
};

// How an SQLite error at open is judged: damage is in the file, anything else is in the way.
Verdict Classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return Verdict::Damaged;
        case SQLITE_READONLY:
            return Verdict::ReadOnly;
        default:
            return Verdict::Unwritable;
    }
}

std::string Describe(sqlite3* db, int rc) {
    if (db && sqlite3_extended_errcode(db) == rc) return sqlite3_errmsg(db);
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

// Binds a cached value. SQLite stores a NaN REAL as NULL, so a NaN goes in as its four bytes:
// a BLOB, which the game writes for nothing else.
void BindValue(sqlite3_stmt* st, int index, const Value& value) {
    if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(st, index, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        if (std::isnan(*f)) {
            const auto bits = std::bit_cast<std::array<unsigned char, sizeof(float)>>(*f);
            sqlite3_bind_blob(st, index, bits.data(), static_cast<int>(bits.size()),
                              SQLITE_TRANSIENT);
        } else {
            // float -> double -> float is exact, so the value reads back bit for bit.
            sqlite3_bind_double(st, index, static_cast<double>(*f));
        }
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
}

// Reads every row of the table into *out. A key met twice means a damaged B-tree: which row
// is the newer cannot be known, so the caller treats the file as damaged (*duplicate names it).
int LoadValues(sqlite3* db, ValueMap* out, std::string* duplicate) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        std::optional<Value> value;
        switch (sqlite3_column_type(st, 1)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(st, 1);
                if (v >= INT32_MIN && v <= INT32_MAX) value = Stored(static_cast<int>(v));
                break;
            }
            case SQLITE_FLOAT:
                value = Stored(static_cast<float>(sqlite3_column_double(st, 1)));
                break;
            case SQLITE_TEXT: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                value = Stored(std::string_view(
                    t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
                break;
            }
            case SQLITE_BLOB:
                if (sqlite3_column_bytes(st, 1) == sizeof(float)) {
                    std::array<unsigned char, sizeof(float)> bits{};
                    std::memcpy(bits.data(), sqlite3_column_blob(st, 1), bits.size());
                    value = Stored(std::bit_cast<float>(bits));
                }
                break;
            default:
                break;  // never written by this game
        }
        if (out->count(key)) {
            *duplicate = key;
            rc = SQLITE_CORRUPT;
            break;
        }
        if (value) out->emplace(std::move(key), std::move(*value));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

class SqlitePrefs final : public CachedPrefs {
  public:
    /// Opens `file`; on failure returns nullptr and says why and what kind of failure.
    static std::unique_ptr<SqlitePrefs> Open(const fs::path& file, const std::string& vfs,
                                             Failure* failure);

    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    void Sync() override;
    bool persistent() const override { return !failing_; }
    std::string statusMessage() const override { return status_; }
    std::string notice() const override { return notice_; }

    void Adopt(std::unique_ptr<InstanceLock> lock, std::string notice) {
        lock_ = std::move(lock);
        notice_ = std::move(notice);
    }
    /// Writes values read from a store that had to be moved aside, in one transaction.
    bool CarryOver(const ValueMap& values);

  private:
    SqlitePrefs(sqlite3* db, fs::path file, std::string vfs)
        : db_(db), file_(std::move(file)), vfs_(std::move(vfs)) {}
    Failure Init();
    Failure Judge(bool readOnly);
    std::string ForeignObject();
    void StartCheckpointer();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3*, const char*, int pages);

    void Persist(const std::string& key, const Value& value) override;
    bool CacheIsCurrent() override;
    bool DataVersion(long long* out);
    bool Upsert(const std::string& key, const Value& value);
    void RetryPending();

    std::unique_ptr<InstanceLock> lock_;  // released last, once the files are closed
    sqlite3* db_;
    fs::path file_;
    std::string vfs_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
    long long seenVersion_ = 0;  // what data_version said when the cache was last current
    bool reloadLogged_ = false;
    const std::string restartLog_ = fmt::format("PRAGMA user_version={}", kSchemaVersion);
    bool dirty_ = false;  // committed since the last Sync()
    bool failing_ = false;
    bool syncFailing_ = false;  // the last Sync() failed, and said so
    std::string status_;
    std::string notice_;
    std::unordered_set<std::string> pending_;  // cached values a failed write left unsaved

    // Checkpoints run on their own thread and connection, so no frame ever waits for one.
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;  // one checkpoint at a time: background or Sync()
    std::atomic<std::uint32_t> wake_{0};
    std::atomic<bool> checkpointWanted_{false};
    std::atomic<bool> stop_{false};
};

std::unique_ptr<SqlitePrefs> SqlitePrefs::Open(const fs::path& file, const std::string& vfs,
                                               Failure* failure) {
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, vfs.empty() ? nullptr : vfs.c_str());
    if (rc != SQLITE_OK) {
        // A file that exists but cannot be opened for reading is as lost as a damaged one.
        const bool unreadable =
            ::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK) != 0;
        *failure = {unreadable ? Verdict::Damaged : Classify(rc),
                    unreadable ? "it cannot be read" : Describe(db, rc)};
        sqlite3_close(db);
        return nullptr;
    }
    // Until the file is known to be ours, closing must not fold a log into it: a damaged
    // store is moved aside as it was found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::unique_ptr<SqlitePrefs> p(new SqlitePrefs(db, file, vfs));
    *failure = p->Init();
    if (failure->verdict != Verdict::Ok) return nullptr;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    p->StartCheckpointer();
    return p;
}

Failure SqlitePrefs::Init() {
    auto fail = [this](int rc) { return Failure{Classify(rc), Describe(db_, rc)}; };
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Reads first: a file is judged before anything is written to it. The store is a few pages,
    // so the full check is cheap; the quick one misses keys out of order (duplicate rows).
    std::string check;
    if (int rc = QueryText(db_, "PRAGMA integrity_check(1)", &check); rc != SQLITE_OK) {
        // "unsupported file format" and a malformed schema come back as plain errors.
        if ((rc & 0xff) == SQLITE_ERROR) return {Verdict::Damaged, Describe(db_, rc)};
        return fail(rc);
    }
    if (check != "ok") return {Verdict::Damaged, "integrity check: " + check};

    // SQLite opens a file it may not write read-only, silently: the file's permissions, or a
    // header written by a format it does not know.
    const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
    Failure judged = Judge(readOnly);
    if (judged.verdict != Verdict::Ok) return judged;
    if (readOnly) {
        if (::access(file_.c_str(), W_OK) != 0)
            return {Verdict::ReadOnly, "read-only", std::move(judged.values)};
        return {Verdict::Damaged, "unsupported format: its header forbids writing",
                std::move(judged.values)};
    }
    values_ = std::move(judged.values);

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

    const char* upsert =
        "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (int rc = sqlite3_prepare_v3(db_, upsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        rc != SQLITE_OK)
        return fail(rc);
    if (int rc = sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                                    &dataVersion_, nullptr);
        rc != SQLITE_OK)
        return fail(rc);
    DataVersion(&seenVersion_);
    return {};
}

bool SqlitePrefs::DataVersion(long long* out) {
    const bool ok = sqlite3_step(dataVersion_) == SQLITE_ROW;
    if (ok) *out = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    return ok;
}

// The instance lock keeps other games out, so this only finds a change made by some other
// program (a database tool); then the file's values win, except those still waiting to be saved.
bool SqlitePrefs::CacheIsCurrent() {
    long long version = 0;
    if (!DataVersion(&version) || version == seenVersion_) return true;
    seenVersion_ = version;
    ValueMap fresh;
    std::string duplicate;
    if (LoadValues(db_, &fresh, &duplicate) != SQLITE_OK) return true;
    for (const std::string& key : pending_)
        if (auto it = values_.find(key); it != values_.end()) fresh[key] = it->second;
    values_ = std::move(fresh);
    if (!reloadLogged_) {
        reloadLogged_ = true;
        Log::Warn("Preferences store {} was changed by another program; reloaded its values",
                  file_.string());
    }
    return false;
}

// Reads the markers and the table in one transaction, and creates the store (first run) or
// mends its markers in that same transaction, so no other open can come between.
Failure SqlitePrefs::Judge(bool readOnly) {
    auto fail = [this](int rc) {
        Failure f{Classify(rc), Describe(db_, rc)};
        Exec(db_, "ROLLBACK");
        return f;
    };
    // Only takes effect while the file is empty.
    const std::string pageSize = fmt::format("PRAGMA page_size={}", kPageSize);
    if (!readOnly) Exec(db_, pageSize.c_str());
    if (int rc = Exec(db_, readOnly ? "BEGIN" : "BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return Failure{Classify(rc), Describe(db_, rc)};
    long long app = 0, version = 0, objects = 0, tables = 0;
    if (int rc = QueryInt(db_, "PRAGMA application_id", &app); rc != SQLITE_OK) return fail(rc);
    if (int rc = QueryInt(db_, "PRAGMA user_version", &version); rc != SQLITE_OK) return fail(rc);
    if (int rc = QueryInt(db_, "SELECT count(*) FROM sqlite_schema", &objects); rc != SQLITE_OK)
        return fail(rc);
    const char* ours = "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'";
    if (int rc = QueryInt(db_, ours, &tables); rc != SQLITE_OK) return fail(rc);
    const bool marked = app == kApplicationId || version == kSchemaVersion;

    if (objects == 0 && app == 0 && version == 0) {
        if (readOnly) {
            Exec(db_, "ROLLBACK");
            return {};  // an empty read-only file: nothing to read
        }
        const std::string create =
            fmt::format("{};PRAGMA application_id={};PRAGMA user_version={};COMMIT;", kTableSql,
                        kApplicationId, kSchemaVersion);
        if (int rc = Exec(db_, create.c_str()); rc != SQLITE_OK) return fail(rc);
        return {};
    }
    if (version > kSchemaVersion && (app == kApplicationId || tables == 1)) {
        Exec(db_, "ROLLBACK");
        return {Verdict::Newer, fmt::format("version {}", version)};
    }
    if (tables != 1) {
        Exec(db_, "ROLLBACK");
        return {Verdict::Damaged, marked ? "the preferences table is missing"
                                         : "not a preferences store of this game"};
    }
    Failure result;
    std::string duplicate;
    if (int rc = LoadValues(db_, &result.values, &duplicate); rc != SQLITE_OK) {
        Exec(db_, "ROLLBACK");
        if (!duplicate.empty())
            return {Verdict::Damaged, fmt::format("key \"{}\" is held twice", duplicate)};
        // Our table's name with another layout.
        if ((rc & 0xff) == SQLITE_ERROR) return {Verdict::Damaged, Describe(db_, rc)};
        return Failure{Classify(rc), Describe(db_, rc)};
    }
    if (!marked) {
        Exec(db_, "ROLLBACK");
        return {Verdict::Damaged, "not a preferences store of this game"};
    }
    // Anything else in the schema is not ours, and a trigger would run at our writes: the file
    // goes aside, its values into a fresh store.
    if (std::string foreign = ForeignObject(); !foreign.empty()) {
        Exec(db_, "ROLLBACK");
        return {Verdict::Damaged, "not laid out as a preferences store: " + foreign,
                std::move(result.values)};
    }
    if (app != kApplicationId || version != kSchemaVersion) {
        // One marker flipped, the data sound: mend the markers, keep the values.
        if (!readOnly) {
            const std::string mend = fmt::format("PRAGMA application_id={}; PRAGMA user_version={}",
                                                 kApplicationId, kSchemaVersion);
            if (int rc = Exec(db_, mend.c_str()); rc != SQLITE_OK) return fail(rc);
            Log::Warn(
                "Preferences store {}: its markers were damaged (application id {:#x}, version "
                "{}); rewrote them and kept its {} values",
                file_.string(), static_cast<std::uint32_t>(app), version, result.values.size());
        }
    }
    if (int rc = Exec(db_, readOnly ? "ROLLBACK" : "COMMIT"); rc != SQLITE_OK) return fail(rc);
    return result;
}

// The first schema object other than the store's own table, described, or "".
std::string SqlitePrefs::ForeignObject() {
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT type, name FROM sqlite_schema WHERE NOT (type = 'table' AND name = 'prefs' AND "
        "sql IS ?1) ORDER BY type = 'table' AND name = 'prefs' LIMIT 1";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return "an unreadable schema";
    sqlite3_bind_text(st, 1, kTableSql, -1, SQLITE_STATIC);
    std::string found;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        found = fmt::format("{} \"{}\"", type ? type : "", name ? name : "");
        if (found == "table \"prefs\"") found += " is laid out otherwise";
    }
    sqlite3_finalize(st);
    return found;
}

bool SqlitePrefs::CarryOver(const ValueMap& values) {
    if (values.empty()) return true;
    if (Exec(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return false;
    for (const auto& [key, value] : values) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        BindValue(upsert_, 2, value);
        const int rc = sqlite3_step(upsert_);
        sqlite3_reset(upsert_);
        if (rc != SQLITE_DONE) {
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
    if (Exec(db_, "COMMIT") != SQLITE_OK) {
        Exec(db_, "ROLLBACK");
        return false;
    }
    values_ = values;
    dirty_ = true;
    return true;
}

void SqlitePrefs::StartCheckpointer() {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(file_.c_str(), &checkpointDb_, flags,
                        vfs_.empty() ? nullptr : vfs_.c_str()) != SQLITE_OK ||
        Exec(checkpointDb_, "PRAGMA synchronous=NORMAL") != SQLITE_OK) {
        Log::Warn(
            "Preferences store {}: no background checkpoints ({}); the log is folded in at "
            "each sync",
            file_.string(), sqlite3_errmsg(checkpointDb_));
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
    sqlite3_finalize(dataVersion_);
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
    BindValue(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
        if (!failing_) {
            failing_ = true;
            status_ =
                fmt::format("Cannot save progress: {}: {}", file_.string(), Describe(db_, rc));
            Log::Error("{} (while saving \"{}\"); keeping values for this run and retrying",
                       status_, key);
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
        syncFailing_ = false;
    } else if (!syncFailing_) {
        // Once per spell of failures: a failing disk would otherwise repeat it at every sync.
        syncFailing_ = true;
        Log::Warn("Preferences store {}: sync failed ({})", file_.string(), Describe(db_, rc));
    }
}

std::string UtcStamp() {
    return fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::time(nullptr)));
}

// A free "<file>.corrupt-<time>[-n]" name, checked with its -wal and -shm siblings too.
fs::path AsideName(const fs::path& file) {
    const std::string base = file.string() + ".corrupt-" + UtcStamp();
    fs::path target = base;
    auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
    };
    for (int n = 2;
         taken(target) || taken(target.string() + "-wal") || taken(target.string() + "-shm"); ++n)
        target = fmt::format("{}-{}", base, n);
    return target;
}

// Renames the store and its log siblings to "<file>.corrupt-<time>[-wal|-shm]", so the set
// still opens as one database. Returns the new name, or "" when the rename failed.
fs::path MoveAside(const fs::path& file, std::error_code* ec) {
    const fs::path target = AsideName(file);
    fs::rename(file, target, *ec);
    if (*ec) return {};
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path sibling = file.string() + suffix;
        std::error_code sec;
        if (fs::symlink_status(sibling, sec).type() == fs::file_type::not_found) continue;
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

// What is wrong with an entry that should be a regular file (links followed), or "".
std::string NotARegularFile(const fs::path& p) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(p, ec);
    if (own.type() == fs::file_type::not_found) return {};
    const fs::file_status target = fs::status(p, ec);
    switch (target.type()) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::not_found:
            return "a dangling link";
        case fs::file_type::directory:
            return "a directory";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::socket:
            return "a socket";
        default:
            return ec ? ec.message() : "not a regular file";
    }
}

std::unique_ptr<Prefs> NotSaving(std::string status, ValueMap values = {}) {
    Log::Error("{}", status);
    return std::make_unique<MemoryPrefs>(std::move(status), std::move(values));
}

// Reads a store's values without writing a byte; false when that cannot be done.
bool ReadValuesOnly(const fs::path& file, const std::string& vfs, ValueMap* out) {
    const char* vfsName = vfs.empty() ? nullptr : vfs.c_str();
    auto read = [&](const std::string& name, int flags, bool indexInMemory) {
        sqlite3* db = nullptr;
        long long app = 0;
        std::string duplicate;
        ValueMap values;
        bool ok = sqlite3_open_v2(name.c_str(), &db, flags, vfsName) == SQLITE_OK;
        if (ok && indexInMemory)
            ok = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK &&
                 Exec(db, "PRAGMA locking_mode=EXCLUSIVE") == SQLITE_OK;
        ok = ok && QueryInt(db, "PRAGMA application_id", &app) == SQLITE_OK &&
             app == kApplicationId && LoadValues(db, &values, &duplicate) == SQLITE_OK;
        sqlite3_close(db);
        if (ok) *out = std::move(values);
        return ok;
    };
    if (!NotARegularFile(file).empty() || !fs::exists(file)) return false;
    if (read(file.string(), SQLITE_OPEN_READONLY, false)) return true;
    // A write-ahead store needs its shared-memory file, which a read-only directory may not
    // have, nor a full disk grow. With no log beside it (a store closed cleanly), the file alone
    // holds everything.
    std::error_code ec;
    const fs::path wal = file.string() + "-wal";
    if (!fs::exists(wal, ec) || fs::file_size(wal, ec) == 0)
        return read("file:" + file.string() + "?immutable=1",
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false);
    // With a log: exclusive locking keeps its index in memory (the instance lock keeps everyone
    // else out anyway), and closing without a checkpoint leaves both files as they were.
    return read(file.string(), SQLITE_OPEN_READWRITE, true);
}

// A read-only data directory: the store's values, read without writing a byte, and no saving.
std::unique_ptr<Prefs> ReadOnlyDirectory(const fs::path& dir, const fs::path& file,
                                         const std::string& vfs) {
    ValueMap values;
    ReadValuesOnly(file, vfs, &values);
    return NotSaving(fmt::format("Cannot save progress: {} is read-only", dir.string()),
                     std::move(values));
}

}  // namespace

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::make_unique<MemoryPrefs>();
}

std::unique_ptr<Prefs> Prefs::Open(const fs::path& dataDir, const PrefsOptions& options) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec)
        return NotSaving(fmt::format("Cannot save progress: cannot create {} ({})",
                                     dataDir.string(), ec.message()));
    const fs::path file = dataDir / kFileName;
    if (::access(dataDir.c_str(), W_OK) != 0) return ReadOnlyDirectory(dataDir, file, options.vfs);

    // The lock's own file first: a directory or a link there (the lock never follows one) would
    // keep every game from starting. It holds nothing, so whatever it is can go.
    const fs::path lockFile = dataDir / kLockName;
    std::string lockIs = NotARegularFile(lockFile);
    if (lockIs.empty() && fs::is_symlink(fs::symlink_status(lockFile, ec))) lockIs = "a link";
    if (!lockIs.empty()) {
        const fs::path target = AsideName(lockFile);
        fs::rename(lockFile, target, ec);
        Log::Warn("Preferences store: {} was {}; moved it to {}", lockFile.string(), lockIs,
                  target.string());
    }
    InstanceLock::Result locked;
    std::string why;
    auto lock = InstanceLock::Take(lockFile, &locked, &why);
    if (locked == InstanceLock::Result::Busy) {
        std::string status = fmt::format(
            "Another Driving School game is running with {}; close it first", dataDir.string());
        Log::Error("{}", status);
        return std::make_unique<MemoryPrefs>(std::move(status), ValueMap{}, true);
    }
    if (!lock)
        return NotSaving(
            fmt::format("Cannot save progress: cannot lock {} ({})", (lockFile).string(), why));

    // Anything but a regular file where the store or its siblings go is moved out of the way
    // before SQLite (or the lock) opens it: a pipe would block, a directory cannot be written,
    // and SQLite never follows a link as a log or index (it would fail every open).
    std::string notice;
    for (const fs::path& p :
         {fs::path(file), fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")}) {
        std::string what = NotARegularFile(p);
        if (what.empty() && p != file && fs::is_symlink(fs::symlink_status(p, ec))) what = "a link";
        if (what.empty()) continue;
        const fs::path target = AsideName(p);
        fs::rename(p, target, ec);
        if (ec)
            return NotSaving(fmt::format("Cannot save progress: {} is {} and cannot be moved ({})",
                                         p.string(), what, ec.message()));
        Log::Warn("Preferences store: {} was {}; moved it to {}", p.string(), what,
                  target.string());
        if (p == file)
            notice = fmt::format("Saved progress could not be read: {} was {} (moved to {})",
                                 file.string(), what, target.string());
    }

    std::error_code sizeEc;
    if (fs::exists(file) && fs::file_size(file, sizeEc) == 0 && !sizeEc) {
        const auto wal = fs::path(file.string() + "-wal");
        std::error_code walEc;
        const auto logged = fs::exists(wal, walEc) ? fs::file_size(wal, walEc) : 0;
        if (logged == 0) {
            Log::Info("Preferences store {} was empty (a first launch cut short); starting in it",
                      file.string());
        } else {
            // No log can belong to an empty store (the store is written first), and SQLite would
            // delete it unseen: it is kept aside instead.
            const fs::path target = AsideName(wal);
            fs::rename(wal, target, walEc);
            if (walEc)
                return NotSaving(fmt::format(
                    "Cannot save progress: {} was empty, with a log beside it that cannot be "
                    "moved ({})",
                    file.string(), walEc.message()));
            Log::Warn(
                "Preferences store {} was empty, with a log of {} bytes beside it; moved the log "
                "to {} and started in the store",
                file.string(), logged, target.string());
        }
    }

    Failure failure;
    auto p = SqlitePrefs::Open(file, options.vfs, &failure);
    if (!p && failure.verdict == Verdict::Damaged) {
        const fs::path moved = MoveAside(file, &ec);
        if (moved.empty())
            return NotSaving(
                fmt::format("Cannot save progress: {} is damaged ({}) and cannot be "
                            "moved aside ({})",
                            file.string(), failure.why, ec.message()));
        const bool carry = !failure.values.empty();
        Log::Warn("Preferences store {} was damaged ({}); moved it to {} and started afresh{}",
                  file.string(), failure.why, moved.string(),
                  carry ? fmt::format(" with its {} readable values", failure.values.size())
                        : std::string());
        notice = fmt::format("Saved progress could not be read: {} was damaged ({}); moved to {}",
                             file.string(), failure.why, moved.string());
        if (carry) notice = fmt::format("{}, its values kept", notice);
        ValueMap carried = std::move(failure.values);
        p = SqlitePrefs::Open(file, options.vfs, &failure);
        if (p && !p->CarryOver(carried))
            Log::Error("Preferences store {}: could not carry the readable values over",
                       file.string());
    }
    if (p) {
        p->Adopt(std::move(lock), std::move(notice));
        return p;
    }
    switch (failure.verdict) {
        case Verdict::ReadOnly:
            return NotSaving(fmt::format("Cannot save progress: {} is read-only", file.string()),
                             std::move(failure.values));
        case Verdict::Newer:
            return NotSaving(fmt::format(
                "Cannot save progress: {} was saved by a newer version of the game ({}); it is "
                "left as it is",
                file.string(), failure.why));
        default: {
            // An I/O error or a full disk: the progress on disk is still there to be shown.
            ValueMap values;
            ReadValuesOnly(file, options.vfs, &values);
            return NotSaving(
                fmt::format("Cannot save progress: {}: {}", file.string(), failure.why),
                std::move(values));
        }
    }
}

std::filesystem::path Prefs::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "drivingschool";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local" / "share" / "drivingschool";
    return std::filesystem::current_path() / "drivingschool-data";
}

}  // namespace ds
