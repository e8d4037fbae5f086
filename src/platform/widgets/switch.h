// Shows or hides its own object: what a button's wiring binds to switch a panel.
#pragma once

#include "core/component.h"
#include "core/object.h"

namespace ds {

class ActiveSwitch : public Component {
  public:
    DS_COMPONENT(ActiveSwitch)

    void Operations(OperationTable& t) override {
        t.Add("SetActive", [this](bool b) { gameObject().SetActive(b); });
        t.Add("Show", [this] { gameObject().SetActive(true); });
        t.Add("Hide", [this] { gameObject().SetActive(false); });
        t.Add("Toggle", [this] { gameObject().SetActive(!gameObject().activeSelf()); });
    }
};

}  // namespace ds
