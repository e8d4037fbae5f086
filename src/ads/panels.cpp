/*
 * Drives a progress screen that ends in a scene load, and switches background pieces along with
 * their panel.
 */
#include "ads/panels.h"

#include <fmt/format.h>

#include "core/engine.h"
#include "core/log.h"
#include "platform/widgets/ui.h"

namespace ds {

void Justinter::Update() {
    // The value tested is the one before the step, so 100 % or more shows for one frame.
    if (currentValue < 100) {
        // Scaled by frame time: at speed 50 a 0.5 s frame adds 25 points. The default speed of 0
        // never gets to 100.
        currentValue += speed * static_cast<float>(engine().deltaTime());
        ProgressIndicator->SetText(fmt::format("{}%", static_cast<int>(currentValue)));
    } else {
        ProgressIndicator->SetText("Done");
        engine().LoadScene(scenename);
    }
    // Turns points into a fraction, so 25 points fill 0.25 of the bar.
    LoadingBar->SetFillAmount(currentValue / 100);
    Image_amount->SetFillAmount(currentValue / 100);
}

void Justinter::Fields(FieldVisitor& v) {
    Field(v, "ProgressIndicator", ProgressIndicator, kRequired);
    Field(v, "LoadingBar", LoadingBar, kRequired);
    Field(v, "Image_amount", Image_amount, kRequired);
    Field(v, "speed", speed);
    Field(v, "scenename", scenename);
}

void bg::OnEnable() {
    SetPiece(0, true);
}

void bg::OnDisable() {
    for (std::size_t i = 0; i < 4; ++i) SetPiece(i, false);
}

void bg::Fields(FieldVisitor& v) {
    Field(v, "Bg", Bg, kRequired);
}

void bg::SetPiece(std::size_t i, bool active) {
    // An index past the end and an empty reference are treated alike: logged, then skipped. With
    // two pieces in Bg, disabling hides 0 and 1 and logs 2 and 3.
    if (GameObject* piece = i < Bg.size() ? Bg[i].get() : nullptr) {
        piece->SetActive(active);
        return;
    }
    Log::Error("bg on '{}': background piece {} is not set", gameObject().Path(), i);
}

}  // namespace ds
