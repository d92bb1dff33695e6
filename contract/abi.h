// Calling convention and export rules shared by every machine library and the host.
//
// On i686 Windows, member functions use thiscall (the object in ECX, callee pops the
// arguments). That is the mingw default for C++ member functions; TR_THISCALL pins it on
// function pointer types that call a member function through a raw table slot.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define TR_THISCALL __attribute__((thiscall))
#else
#define TR_THISCALL
#endif

#if defined(_WIN32)
#define TR_EXPORT extern "C" __declspec(dllexport)
#else
#define TR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// True when pointers are 32 bits wide: the record sizes below are checked there.
#define TR_POINTER_32 (__SIZEOF_POINTER__ == 4)
