// Parking completion, the parking scene's zone receiver on the player vehicle. A "Complete"
// zone ends the level: the vehicle eases into the level's target pose, the end sound plays,
// "level" + n is saved and the completion panel opens 3.01 s after entry. A "caranim" zone
// runs its own animation for 4 s. It also holds the parking levels' guide lines, which the
// parking level manager shows through PlayerParking::Parking.
#pragma once

#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/statics.h"

namespace ds {

class PlayerParking : public Component, public ParkingGuideLines, public PlayerParkingStatics {
  public:
    DS_COMPONENT(PlayerParking)
    DS_NAME(CompCall);
    DS_NAME(CarCall);

    /// Designer-set: each parking level's guide-line object, indexed by level number.
    std::vector<Ref<GameObject>> PathDraw;
    /// The zone most recently entered.
    Ref<GameObject> Colliders;

    void Fields(FieldVisitor& v) override;
    void Start() override;
    void OnTriggerEnter(const TriggerInfo& info) override;
    void Validate(ValidationContext& ctx) const override;
    GameObject* GuideLine(int level) const override;

  private:
    Routine CompCall();
    Routine CarCall();
};

}  // namespace ds
