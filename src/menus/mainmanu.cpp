#include "menus/mainmanu.h"

#include "core/log.h"

namespace ds {

void Mainmanu::Start() {
    instance = this;
}

void Mainmanu::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The unlock itself comes with the main menu; until then the grant is only seen.
void Mainmanu::UnlockByAd() {
    Log::Info("Mainmanu.UnlockByAd: mode {}", mode_no);
}

}  // namespace ds
