// Checks of a machine object as a host reaches it: through raw table positions and object
// words, each compared with what the machine contract lays down.
#pragma once

#include <initializer_list>

#include "test_host.h"

namespace tickrack::test {

// Calls each listed slot of `object` and checks the default: slots 3 and 4 (processing)
// return false in every work mode and leave their buffers alone, slot 6 (Save) writes
// nothing, slot 14 (DescribeValue) returns null, slots 11 and 16 return false, slot 15
// returns 0 and slot 18 returns -1; slots 5, 7 to 10, 12, 13 and 17 return nothing and must
// simply exist. Any other slot number is a failure.
void ExpectDefaultSlots(void* object, std::initializer_list<int> slots);

// A layer machine after Init: exactly one extension registered with `host`, the one embedded
// at object word 7; its second word (object word 8) is the mixer of object word 6, which is
// set; and slot 19 (GetExtension) returns it.
void ExpectRegisteredExtension(void* object, const TestHost& host);

}  // namespace tickrack::test
