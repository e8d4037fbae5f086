// The advertising components that scene files may place.
#pragma once

namespace ds {

class ComponentRegistry;
void RegisterAdsComponents(ComponentRegistry& r);

}  // namespace ds
