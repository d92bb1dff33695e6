// The scripted session that every machine library goes through, identical in the native and
// the Windows build, so that the two transcripts can be compared entry by entry.
//
// Driven entirely by the descriptor, the way a host drives a machine through raw table
// positions: Init, SetTrackCount where the machine has tracks, fourteen ticks with value
// blocks written by descriptor (defaults first, then a pattern of values across each range
// and no-value markers), each tick cut into blocks of odd sizes of a deterministic signal in
// every work mode, attribute changes, input-list changes for machines that register an
// input extension, every menu command (mid-session and at the end; about boxes are
// recorded, not shown), an aux-bus signal fed in every block with its channel dropped once,
// a DescribeValue sweep, Save, and a second machine started from the saved bytes.
#pragma once

#include "machine_library.h"
#include "transcript.h"

namespace tickrack::test {

Transcript RunSession(const MachineLibrary& library);

}  // namespace tickrack::test
