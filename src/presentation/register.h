// The presentation components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterPresentationComponents(ComponentRegistry& r);

}  // namespace ds
