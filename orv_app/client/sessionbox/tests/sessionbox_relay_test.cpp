// The direct-server box's own relay session over a scripted relay library
// (platform/relay): the site codes, the connect and tunnel results and the
// sessions closed on the way, a broken-session callback from the library's
// own thread, and a log folder that needs more than two bytes a character.
#include "sessionbox_testsupport.h"

#include "relay/relaylibrary.h"
#include "scriptedrelay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace boxtest;
using orv::platform::RelaySession;

namespace {

using ScriptedRelay = orvtest::ScriptedRelayLibrary;

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        relay = std::make_shared<ScriptedRelay>();
        orv::platform::setRelayLibrary(relay);
    }
    void TearDown() override { orv::platform::setRelayLibrary(nullptr); }
    std::shared_ptr<ScriptedRelay> relay;
};

} // namespace

TEST(RelayBuiltIn, WithoutARelayLibraryNothingConnects)
{
    CAutonomy box;
    EXPECT_EQ(box.GetTethraVersion(), "no_p2p");
    EXPECT_EQ(box.StartTethraTunnel("dev", "tok", 8080), 0xFFFFFFFFu);
    EXPECT_EQ(box.GetTethraState(), 0);
    EXPECT_EQ(box.GetTethraConnectionMode(), 0);
    box.CloseTethraTunnel();
}

TEST_F(RelayTest, SiteNamesMapToTheLibrarysCodes)
{
    const std::pair<const char*, int> rows[] = {
        {"GlobalAlpha", 3}, {"Global", 4}, {"ChinaAlpha", 7}, {"global", 8}, {"", 8}, {"China", 8}};
    CAutonomy box;
    std::vector<int> want;
    for (const auto& [name, code] : rows) {
        EXPECT_EQ(CAutonomy::TethraSiteCode(name), code) << name;
        box.SetTethraSite(name);
        want.push_back(code);
    }
    EXPECT_EQ(relay->sites, want);
    EXPECT_EQ(box.GetTethraVersion(), "scripted-1.0");
}

TEST_F(RelayTest, ConnectAndTunnelResultsAndNoSessionLeftOpen)
{
    CAutonomy box;
    // Connected, tunnel up: the local port, the texts passed as given.
    EXPECT_EQ(box.StartTethraTunnel("device-1", "token-1", 443), 40001u);
    const RelaySession first = relay->last();
    EXPECT_EQ(relay->connects.back(), (std::pair<std::string, std::string>{"device-1", "token-1"}));
    EXPECT_EQ(box.GetTethraState(), 4);
    EXPECT_EQ(box.GetTethraConnectionMode(), 2);
    EXPECT_TRUE(relay->closedList().empty());

    // A second start closes the first session before it makes its own.
    relay->tunnelPort = -1;
    EXPECT_EQ(box.StartTethraTunnel("device-1", "token-1", 443), 0xFFFFFFFFu) << "the library's value, not above 0";
    const RelaySession second = relay->last();
    EXPECT_EQ(relay->closedList(), std::vector<RelaySession>{first});
    EXPECT_EQ(box.GetTethraState(), 4) << "a failed tunnel start keeps the session";

    // A failed connect answers 0xFFFFFFFF and closes its session.
    relay->connectResult = -5;
    EXPECT_EQ(box.StartTethraTunnel("device-2", "bad-token", 80), 0xFFFFFFFFu);
    const RelaySession third = relay->last();
    EXPECT_EQ(relay->closedList(), (std::vector<RelaySession>{first, second, third}));
    EXPECT_EQ(box.GetTethraState(), 0);

    // Close closes a held session whatever its state; Uninit closes too.
    relay->connectResult = 0;
    relay->tunnelPort = 40002;
    EXPECT_EQ(box.StartTethraTunnel("device-3", "token-3", 80), 40002u);
    {
        std::lock_guard<std::mutex> l(relay->m);
        relay->states[relay->next] = 0;
    }
    box.CloseTethraTunnel();
    EXPECT_EQ(relay->closedList().back(), relay->last()) << "an inactive session is closed as well";
    EXPECT_EQ(box.StartTethraTunnel("device-4", "token-4", 80), 40002u);
    box.Uninit();
    EXPECT_EQ(relay->closedList().back(), relay->last());
    EXPECT_EQ(relay->closedList().size(), relay->created.size()) << "every session made was closed once";
}

TEST_F(RelayTest, ABrokenSessionReportedFromTheLibrarysThreadIsClosed)
{
    // A box that is not connected ignores the library's reports.
    {
        CAutonomy idle;
        ASSERT_EQ(idle.connState(), 2);
        ASSERT_EQ(idle.StartTethraTunnel("dev", "tok", 80), 40001u);
        relay->report(relay->last(), 6);
        EXPECT_TRUE(relay->closedList().empty());
        idle.CloseTethraTunnel();
    }
    const std::size_t closedBefore = relay->closedList().size();
    auto started = startBox();
    CAutonomy* box = started->autonomy();
    ASSERT_NE(box->connState(), 2);
    ASSERT_EQ(box->StartTethraTunnel("dev", "tok", 80), 40001u);
    const RelaySession session = relay->last();
    relay->report(session, 4);
    EXPECT_EQ(relay->closedList().size(), closedBefore) << "a healthy state changes nothing";
    relay->report(session, 6);
    ASSERT_EQ(relay->closedList().size(), closedBefore + 1);
    EXPECT_EQ(relay->closedList().back(), session);
    EXPECT_EQ(box->GetTethraState(), 0);
    // Authentication failure (7) on a new session, the same way.
    ASSERT_EQ(box->StartTethraTunnel("dev", "tok", 80), 40001u);
    relay->report(relay->last(), 7);
    EXPECT_EQ(relay->closedList().back(), relay->last());
}

TEST_F(RelayTest, ALogFolderOfThreeByteCharactersArrivesWhole)
{
    CAutonomy box;
    // Eight characters of three UTF-8 bytes each: 24 bytes, more than the
    // 2 x 8 + 2 a fixed buffer would hold.
    const std::wstring folder = L"/tmp/\u65e5\u672c\u8a9e\u30ed\u30b0\u30d5\u30a9\u30eb";
    box.SetTethraLogPath(folder);
    ASSERT_EQ(relay->logPaths.size(), 1u);
    EXPECT_EQ(relay->logPaths[0], QString::fromStdWString(folder).toStdString());
    EXPECT_EQ(relay->logPaths[0].size(), 5u + 8u * 3u);
}
