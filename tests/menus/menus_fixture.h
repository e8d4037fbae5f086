// A world with the ad manager and the menu screens built by hand, each designer-set object
// named after the field that holds it.
#pragma once

#include <ostream>
#include <string>

#include "../ads/ads_fixture.h"
#include "../support/fresh_launch.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "menus/audio_system.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"

#include "../support/trace.h"

namespace ds::test {

/// Parameter cases carry a `name`: it names the test and is what a failure prints.
#define DS_CASE_NAMED(Case)                                \
    friend void PrintTo(const Case& c, std::ostream* os) { \
        *os << c.name;                                     \
    }
// Passed as the last argument of INSTANTIATE_TEST_SUITE_P. Googletest wants each name in a suite
// to be unique and made of letters, digits and underscores, so a case name with a space or a dot
// in it fails.
inline constexpr auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

// Adds menu-building helpers on top of the inherited engine. Objects belong to that engine and the
// helpers hand out references, so nothing returned here may be used after the world is gone.
// `prefs` is bound once the bases are constructed.
struct MenuWorld : AdsWorld, FreshLaunch {
    Prefs& prefs = engine.prefs();
    GameObject& Obj(std::string name, GameObject* parent = nullptr, bool active = true) {
        return engine.CreateObject(std::move(name), parent, active);
    }
    template <class T>
    T& With(std::string name, bool active = true) {
        return Obj(std::move(name), nullptr, active).AddComponent<T>();
    }
    // False both for an object that is hidden, itself or through a parent, and for a name that
    // does not exist. A test that expects false should therefore be sure of the spelling.
    bool Active(std::string_view name) const {
        GameObject* o = engine.FindAny(name);
        return o && o->activeInHierarchy();
    }

    /// A main menu with every field set; it starts in the next frame.
    Mainmanu& Menu() {
        // The holder starts inactive so that the component does not begin its life while its
        // fields are still null. It is switched on as the last step, once all the fields below are
        // set.
        GameObject& holder = Obj("Menu", nullptr, false);
        Mainmanu& m = holder.AddComponent<Mainmanu>();
        m.loadingpanel = &Obj("loadingpanel", nullptr, false);
        m.levelpanel = &Obj("levelpanel", nullptr, false);
        m.levelpanel->AddComponent<Animator>().SetEnabled(false);
        m.ProfilePnl = &Obj("ProfilePnl", nullptr, false);
        m.exitpanel = &Obj("exitpanel", nullptr, false);
        m.setingpanel = &Obj("setingpanel", nullptr, false);
        m.modepanel = &Obj("modepanel", nullptr, false);
        m.manupanel = &Obj("manupanel");
        m.garagepnl = &Obj("garagepnl", nullptr, false);
        m.MusicMain = &Obj("MusicMain");
        m.AdverPnl = &Obj("AdverPnl", nullptr, false);
        m.levelpanelParking = &Obj("levelpanelParking", nullptr, false);
        m.levelpanelParking->AddComponent<Animator>().SetEnabled(false);
        m.loadingpanelParking = &Obj("loadingpanelParking", nullptr, false);
        m.videoADmodepanel = &Obj("videoADmodepanel");
        m.Music = &With<AudioSource>("Music");
        m.Music->clip = {"menu_music"};
        m.Music->SetVolume(0.6f);
        m.MusicBg = {"garage_music"};
        m.MusicBg1 = {"mode_music"};
        m.BtnSound = &With<AudioSource>("BtnSound");
        m.BtnSound->clip = {"button_sound"};
        m.BtnSound->loop = true;
        // The handler is bound by its operation name, so the string has to match an operation of
        // the menu; the compiler does not check it.
        m.VolumeSlider = &Slider("VolumeSlider", m, "OnSliderValueChanged");
        m.VolumeSliderSettings = &Slider("VolumeSliderSettings", m, "OnSettingsSliderValueChanged");
        m.Music_slider = &Slider("Music_slider", m, "OnBTNSliderValueChanged");
        m.Music_sliderSettings =
            &Slider("Music_sliderSettings", m, "OnSettingsSliderValueChangedBTN");
        holder.SetActive(true);
        return m;
    }

    /// Loads a rewarded ad and waits until it is ready.
    void LoadRewardedAd() {
        AdsManager::instance->CallOperation("LoadVideoAD");
        // The load takes several frames to finish. ASSERT_TRUE leaves just this function when it
        // fails, not the calling test, which carries on unless it checks for a fatal failure
        // itself.
        Frames(40);
        ASSERT_TRUE(AdsManager::instance->CheckIfAdmobRewardedVideoIsReady());
    }

    // Inside this struct the method's name hides the widget type of the same name, hence the
    // `ds::` in front of the type.
    ds::Slider& Slider(std::string name, Component& target, std::string op) {
        auto& s = With<ds::Slider>(std::move(name));
        s.onValueChanged.push_back(OpBinding{&target, std::move(op), {}});
        return s;
    }
};

}  // namespace ds::test
