# TICKRACK_SANITIZE=address,undefined (or thread) instruments every target. A finding stops
# the program with a non-zero exit, so it fails the test that ran into it.
if(TICKRACK_SANITIZE)
  set(_san -fsanitize=${TICKRACK_SANITIZE} -fno-omit-frame-pointer)
  if(TICKRACK_SANITIZE MATCHES "undefined")
    # Machines are called through tables read from dlopen'ed libraries with hidden type
    # information; the vptr check cannot see those types.
    list(APPEND _san -fno-sanitize=vptr -fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # For the same reason clang's function-type check is off: a host calls CreateMachine and
      # the table slots through pointers of the binary contract's types (void*, the object as
      # first argument), never the machine's own C++ types.
      list(APPEND _san -fno-sanitize=function)
    endif()
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# TICKRACK_BUILD_FUZZERS: libFuzzer's coverage instrumentation in every target, machines and
# outside libraries included, so that the fuzzers in fuzz/ are guided by the machines' own
# branches. Only clang has libFuzzer.
if(TICKRACK_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TICKRACK_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
