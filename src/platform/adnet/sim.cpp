/*
 * Answers ad calls from a seeded simulation that runs on game time. A load fixes its outcome at
 * the call and waits in the shared State's queue; PlatformEvents delivers it, and the callback
 * gets an ad object or an error. Show puts a full-screen ad in State's single screen slot, from
 * which WatchToEnd and CloseAd act for the player and queue the reward and the close. Banners skip
 * that slot and derive their visibility from their own flags. Ads and load answers hold State
 * weakly, so they do nothing once the network is gone.
 */
#include "platform/adnet/sim.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/events.h"
#include "platform/adnet/queue.h"

namespace ds::adnet {

namespace {
// Slack for time sums that rounding leaves just short of a limit: ten steps of 0.1 add up to
// 0.9999999999999999, which must still count as 1.
constexpr double kTimeEpsilon = 1e-9;

// Show errors, numbered as the network numbers them.
const AdError kAlreadyShown{1, "The ad has already been shown."};
const AdError kExpired{2, "The ad has expired."};
const AdError kNotReady{3, "The ad is not ready (it was destroyed)."};
const AdError kAnotherUp{4, "Another full-screen ad is already showing."};
const AdError kShowFailed{5, "The ad failed to show."};
// Load errors are numbered apart from show errors, so codes 3 and 2 occur in both sets. Tell them
// apart by the callback or event that carries them, not by the code alone.
const AdError kNoFill{3, "No fill."};
const AdError kNetwork{2, "Network error."};
}  // namespace

SimDef SimDef::Defaults() {
    SimDef d;
    // 14400 seconds; the other kinds keep the 3600 of KindBehaviour's initializer.
    d.kinds[static_cast<std::size_t>(AdKind::AppOpen)].expiresAfter = 4 * 3600;
    return d;
}

// The network owns this through a shared_ptr, while ads keep weak ones and lock them for each use.
// The queue lives in here too, so dropping the network also drops its unanswered callbacks.
struct SimAdNetwork::State {
    Engine* engine = nullptr;
    SimDef def;
    std::uint64_t rng = 0;
    TimedQueue queue;
    // Banners and full-screen ads draw from the same counter, so an id names one ad across the
    // kinds.
    std::uint64_t nextId = 1;
    // Ties a load's call event to its answer event. A failed full-screen load uses up a load
    // number but no ad id.
    std::uint64_t nextLoad = 1;
    bool initialized = false;

    struct Up {
        // A strong reference: the ad stays alive while on screen even if the game drops its own
        // pointer.
        std::shared_ptr<FullScreenAd> ad;
        AdKind kind;
        std::function<void(const Reward&)> onReward;  // rewarded kinds only
        bool rewarded = false;
        bool rewardEarned = false;
        // Game time of the Show, from which autoCloseAfter is measured.
        double since = 0;
    };
    std::optional<Up> screen;
    // Kept in creation order, which gives VisibleBanners its oldest-first result. The references
    // are weak, so a banner the game lets go of drops out.
    std::vector<std::weak_ptr<class SimBanner>> banners;

    double now() const { return engine->time(); }
    const KindBehaviour& kind(AdKind k) const { return def.kinds[static_cast<std::size_t>(k)]; }

    // splitmix64: the same fills for the same seed on every platform.
    double Random01() {
        std::uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so a
        // fillRate of 0 never fills and a fillRate of 1 always does.
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    // Empty means the load fills. Being offline wins over every setting, and a unit's own entry
    // wins over its kind's fill, though a unit set to Random still uses the kind's fillRate. Just
    // the Random case draws a number, so other loads leave the seeded sequence where it was. With
    // a fillRate of 0.5, a draw of 0.3 fills and a draw of 0.5 does not.
    std::optional<AdError> Outcome(AdKind k, const std::string& unit) {
        if (!engine->device().internetReachable) return kNetwork;
        const KindBehaviour& b = kind(k);
        auto it = def.unitFill.find(unit);
        switch (it != def.unitFill.end() ? it->second : b.fill) {
            case Fill::Always:
                return std::nullopt;
            case Fill::Never:
                return kNoFill;
            case Fill::Fail:
                return kNetwork;
            case Fill::Random:
                return Random01() < b.fillRate ? std::nullopt : std::optional(kNoFill);
        }
        return std::nullopt;
    }
};

// ---- banners ---------------------------------------------------------------------------------

class SimBanner final : public BannerView, public std::enable_shared_from_this<SimBanner> {
  public:
    SimBanner(std::weak_ptr<SimAdNetwork::State> s, std::string unit, AdSize size, AdPosition pos,
              std::uint64_t id)
        : s_(std::move(s)), unit_(std::move(unit)), size_(size), pos_(pos), id_(id) {}

    void LoadAd(const AdRequest&) override {
        auto s = s_.lock();
        if (!s) return;
        std::uint64_t load = s->nextLoad++;
        Emit(EventType::Ad, "call", "LoadBanner", "kind", "banner", "ad", id_, "unit", unit_,
             "load", load);
        std::optional<AdError> outcome = s->Outcome(AdKind::Banner, unit_);
        // The closure owns the banner, so the answer still arrives if the game has dropped its
        // pointer. The outcome is already fixed, so going offline during the latency changes
        // nothing.
        s->queue.After(s->now(), s->kind(AdKind::Banner).latency,
                       [self = shared_from_this(), outcome, load] { self->Answer(outcome, load); });
    }
    void Show() override {
        Emit(EventType::Ad, "call", "ShowBanner", "kind", "banner", "ad", id_);
        // Just lifts an earlier Hide; it neither starts a load nor revives a destroyed banner.
        hidden_ = false;
    }
    void Hide() override {
        Emit(EventType::Ad, "call", "HideBanner", "kind", "banner", "ad", id_);
        // Holds across loads: a banner hidden before its answer comes loads unseen and appears at
        // the next Show.
        hidden_ = true;
    }
    void Destroy() override {
        Emit(EventType::Ad, "call", "DestroyBanner", "kind", "banner", "ad", id_);
        destroyed_ = true;
    }
    const std::string& adUnitId() const override { return unit_; }
    AdSize size() const override { return size_; }
    AdPosition position() const override { return pos_; }
    std::uint64_t id() const override { return id_; }
    bool visible() const { return loaded_ && !hidden_ && !destroyed_; }

  private:
    // A failure leaves loaded_ alone, so a banner that loaded earlier stays visible when a reload
    // fails.
    void Answer(const std::optional<AdError>& error, std::uint64_t load) {
        if (error) {
            Emit(EventType::Ad, "event", "banner_load_failed", "kind", "banner", "ad", id_, "load",
                 load, "error", error->message, "code", error->code);
            // Calls a copy of the handler, so the handler may replace or clear the member while it
            // runs.
            if (auto fn = OnBannerAdLoadFailed) fn(*error);
            return;
        }
        // Set ahead of the event and the callback, so both see the new visibility.
        loaded_ = true;
        Emit(EventType::Ad, "event", "banner_loaded", "kind", "banner", "ad", id_, "load", load,
             "visible", visible());
        if (auto fn = OnBannerAdLoaded) fn();
    }

    template <class... A>
    void Emit(A&&... a) const {
        if (auto s = s_.lock()) s->engine->events().Emit(std::forward<A>(a)...);
    }

    std::weak_ptr<SimAdNetwork::State> s_;
    std::string unit_;
    AdSize size_;
    AdPosition pos_;
    std::uint64_t id_;
    bool loaded_ = false;
    bool hidden_ = false;
    bool destroyed_ = false;
};

// ---- full-screen ads -------------------------------------------------------------------------

namespace {

template <class Base>
class SimFullScreen : public Base, public std::enable_shared_from_this<SimFullScreen<Base>> {
  public:
    SimFullScreen(std::weak_ptr<SimAdNetwork::State> s, AdKind kind, std::string unit,
                  std::uint64_t id, double loadedAt)
        : s_(std::move(s)), kind_(kind), unit_(std::move(unit)), id_(id), loadedAt_(loadedAt) {}

    // Tests just the ad's own state. The show can still fail after a true here, through showFails
    // or because another ad is up.
    bool CanShowAd() const override {
        bool can = !Refusal();
        Emit(EventType::Ad, "call", "CanShowAd", "kind", ToString(kind_), "ad", id_, "result", can);
        return can;
    }
    void Destroy() override {
        Emit(EventType::Ad, "call", "Destroy", "kind", ToString(kind_), "ad", id_);
        // Does not take the ad off the screen: one that is already up stays in the slot until
        // CloseAd.
        destroyed_ = true;
    }
    const std::string& adUnitId() const override { return unit_; }
    std::uint64_t id() const override { return id_; }

  protected:
    // Returns nothing to the caller; success and failure both arrive later through the queue, so
    // the game's handlers do not run inside its own Show call.
    void ShowImpl(std::function<void(const Reward&)> onReward, bool rewarded) {
        auto s = s_.lock();
        if (!s) return;
        EventStream* ev = &s->engine->events();
        ev->Emit(EventType::Ad, "call", "Show", "kind", ToString(kind_), "ad", id_);
        std::shared_ptr<FullScreenAd> self = this->shared_from_this();
        std::optional<AdError> error = Refusal();
        if (!error && s->kind(kind_).showFails) {
            // A simulated failure spends the ad, so showing it again reports kAlreadyShown.
            used_ = true;
            error = kShowFailed;
        }
        // Leaves used_ false, so an ad turned away by an occupied screen can be shown once that
        // screen is free.
        if (!error && s->screen) error = kAnotherUp;
        if (error) {
            s->queue.Next([self, ev, kind = kind_, e = *error] {
                ev->Emit(EventType::Ad, "event", "show_failed", "kind", ToString(kind), "ad",
                         self->id(), "error", e.message, "code", e.code);
                if (auto fn = self->OnAdFullScreenContentFailed) fn(e);
            });
            return;
        }
        used_ = true;
        // The slot is taken at once, before the impression is delivered, so a second Show in the
        // same frame already finds it occupied.
        s->screen =
            SimAdNetwork::State::Up{self, kind_, std::move(onReward), rewarded, false, s->now()};
        s->queue.Next([self, ev, kind = kind_] {
            ev->Emit(EventType::Ad, "event", "impression", "kind", ToString(kind), "ad",
                     self->id());
            if (auto fn = self->OnAdImpressionRecorded) fn();
        });
    }

  private:
    template <class... A>
    void Emit(A&&... a) const {
        if (auto s = s_.lock()) s->engine->events().Emit(std::forward<A>(a)...);
    }
    // Shared by CanShowAd and ShowImpl so that they agree. The first match wins: a destroyed ad
    // reports that even if it was also shown. The limit itself counts as expired: an ad loaded at
    // 10 with expiresAfter 3600 is refused from 3610 on.
    std::optional<AdError> Refusal() const {
        auto s = s_.lock();
        if (!s || destroyed_) return kNotReady;
        if (used_) return kAlreadyShown;
        if (s->now() - loadedAt_ >= s->kind(kind_).expiresAfter - kTimeEpsilon) return kExpired;
        return std::nullopt;
    }

    std::weak_ptr<SimAdNetwork::State> s_;
    AdKind kind_;
    std::string unit_;
    std::uint64_t id_;
    double loadedAt_;
    bool used_ = false;
    bool destroyed_ = false;
};

template <class Base>
class SimPlainAd final : public SimFullScreen<Base> {
  public:
    using SimFullScreen<Base>::SimFullScreen;
    // Passing false makes WatchToEnd refuse this ad, so it never pays.
    void Show() override { this->ShowImpl({}, false); }
};

template <class Base>
class SimRewardAd final : public SimFullScreen<Base> {
  public:
    using SimFullScreen<Base>::SimFullScreen;
    void Show(std::function<void(const Reward&)> onReward) override {
        // Marked as rewarded even when the callback is empty; the reward event is then still
        // emitted.
        this->ShowImpl(std::move(onReward), true);
    }
};

template <class Final, class Ad>
void LoadFullScreen(const std::shared_ptr<SimAdNetwork::State>& s, AdKind kind,
                    const std::string& unit, LoadCallback<Ad> done) {
    std::uint64_t load = s->nextLoad++;
    s->engine->events().Emit(EventType::Ad, "call", "Load", "kind", ToString(kind), "unit", unit,
                             "load", load);
    std::optional<AdError> outcome = s->Outcome(kind, unit);
    // The queue is part of State, so a strong pointer in the closure would make State keep itself
    // alive while a load is pending.
    std::weak_ptr<SimAdNetwork::State> w = s;
    s->queue.After(
        s->now(), s->kind(kind).latency, [w, kind, unit, outcome, load, done = std::move(done)] {
            auto st = w.lock();
            if (!st) return;
            if (outcome) {
                st->engine->events().Emit(EventType::Ad, "event", "load_failed", "kind",
                                          ToString(kind), "unit", unit, "load", load, "error",
                                          outcome->message, "code", outcome->code);
                if (done) done(nullptr, outcome);
                return;
            }
            // The ad's lifetime counts from this delivery, not from the load call.
            auto ad = std::make_shared<Final>(w, kind, unit, st->nextId++, st->now());
            st->engine->events().Emit(EventType::Ad, "event", "loaded", "kind", ToString(kind),
                                      "unit", unit, "load", load, "ad", ad->id());
            if (done) done(ad, std::nullopt);
        });
}

}  // namespace

// ---- the network -----------------------------------------------------------------------------

SimAdNetwork::SimAdNetwork(Engine& engine, SimDef def) : s_(std::make_shared<State>()) {
    s_->engine = &engine;
    s_->def = def;
    // The generator keeps its own copy, so a later change to def().seed has no effect until
    // Reseed.
    s_->rng = def.seed;
}

SimAdNetwork::~SimAdNetwork() = default;

// Gives the live settings. Fill and latency are read at the load call, but expiresAfter and
// showFails at the show, so changing those two also affects ads already loaded.
SimDef& SimAdNetwork::def() {
    return s_->def;
}

void SimAdNetwork::Reseed(std::uint64_t seed) {
    s_->def.seed = seed;
    s_->rng = seed;
}

void SimAdNetwork::Initialize(std::function<void(const InitializationStatus&)> done) {
    s_->engine->events().Emit(EventType::Ad, "call", "Initialize");
    std::weak_ptr<State> w = s_;
    // Each call queues its own answer, and loads do not wait for any of them.
    s_->queue.After(s_->now(), s_->def.initLatency, [w, done = std::move(done)] {
        auto s = w.lock();
        if (!s) return;
        s->initialized = true;
        s->engine->events().Emit(EventType::Ad, "event", "initialized");
        if (done) done(InitializationStatus{{{"simulated", true}}});
    });
}

AdRequest SimAdNetwork::CreateRequest() {
    s_->engine->events().Emit(EventType::Ad, "call", "CreateRequest");
    return {};
}

std::shared_ptr<BannerView> SimAdNetwork::CreateBanner(const std::string& adUnitId, AdSize size,
                                                       AdPosition position) {
    // The network settles the sizes that depend on the screen when the view is made.
    const int screen = s_->def.screenWidth;
    // Must come before the adaptive height, which is computed from the width.
    if (size.width == AdSize::FullWidth) size.width = screen;
    // One 6.4th of the width, kept within 50 to 90: 320 gives 50, 468 gives 73, and 800 gives 125,
    // cut to 90.
    if (size.type == AdSize::Type::AnchoredAdaptive)
        size.height = std::clamp(static_cast<int>(std::lround(size.width / 6.4)), 50, 90);
    if (size.type == AdSize::Type::SmartBanner) size.height = screen >= 728 ? 90 : 50;
    auto b = std::make_shared<SimBanner>(s_, adUnitId, size, position, s_->nextId++);
    s_->engine->events().Emit(EventType::Ad, "call", "CreateBanner", "kind", "banner", "ad",
                              b->id(), "unit", adUnitId, "size", size.ToString(), "position",
                              ToString(position));
    // Clears out dead entries at each creation, so the list does not grow with every banner ever
    // made.
    std::erase_if(s_->banners, [](const auto& w) { return w.expired(); });
    s_->banners.push_back(b);
    return b;
}

void SimAdNetwork::LoadInterstitial(const std::string& adUnitId, const AdRequest&,
                                    LoadCallback<InterstitialAd> done) {
    LoadFullScreen<SimPlainAd<InterstitialAd>>(s_, AdKind::Interstitial, adUnitId, std::move(done));
}

void SimAdNetwork::LoadRewarded(const std::string& adUnitId, const AdRequest&,
                                LoadCallback<RewardedAd> done) {
    LoadFullScreen<SimRewardAd<RewardedAd>>(s_, AdKind::Rewarded, adUnitId, std::move(done));
}

void SimAdNetwork::LoadRewardedInterstitial(const std::string& adUnitId, const AdRequest&,
                                            LoadCallback<RewardedInterstitialAd> done) {
    LoadFullScreen<SimRewardAd<RewardedInterstitialAd>>(s_, AdKind::RewardedInterstitial, adUnitId,
                                                        std::move(done));
}

void SimAdNetwork::LoadAppOpen(const std::string& adUnitId, const AdRequest&,
                               LoadCallback<AppOpenAd> done) {
    LoadFullScreen<SimPlainAd<AppOpenAd>>(s_, AdKind::AppOpen, adUnitId, std::move(done));
}

std::optional<SimAdNetwork::ScreenAd> SimAdNetwork::OnScreen() const {
    if (!s_->screen) return std::nullopt;
    const State::Up& up = *s_->screen;
    return ScreenAd{up.kind, up.ad->adUnitId(), up.ad->id(), up.rewardEarned};
}

bool SimAdNetwork::WatchToEnd() {
    if (!s_->screen || !s_->screen->rewarded || s_->screen->rewardEarned) return false;
    State::Up& up = *s_->screen;
    // Set now rather than at delivery, so a second call before the reward arrives returns false
    // and the ad pays once.
    up.rewardEarned = true;
    s_->engine->events().Emit(EventType::Ad, "player", "watched", "kind", ToString(up.kind), "ad",
                              up.ad->id());
    // Captures copies of the callback and the reward, so closing the ad or editing the settings
    // before delivery does not alter the payment.
    s_->queue.Next([ev = &s_->engine->events(), ad = up.ad, kind = up.kind, cb = up.onReward,
                    r = s_->def.reward] {
        ev->Emit(EventType::Ad, "event", "reward", "kind", ToString(kind), "ad", ad->id(), "reward",
                 r.type, "amount", r.amount);
        if (cb) cb(r);
    });
    return true;
}

bool SimAdNetwork::CloseAd() {
    if (!s_->screen) return false;
    // Moved out and cleared first: the screen is free as soon as this returns, even before the
    // closed callback has run.
    State::Up up = std::move(*s_->screen);
    s_->screen.reset();
    s_->engine->events().Emit(EventType::Ad, "player", "close", "kind", ToString(up.kind), "ad",
                              up.ad->id());
    s_->queue.Next([ev = &s_->engine->events(), ad = up.ad, kind = up.kind] {
        ev->Emit(EventType::Ad, "event", "closed", "kind", ToString(kind), "ad", ad->id());
        if (auto fn = ad->OnAdFullScreenContentClosed) fn();
    });
    return true;
}

std::vector<SimAdNetwork::BannerInfo> SimAdNetwork::VisibleBanners() const {
    std::vector<BannerInfo> out;
    for (const auto& w : s_->banners)
        if (auto b = w.lock(); b && b->visible())
            out.push_back({b->id(), b->adUnitId(), b->size(), b->position()});
    return out;
}

int SimAdNetwork::PendingAnswers() const {
    return s_->queue.timedCount();
}

bool SimAdNetwork::initialized() const {
    return s_->initialized;
}

// Delivers first, so an ad shown by one of those callbacks is already seen by the auto-close
// check. With autoCloseAfter 5, an ad shown at 2 closes in the first call at 7 or later. Watching
// comes before closing because WatchToEnd needs the ad on screen; for a plain ad it just returns
// false.
void SimAdNetwork::PlatformEvents() {
    s_->queue.Deliver(s_->now());
    if (s_->screen && s_->def.autoCloseAfter >= 0 &&
        s_->now() - s_->screen->since >= s_->def.autoCloseAfter - kTimeEpsilon) {
        WatchToEnd();
        CloseAd();
    }
}

// ---- finding the services --------------------------------------------------------------------

SimAdNetwork& SimAds(Engine& e) {
    if (auto* s = e.GetSystem<SimAdNetwork>()) return *s;
    return e.AddSystem<SimAdNetwork>(e);
}

// Any installed AdNetwork wins here, whereas SimAds looks for the simulation itself and adds it
// even beside another network.
AdNetwork& Ads(Engine& e) {
    if (auto* n = e.GetSystem<AdNetwork>()) return *n;
    return SimAds(e);
}

}  // namespace ds::adnet
