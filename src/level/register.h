// The level-flow components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterLevelComponents(ComponentRegistry& r);

}  // namespace ds
