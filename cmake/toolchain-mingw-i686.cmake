# Windows i686 with the mingw-w64 cross compiler (posix thread variant: std::mutex and
# std::thread need it on GCC 12). The deliverable form: 32-bit DLLs that need only system
# DLLs and our outside libraries, so libgcc, libstdc++ and winpthread are linked statically.
# SSE2 arithmetic keeps results bit-identical with the 64-bit build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TICKRACK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TICKRACK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TICKRACK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TICKRACK_MINGW_PREFIX}-windres)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(_tickrack_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_tickrack_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_tickrack_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_tickrack_static_runtime}")

set(CMAKE_FIND_ROOT_PATH /usr/${TICKRACK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Release DLLs ship without the debug sections of the static runtime.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
