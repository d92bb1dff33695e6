// The non-Windows message box: a registered sink gets every box; without one the box goes
// to standard error and the call answers OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_box_capture.h"
#include "platform/msgbox/msgbox.h"

using tickrack::test::MessageBoxCapture;
using tickrack::test::ShownBox;

// Fixed values the header must keep; the captured type below is compared as 0x40.
TEST(MessageBox, ValuesOfTheStyleConstants) {
    EXPECT_EQ(MB_OK, 0x0u);
    EXPECT_EQ(MB_ICONINFORMATION, 0x40u);
    EXPECT_EQ(IDOK, 1);
}

// The capture answers 7 for each box it gets and records owner, text, caption and type as passed,
// blank line included.
TEST(MessageBox, RegisteredSinkGetsTheBoxAndAnswers) {
    int ownerTag = 0;
    MessageBoxCapture capture(7);
    EXPECT_EQ(MessageBoxA(&ownerTag, "line one\n\nline two", "About X", MB_OK | MB_ICONINFORMATION), 7);
    EXPECT_EQ(capture.boxes, (std::vector<ShownBox>{{&ownerTag, "line one\n\nline two", "About X", 0x40}}));
}

TEST(MessageBox, WithoutSinkPrintsCaptionAndTextAndAnswersOk) {
    MessageBoxCapture capture(7);
    // A null function restores the standard-error default even with a non-null context, so the
    // capture gets nothing.
    MB_SetSink(nullptr, &capture);  // a null sink is the default again, whatever the context

    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, "Body text", "Caption", MB_OK);
    const int answerForNulls = MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, 1);
    EXPECT_EQ(answerForNulls, 1);
    // Each box prints its caption line and then its text line. The null caption and text of the
    // second box print as two empty lines.
    EXPECT_EQ(printed, "Caption\nBody text\n\n\n");
    EXPECT_TRUE(capture.boxes.empty());
}

// The sink removes itself while showing: the first box still reaches the capture and answers 7,
// and the second falls back to standard error and answers IDOK.
TEST(MessageBox, SinkMayReplaceItselfWhileShowing) {
    MessageBoxCapture capture(7);
    MB_SetSink(
        [](void* context, void* owner, const char* text, const char* caption, unsigned int type) {
            MB_SetSink(nullptr, nullptr);  // must not deadlock
            return MessageBoxCapture::Show(context, owner, text, caption, type);
        },
        &capture);
    EXPECT_EQ(MessageBoxA(nullptr, "first", "c", MB_OK), 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "second", "c", MB_OK), 1);
    // Throws away what the second box printed.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture.boxes.size(), 1u);
}
