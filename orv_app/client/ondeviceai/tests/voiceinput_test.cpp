// Voice typing: the Win+H batch and the Esc that follows only a shortcut that
// was injected whole, on a recording injector; the system injector of this
// platform.
#include "ondeviceai/voiceinputhelper.h"
#include "input/keyinjection.h"
#include "clienttestsupport.h"

#include <QVariant>

#include <gtest/gtest.h>

using orv::platform::InjectedKey;
using orvtest::LogCapture;

namespace {

// Lives in the test body, outside the injector, because the helper takes ownership of the injector
// through a unique_ptr. The test can still read the batches and change accept afterwards, provided
// rec is declared before the helper and so outlives it.
struct Recording {
    std::vector<std::vector<InjectedKey>> batches;
    int accept = -1; // events accepted per batch; -1 all
};

class RecordingInjector final : public orv::platform::KeyInjector {
public:
    explicit RecordingInjector(Recording* rec) : m_rec(rec) {}
    bool voiceTypingAvailable() const override { return true; }
    int inject(const std::vector<InjectedKey>& batch) override
    {
        m_rec->batches.push_back(batch);
        // A batch of four with accept 3 reports 3, and with -1 reports 4. The minimum keeps the
        // count from exceeding the batch.
        return m_rec->accept < 0 ? int(batch.size()) : std::min<int>(m_rec->accept, int(batch.size()));
    }
    std::uint32_t lastError() const override { return 5; }

private:
    Recording* m_rec;
};

// Key code and release flag: Win goes down first and comes up last, so H is pressed and released
// while Win is held.
const std::vector<InjectedKey> kWinH{{91, false}, {72, false}, {72, true}, {91, true}};
const std::vector<InjectedKey> kEsc{{27, false}, {27, true}};

TEST(VoiceInput, TriggerSendsWinHAsOneBatchThenStopSendsEsc)
{
    Recording rec;
    VoiceInputHelper helper(std::make_unique<RecordingInjector>(&rec));
    EXPECT_TRUE(helper.isSupported());
    LogCapture log;
    EXPECT_TRUE(helper.triggerOSVoiceInput());
    ASSERT_EQ(rec.batches.size(), 1u);
    EXPECT_EQ(rec.batches[0], kWinH);
    EXPECT_EQ(log.count("[VoiceInput] Dispatched Win+H to launch Voice Typing."), 1);
    helper.stopOSVoiceInput();
    ASSERT_EQ(rec.batches.size(), 2u);
    EXPECT_EQ(rec.batches[1], kEsc);
    EXPECT_EQ(log.count("[VoiceInput] Dispatched Esc to dismiss Voice Typing."), 1);
    helper.stopOSVoiceInput();
    EXPECT_EQ(rec.batches.size(), 2u) << "a second stop sends nothing";
}

TEST(VoiceInput, StopWithoutTriggerSendsNothing)
{
    Recording rec;
    VoiceInputHelper helper(std::make_unique<RecordingInjector>(&rec));
    helper.stopOSVoiceInput();
    EXPECT_TRUE(rec.batches.empty());
}

class PartialInjection : public ::testing::TestWithParam<int> {};

TEST_P(PartialInjection, FailedTriggerWarnsAndLeavesNoEscToSend)
{
    Recording rec;
    rec.accept = GetParam();
    VoiceInputHelper helper(std::make_unique<RecordingInjector>(&rec));
    LogCapture log;
    EXPECT_FALSE(helper.triggerOSVoiceInput());
    EXPECT_FALSE(helper.started());
    EXPECT_EQ(log.count(QStringLiteral("[VoiceInput] SendInput failed, sent %1 events, GetLastError= 5").arg(GetParam())),
              1);
    // Full acceptance is restored before the stop, so a wrongly sent Esc would show up as a second
    // batch.
    rec.accept = -1;
    helper.stopOSVoiceInput();
    EXPECT_EQ(rec.batches.size(), 1u) << "no Esc after a shortcut that did not go out whole";
}

// The shortcut has four events, so each value falls short of it: none sent, one sent, and all but
// the last.
INSTANTIATE_TEST_SUITE_P(VoiceInput, PartialInjection, ::testing::Values(0, 1, 3));

TEST(VoiceInput, FailureAfterSuccessKeepsTheStartedPanel)
{
    Recording rec;
    VoiceInputHelper helper(std::make_unique<RecordingInjector>(&rec));
    ASSERT_TRUE(helper.triggerOSVoiceInput());
    // Two of the four shortcut events are too few, yet the same limit lets the two-event Esc
    // through whole. The batches are therefore the good shortcut, the failed one and Esc at index
    // 2.
    rec.accept = 2;
    EXPECT_FALSE(helper.triggerOSVoiceInput());
    EXPECT_TRUE(helper.started());
    helper.stopOSVoiceInput();
    ASSERT_EQ(rec.batches.size(), 3u);
    EXPECT_EQ(rec.batches[2], kEsc);
}

TEST(VoiceInput, ThisPlatformHasNoVoiceTyping)
{
    VoiceInputHelper helper;
    EXPECT_FALSE(helper.isSupported());
    // The button reads it as a property: an invokable would be a function
    // there, which counts as true and shows the button.
    const QVariant supported = helper.property("isSupported");
    // An invalid QVariant also converts to false, so without this check a missing property would
    // pass the next expectation.
    ASSERT_TRUE(supported.isValid());
    EXPECT_FALSE(supported.toBool());
    LogCapture log;
    EXPECT_FALSE(helper.triggerOSVoiceInput());
    EXPECT_EQ(log.count("[VoiceInput] SendInput failed, sent 0 events, GetLastError="), 1);
    EXPECT_FALSE(helper.started());
}

} // namespace
