# Version resources of the Windows deliverables. Every library and program that the kit ships
# carries the one version of common/kit_version.h, through common/kit_version.rc.
#
# kit_version_resources(<folder>...) gives each shared library and program defined in those
# folders that has no .rc of its own a generated .rc naming its file. A deliverable with its own
# .rc (Selvin, ryntamid) includes common/kit_version.rc there instead.
include_guard(GLOBAL)

# The kit's version as text, for CMake: KIT_VERSION ("8.05.23.1").
file(STRINGS ${CMAKE_SOURCE_DIR}/common/kit_version.h kit_version_line REGEX "^#define KIT_VERSION_TEXT ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" KIT_VERSION "${kit_version_line}")

set(KIT_DESCRIPTION_Dravo "Ryn Tam installation library")
set(KIT_DESCRIPTION_ryngdicp "Ryn Tam HDI plotter driver installer")
set(KIT_DESCRIPTION_dravo-host "Ryn Tam command-line installer host")
if(KIT_SIM)
  # dravo-sim.exe, the Windows build of the simulated machine's host.
  set(KIT_DESCRIPTION_dravo-host "Ryn Tam simulated Windows machine host (saved machine folders only)")
endif()
set(KIT_DESCRIPTION_selvin-host "Ryn Tam wizard library host")

function(kit_version_resources)
  if(NOT WIN32)
    return()
  endif()
  foreach(folder ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
      continue()
    endif()
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "SHARED_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.rc$")
      if(sources)
        continue()
      endif()
      if(DEFINED KIT_DESCRIPTION_${target})
        set(description "${KIT_DESCRIPTION_${target}}")
      else()
        set(description "Ryn Tam ${target}")
      endif()
      if(type STREQUAL "EXECUTABLE")
        set(file_type 0x1)
      else()
        set(file_type 0x2)
      endif()
      set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
      file(GENERATE OUTPUT ${rc} CONTENT
"// The version resource of $<TARGET_FILE_NAME:${target}>, made by cmake/kit_version.cmake.
#define KIT_RC_FILE_NAME \"$<TARGET_FILE_NAME:${target}>\"
#define KIT_RC_INTERNAL_NAME \"$<TARGET_FILE_BASE_NAME:${target}>\"
#define KIT_RC_DESCRIPTION \"${description}\"
#define KIT_RC_FILE_TYPE ${file_type}
#include \"common/kit_version.rc\"
")
      target_sources(${target} PRIVATE ${rc})
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
      set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/common/kit_version.h;${CMAKE_SOURCE_DIR}/common/kit_version.rc")
    endforeach()
  endforeach()
endfunction()
