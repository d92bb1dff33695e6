/*
 * Drives a machine object through CallSlot and ObjectWord and sets gtest expectations on what
 * comes back. ExpectDefaultSlots walks the given slot numbers in order and runs a fixed probe for
 * each one. ExpectRegisteredExtension reads object words and the host's record of registrations,
 * so it gives meaningful results only after Init has run.
 */
#include "object_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "contract/host.h"
#include "machine_library.h"

namespace tickrack::test {

void ExpectDefaultSlots(void* object, std::initializer_list<int> slots) {
    for (int slot : slots) {
        // Each probe's failures carry the slot number, so one call can cover many slots.
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        switch (slot) {
        case 3:
        case 4:
            for (int mode = 0; mode < 4; ++mode) {
                std::vector<float> mono = {1, 2, 3, 4};
                std::vector<float> stereo = {9, 8, 7, 6, 5, 4, 3, 2};
                // Copies taken before the call show that a processing slot returning false wrote
                // nothing to either buffer; stereo holds eight floats, so a count of 4 stays
                // inside both buffers.
                const std::vector<float> monoBefore = mono, stereoBefore = stereo;
                EXPECT_FALSE(slot == 3 ? CallSlot<bool>(object, 3, mono.data(), 4, mode)
                                       : CallSlot<bool>(object, 4, mono.data(), stereo.data(), 4, mode))
                    << "mode " << mode;
                EXPECT_EQ(mono, monoBefore) << "mode " << mode;
                EXPECT_EQ(stereo, stereoBefore) << "mode " << mode;
            }
            break;
        case 5: CallSlot<void>(object, 5); break;
        case 6: {
            VectorDataOutput out;
            CallSlot<void>(object, 6, static_cast<DataOutput*>(&out));
            EXPECT_TRUE(out.bytes.empty()) << "nothing is saved";
            break;
        }
        case 7: CallSlot<void>(object, 7); break;
        case 8: CallSlot<void>(object, 8, 0); break;
        case 9: CallSlot<void>(object, 9, 1); break;
        case 10: CallSlot<void>(object, 10, 7); break;
        case 11: EXPECT_FALSE(CallSlot<bool>(object, 11, 7)); break;
        case 12: CallSlot<void>(object, 12, 1, 2, 3); break;
        case 13: CallSlot<void>(object, 13, 7); break;
        case 14: EXPECT_EQ(CallSlot<const char*>(object, 14, 0, 1), nullptr); break;
        case 15: EXPECT_EQ(CallSlot<int>(object, 15), 0); break;
        case 16: EXPECT_FALSE(CallSlot<bool>(object, 16, 1, 2, 3)); break;
        case 17: CallSlot<void>(object, 17); break;
        case 18: EXPECT_EQ(CallSlot<int>(object, 18, 7), -1); break;
        // Unknown slot numbers fail rather than pass without being called.
        default: ADD_FAILURE() << "slot " << slot << " has no default to check"; break;
        }
    }
}

void ExpectRegisteredExtension(void* object, const TestHost& host) {
    // This is the address of word 7, not its contents: the extension lives inside the object.
    void* embedded = &ObjectWord(object, 7);
    ASSERT_EQ(host.registered.size(), 1u);
    EXPECT_EQ(static_cast<void*>(host.registered[0]), embedded);
    EXPECT_NE(ObjectWord(object, 6), nullptr) << "the mixer";
    EXPECT_EQ(ObjectWord(embedded, 1), ObjectWord(object, 6)) << "the extension's second word is the mixer";
    EXPECT_EQ(CallSlot<void*>(object, 19), embedded) << "GetExtension";
}

}  // namespace tickrack::test
