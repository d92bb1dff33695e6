// The two functions every machine library exports, and nothing else.
//
//   GetInfo        [any thread, any time] the library's one static descriptor.
//   CreateMachine  [host] a new machine object, or null when memory runs out.
//
// Use once per library:  TR_MACHINE_ENTRY_POINTS(kDescriptor.info, BroadcastMachine)
#pragma once

#include <new>

#include "abi.h"
#include "descriptor.h"
#include "machine.h"

#define TR_MACHINE_ENTRY_POINTS(descriptor, MachineClass)                                  \
    TR_EXPORT const ::tickrack::MachineInfo* GetInfo() { return &(descriptor); }            \
    TR_EXPORT ::tickrack::Machine* CreateMachine() {                                       \
        return new (std::nothrow) MachineClass();                                          \
    }
