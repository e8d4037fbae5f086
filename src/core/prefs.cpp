#include "core/prefs.h"

#include <cstdlib>
#include <map>
#include <variant>

#include "core/events.h"

namespace ds {

namespace {
// Values for this run only; also the fallback when the data directory is unusable.
class MemoryPrefs final : public Prefs {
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
    void SetInt(std::string_view key, int v) override { Set(key, v); }
    void SetFloat(std::string_view key, float v) override { Set(key, v); }
    void SetString(std::string_view key, std::string_view v) override { Set(key, std::string(v)); }
    bool persistent() const override { return false; }

  private:
    using Value = std::variant<int, float, std::string>;
    template <class T>
    T Get(std::string_view key, T def) const {
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : def;
    }
    void Set(std::string_view key, Value v) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second == v) return;
        Events().Emit("pref", "key", key);
        values_.insert_or_assign(std::string(key), std::move(v));
    }
    std::map<std::string, Value, std::less<>> values_;
};
}  // namespace

std::unique_ptr<Prefs> Prefs::InMemory() {
    return std::make_unique<MemoryPrefs>();
}

std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path&) {
    return InMemory();
}

std::filesystem::path Prefs::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "drivingschool";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local" / "share" / "drivingschool";
    return std::filesystem::current_path() / "drivingschool-data";
}

}  // namespace ds
