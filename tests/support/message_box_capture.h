// Message boxes recorded instead of shown: while a MessageBoxCapture lives, every
// MessageBoxA call (from a machine's about box, say) lands in `boxes` and answers `answer`.
// Suites that use it link msgbox.
//
//   MessageBoxCapture capture;
//   machine.Command(0);
//   EXPECT_EQ(capture.boxes, (std::vector<ShownBox>{{nullptr, text, "About...", 0x40}}));
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/msgbox/msgbox.h"

namespace tickrack::test {

struct ShownBox {
    void* owner;
    std::string text, caption;
    unsigned int type;

    bool operator==(const ShownBox& o) const {
        return owner == o.owner && text == o.text && caption == o.caption && type == o.type;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
    return out << "{owner " << box.owner << ", caption \"" << box.caption << "\", type 0x" << std::hex
               << box.type << std::dec << ", text \"" << box.text << "\"}";
}

class MessageBoxCapture {
public:
    // Registers with MB_SetSink; the destructor restores the default (standard error).
    explicit MessageBoxCapture(int answer_ = IDOK) : answer(answer_) { MB_SetSink(&Show, this); }
    ~MessageBoxCapture() { MB_SetSink(nullptr, nullptr); }
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    // The sink itself, usable on its own with MB_SetSink(&MessageBoxCapture::Show, &capture).
    static int Show(void* context, void* owner, const char* text, const char* caption, unsigned int type) {
        auto* self = static_cast<MessageBoxCapture*>(context);
        self->boxes.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", type});
        return self->answer;
    }

    std::vector<ShownBox> boxes;
    int answer;
};

}  // namespace tickrack::test
