// castlib: the broadcast transport. A sender hands a 15-byte command record to one of
// eight numbered channels; every listener on that channel receives it during the call.
#pragma once

#include <cstdint>

#include "contract/abi.h"

#if defined(_WIN32)
#if defined(TR_BUILDING_CASTLIB)
#define TR_CASTLIB_API extern "C" __declspec(dllexport)
#else
#define TR_CASTLIB_API extern "C" __declspec(dllimport)
#endif
#else
#define TR_CASTLIB_API extern "C" __attribute__((visibility("default")))
#endif

#pragma pack(push, 1)
struct c_Broadcast_Params {
    uint8_t command;        // 1 to 255
    uint16_t time;          // 0 to 65534; 0 when the tick gave none
    uint8_t byteParams[4];  // 255 = no value this tick
    uint16_t wordParams[4]; // 65535 = no value this tick
};
#pragma pack(pop)
static_assert(sizeof(c_Broadcast_Params) == 15, "c_Broadcast_Params is 15 packed bytes");

constexpr int BroadcastChannelCount = 8;

// [sender's thread] Delivers `params` to every listener of `channel` (0 to 7) before it
// returns; the record may be overwritten afterwards. Other channel numbers are ignored.
TR_CASTLIB_API void SW_Send_Command(int channel, c_Broadcast_Params* params);

// ---- host side ----

// Receives its own copy of the record, valid during the call only.
typedef void (*CL_Listener)(void* context, int channel, const c_Broadcast_Params* params);

// [host, not while sending] Adds a listener on `channel` (0 to 7); returns an id for
// CL_Unlisten, or -1 when the channel is out of range, `listener` is null or the table of
// 64 listeners is full.
TR_CASTLIB_API int CL_Listen(int channel, CL_Listener listener, void* context);
// [host, not while sending] Removes the listener with that id; unknown ids are ignored.
TR_CASTLIB_API void CL_Unlisten(int id);
