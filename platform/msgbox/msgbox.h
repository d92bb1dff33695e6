// The about boxes' message box.
//
// Machines call MessageBoxA with the Windows declaration on every target, so their code is
// the same everywhere. On Windows this is user32's function. Elsewhere it is our msgbox
// library: a host registers a sink that shows the box its own way (tickrack prints it);
// with no sink registered the caption and text go to standard error.
#pragma once

#if defined(_WIN32)

#include <windows.h>  // MessageBoxA, MB_OK, MB_ICONINFORMATION, IDOK from user32

#else

// Box styles and results the machines use, with the Windows values.
constexpr unsigned int MB_OK = 0x0;
constexpr unsigned int MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

#pragma GCC visibility push(default)

// [machine's own calls, e.g. Command] Shows `text` titled `caption`; `type` holds the MB_
// style bits. Returns the sink's result, or IDOK when no sink is registered. `owner` is
// passed through untouched (machines give null: no owner window).
extern "C" int MessageBoxA(void* owner, const char* text, const char* caption, unsigned int type);

// ---- host side ----

// Receives every box while registered; its result becomes MessageBoxA's result. The texts
// are valid during the call only.
typedef int (*MB_Sink)(void* context, void* owner, const char* text, const char* caption, unsigned int type);

// [host, any thread] Registers the sink that shows boxes from now on; a null sink goes back
// to writing boxes to standard error. A box being shown while this runs reaches the old sink.
extern "C" void MB_SetSink(MB_Sink sink, void* context);

#pragma GCC visibility pop

#endif
