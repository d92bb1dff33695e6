# TICKRACK_SANITIZE=address,undefined (or thread) instruments every target. A finding stops
# the program with a non-zero exit, so it fails the test that ran into it.
if(TICKRACK_SANITIZE)
  set(_san -fsanitize=${TICKRACK_SANITIZE} -fno-omit-frame-pointer)
  if(TICKRACK_SANITIZE MATCHES "undefined")
    # Machines are called through tables read from dlopen'ed libraries with hidden type
    # information; the vptr check cannot see those types.
    list(APPEND _san -fno-sanitize=vptr -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
