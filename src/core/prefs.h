// The preferences store: typed int, float and string values per key, kept in SQLite (WAL).
//
// Durability: a write is committed before it returns (safe against a crash of the process);
// Sync() makes everything safe against power loss and runs at scene changes, trips to the
// background and quit. A write of the value already held costs no I/O. Reads come from a
// cache. The write-ahead log is checkpointed off the frame, never by a committing write.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ds {

class EventStream;

class Prefs {
  public:
    virtual ~Prefs() = default;

    /// Opens or creates "prefs.sqlite3" in `dataDir`. A corrupt, truncated or foreign file
    /// is moved aside as "<file>.corrupt-<time>" and a fresh store is used; an unusable
    /// directory gives a store that keeps values in memory only (persistent() is false).
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& dataDir);
    /// A store that keeps values for this run only.
    static std::unique_ptr<Prefs> InMemory();
    /// `--data-dir`, else $XDG_DATA_HOME/drivingschool, else ~/.local/share/drivingschool.
    static std::filesystem::path DefaultDataDir();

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
    /// Why the store is not persistent, or "".
    virtual std::string statusMessage() const { return {}; }

    /// Where changing writes are reported as "pref" events (the owning engine's stream);
    /// nullptr: nowhere.
    void SetEvents(EventStream* events) { events_ = events; }

  protected:
    EventStream* events_ = nullptr;
};

}  // namespace ds
