# The Windows form of the deliverables (included by Machines.cmake when WIN32).
#
# Every DLL lands in one folder, machines/: a Windows host finds the outside libraries a
# machine imports beside it. Machine DLLs are named after their display names, our outside
# libraries are auxbus.dll, dsplib.dll and castlib.dll.

# Display name of each machine folder: the DLL's file name.
set(TICKRACK_DISPLAY_NAME_protection "Quinbey protection")
set(TICKRACK_DISPLAY_NAME_parametric_eq "Corvane Parametric EQ")
set(TICKRACK_DISPLAY_NAME_expander "Corvane Expander")
set(TICKRACK_DISPLAY_NAME_orba "Valdre ORBA")
set(TICKRACK_DISPLAY_NAME_eq7 "Corvane EQ-7")
set(TICKRACK_DISPLAY_NAME_two_pole_filter "Pellam's 2p Filter")
set(TICKRACK_DISPLAY_NAME_broadcast "Sablewood Broadcast")

# Skin bitmaps, drawn at build time by cmake/skins/make_skin.cpp:
#   folder  file stem  width  height  design  colour
set(TICKRACK_SKINS
  "protection;protection_skin;100;50;panel;8A3B2E"
  "protection;protection_skinled;39;17;led;E04020"
  "parametric_eq;parametric_eq_skin;100;50;panel;2E5E8A"
  "expander;expander_skin;100;50;panel;2E7A4A"
  "expander;expander_skinled;100;20;led;40E060"
  "eq7;eq7_skin;100;50;panel;4A3E8A")

# The skin drawer runs on the build machine, so it is compiled with the build machine's
# compiler, not the cross compiler.
find_program(TICKRACK_BUILD_MACHINE_CXX NAMES c++ g++ REQUIRED)
set(TICKRACK_MAKE_SKIN ${CMAKE_BINARY_DIR}/skins/make_skin)
add_custom_command(
  OUTPUT ${TICKRACK_MAKE_SKIN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/skins
  COMMAND ${TICKRACK_BUILD_MACHINE_CXX} -std=c++17 -O2 -Wall -Wextra
          -o ${TICKRACK_MAKE_SKIN} ${CMAKE_CURRENT_LIST_DIR}/skins/make_skin.cpp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/skins/make_skin.cpp
  COMMENT "Building the skin drawer for the build machine")
add_custom_target(tickrack_make_skin DEPENDS ${TICKRACK_MAKE_SKIN})

# Only GetInfo and CreateMachine leave a machine DLL, by their plain names.
set(TICKRACK_MACHINE_DEF ${CMAKE_CURRENT_LIST_DIR}/machine.def)

# Compiles <folder>.rc (when the folder has one) into the machine's DLL, with the skins it
# names drawn into the folder's build directory first.
function(_tickrack_windows_resources folder)
  set(rc ${CMAKE_CURRENT_SOURCE_DIR}/${folder}.rc)
  if(NOT EXISTS ${rc})
    return()
  endif()
  set(skin_dir ${CMAKE_CURRENT_BINARY_DIR}/skins)
  set(bitmaps "")
  set(i 0)
  list(LENGTH TICKRACK_SKINS count)
  while(i LESS count)
    list(SUBLIST TICKRACK_SKINS ${i} 6 row)
    math(EXPR i "${i} + 6")
    list(GET row 0 skin_folder)
    if(NOT skin_folder STREQUAL folder)
      continue()
    endif()
    list(GET row 1 stem)
    list(GET row 2 width)
    list(GET row 3 height)
    list(GET row 4 design)
    list(GET row 5 colour)
    set(bmp ${skin_dir}/${stem}.bmp)
    add_custom_command(
      OUTPUT ${bmp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${skin_dir}
      COMMAND ${TICKRACK_MAKE_SKIN} ${bmp} ${width} ${height} ${design} ${colour}
      DEPENDS ${TICKRACK_MAKE_SKIN} tickrack_make_skin
      COMMENT "Drawing ${stem}.bmp")
    list(APPEND bitmaps ${bmp})
  endwhile()
  target_sources(${folder} PRIVATE ${rc} ${bitmaps})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${bitmaps}")
  target_include_directories(${folder} PRIVATE ${skin_dir})
endfunction()

function(_tickrack_windows_machine folder sources libraries)
  set(display_name "${TICKRACK_DISPLAY_NAME_${folder}}")
  if(display_name STREQUAL "")
    message(FATAL_ERROR "cmake/Windows.cmake has no display name for machine folder '${folder}'")
  endif()
  # The message box is user32's MessageBoxA here; our stand-in library is not built.
  list(TRANSFORM libraries REPLACE "^msgbox$" "user32")
  add_library(${folder} MODULE ${sources} ${TICKRACK_MACHINE_DEF})
  target_link_libraries(${folder} PRIVATE tickrack_contract ${libraries})
  set_target_properties(${folder} PROPERTIES
    OUTPUT_NAME "${display_name}"
    PREFIX ""
    SUFFIX ".dll"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${TICKRACK_MACHINE_OUTPUT_DIR})
  target_link_options(${folder} PRIVATE -Wl,--exclude-all-symbols)
  _tickrack_windows_resources(${folder})
endfunction()

function(_tickrack_windows_platform_library name sources libraries)
  add_library(${name} SHARED ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libraries})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    RUNTIME_OUTPUT_DIRECTORY ${TICKRACK_PLATFORM_OUTPUT_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/import)
  # Only what the library's header marks dllexport leaves the DLL.
  target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols)
endfunction()
