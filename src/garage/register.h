// The garage and store components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterGarageComponents(ComponentRegistry& r);

}  // namespace ds
