// The preferences store: typed int, float and string values per key, kept in SQLite (WAL).
//
// Durability: a write is committed before it returns (safe against a crash of the process);
// Sync() makes everything safe against power loss and runs at scene changes, trips to the
// background and quit. A write of the value already held costs no I/O. Reads come from a
// cache. The write-ahead log is checkpointed off the frame, never by a committing write.
//
// The log's limit: values committed since the last Sync() live only in the write-ahead log.
// If power fails before the next Sync(), or the log is damaged, they revert to their values at
// the last checkpoint: SQLite cannot tell a damaged log from one torn by a power cut, so it
// keeps the frames before the first bad one and drops the rest. Nothing a Sync() covered is
// ever lost that way.
//
// One game per data directory: the store holds an exclusive lock ("prefs.lock") for as long as
// it is open, so its cache is the file's content. A second game on the same directory is
// refused (inUse()), never let in to share the file. Should some other program change the file
// all the same, a write is skipped as already held only after the file is seen unchanged.
//
// At open, every state the file can be found in is judged before anything is written to it:
//  - damaged or unreadable (full integrity check, duplicate keys, unsupported format), or a
//    directory, device or dangling link in place of the store, its -wal or its -shm (or any
//    link as -wal or -shm): moved aside as "<name>.corrupt-<time>", logged once with what was
//    wrong, and the game starts afresh (notice() tells the player). Values still readable from
//    an unsupported format, or from a schema with more than the store's one table (a trigger,
//    a view, an index), are carried into the fresh store.
//  - empty (zero bytes, no log): a first launch cut short before it wrote anything; it becomes
//    the new store in place, logged as information only, since nothing was in it. A log beside
//    an empty store cannot be its own: it is moved aside, with a warning.
//  - ours with damaged markers (application id, version) but a sound table: the markers are
//    rewritten and the values kept.
//  - from a newer version of the game: left untouched; the game runs without saving.
//  - read-only (file or directory), or not writable at all (a full disk, an I/O error): its
//    values are read as they are, and the game runs without saving.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ds {

class EventStream;

struct PrefsOptions {
    /// The SQLite VFS to open the store through (fault-injection tests); "": the default.
    std::string vfs;
};

class Prefs {
  public:
    virtual ~Prefs() = default;

    /// Opens or creates "prefs.sqlite3" in `dataDir` (see above for what it does with a file it
    /// cannot use). Whatever it finds, it returns a store: when progress cannot be saved, one
    /// that keeps values in memory (persistent() is false, statusMessage() says why).
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& dataDir,
                                       const PrefsOptions& options = {});
    /// A store that keeps values for this run only.
    static std::unique_ptr<Prefs> InMemory();
    /// `--data-dir`, else $XDG_DATA_HOME/drivingschool, else ~/.local/share/drivingschool.
    static std::filesystem::path DefaultDataDir();
    /// The store's file name inside the data directory.
    static constexpr const char* kFileName = "prefs.sqlite3";

    virtual int GetInt(std::string_view key, int def = 0) const = 0;
    virtual float GetFloat(std::string_view key, float def = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;

    /// End of a frame: the engine calls this once per frame.
    virtual void EndFrame() {}
    /// Full sync: durable against power loss when this returns.
    virtual void Sync() {}
    /// false: progress is not being saved (see statusMessage()).
    virtual bool persistent() const = 0;
    /// Why the store is not persistent, or "". Logged once when it arises.
    virtual std::string statusMessage() const { return {}; }
    /// What happened to the saved progress at open that the player should be told once (a
    /// damaged store moved aside), or "". Logged once at open.
    virtual std::string notice() const { return {}; }
    /// Another game holds this data directory: this one must not run on it.
    virtual bool inUse() const { return false; }

    /// Where changing writes are reported as "pref" events (the owning engine's stream);
    /// nullptr: nowhere.
    void SetEvents(EventStream* events) { events_ = events; }

  protected:
    EventStream* events_ = nullptr;
};

}  // namespace ds
