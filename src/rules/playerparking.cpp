/*
 * Ends a parking level and animates side zones in answer to what the vehicle drives into.
 * OnTriggerEnter stores the zone in Colliders and starts a routine by tag. CompCall copies that
 * zone before its first wait, so later entries cannot redirect it, while CarCall reads Colliders
 * again when its wait is over. The guide lines are a separate service, reachable through Parking
 * once Start has claimed it.
 */
#include "rules/playerparking.h"

#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/object.h"
#include "core/prefs.h"
#include "level/uiscript.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/tween.h"
#include "rules/checked.h"
#include "scene/validate.h"

namespace ds {

using namespace rules;

void PlayerParking::Fields(FieldVisitor& v) {
    Field(v, "PathDraw", PathDraw, kPerLevel | kRequired);
}

void PlayerParking::Start() {
    // The time scale belongs to the engine, so a value left by earlier play would otherwise carry
    // over into this scene.
    engine().SetTimeScale(1);
    Parking.Claim(this);
}

// Callers must expect nullptr: a level that PathDraw has no entry for is logged and gives no
// object.
GameObject* PlayerParking::GuideLine(int level) const {
    if (!Has(PathDraw, level)) {
        Log::Warn("PlayerParking on '{}': no PathDraw entry for parking level {}",
                  gameObject().Path(), level);
        return nullptr;
    }
    return At(PathDraw, level).get();
}

void PlayerParking::OnTriggerEnter(const TriggerInfo& info) {
    Colliders = info.other;
    if (info.tag == "Complete") StartRoutine(kCompCall, &PlayerParking::CompCall);
    if (info.tag == "caranim") {
        SetAnimatorEnabled(Colliders, true);
        StartRoutine(kCarCall, &PlayerParking::CarCall);
    }
}

// The spot's own zone: another zone reached during the short wait is not the spot.
Routine PlayerParking::CompCall() {
    const Ref<GameObject> zone = Colliders;
    co_await Wait(0.01);
    // The manager is fetched again after each wait, because a raw pointer kept across one could
    // outlive the scene's manager.
    UIScript* ui = UIScript::UIs.get();
    if (!ui) {
        Log::Error("PlayerParking on '{}': no parking level manager; no completion",
                   gameObject().Path());
        co_return;
    }
    ui->EndLevel();
    const int L = Level1Statics::Levelno;
    Hide(ChildAt(zone, {1}));
    SetDrag(At(ui->Player, GarageStatics::CarIndex), 5.5f);
    if (GameObject* target = At(ui->Target, L).get())
        Tween::Move(gameObject(), target->transform().position(), 1.2f).SetEase(Ease::InOutSine);
    // Only the yaw comes from the level's entry: 90 gives the rotation {0, 90, 0}, which also
    // levels pitch and roll.
    if (Has(ui->targetAngle, L))
        Tween::Rotate(gameObject(), {0, ui->targetAngle[static_cast<std::size_t>(L)], 0}, 1.2f)
            .SetEase(Ease::OutQuad);
    else
        (void)At(ui->targetAngle, L);  // logs the short list
    GameObject* spot = ChildAt(zone, {0});
    if (auto* sprite = spot ? spot->GetComponent<SpriteRenderer>() : nullptr)
        sprite->SetColor({0, 255, 0, 255});
    // The tweens last 1.2 s but this wait is 1 s, so the sprite and end sound start about 0.2 s
    // before the vehicle has settled.
    co_await Wait(1);
    if (!(ui = UIScript::UIs.get())) co_return;
    Show(ui->ParkingSprite);
    Play(ui->EndSound);
    co_await Wait(2);
    // A manager lost by now ends the sequence with the level unsaved.
    if (!(ui = UIScript::UIs.get())) co_return;
    Hide(ui->ParkingSprite);
    Stop(ui->EndSound);
    ui->EndOfLevelSound();
    engine().prefs().SetInt(keys::ParkingLevel(Level1Statics::Levelno), 1);
    ui->ShowCompletion();
}

Routine PlayerParking::CarCall() {
    co_await Wait(4);
    // The zone entered last, which need not be the one that started this.
    SetColliderEnabled(Colliders, false);
    SetAnimatorEnabled(Colliders, false);
}

void PlayerParking::Validate(ValidationContext& ctx) const {
    if (!FirstOfItsKind(ctx)) return;
    for (ObjectView zone : ctx.Tagged("Complete")) {
        ctx.RequireComponent(zone, "BoxCollider", "a parking spot");
        ctx.RequireChild(zone, {0}, "the parking spot's sprite", "SpriteRenderer");
        ctx.RequireChild(zone, {1}, "the parking spot's arrow");
    }
    // Both tags go into one list, so that a parking spot overlapping an animated zone is reported
    // too.
    std::vector<ObjectView> zones = ctx.Tagged("Complete");
    for (ObjectView zone : ctx.Tagged("caranim")) {
        ctx.RequireComponent(zone, "BoxCollider", "an animated zone");
        ctx.RequireComponent(zone, "Animator", "an animated zone");
        zones.push_back(zone);
    }
    // The animated zone's routine settles the zone entered last: two in one place mix up.
    ctx.WarnOverlaps(zones, "rule zones");
}

}  // namespace ds
