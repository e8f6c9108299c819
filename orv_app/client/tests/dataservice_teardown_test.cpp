// The data service destroyed while a box it let go is still being released:
// the box's last call ends only after the service is gone and then reports
// through the notify target the service gave it. The report must go nowhere
// (no call into the deleted service); while the service lived, the same
// target brought its notices to it. A program of its own, because the
// service is a singleton and this test deletes it.
#include "dataservice_testsupport.h"

#include "dataservice/federateboxnotifygate.h"
#include "dataservice/federateboxreleaser.h"
#include "sessionbox/cautonomy.h"

#include <QSignalSpy>

#include <condition_variable>
#include <mutex>

using orvtest::pump;
using orvtest::waitFor;

namespace {

struct Steer {
    std::mutex mutex;
    std::condition_variable changed;
    bool inCall = false;
    bool letGo = false;
    bool reported = false;
    uint32_t lateAnswer = 1;

    void set(bool Steer::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool wait(bool Steer::*flag, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return this->*flag; });
    }
};

// A direct box without an agent whose bookmark removal runs until the test
// lets it go, ignoring aborts, and then reports a lost connection and an
// error to the target it was given, as a box whose request failed late.
class LateBox : public CAutonomy {
public:
    explicit LateBox(std::shared_ptr<Steer> steer) : m_steer(std::move(steer)) {}
    uint32_t SetNotify(IFederateBoxNotify* notify) override
    {
        m_target = notify;
        return CAutonomy::SetNotify(notify);
    }
    uint32_t RemoveBookmark(const std::string&, const std::string&) override
    {
        m_steer->set(&Steer::inCall);
        m_steer->wait(&Steer::letGo);
        report(0xD2000777);
        m_steer->set(&Steer::reported);
        return 0;
    }
    uint32_t AbortCGI(uint32_t) override { return 0; }
    uint32_t report(uint32_t code)
    {
        FederateErrorRecord error;
        error.error_code = int32_t(code);
        error.message = "late";
        m_target->OnArdunDisconnected();
        m_steer->lateAnswer = m_target->OnErrorCode(&error);
        return m_steer->lateAnswer;
    }

private:
    std::shared_ptr<Steer> m_steer;
    IFederateBoxNotify* m_target = nullptr;
};

} // namespace

TEST(DataServiceTeardown, ABoxStillBeingReleasedNeverReachesTheDeletedService)
{
    ZoltDataService* s = ZoltDataService::instance();
    auto steer = std::make_shared<Steer>();
    auto* box = new LateBox(steer);
    s->adoptFederateBox(box);
    box->SetNotify(FederateBoxNotifyGate::of(s));

    // While the service lives, the box's target brings its notices to it.
    QSignalSpy errors(s, &ZoltDataService::notifyErrorCode);
    EXPECT_EQ(box->report(0xD2000555), 0u);
    ASSERT_TRUE(waitFor([&] { return errors.count() == 1; }));
    EXPECT_EQ(errors.first().first().toUInt(), 0xD2000555u);

    s->removeBookmark(QStringLiteral("bm-1"), QStringLiteral("ch-1"));
    ASSERT_TRUE(steer->wait(&Steer::inCall));
    s->releaseFederateBox();
    EXPECT_EQ(FederateBoxReleaser::Pending(), 1);

    // The call outlasts the destructor's wait for the release.
    delete s;
    EXPECT_EQ(FederateBoxReleaser::Pending(), 1) << "the release ended before the service went";
    steer->set(&Steer::letGo);
    ASSERT_TRUE(steer->wait(&Steer::reported));
    EXPECT_EQ(steer->lateAnswer, 0u);
    ASSERT_TRUE(waitFor([] { return FederateBoxReleaser::Pending() == 0; }, orvtest::kReleaseBoundMs));
    pump(100); // the box's deletion, posted to this thread
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    return RUN_ALL_TESTS();
}
