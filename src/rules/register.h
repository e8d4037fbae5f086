// The rule-zone components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterRulesComponents(ComponentRegistry& r);

}  // namespace ds
