// The vehicle store: a line of seven vehicles shown one at a time, stepped through with two
// arrows and bought with the store's own "coins". Store vehicles 2 to 4 share their ownership
// keys "car1" to "car3" with garage vehicles 1 to 3. Its static carNumber is in core/statics.h.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/statics.h"

namespace ds {

class Text;

class store : public Component, public storeStatics {
  public:
    DS_COMPONENT(store)

    static constexpr int kVehicles = 7;
    /// Price in "coins" of vehicle n at entry n - 1; vehicle 1 is always owned.
    static constexpr std::array<int, kVehicles> kPrice{0, 45000, 55000, 62000, 68000, 75000, 80000};
    static constexpr std::array<std::string_view, kVehicles> kPriceLabel{
        "", "45000", "55000", "62000", "68000", "75000", "80000"};

    // ---- designer-set ---------------------------------------------------------------------
    Ref<GameObject> notEnoughMsg;
    Ref<GameObject> purchase;
    Ref<GameObject> SelectBtn;
    Ref<GameObject> rightBtn;
    Ref<GameObject> leftBtn;
    Ref<GameObject> coinstext;
    Ref<Text> CoinsCars;
    Ref<Text> TotalCoins;
    std::vector<Ref<GameObject>> car;   // entry n - 1: vehicle n's model
    std::vector<Ref<GameObject>> spec;  // entry n - 1: vehicle n's details panel

    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    /// Steps right; at vehicle 7 it stays there, whatever calls it.
    void CarNumberIncrease();
    /// Steps left; at vehicle 1 it stays there.
    void CarNumberDecrease();
    void SelectCar();
    void BuyMethod();
    void ok();
    void watchvedio() {}

    /// "car1" to "car6" for vehicles 2 to 7.
    static std::string OwnershipKey(int vehicle);
    bool Owned(int vehicle) const;
};

}  // namespace ds
