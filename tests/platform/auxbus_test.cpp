// auxbus: feeds as AB_Receive returns them, bindings, drops and the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_chooser.h"
#include "platform/auxbus/auxbus.h"

using tickrack::test::ChannelChooser;

namespace {

// Every slot starts at -123 before AB_Receive, so a slot it leaves unwritten shows up as neither a
// fed value nor the 0.0f silence. The count is converted to size_t, so callers pass only counts of
// zero or more.
std::vector<float> Receive(int channel, int count) {
    std::vector<float> out(size_t(count), -123.0f);  // anything not written would show
    AB_Receive(channel, out.data(), count);
    return out;
}

// The drop callback gets its Listener back as the context, so contexts lets a test check that each
// call got exactly the pointer it was bound with.
struct Listener {
    int calls = 0;
    std::vector<void*> contexts;
    static void OnDrop(void* context) {
        auto* self = static_cast<Listener*>(context);
        ++self->calls;
        self->contexts.push_back(context);
    }
};

}  // namespace

TEST(AuxbusFeeds, ReceiveGivesWhatWasFedThenSilence) {
    AB_ClearFeeds();
    const float fed[] = {1.5f, -2.0f, 3.25f};
    AB_Feed(2, fed, 3);
    // Five are asked for and three were fed, so the last two come back as 0.0f rather than the
    // -123 fill.
    EXPECT_EQ(Receive(2, 5), (std::vector<float>{1.5f, -2.0f, 3.25f, 0.0f, 0.0f}));
    // Reading again starts from the first fed sample, so receiving does not use up a feed.
    EXPECT_EQ(Receive(2, 2), (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(Receive(3, 4), std::vector<float>(4, 0.0f)) << "a channel nothing was fed to";
    AB_ClearFeeds();
    EXPECT_EQ(Receive(2, 3), std::vector<float>(3, 0.0f));
}

// A feed keeps at most 256 samples: of 300 fed values 1..300, values 1..256 come back and the 44
// slots after them read as zero.
TEST(AuxbusFeeds, OneBlockIsCopiedAndOddArgumentsAreHarmless) {
    std::vector<float> long_(300);
    for (size_t i = 0; i < long_.size(); ++i) long_[i] = float(i + 1);
    AB_Feed(AB_ChannelCount - 1, long_.data(), 300);
    // Changing the caller's buffer after AB_Feed must not show in the receive.
    long_[0] = -1.0f;  // the feed is a copy
    const std::vector<float> got = Receive(AB_ChannelCount - 1, 300);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(got[i], float(i + 1)) << i;
    for (size_t i = 256; i < 300; ++i) ASSERT_EQ(got[i], 0.0f) << i;

    // -1, AB_ChannelCount and 1000 are outside 0..AB_ChannelCount-1; feeding them does nothing and
    // they read as silence.
    for (int channel : {-1, AB_ChannelCount, 1000}) {
        AB_Feed(channel, long_.data(), 10);
        EXPECT_EQ(Receive(channel, 8), std::vector<float>(8, 0.0f)) << channel;
    }
    AB_Feed(0, nullptr, 10);
    EXPECT_EQ(Receive(0, 2), std::vector<float>(2, 0.0f));
    // A null destination, a zero count and a negative count must all return without writing, so
    // untouched keeps its 7.0f.
    AB_Receive(0, nullptr, 10);
    std::vector<float> untouched = {7.0f};
    AB_Receive(0, untouched.data(), 0);
    AB_Receive(0, untouched.data(), -5);
    EXPECT_EQ(untouched[0], 7.0f);
    // Clears the 256 samples left on the last channel so later tests start silent.
    AB_ClearFeeds();
}

// Connecting the same channel, name, callback and context twice leaves one binding, as a's count
// of 1 shows.
TEST(AuxbusBindings, DropCallsEachBindingOfTheChannelOnce) {
    Listener a, b, c;
    AB_ConnectOutput(4, "a", &Listener::OnDrop, &a);
    AB_ConnectOutput(4, "a", &Listener::OnDrop, &a);  // the same binding again
    AB_ConnectOutput(4, "b", &Listener::OnDrop, &b);
    AB_ConnectOutput(5, "c", &Listener::OnDrop, &c);
    AB_ConnectOutput(AB_ChannelCount, "c", &Listener::OnDrop, &c);  // out of range: ignored
    EXPECT_EQ(AB_BindingCount(&a), 1);
    EXPECT_EQ(AB_BindingCount(&c), 1);

    // Channel 4 holds a's and b's bindings; each is called once with its own context and then
    // removed, while c on channel 5 keeps its binding.
    AB_DropChannel(4);
    EXPECT_EQ(a.contexts, std::vector<void*>{&a});
    EXPECT_EQ(b.contexts, std::vector<void*>{&b});
    EXPECT_EQ(c.calls, 0);
    EXPECT_EQ(AB_BindingCount(&a), 0);
    EXPECT_EQ(AB_BindingCount(&c), 1);
    AB_DropChannel(4);
    EXPECT_EQ(a.calls, 1) << "nothing left on the channel";

    // Disconnect removes the context's bindings, so a later drop of channel 5 has nobody to call.
    AB_Disconnect(&c);
    EXPECT_EQ(AB_BindingCount(&c), 0);
    AB_DropChannel(5);
    EXPECT_EQ(c.calls, 0) << "a disconnected context is not called";
    AB_DropChannel(-1);
    AB_DropChannel(99);
}

// The first callback disconnects its own context; the second binds its context again, on channel
// 9. After the drop, first has no binding and second has only the new one on 9.
TEST(AuxbusBindings, CallbacksMayCallTheBus) {
    struct Reentrant {
        static void Disconnect(void* context) { AB_Disconnect(context); }
        static void Reconnect(void* context) { AB_ConnectOutput(9, "r", &Reentrant::Reconnect, context); }
    };
    int first = 0, second = 0;
    AB_ConnectOutput(8, "d", &Reentrant::Disconnect, &first);
    AB_ConnectOutput(8, "r", &Reentrant::Reconnect, &second);
    AB_DropChannel(8);  // must not deadlock
    EXPECT_EQ(AB_BindingCount(&first), 0);
    EXPECT_EQ(AB_BindingCount(&second), 1);
    // Removes the channel 9 binding so no later test finds it.
    AB_Disconnect(&second);
}

TEST(AuxbusEditor, TheChooserDecidesTheBinding) {
    Listener owner;
    int channel = -1;

    // Clears any chooser, so the editor has nobody to ask and leaves channel and bindings as they
    // were.
    AB_SetChooser(nullptr, nullptr);
    AB_ShowEditor(nullptr, &channel, "qb.prot", &Listener::OnDrop, &owner);
    EXPECT_EQ(channel, -1) << "no chooser: nothing changes";

    // From here the editor asks this chooser, which answers 6; it writes 6 into channel and binds
    // owner there.
    ChannelChooser chooser(6);
    AB_ShowEditor(nullptr, &channel, "qb.prot", &Listener::OnDrop, &owner);
    EXPECT_EQ(channel, 6);
    EXPECT_EQ(AB_BindingCount(&owner), 1);

    // The chooser is still asked, with channel 6, but its out-of-range answer is dropped.
    chooser.answer = AB_ChannelCount;  // not a channel: nothing changes
    AB_ShowEditor(nullptr, &channel, "qb.prot", &Listener::OnDrop, &owner);
    EXPECT_EQ(channel, 6);

    chooser.answer = 11;
    AB_ShowEditor(nullptr, &channel, "qb.prot", &Listener::OnDrop, &owner);
    EXPECT_EQ(channel, 11);
    EXPECT_EQ(AB_BindingCount(&owner), 1) << "the new channel replaces the old";
    // The old channel no longer reaches owner after the move to 11.
    AB_DropChannel(6);
    EXPECT_EQ(owner.calls, 0);

    // With no channel field the chooser is not even asked, as the four entries in asked show.
    AB_ShowEditor(nullptr, nullptr, "qb.prot", &Listener::OnDrop, &owner);  // no field: ignored

    // An answer of -1 is taken: channel becomes -1 and owner's binding is removed.
    chooser.answer = -1;
    AB_ShowEditor(nullptr, &channel, "qb.prot", &Listener::OnDrop, &owner);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(AB_BindingCount(&owner), 0);
    EXPECT_EQ(chooser.asked, (std::vector<std::pair<std::string, int>>{
                                 {"qb.prot", -1}, {"qb.prot", 6}, {"qb.prot", 6}, {"qb.prot", 11}}));
}
