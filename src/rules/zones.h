// The auxiliary rule zones beside the dispatcher: double lines, pedestrians, coin checkpoints
// and barrier stop zones.
//
//  doubleline           on the player vehicle: counts crossings of "doubleline" triggers for the
//                       scene; crossings 4 and 5 cost 20 banked points, the sixth fails the level
//  character            on the player vehicle: touching a pedestrian's "characterstop" trigger
//                       stops the pedestrian and starts the dispatcher's failure sequence
//  checkpointRectangle  on a checkpoint trigger: shows the next coin, hides the passed one
//  checkpointsss        the same, paying 10 banked points; it settles previuscoins' collider
//  trafficScript        on an object that drives into "stop" triggers: raises the barrier
//                       while inside, lowers it on leaving
#pragma once

#include <string_view>

#include "core/component.h"
#include "core/ref.h"
#include "core/statics.h"

namespace ds {

class Animator;

class doubleline : public Component, public doublelineStatics {
  public:
    DS_COMPONENT(doubleline)
    DS_NAME(Doublelinecall);
    DS_NAME(Doublelinefailcall);
    /// Crossings from which each one costs points, and the crossing that fails the level.
    static constexpr int kFirstCostly = 4, kFailing = 6;
    static constexpr int kCrossingPoints = 20;

    // failcount, the crossings of the current scene: doublelineStatics (core/statics.h).

    void Start() override;
    void OnTriggerEnter(const TriggerInfo& info) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine Doublelinecall();
    Routine Doublelinefailcall();
    bool failing_ = false;  // this vehicle's crossings have failed the level
};

class character : public Component {
  public:
    DS_COMPONENT(character)
    void OnTriggerEnter(const TriggerInfo& info) override;
};

class checkpointRectangle : public Component {
  public:
    DS_COMPONENT(checkpointRectangle)

    // ---- designer-set -----------------------------------------------------------------
    Ref<GameObject> Nextcoin;
    Ref<GameObject> previuscoins;

    void OnTriggerEnter(const TriggerInfo& info) override;
    void Fields(FieldVisitor& v) override;
};

class checkpointsss : public Component {
  public:
    DS_COMPONENT(checkpointsss)
    static constexpr std::string_view kPlayercall = "playercall";
    static constexpr int kCoinPoints = 10;

    // ---- designer-set -----------------------------------------------------------------
    Ref<GameObject> Nextcoin;
    Ref<GameObject> previuscoins;  ///< carries the box collider settled on passing

    void OnTriggerEnter(const TriggerInfo& info) override;
    void Fields(FieldVisitor& v) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine playercall();
};

class trafficScript : public Component {
  public:
    DS_COMPONENT(trafficScript)

    /// The barrier last switched on, or nullptr.
    Ref<Animator> barrier;
    /// A barrier's animation is switched on.
    bool coins = false;

    void OnTriggerStay(const TriggerInfo& info) override;
    void OnTriggerExit(const TriggerInfo& info) override;
    void Validate(ValidationContext& ctx) const override;
};

}  // namespace ds
