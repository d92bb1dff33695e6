// auxbus: the auxiliary signal bus. A machine binds itself to one of AB_ChannelCount
// numbered channels; the host feeds each channel's signal for the current block, and a bound
// machine reads it with AB_Receive while processing. When the host drops a channel, every
// binding on it ends and its owner hears of it through the callback it gave.
//
// Scenario, as the host and a machine use it:
//   1. The machine binds with AB_ConnectOutput (from saved state in Init) or through
//      AB_ShowEditor (menu command), which asks the host's chooser for a channel.
//   2. Per block the host calls AB_Feed for the channels it has signal for, then the
//      machine's processing, which calls AB_Receive; after the block, AB_ClearFeeds.
//   3. The host may call AB_DropChannel from any thread: each binding's callback runs with
//      its context, outside the bus's own lock.
//   4. The machine calls AB_Disconnect(context) when it is destroyed; once that returns,
//      no callback for that context runs or will run.
#pragma once

#include "contract/abi.h"

#if defined(_WIN32)
#if defined(TR_BUILDING_AUXBUS)
#define TR_AUXBUS_API extern "C" __declspec(dllexport)
#else
#define TR_AUXBUS_API extern "C" __declspec(dllimport)
#endif
#else
#define TR_AUXBUS_API extern "C" __attribute__((visibility("default")))
#endif

// Channels are numbered 0 to AB_ChannelCount - 1.
constexpr int AB_ChannelCount = 16;
// Most samples one feed holds: one block of the host.
constexpr int AB_MaxFeedSamples = 256;

// Called with the binding's context when the bus ends that binding (a dropped channel).
typedef void (*AB_DisconnectCallback)(void* context);

// ---- machine side ----

// [machine, not on the audio path] Binds `context` to `channel`; `onDisconnect` is called
// with `context` if the channel is dropped. Binding the same context to the same channel
// again updates the callback. Channels outside the range are ignored.
TR_AUXBUS_API void AB_ConnectOutput(int channel, const char* machineName,
                                    AB_DisconnectCallback onDisconnect, void* context);
// [audio thread] Fills `count` floats of `buffer` with the channel's signal for this block:
// what AB_Feed gave, then zeros. An unknown channel, or one nothing was fed to, yields
// zeros. Allocates nothing; takes only the channel's feed lock, which is held for a copy of
// at most AB_MaxFeedSamples floats and never by a dropping thread.
TR_AUXBUS_API void AB_Receive(int channel, float* buffer, int count);
// [machine, from a menu command] Asks the host's chooser for a channel, starting from
// *channel. A chosen channel replaces every binding of `context` and is written to
// *channel; -1 ends them and writes -1. With no chooser, or any other answer, nothing
// changes. `parentWindow` is not used.
TR_AUXBUS_API void AB_ShowEditor(void* parentWindow, int* channel, const char* machineName,
                                 AB_DisconnectCallback onDisconnect, void* context);
// [machine, usually on destruction] Ends every binding of `context`, without calling its
// callback. A callback for `context` that a concurrent drop is already running finishes
// before this returns; one it has not started yet never runs. Must not be called while
// holding a lock that the context's callback takes.
TR_AUXBUS_API void AB_Disconnect(void* context);

// ---- host side ----

// [host, audio thread, before processing] What AB_Receive returns for `channel` in the
// current block: the first min(count, AB_MaxFeedSamples) samples are copied.
TR_AUXBUS_API void AB_Feed(int channel, const float* samples, int count);
// [host, audio thread, after each block] Every channel back to silence.
TR_AUXBUS_API void AB_ClearFeeds(void);

// Answers the editor: the channel to bind, or -1 for none.
typedef int (*AB_Chooser)(void* context, const char* machineName, int currentChannel);
// [host] Registers the editor's chooser (null: none); `context` is passed back to it.
TR_AUXBUS_API void AB_SetChooser(AB_Chooser chooser, void* context);

// [any thread] Ends every binding on `channel`, calling each binding's callback with its
// context, one after the other, outside the bus's lock.
TR_AUXBUS_API void AB_DropChannel(int channel);
// [any thread] Number of bindings `context` holds.
TR_AUXBUS_API int AB_BindingCount(void* context);
