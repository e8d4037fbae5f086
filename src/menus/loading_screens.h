// Loading screens: a panel or scene carrying one of these holds for a fixed time of game
// seconds and then loads the next scene.
//
//   loading      on each enable: time scale 1, routine "Loading": 6 s, then load sceneName
//   loading4sec  the same with 4 s
//   loadings     when it starts: routine "menucall": 4 s, then load "Mainmenu"
//   Loading      when it starts: routine "loadingcall": 1 s, interstitial, 1 s, load scenenname
//
// Deactivating the panel ends the wait. loadings and Loading begin once; a panel of theirs
// hidden before its wait ended begins again with its full wait when it is shown again, so
// the player is never left on a loading screen that loads nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/component.h"

namespace ds {

/// The scene names a loading screen may load.
bool IsGameSceneName(std::string_view name);

class loading : public Component {
  public:
    DS_COMPONENT(loading)
    DS_NAME(Loading);

    void OnEnable() override;
    void Fields(FieldVisitor& v) override;
    void Validate(ValidationContext& ctx) const override;

  protected:
    explicit loading(double wait) : wait_(wait) {}

  public:
    loading() : loading(6) {}

  private:
    Routine Loading();
    double wait_;
    std::string sceneName;  // designer-set
};

class loading4sec : public loading {
  public:
    DS_COMPONENT(loading4sec)
    loading4sec() : loading(4) {}
};

/// A screen that begins its wait as it starts; hidden before the wait ended and shown again,
/// it waits again in full.
class RestartingLoadingScreen : public Component {
  public:
    void Start() override;
    void OnEnable() override;

  protected:
    explicit RestartingLoadingScreen(std::string_view routine) : routine_(routine) {}
    /// Starts the wait routine, under the name given to the constructor.
    virtual void BeginWait() = 0;
    /// The wait ran out: the next scene is on its way, and nothing begins again.
    void Done() { done_ = true; }

  private:
    std::string_view routine_;
    bool begun_ = false;
    bool done_ = false;
};

class loadings : public RestartingLoadingScreen {
  public:
    DS_COMPONENT(loadings)
    DS_NAME(menucall);
    loadings() : RestartingLoadingScreen(kmenucall) {}

  private:
    void BeginWait() override;
    Routine menucall();
};

class Loading : public RestartingLoadingScreen {
  public:
    DS_COMPONENT(Loading)
    DS_NAME(loadingcall);
    Loading() : RestartingLoadingScreen(kloadingcall) {}

    void Fields(FieldVisitor& v) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    void BeginWait() override;
    Routine loadingcall();
    std::string scenenname;  // designer-set
};

}  // namespace ds
