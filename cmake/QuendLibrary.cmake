# quend_add_library(<name> [INTERFACE] [SOURCES <file>...] [PUBLIC <lib>...] [PRIVATE <lib>...])
#
# One library per folder under src/. Its headers are included by their path from src/
# ("devices/DeviceManager.h"), but a library exports only its own folder: the headers of
# src/<folder>/ (not of its subfolders, which are libraries of their own) are linked into
# <build>/include/<name>/<folder>/, and that tree is the library's one public include folder.
# So a file reaches another library's headers only by linking that library, and
# scripts/check-include-edges holds the links to the allowed direction (src/layers.txt).
function(quend_add_library name)
  cmake_parse_arguments(L "INTERFACE" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "quend_add_library(${name}) is for folders under src/")
  endif()
  set(include_root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${include_root})
  file(MAKE_DIRECTORY ${include_root}/${folder})
  # CONFIGURE_DEPENDS: a header added later is linked at the next build without a manual
  # reconfigure.
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${include_root}/${folder}/${header_name} SYMBOLIC)
  endforeach()

  if(L_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  else()
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  endif()
endfunction()
