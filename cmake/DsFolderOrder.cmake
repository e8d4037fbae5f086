# The order of the source folders, bottom up: a folder may include and link only itself and
# the folders before it, so no two folders can depend on each other. DsHelpers.cmake checks the
# links at configure time; the include scan below runs at configure time and again, as a
# script, whenever a source changes:
#   cmake -DDS_SRC_DIR=<src> -DDS_ORDER=core,platform,... -P DsFolderOrder.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)  # the policies of the project, for IN_LIST
endif()

# Sets `out` to the fault lines (one per line, indented so CMake prints them as they are) for
# every #include "<folder>/..." in a folder's sources that names a folder later in the order,
# and for every folder with a CMakeLists.txt that the order does not name.
function(ds_scan_folder_includes out src_dir)
  set(order ${ARGN})
  set(faults "")
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${src_dir} ${src_dir}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${src_dir}/${child} AND EXISTS ${src_dir}/${child}/CMakeLists.txt
       AND NOT child IN_LIST order)
      string(JOIN " " shown ${order})
      string(APPEND faults "  src/${child} is not in the folder order (${shown})\n")
    endif()
  endforeach()
  foreach(folder IN LISTS order)
    if(NOT IS_DIRECTORY ${src_dir}/${folder})
      continue()
    endif()
    list(FIND order ${folder} rank)
    file(GLOB_RECURSE files RELATIVE ${src_dir} ${src_dir}/${folder}/*.h ${src_dir}/${folder}/*.hpp
         ${src_dir}/${folder}/*.cpp ${src_dir}/${folder}/*.cc ${src_dir}/${folder}/*.inl)
    list(SORT files)
    foreach(file IN LISTS files)
      file(STRINGS ${src_dir}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
        string(REGEX REPLACE "/.*$" "" target "${header}")
        list(FIND order ${target} target_rank)
        if(target_rank GREATER rank)
          string(APPEND faults
                 "  src/${file} includes \"${header}\": ${target} is above ${folder}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "," ";" DS_ORDER "${DS_ORDER}")
  ds_scan_folder_includes(faults ${DS_SRC_DIR} ${DS_ORDER})
  if(faults)
    string(JOIN " " shown ${DS_ORDER})
    message(FATAL_ERROR "Folders include each other only downward (order: ${shown}):\n${faults}")
  endif()
endif()
