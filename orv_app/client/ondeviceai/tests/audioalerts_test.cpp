// Keyword and sound-event alerts on an injected clock: text normalisation and
// keyword matching (whole ASCII words, CJK substrings), utterances of growing
// partials, the shared 8 s cool-down, the 6 s hold, channel switches; and the
// sound-event categories (categorize, normalize).
#include "ondeviceai/liveaudioalertservice.h"
#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

// A raw text and the form expected from normalizeForMatch(), both as UTF-8 bytes.
struct TextCase {
    const char* text;
    const char* normalized;
};

class Normalize : public ::testing::TestWithParam<TextCase> {};

TEST_P(Normalize, DropsPunctuationAndFoldsCase)
{
    EXPECT_EQ(normalizeForMatch(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().normalized));
}

// Punctuation is removed, not turned into a space, so "e-mail" becomes one word; in "a - b" the
// two spaces left over shrink to one. Spaces beside CJK characters vanish, letters beyond ASCII
// are lower-cased too, and a text of punctuation alone ends up empty.
INSTANTIATE_TEST_SUITE_P(AudioAlerts, Normalize,
                         ::testing::Values(TextCase{"Hello,   World!", "hello world"}, TextCase{"e-mail", "email"},
                                           TextCase{"  Fire!  ", "fire"}, TextCase{"a - b", "a b"},
                                           TextCase{"\xe4\xbd\xa0\xe5\xa5\xbd \xe4\xb8\x96\xe7\x95\x8c",
                                                    "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c"},
                                           TextCase{"help \xe6\x95\x91\xe5\x91\xbd", "help\xe6\x95\x91\xe5\x91\xbd"},
                                           TextCase{"\xc3\x84RGER $100", "\xc3\xa4rger 100"},
                                           TextCase{"!?.,", ""}, TextCase{"", ""}));

struct MatchCase {
    const char* text;
    const char* keyword;
    bool match;
};

class Match : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Match, WholeAsciiWordsOrSubstrings)
{
    // Both sides are normalised before the comparison, so case and punctuation in either cannot
    // decide the result. The raw strings are printed on failure to tell the cases apart.
    EXPECT_EQ(keywordMatches(normalizeForMatch(QString::fromUtf8(GetParam().text)),
                             normalizeForMatch(QString::fromUtf8(GetParam().keyword))),
              GetParam().match)
        << GetParam().text << " / " << GetParam().keyword;
}

// "firewall, then fire" holds the keyword first inside a longer word, so the search has to go on
// after a hit that is no whole word. "helpme" fails because the space in "help me" must be in the
// text. An empty keyword matches nothing; otherwise it would match every transcript.
INSTANTIATE_TEST_SUITE_P(
    AudioAlerts, Match,
    ::testing::Values(MatchCase{"Fire!", "fire", true}, MatchCase{"firewall", "fire", false},
                      MatchCase{"ceasefire", "fire", false}, MatchCase{"firewall, then fire", "fire", true},
                      MatchCase{"please, help   me now", "help me", true}, MatchCase{"helpme", "help me", false},
                      MatchCase{"Room 101", "101", true}, MatchCase{"room101", "101", false},
                      // CJK: substrings anywhere, inside a longer word too.
                      MatchCase{"\xe6\x95\x91\xe5\x91\xbd\xe5\x95\x8a", "\xe6\x95\x91\xe5\x91\xbd", true},
                      MatchCase{"\xe6\x88\x91\xe8\xa6\x81 \xe6\x95\x91\xe5\x91\xbd", "\xe6\x95\x91\xe5\x91\xbd", true},
                      MatchCase{"help\xe6\x95\x91\xe5\x91\xbd", "\xe6\x95\x91", true},
                      MatchCase{"", "fire", false}, MatchCase{"fire", "", false}));

// The one service of the process on a clock of the test's; each test starts
// far beyond the previous test's alerts, with no keywords and empty slots.
class AlertService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service lives as long as the process, so whatever a test leaves behind must be
        // undone here. Each test has a new fixture whose clock starts at 0 again, so old alert
        // times would otherwise lie in the future.
        service->setClock([this] { return m_now; }); // forgets earlier tests' alerts
        service->setHoldInterval(LiveAudioAlertService::kHoldMs);
        service->setKeywords({});
        service->onChannelSwitched({});
        service->clear();
    }
    // The clock function captures this fixture, which is destroyed after the test while the
    // service lives on.
    void TearDown() override { service->setClock({}); }
    void advance(qint64 ms) { m_now += ms; }

    LiveAudioAlertService* service = LiveAudioAlertService::instance();
    // Made with the fixture, so its count covers the whole test and starts at 0.
    QSignalSpy raised{service, &LiveAudioAlertService::alertRaised};
    // Milliseconds. Time stands still unless a test calls advance(), so several calls in a row
    // happen at the same instant.
    qint64 m_now = 0;
};

TEST_F(AlertService, KeywordsAreKeptAsTypedWhenTheyNormaliseToSomething)
{
    LogCapture log;
    QSignalSpy changed(service, &LiveAudioAlertService::keywordsChanged);
    // "?!" and " " normalise to nothing and are left out. "Fire" and "fire" normalise alike, yet
    // both stay, so five entries become three.
    service->setKeywords({"Fire", "?!", "help me", " ", "fire"});
    EXPECT_EQ(service->keywords(), (QStringList{"Fire", "help me", "fire"})) << "not de-duplicated";
    EXPECT_EQ(log.count("[AudioAlert] keyword list -> 3 entries"), 1);
    // One signal for the whole list, not one for each keyword.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AlertService, KeywordInTranscriptRaisesTheAlertOfItsChannel)
{
    LogCapture log;
    service->setKeywords({"fire"});
    // The last argument tells whether the transcript is final: false for a partial that may still
    // grow, true for one that ends the utterance.
    service->onTranscript("cam-1", "firewall", false);
    service->onTranscript("cam-1", "ceasefire", true);
    EXPECT_EQ(raised.count(), 0);
    service->onTranscript("cam-1", "Fire!", true);
    ASSERT_EQ(raised.count(), 1);
    EXPECT_EQ(raised[0], (QVariantList{"cam-1", "Keyword detected: fire"}));
    EXPECT_TRUE(service->keywordAlertActive());
    EXPECT_EQ(service->keywordAlertText(), "Keyword detected: fire");
    EXPECT_EQ(service->keywordAlertChannelId(), "cam-1");
    EXPECT_EQ(log.count("[AudioAlert] KEYWORD hit channel= cam-1 keyword= fire"), 1);
    // Keyword alerts and sound events have separate slots; raising one leaves the other empty.
    EXPECT_FALSE(service->soundEventActive());
}

TEST_F(AlertService, GrowingPartialsRaiseOncePerUtteranceAndTheCooldownHolds)
{
    service->setKeywords({"police"});
    // The first partial has no keyword, the second raises the alert at time 0, and the third
    // repeats the keyword within the same utterance.
    for (const char* partial : {"call", "call the police", "call the police now"})
        service->onTranscript("cam-1", partial, false);
    service->onTranscript("cam-1", "call the police now", true);
    EXPECT_EQ(raised.count(), 1);

    // The next utterance, 5 s after the alert: cooled down, not raised; the
    // keyword stays reported for this utterance even 4 s later.
    advance(5000);
    service->onTranscript("cam-1", "police", false);
    advance(4000);
    // The clock is at 9000, past the 8 s cool-down counted from 0. Only the utterance's memory of
    // the keyword, noted at 5000 although no alert was raised then, holds this one back.
    service->onTranscript("cam-1", "police again", false);
    EXPECT_EQ(raised.count(), 1);
    // Still part of that utterance, so it raises nothing, but it ends it. That is why the next
    // call can raise at the very same clock time.
    service->onTranscript("cam-1", "police again", true);
    EXPECT_EQ(raised.count(), 1);
    // A new utterance 9 s after the alert raises again.
    service->onTranscript("cam-1", "the police", true);
    EXPECT_EQ(raised.count(), 2);
}

TEST_F(AlertService, CooldownEndsAtEightSeconds)
{
    service->setKeywords({"help"});
    service->onTranscript("cam-1", "help", true);
    // At 7999 ms the alert is still refused and at 8000 ms it is raised, so the cool-down is over
    // as soon as the elapsed time equals kCooldownMs.
    advance(LiveAudioAlertService::kCooldownMs - 1);
    service->onTranscript("cam-1", "help", true);
    EXPECT_EQ(raised.count(), 1);
    advance(1);
    service->onTranscript("cam-1", "help", true);
    EXPECT_EQ(raised.count(), 2);
    // Refused attempts do not restart the cool-down.
    EXPECT_TRUE(service->shouldFire("kw:other"));
    // shouldFire() is more than a question: the call before this one started the cool-down of the
    // key, so asking again at the same time is refused.
    EXPECT_FALSE(service->shouldFire("kw:other"));
}

TEST_F(AlertService, TwoKeywordsInOnePartialRaiseInListOrder)
{
    service->setKeywords({"fire", "help me"});
    QSignalSpy changed(service, &LiveAudioAlertService::keywordAlertChanged);
    // The text names "help me" first, but the alerts follow the keyword list.
    service->onTranscript("cam-1", "help me, fire", false);
    ASSERT_EQ(raised.count(), 2);
    EXPECT_EQ(raised[0][1], "Keyword detected: fire");
    EXPECT_EQ(raised[1][1], "Keyword detected: help me");
    EXPECT_EQ(changed.count(), 2);
    // There is one keyword slot, so the later alert replaces the earlier one, with a change signal
    // for each.
    EXPECT_EQ(service->keywordAlertText(), "Keyword detected: help me");
}

TEST_F(AlertService, UtteranceRestartsOnAnotherChannelAndOnNewKeywords)
{
    service->setKeywords({"help", "fire"});
    // Raises "help" at time 0, which starts the cool-down that the cam-2 transcript then meets.
    service->onTranscript("cam-1", "help", false);
    // Another channel's transcript starts its own utterance (the key's
    // cool-down is shared: "fire" is new, "help" is cooled down).
    service->onTranscript("cam-2", "help fire", false);
    ASSERT_EQ(raised.count(), 2);
    EXPECT_EQ(raised[1], (QVariantList{"cam-2", "Keyword detected: fire"}));
    // Both cool-downs have run out at 9000, but no final transcript has ended the cam-2 utterance.
    // "help" counts as reported in it although the cool-down had refused its alert.
    advance(9000);
    service->onTranscript("cam-2", "help fire", false);
    EXPECT_EQ(raised.count(), 2) << "both reported in this utterance already";
    // The list is the same as before; setting it is enough to forget what the utterance reported.
    // Both keywords then raise, 2 + 2 = 4.
    service->setKeywords({"help", "fire"});
    service->onTranscript("cam-2", "help fire", false);
    EXPECT_EQ(raised.count(), 4) << "a new keyword list starts afresh";
}

TEST_F(AlertService, SoundEventsCoolDownPerCategory)
{
    LogCapture log;
    // The category key "blast" selects the cool-down; the name after it is only what the alert
    // shows.
    service->onSoundEvent("cam-1", "blast", "Gunshot or explosion", 0.8);
    EXPECT_EQ(service->soundEventText(), "Detected: Gunshot or explosion");
    EXPECT_EQ(log.count("[Audio] SED detect blast channel= cam-1 prob= 0.8"), 1);
    // Five seconds in, "blast" is still cooling down, while "scream" has a cool-down of its own
    // and is raised at once.
    advance(5000);
    service->onSoundEvent("cam-1", "blast", "Gunshot or explosion", 0.9);
    service->onSoundEvent("cam-1", "scream", "Screaming", 0.7);
    ASSERT_EQ(raised.count(), 2);
    EXPECT_EQ(service->soundEventText(), "Detected: Screaming");
    // Empty category or name: ignored, and no cool-down taken.
    service->onSoundEvent("cam-1", "", "Impact", 0.9);
    service->onSoundEvent("cam-1", "impact", "", 0.9);
    EXPECT_EQ(raised.count(), 2);
    service->onSoundEvent("cam-1", "impact", "Impact", 0.9);
    EXPECT_EQ(raised.count(), 3);
    EXPECT_FALSE(service->keywordAlertActive());
}

TEST_F(AlertService, ChannelSwitchClearsOtherChannelsAlerts)
{
    service->setKeywords({"help"});
    service->onTranscript("cam-1", "help", true);
    // The two slots now belong to different channels, so the switch to cam-1 has to judge each
    // slot on its own.
    service->onSoundEvent("cam-2", "alarm", "Alarm or siren", 0.9);
    service->onChannelSwitched("cam-1");
    EXPECT_EQ(service->keywordAlertChannelId(), "cam-1") << "the switched-to channel keeps its alert";
    EXPECT_FALSE(service->soundEventActive());
    EXPECT_TRUE(service->soundEventChannelId().isEmpty());
    service->onChannelSwitched("cam-3");
    EXPECT_FALSE(service->keywordAlertActive());

    // clearSoundEvent clears only the named channel's alert.
    service->onSoundEvent("cam-3", "scream", "Screaming", 0.9);
    QSignalSpy changed(service, &LiveAudioAlertService::soundEventChanged);
    // An empty channel name is no wildcard: it does not match the alert of cam-3.
    service->clearSoundEvent("");
    service->clearSoundEvent("cam-1");
    EXPECT_TRUE(service->soundEventActive());
    service->clearSoundEvent("cam-3");
    EXPECT_FALSE(service->soundEventActive());
    service->clearSoundEvent("cam-3");
    // Of the four clear calls only the one that emptied the slot is counted.
    EXPECT_EQ(changed.count(), 1) << "clearing an empty slot signals nothing";
}

TEST_F(AlertService, AlertsClearAfterTheirHold)
{
    // The hold runs in real time, not on the injected clock: the test never advances m_now and the
    // alerts still go. It is cut to 40 ms to keep the wait short.
    service->setHoldInterval(40);
    service->setKeywords({"help"});
    service->onTranscript("cam-1", "help", true);
    service->onSoundEvent("cam-1", "glassBreak", "Breaking glass", 0.9);
    ASSERT_TRUE(service->keywordAlertActive());
    ASSERT_TRUE(waitFor([&] { return !service->keywordAlertActive() && !service->soundEventActive(); }));
    EXPECT_TRUE(service->keywordAlertChannelId().isEmpty());

    // A new alert on a showing slot replaces it and restarts the hold.
    service->setHoldInterval(60000);
    // The two events have different categories, so no cool-down stops the second one, and the long
    // hold makes sure that neither expires while the test looks.
    service->onSoundEvent("cam-1", "alarm", "Alarm or siren", 0.9);
    service->onSoundEvent("cam-2", "scream", "Screaming", 0.9);
    EXPECT_EQ(service->soundEventChannelId(), "cam-2");
    EXPECT_EQ(service->soundEventText(), "Detected: Screaming");
    service->clear();
    EXPECT_FALSE(service->soundEventActive());
}

// A label from the tagger with the category key and display name it should map to; both are empty
// when the label belongs to no category.
struct CategoryCase {
    const char* label;
    const char* key;
    const char* name;
};

class Categorize : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(Categorize, MapsTaggerLabels)
{
    const auto [key, name] = SoundEventCategories::categorize(QString::fromUtf8(GetParam().label));
    EXPECT_EQ(key, QString::fromUtf8(GetParam().key));
    EXPECT_EQ(name, QString::fromUtf8(GetParam().name));
}

// Case and surrounding blanks do not matter, and a word within a longer label can decide, as
// "siren" in "Police car (siren)". "thump, thud" is an impact, but "thump" alone is in no
// category.
INSTANTIATE_TEST_SUITE_P(AudioAlerts, Categorize,
                         ::testing::Values(CategoryCase{"  Gunshot, gunfire ", "blast", "Gunshot or explosion"},
                                           CategoryCase{"Speech", "", ""}, CategoryCase{"GLASS", "glassBreak", "Breaking glass"},
                                           CategoryCase{"Police car (siren)", "alarm", "Alarm or siren"},
                                           CategoryCase{"children shouting", "scream", "Screaming"},
                                           CategoryCase{"thump, thud", "impact", "Impact"},
                                           CategoryCase{"thump", "", ""}, CategoryCase{"   ", "", ""}));

// The category keys as given and as they should come back.
struct NormalizeCase {
    QStringList in;
    QStringList out;
};

class NormalizeCategories : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeCategories, CanonicalOrderAliasesAndUnknowns)
{
    EXPECT_EQ(SoundEventCategories::normalize(GetParam().in), GetParam().out);
}

// The result follows the order of the catalogue, whatever the order of the input, and holds each
// key once. "explosion" and "gunshot" are other names for "blast", so "explosion" and "blast"
// together give one entry. The comparison is case-sensitive: "Blast" and "ALARM" are dropped as
// unknown.
INSTANTIATE_TEST_SUITE_P(
    AudioAlerts, NormalizeCategories,
    ::testing::Values(NormalizeCase{{"explosion", "scream", "foo", "blast"}, {"blast", "scream"}},
                      NormalizeCase{{"gunshot"}, {"blast"}},
                      NormalizeCase{{"impact", "alarm", "impact", "glassBreak"}, {"alarm", "glassBreak", "impact"}},
                      NormalizeCase{{"Blast", "ALARM", "Gunshot"}, {}}, NormalizeCase{{}, {}}));

TEST(SoundEventCategories, LabelsOfTheCatalogue)
{
    // This order is also the one normalize() returns.
    EXPECT_EQ(SoundEventCategories::catalog(), (QStringList{"alarm", "blast", "glassBreak", "scream", "impact"}));
    EXPECT_EQ(SoundEventCategories::label("scream"), "Screaming");
    // The alias "gunshot" has no label of its own; it has to go through normalize() first, which
    // turns it into "blast".
    EXPECT_EQ(SoundEventCategories::label("gunshot"), "");
}

} // namespace

int main(int argc, char** argv)
{
    // Timers, such as the one behind the hold, need an application object and its event loop. It
    // must exist before the first test touches the service.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
