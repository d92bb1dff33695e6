// The aux bus's channel editor answered by the test: while a ChannelChooser lives, every
// AB_ShowEditor asks it, and it records who asked (machine name, current channel) and
// answers `answer` (-1: no channel). The destructor leaves the bus without a chooser.
// Suites that use it link auxbus.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/auxbus/auxbus.h"

namespace tickrack::test {

class ChannelChooser {
public:
    explicit ChannelChooser(int answer_ = -1) : answer(answer_) { AB_SetChooser(&Choose, this); }
    ~ChannelChooser() { AB_SetChooser(nullptr, nullptr); }
    ChannelChooser(const ChannelChooser&) = delete;
    ChannelChooser& operator=(const ChannelChooser&) = delete;

    static int Choose(void* context, const char* machineName, int currentChannel) {
        auto* self = static_cast<ChannelChooser*>(context);
        self->asked.emplace_back(machineName ? machineName : "(null)", currentChannel);
        return self->answer;
    }

    std::vector<std::pair<std::string, int>> asked;
    int answer;
};

}  // namespace tickrack::test
