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

class loadings : public Component {
  public:
    DS_COMPONENT(loadings)
    DS_NAME(menucall);

    void Start() override;
    void OnEnable() override;

  private:
    Routine menucall();
    bool begun_ = false;
    bool done_ = false;
};

class Loading : public Component {
  public:
    DS_COMPONENT(Loading)
    DS_NAME(loadingcall);

    void Start() override;
    void OnEnable() override;
    void Fields(FieldVisitor& v) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine loadingcall();
    std::string scenenname;  // designer-set
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace ds
