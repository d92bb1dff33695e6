# tickrack_add_machine(<folder> SOURCES ... [LIBRARIES ...])
#
# A machine is a plug-in library named after its folder (build/machines/<folder>.so) that
# exports GetInfo and CreateMachine and nothing else, and finds our outside libraries
# through RUNPATH $ORIGIN/../platform.
#
# On Windows (WIN32) the same calls make the deliverable DLLs instead: see Windows.cmake.
set(TICKRACK_MACHINE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/machines)
if(WIN32)
  set(TICKRACK_PLATFORM_OUTPUT_DIR ${TICKRACK_MACHINE_OUTPUT_DIR})
  include(${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)
else()
  set(TICKRACK_PLATFORM_OUTPUT_DIR ${CMAKE_BINARY_DIR}/platform)
endif()

function(tickrack_add_machine folder)
  cmake_parse_arguments(M "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(WIN32)
    _tickrack_windows_machine(${folder} "${M_SOURCES}" "${M_LIBRARIES}")
    return()
  endif()
  add_library(${folder} MODULE ${M_SOURCES})
  target_link_libraries(${folder} PRIVATE tickrack_contract ${M_LIBRARIES})
  set_target_properties(${folder} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${TICKRACK_MACHINE_OUTPUT_DIR}
    BUILD_RPATH "\$ORIGIN/../platform"
    INSTALL_RPATH "\$ORIGIN/../platform")
  target_link_options(${folder} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/machine.map
    -Wl,--enable-new-dtags)
endfunction()

# tickrack_add_platform_library(<name> SOURCES ...): one of our outside libraries,
# build/platform/lib<name>.so, exporting only what its header marks.
function(tickrack_add_platform_library name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(WIN32)
    _tickrack_windows_platform_library(${name} "${P_SOURCES}" "${P_LIBRARIES}")
    return()
  endif()
  add_library(${name} SHARED ${P_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBRARIES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${TICKRACK_PLATFORM_OUTPUT_DIR})
endfunction()
