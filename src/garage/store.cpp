/*
 * Shows one of seven vehicles at a time and sells it for saved coins. The static carNumber,
 * counted from 1, ties the methods together: the arrow methods move it and then call SelectCar,
 * which redraws the models, labels and buttons from it and from the saved ownership. BuyMethod
 * works on the same number, takes the price off the saved coins and stores a 1 under the vehicle's
 * ownership key. Lists and price tables hold vehicle n at entry n - 1.
 */
#include "garage/store.h"

#include <fmt/format.h>

#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

namespace {
bool OnShow(int n) {
    return n >= 1 && n <= store::kVehicles;
}
void SetLabel(const Ref<Text>& t, std::string_view s) {
    if (Text* p = t.get()) p->SetText(std::string(s));
}
// Vehicle n's entry of a per-vehicle list (checked: the validator asks for seven).
Ref<GameObject> Entry(const std::vector<Ref<GameObject>>& list, int n) {
    return At(list, n - 1);
}
}  // namespace

// The offset decides which saved key a vehicle reads, so changing it would hand existing purchases
// to other vehicles. Vehicle 2 reads "car1".
std::string store::OwnershipKey(int vehicle) {
    return keys::Car(vehicle - 1);
}

// Vehicle 1 needs no saved key. The range test comes before the lookup, so a number outside 1 to 7
// is not owned and no key is built for it.
bool store::Owned(int vehicle) const {
    if (vehicle == 1) return true;
    return OnShow(vehicle) && engine().prefs().GetInt(OwnershipKey(vehicle), 0) == 1;
}

void store::Start() {
    // Vehicles 2 to 6 have a neighbour on both sides and 7 only on the left. At vehicle 1 the
    // arrows keep the state they were placed in.
    if (carNumber >= 2 && carNumber <= kVehicles - 1) {
        SetActive(leftBtn, true);
        SetActive(rightBtn, true);
    } else if (carNumber > kVehicles - 1) {
        SetActive(rightBtn, false);
        SetActive(leftBtn, true);
    }
    SelectCar();
}

void store::Update() {
    Log::Info("{}", carNumber);
}

void store::Fields(FieldVisitor& v) {
    Field(v, "notEnoughMsg", notEnoughMsg, kRequired);
    Field(v, "purchase", purchase, kRequired);
    Field(v, "SelectBtn", SelectBtn, kRequired);
    Field(v, "rightBtn", rightBtn, kRequired);
    Field(v, "leftBtn", leftBtn, kRequired);
    Field(v, "coinstext", coinstext, kRequired);
    Field(v, "CoinsCars", CoinsCars, kRequired);
    Field(v, "TotalCoins", TotalCoins, kRequired);
    Field(v, "car", car, kRequired);
    Field(v, "spec", spec, kRequired);
}

void store::Operations(OperationTable& t) {
    t.Add("CarNumberIncrease", &store::CarNumberIncrease);
    t.Add("CarNumberDecrease", &store::CarNumberDecrease);
    t.Add("SelectCar", &store::SelectCar);
    t.Add("BuyMethod", &store::BuyMethod);
    t.Add("ok", &store::ok);
    t.Add("watchvedio", &store::watchvedio);
}

void store::Validate(ValidationContext& ctx) const {
    for (auto [name, list] : {std::pair{"car", &car}, std::pair{"spec", &spec}})
        if (list->size() < static_cast<std::size_t>(kVehicles))
            ctx.FieldFault(name, fmt::format("has {} entries; the store shows {} vehicles",
                                             list->size(), kVehicles));
}

// ---- stepping: a hidden arrow cannot be pressed, but a bound call or a double press in one
// frame still can; the ends hold either way.

void store::CarNumberIncrease() {
    // Tested before the step, so a call at vehicle 7 leaves the number alone and redraws nothing.
    if (carNumber >= kVehicles) {
        SetActive(rightBtn, false);
        return;
    }
    ++carNumber;
    // Going from 6 to 7 hides the right arrow. The left one is shown after any step right, since a
    // vehicle now lies on that side.
    if (carNumber == kVehicles) SetActive(rightBtn, false);
    SetActive(leftBtn, true);
    SelectCar();
}

void store::CarNumberDecrease() {
    if (carNumber <= 1) {
        SetActive(leftBtn, false);
        return;
    }
    --carNumber;
    if (carNumber == 1) SetActive(leftBtn, false);
    SetActive(rightBtn, true);
    SelectCar();
}

// ---- showing and buying --------------------------------------------------------------------

void store::SelectCar() {
    if (!OnShow(carNumber)) {
        Log::Warn("store: vehicle {} is not one of its {}; nothing shown", carNumber, kVehicles);
        return;
    }
    // Hiding every model and panel first means the vehicle shown before need not be remembered.
    for (const Ref<GameObject>& o : car) SetActive(o, false);
    for (const Ref<GameObject>& o : spec) SetActive(o, false);
    SetActive(Entry(spec, carNumber), true);
    SetActive(purchase, false);
    SetActive(Entry(car, carNumber), true);
    if (Owned(carNumber)) {
        SetLabel(CoinsCars, "");
        SetActive(coinstext, false);
        SetActive(purchase, false);
        SetActive(SelectBtn, true);
        return;
    }
    SetActive(coinstext, true);
    SetLabel(CoinsCars, kPriceLabel[static_cast<std::size_t>(carNumber - 1)]);
    SetActive(SelectBtn, false);
    SetActive(purchase, true);
}

void store::BuyMethod() {
    if (carNumber < 2 || carNumber > kVehicles) return;
    const int price = kPrice[static_cast<std::size_t>(carNumber - 1)];
    Prefs& p = engine().prefs();
    const int coins = p.GetInt(keys::Coins, 0);
    // A balance equal to the price is enough: 45000 coins buy vehicle 2 and leave 0.
    if (coins < price) {
        SetActive(notEnoughMsg, true);
        return;
    }
    SetLabel(CoinsCars, "");
    SetActive(coinstext, false);
    p.SetInt(keys::Coins, coins - price);
    SetLabel(TotalCoins, std::to_string(p.GetInt(keys::Coins, 0)));
    SetActive(purchase, false);
    SetActive(SelectBtn, true);
    // From here on Owned answers true, so the next SelectCar offers selection instead of purchase.
    p.SetInt(OwnershipKey(carNumber), 1);
}

void store::ok() {
    SetActive(notEnoughMsg, false);
}

}  // namespace ds
