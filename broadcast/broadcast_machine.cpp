#include "broadcast_machine.h"

#include "contract/entry.h"

namespace sablewood {

namespace {
constexpr uint8_t NoChannel = 0;
constexpr uint8_t NoCommand = 0;
constexpr uint16_t NoTime = 65535;
}  // namespace

BroadcastMachine::BroadcastMachine() {
    globalValues = reinterpret_cast<uint8_t*>(&values_);
    sendRecord_.command = 0;
}

void BroadcastMachine::Tick() {
    if (values_.channel != NoChannel) channelMask_ = values_.channel;
    if (values_.command == NoCommand) return;  // the tick's other values are dropped

    sendRecord_.command = values_.command;
    const uint16_t time = values_.time.get();
    sendRecord_.time = time == NoTime ? 0 : time;
    // Byte and word values go out as they stand, no-value markers included: receivers
    // tell "unchanged" from a value by those markers.
    for (int i = 0; i < 4; ++i) {
        sendRecord_.byteParams[i] = values_.bytes[i];
        sendRecord_.wordParams[i] = values_.words[i].get();
    }
    for (int channel = 0; channel < BroadcastChannelCount; ++channel)
        if (channelMask_ & (1u << channel)) SW_Send_Command(channel, &sendRecord_);
}

}  // namespace sablewood

TR_MACHINE_ENTRY_POINTS(sablewood::BroadcastInfo, sablewood::BroadcastMachine)
