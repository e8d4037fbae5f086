// The menu components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterMenusComponents(ComponentRegistry& r);

}  // namespace ds
