# Debian's librecast-dev ships neither a CMake config nor a pkg-config file.
find_path(Recast_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation)
find_library(Recast_Recast_LIBRARY Recast)
find_library(Recast_Detour_LIBRARY Detour)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Recast REQUIRED_VARS Recast_INCLUDE_DIR Recast_Recast_LIBRARY Recast_Detour_LIBRARY)
if(Recast_FOUND)
  foreach(lib Recast Detour)
    if(NOT TARGET Recast::${lib})
      add_library(Recast::${lib} UNKNOWN IMPORTED)
      set_target_properties(Recast::${lib} PROPERTIES
        IMPORTED_LOCATION "${Recast_${lib}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Recast_INCLUDE_DIR}")
    endif()
  endforeach()
endif()
