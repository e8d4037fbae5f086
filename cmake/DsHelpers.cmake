# Adds every immediate subdirectory of the current source dir that has a CMakeLists.txt,
# so each subsystem owns its own build file.
function(ds_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# ds_test(name SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(ds_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/assert_aborts.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Parameterised tests are named by their name generators, not by their printed values
  # (a struct prints as raw bytes that change every build).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ENVIRONMENT "DS_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# ds_bench(name SOURCES... LIBS ...): one Google Benchmark executable (not run by CTest).
function(ds_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# ---- the folder order ---------------------------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/DsFolderOrder.cmake)
set(DS_FOLDER_ORDER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DsFolderOrder.cmake)

# Every build-system target defined in `dir` and below.
function(ds_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ds_targets_below(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The first folder under `src_dir` of the directory that defines `target` ("" when outside).
function(ds_folder_of out target src_dir)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${src_dir} ${dir})
  if(rel MATCHES "^\\.\\.")
    set(rel "")
  endif()
  string(REGEX REPLACE "/.*$" "" folder "${rel}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# ds_check_folder_order(folders...): called by a source root's CMakeLists.txt after its
# subdirectories, with the folders bottom up. Fails the configure when a folder's target links
# a target of a folder above it, when a source includes a header of a folder above its own, or
# when a folder with a CMakeLists.txt is not in the order; the include scan also runs in every
# build whose sources changed (target ds_folder_order).
function(ds_check_folder_order)
  set(order ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  set(faults "")
  set(seen "")
  foreach(folder IN LISTS order)
    if(folder IN_LIST seen)
      string(APPEND faults "  ${folder} is named twice in the folder order\n")
    endif()
    list(APPEND seen ${folder})
  endforeach()

  ds_targets_below(targets ${src})
  foreach(target IN LISTS targets)
    ds_folder_of(folder ${target} ${src})
    list(FIND order "${folder}" rank)
    get_target_property(type ${target} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND libs ${usage})
    endif()
    list(REMOVE_DUPLICATES libs)
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT TARGET ${lib})
        continue()
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(imported)
        continue()
      endif()
      ds_folder_of(lib_folder ${lib} ${src})
      list(FIND order "${lib_folder}" lib_rank)
      if(lib_rank GREATER rank)
        string(APPEND faults
               "  ${target} (src/${folder}) links ${lib} (src/${lib_folder}): ${lib_folder} is above ${folder}\n")
      endif()
    endforeach()
  endforeach()

  ds_scan_folder_includes(include_faults ${src} ${order})
  string(APPEND faults "${include_faults}")
  if(faults)
    string(JOIN " " shown ${order})
    message(FATAL_ERROR
            "Folders include and link each other only downward (order: ${shown}):\n${faults}")
  endif()

  # Again at build time, so an include added since the last configure cannot slip through.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${src}/*.h ${src}/*.hpp ${src}/*.cpp ${src}/*.cc ${src}/*.inl)
  string(REPLACE ";" "," order_arg "${order}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/folder_order.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDS_SRC_DIR=${src} -DDS_ORDER=${order_arg}
            -P ${DS_FOLDER_ORDER_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${DS_FOLDER_ORDER_SCRIPT}
    COMMENT "Checking that source folders include each other only downward"
    VERBATIM)
  add_custom_target(ds_folder_order ALL DEPENDS ${stamp})
endfunction()
