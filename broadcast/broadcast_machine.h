// Sablewood Broadcast: a control machine that, whenever its Command parameter is set,
// sends the command with a time value and eight parameter values to the castlib channels
// selected by its latched channel mask.
#pragma once

#include "contract/machine.h"
#include "platform/castlib/castlib.h"
#include "broadcast_descriptor.h"

namespace sablewood {

class BroadcastMachine final : public tickrack::MachineObject<BroadcastMachine> {
public:
    BroadcastMachine();

    // [host, once per tick] latches the channel mask and sends the tick's command, if any.
    void Tick() override;

private:
    BroadcastValues values_{};
    uint8_t channelMask_ = 1;  // bit i selects channel i; channel 0 until told otherwise
    c_Broadcast_Params sendRecord_{};  // castlib copies what it needs during the send
};

}  // namespace sablewood
