// The non-Windows message box: a registered sink gets every box; without one the box goes
// to standard error and the call answers OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox/msgbox.h"

namespace {

struct Box {
    void* owner;
    std::string text, caption;
    unsigned int type;
};

struct Recorder {
    std::vector<Box> boxes;
    int answer = 7;
    static int Show(void* context, void* owner, const char* text, const char* caption,
                    unsigned int type) {
        auto* self = static_cast<Recorder*>(context);
        self->boxes.push_back({owner, text, caption, type});
        return self->answer;
    }
};

}  // namespace

TEST(MessageBox, ValuesOfTheStyleConstants) {
    EXPECT_EQ(MB_OK, 0x0u);
    EXPECT_EQ(MB_ICONINFORMATION, 0x40u);
    EXPECT_EQ(IDOK, 1);
}

TEST(MessageBox, RegisteredSinkGetsTheBoxAndAnswers) {
    Recorder recorder;
    int ownerTag = 0;
    MB_SetSink(&Recorder::Show, &recorder);
    EXPECT_EQ(MessageBoxA(&ownerTag, "line one\n\nline two", "About X", MB_OK | MB_ICONINFORMATION), 7);
    MB_SetSink(nullptr, nullptr);

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].owner, &ownerTag);
    EXPECT_EQ(recorder.boxes[0].text, "line one\n\nline two");
    EXPECT_EQ(recorder.boxes[0].caption, "About X");
    EXPECT_EQ(recorder.boxes[0].type, 0x40u);
}

TEST(MessageBox, WithoutSinkPrintsCaptionAndTextAndAnswersOk) {
    Recorder recorder;
    MB_SetSink(&Recorder::Show, &recorder);
    MB_SetSink(nullptr, &recorder);  // a null sink is the default again, whatever the context

    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, "Body text", "Caption", MB_OK);
    const int answerForNulls = MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, 1);
    EXPECT_EQ(answerForNulls, 1);
    EXPECT_EQ(printed, "Caption\nBody text\n\n\n");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST(MessageBox, SinkMayReplaceItselfWhileShowing) {
    struct Once {
        Recorder recorder;
        static int Show(void* context, void* owner, const char* text, const char* caption,
                        unsigned int type) {
            MB_SetSink(nullptr, nullptr);  // must not deadlock
            return Recorder::Show(&static_cast<Once*>(context)->recorder, owner, text, caption, type);
        }
    } once;
    MB_SetSink(&Once::Show, &once);
    EXPECT_EQ(MessageBoxA(nullptr, "first", "c", MB_OK), 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "second", "c", MB_OK), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(once.recorder.boxes.size(), 1u);
}
