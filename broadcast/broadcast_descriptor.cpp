/*
 * Sets out Sablewood Broadcast's eleven parameters in the same order as the fields of
 * BroadcastValues and publishes them in a control-machine descriptor. The sixth value of each
 * entry matches the no-value the header gives for that field: 0 for Channel and Command, 65535 for
 * Time and the words, and 255 for the bytes.
 */
#include "broadcast_descriptor.h"

namespace sablewood {
namespace {

using tickrack::ByteParameter;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;

const ParameterInfo kChannel{ByteParameter, "Channel", "Channel", 1, 255, 0, F, 1};
const ParameterInfo kTime{WordParameter, "Time", "Time", 0, 65534, 65535, F, 0};
const ParameterInfo kCommand{ByteParameter, "Command", "Command", 1, 255, 0, F, 0};
const ParameterInfo kByte1{ByteParameter, "Byte 1", "Byte Param 1", 0, 254, 255, F, 0};
const ParameterInfo kByte2{ByteParameter, "Byte 2", "Byte Param 2", 0, 254, 255, F, 0};
const ParameterInfo kByte3{ByteParameter, "Byte 3", "Byte Param 3", 0, 254, 255, F, 0};
const ParameterInfo kByte4{ByteParameter, "Byte 4", "Byte Param 4", 0, 254, 255, F, 0};
const ParameterInfo kWord1{WordParameter, "Word 1", "Word Param 1", 0, 65534, 65535, F, 0};
const ParameterInfo kWord2{WordParameter, "Word 2", "Word Param 2", 0, 65534, 65535, F, 0};
const ParameterInfo kWord3{WordParameter, "Word 3", "Word Param 3", 0, 65534, 65535, F, 0};
const ParameterInfo kWord4{WordParameter, "Word 4", "Word Param 4", 0, 65534, 65535, F, 0};

// The order must follow BroadcastValues, because the machine reads each value block by that
// struct's layout.
const ParameterInfo* const kParameters[] = {&kChannel, &kTime,  &kCommand, &kByte1,
                                            &kByte2,   &kByte3, &kByte4,   &kWord1,
                                            &kWord2,   &kWord3, &kWord4};

}  // namespace

// The 11 below is kParameters' length and must change along with it.
const tickrack::MachineInfo BroadcastInfo{
    tickrack::ControlMachine,
    12,  // interface version: the short record
    0,   // flags
    0, 0,
    11, 0, kParameters,
    0, nullptr,
    "Sablewood Broadcast", "Tx", "Dunmore",
    nullptr,  // no menu
};

}  // namespace sablewood
