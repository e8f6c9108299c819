// Releasing the session box and logging out: a box handed to its releaser
// waits for the calls still running on it and for nothing else, is never
// deleted under a running call, and results of a box that is gone are
// dropped even when a new box sits at its address; a logout empties every
// notice queue and ends the polls and timers of the old session. Also the
// counted box reference itself and the browser program's wiring.
#include "dataservice_testsupport.h"

#include "dataservice/federateboxref.h"
#include "dataservice/federateboxreleaser.h"
#include "dataservice/zoltconcurrentrun.h"
#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "sessionbox/cautonomy.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ArdunAgentData;
using orvtest::pump;
using orvtest::waitFor;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// What a box did, kept apart from the box so that it can be read after the
// box is gone.
struct Trace {
    std::mutex mutex;
    std::condition_variable changed;
    bool inCall = false;     // a slow call is running
    bool letGo = false;      // the test lets the slow call return
    bool aborted = false;    // AbortCGI(-1) arrived
    bool deleted = false;    // the box's destructor ran
    bool deletedInCall = false;
    std::atomic<int> idAborts{0};
    std::atomic<int> usedAfterDelete{0};

    void enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        inCall = true;
        changed.notify_all();
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        inCall = false;
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& cond, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), cond);
    }
    void let()
    {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
        changed.notify_all();
    }
    bool flag(bool Trace::*member)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*member;
    }
};

// A direct box whose slow calls are steered by the test. Without Init it has
// no agent; only the overridden operations do anything.
class SlowBox : public CAutonomy {
public:
    explicit SlowBox(std::shared_ptr<Trace> trace) : m_trace(std::move(trace)) {}
    ~SlowBox() override
    {
        std::lock_guard<std::mutex> lock(m_trace->mutex);
        m_trace->deleted = true;
        m_trace->deletedInCall = m_trace->inCall;
        m_trace->changed.notify_all();
    }
    // Ignores aborts: returns only when the test lets it (a call that ends
    // some time after its request was cut). Held as long as a release may
    // take, so that whoever waits for this call waits far past any bound.
    uint32_t RemoveBookmark(const std::string&, const std::string&) override
    {
        m_trace->enter();
        m_trace->waitFor([this] { return m_trace->letGo; }, orvtest::kReleaseBoundMs);
        m_trace->leave();
        return 0;
    }
    // Returns once every request was aborted, as a camera that never answers.
    uint32_t PTZControl(uint32_t, std::string&, int32_t) override
    {
        m_trace->enter();
        m_trace->waitFor([this] { return m_trace->aborted; }, 20000);
        m_trace->leave();
        return 0xD2000001;
    }
    uint32_t AbortCGI(uint32_t requestId) override
    {
        if (m_trace->flag(&Trace::deleted))
            ++m_trace->usedAfterDelete;
        if (requestId == uint32_t(-1)) {
            std::lock_guard<std::mutex> lock(m_trace->mutex);
            m_trace->aborted = true;
            m_trace->changed.notify_all();
        } else {
            ++m_trace->idAborts;
        }
        return 0;
    }
    uint32_t QueryFailoverGroupStatus(uint32_t, std::shared_ptr<FailOverGroup> group) override
    {
        m_trace->enter();
        m_trace->waitFor([this] { return m_trace->letGo; }, 20000);
        group->success = true;
        group->group_status.resize(1);
        group->group_status.front().group_name = "late";
        m_trace->leave();
        return 0;
    }

private:
    std::shared_ptr<Trace> m_trace;
};

void waitForReleases()
{
    ASSERT_TRUE(waitFor([] { return FederateBoxReleaser::Pending() == 0; }, orvtest::kReleaseBoundMs));
    pump(50);
}

} // namespace

TEST(FederateBoxRef, CountsCopiesAndNumbersEachBoxAnew)
{
    auto* fake = reinterpret_cast<IFederateBox*>(std::uintptr_t(0x1000));
    FederateBoxRef a = FederateBoxRef::create(fake);
    FederateBoxRef again = FederateBoxRef::create(fake);
    EXPECT_NE(a.generation(), 0u);
    EXPECT_NE(a.generation(), again.generation()) << "a box at the same address is another box";
    EXPECT_EQ(FederateBoxRef::create(nullptr).generation(), 0u);
    EXPECT_FALSE(FederateBoxRef::create(nullptr));

    EXPECT_EQ(a.useCount(), 1);
    FederateBoxRef copy = a;
    FederateBoxRef moved = std::move(copy);
    EXPECT_EQ(a.useCount(), 2) << "a move hands the reference on";
    EXPECT_FALSE(a.waitUntilLast(10));
    // The last other reference goes on another thread while this one waits.
    std::thread dropper([held = std::move(moved)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    EXPECT_TRUE(a.waitUntilLast(5000));
    dropper.join();
    EXPECT_EQ(a.useCount(), 1);
    a = again;
    EXPECT_EQ(a.generation(), again.generation());
    EXPECT_EQ(again.useCount(), 2);
}

TEST(FederateBoxReleaser, EachReleaseHasItsOwnIdleThreadAndLeavesNothing)
{
    struct UninitBox : CAutonomy {
        std::shared_ptr<Trace> trace;
        QString threadName;
        QThread::Priority priority = QThread::InheritPriority;
        QThread* where = nullptr;
        std::shared_ptr<std::atomic<int>> seen;
        UninitBox(std::shared_ptr<Trace> t, std::shared_ptr<std::atomic<int>> s)
            : trace(std::move(t)), seen(std::move(s))
        {
        }
        ~UninitBox() override
        {
            std::lock_guard<std::mutex> lock(trace->mutex);
            trace->deleted = true;
        }
        bool Uninit() override
        {
            QThread* t = QThread::currentThread();
            if (t->objectName() == QLatin1String("FedReleaser") && t->priority() == QThread::IdlePriority)
                ++*seen;
            // Both releases are inside Uninit at once before either returns.
            trace->enter();
            trace->waitFor([this] { return trace->letGo; }, orvtest::kReleaseBoundMs);
            return CAutonomy::Uninit();
        }
    };
    auto seen = std::make_shared<std::atomic<int>>(0);
    auto t1 = std::make_shared<Trace>(), t2 = std::make_shared<Trace>();
    QElapsedTimer timer;
    timer.start();
    new FederateBoxReleaser(FederateBoxRef::create(new UninitBox(t1, seen)));
    new FederateBoxReleaser(FederateBoxRef::create(new UninitBox(t2, seen)));
    // A releaser that waited for its release would sit in the held Uninit
    // for the whole release bound; starting two threads takes milliseconds,
    // a loaded or instrumented machine adds seconds at most.
    EXPECT_LT(timer.elapsed(), orvtest::kReleaseBoundMs / 4) << "creating a releaser never waits for the release";
    EXPECT_FALSE(t1->flag(&Trace::deleted) || t2->flag(&Trace::deleted))
        << "creating a releaser never waits for the release";
    EXPECT_EQ(FederateBoxReleaser::Pending(), 2);
    ASSERT_TRUE(t1->waitFor([&] { return t1->inCall; }, orvtest::kReleaseBoundMs));
    ASSERT_TRUE(t2->waitFor([&] { return t2->inCall; }, orvtest::kReleaseBoundMs))
        << "the second release runs beside the first";
    EXPECT_EQ(seen->load(), 2) << "each on a thread named FedReleaser at idle priority";
    t1->let();
    t2->let();
    waitForReleases();
    EXPECT_TRUE(waitFor([&] { return t1->flag(&Trace::deleted) && t2->flag(&Trace::deleted); }));
}

TEST(BoxRelease, WaitsForTheBoxsOwnCallAndForNoUnrelatedPoolWork)
{
    ZoltDataService* s = ds();
    // Unrelated long work on the global pool (a log download, a zip).
    QSemaphore unrelated;
    std::atomic<bool> unrelatedRunning{false};
    QThreadPool::globalInstance()->start([&] {
        unrelatedRunning = true;
        unrelated.tryAcquire(1, 30000);
    });
    ASSERT_TRUE(waitFor([&] { return unrelatedRunning.load(); }));

    auto trace = std::make_shared<Trace>();
    s->adoptFederateBox(new SlowBox(trace));
    s->removeBookmark(QStringLiteral("bm-1"), QStringLiteral("ch-1"));
    ASSERT_TRUE(trace->waitFor([&] { return trace->inCall; }));

    QElapsedTimer timer;
    timer.start();
    s->releaseFederateBox();
    // A release on the GUI thread would wait for the held call, which lasts
    // the whole release bound.
    EXPECT_LT(timer.elapsed(), orvtest::kReleaseBoundMs / 4) << "the GUI thread never waits for the release";
    EXPECT_FALSE(trace->flag(&Trace::deleted)) << "the GUI thread never waits for the release";
    EXPECT_EQ(s->federateBox(), nullptr);
    ASSERT_TRUE(trace->waitFor([&] { return trace->aborted; }, orvtest::kReleaseBoundMs))
        << "the releaser aborts the box's requests first";
    pump(300);
    EXPECT_FALSE(trace->flag(&Trace::deleted)) << "deleted while a call was still running on it";

    trace->let();
    // Released while the unrelated task still runs.
    EXPECT_TRUE(waitFor([&] { return trace->flag(&Trace::deleted); }, orvtest::kReleaseBoundMs))
        << "the release waited for unrelated pool work";
    EXPECT_FALSE(trace->flag(&Trace::deletedInCall));
    unrelated.release();
    waitForReleases();
}

TEST(BoxRelease, ALateResultOfABoxGoneIsDroppedEvenWithANewBoxAtItsAddress)
{
    ZoltDataService* s = ds();
    s->setSpareDataReady(false);
    auto trace = std::make_shared<Trace>();
    SlowBox box(trace);
    IFederateBox* before = s->replaceFederateBox(&box);
    const auto statusBefore = s->lastFailoverGroupStatus();
    s->onNotifyFailoverStatus(11); // asks the box for the group status on the pool
    ASSERT_TRUE(trace->waitFor([&] { return trace->inCall; }));
    // The session ends and a new one starts whose box happens to be
    // allocated where the old one was.
    s->replaceFederateBox(nullptr);
    s->replaceFederateBox(&box);
    trace->let();
    ASSERT_TRUE(trace->waitFor([&] { return !trace->inCall; }));
    QThreadPool::globalInstance()->waitForDone(10000);
    const QStringList log = orvtest::captureLog([] { pump(100); });
    EXPECT_EQ(s->lastFailoverGroupStatus(), statusBefore) << "the old box's answer reached the new session";
    EXPECT_EQ(log.filter(QStringLiteral("drop group status from a released federate box")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    s->replaceFederateBox(before);
}

TEST(BoxRelease, AQueuedFailoverAnswerOfAReleasedBoxIsDropped)
{
    ZoltDataService* s = ds();
    s->setIsFederate(false);
    auto* direct = dynamic_cast<CAutonomy*>(s->createFederateBox(0));
    ASSERT_NE(direct, nullptr);
    auto late = std::make_shared<FailOverGroup>();
    late->success = true;
    late->info.active_server_ipaddr = "10.9.9.9";
    // Queued to the GUI thread; the session ends and the next one's box is
    // made before it is delivered.
    emit direct->queryFailoverGroupStatusCompleted(late);
    s->releaseFederateBox();
    ASSERT_NE(s->createFederateBox(0), nullptr);
    const QStringList log = orvtest::captureLog([] { pump(200); });
    EXPECT_NE(s->proVodizFailoverInfo()->property("activeServerIPaddr").toString(), QStringLiteral("10.9.9.9"))
        << "the released box's answer reached the next session";
    EXPECT_EQ(log.filter(QStringLiteral("drop group status from a released federate box")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    s->releaseFederateBox();
    waitForReleases();
}

TEST(Logout, EmptiesEveryNoticeQueueAndBuildsNothingOfTheOldSessionLater)
{
    ZoltDataService* s = ds();
    s->adoptFederateBox(new SlowBox(std::make_shared<Trace>()));
    s->setSessionId(QStringLiteral("queue-session"));
    s->setQuickDataReady(true);
    // A box thread queues one notice of every kind; the GUI thread has not
    // drained them when the logout runs.
    std::thread([s] {
        ArdunServerInfo cameras;
        cameras.notice_reason.type = ZoltDataService::Channel_List;
        cameras.notice_reason.action = 3000;
        auto ch = std::make_shared<ChannelInformation::ChannelObj>();
        ch->channel_guid = "late-camera";
        ch->retrieve = 0;
        cameras.channel_information.channel_list.push_back(ch);
        s->OnFederateBoxDataReady(&cameras);

        ArdunServerInfo views;
        views.notice_reason.type = ZoltDataService::View_Layout;
        views.notice_reason.action = 5002;
        views.view = std::make_shared<UserAddedResource::View>();
        auto v = std::make_shared<UserAddedResource::View::ViewObj>();
        v->guid = "late-view";
        views.view->view_list.push_back(v);
        s->OnFederateBoxDataReady(&views);

        ArdunServerInfo emaps;
        emaps.notice_reason.type = ZoltDataService::EMap;
        emaps.notice_reason.action = 7002;
        emaps.emap = std::make_shared<UserAddedResource::EMap>();
        auto e = std::make_shared<UserAddedResource::EMap::EMapObj>();
        e->guid = "late-emap";
        emaps.emap->emap_list.push_back(e);
        s->OnFederateBoxDataReady(&emaps);

        RealtimeEvent::LogList logs{std::make_shared<RealtimeEvent::LogObj>()};
        s->OnLogReceived(&logs);
        RealtimeEvent::ChannelStatusList status{std::make_shared<RealtimeEvent::ChannelStatusObj>()};
        s->OnChannelStatusReceived(&status);
    }).join();
    const QMap<QString, int> queued = s->pendingNoticeCounts();
    EXPECT_GT(queued.value(QStringLiteral("viewChanges")), 0) << "the fixture queues a view change";
    EXPECT_GT(queued.value(QStringLiteral("emapChanges")), 0) << "the fixture queues an e-map change";

    s->logout();
    const QMap<QString, int> left = s->pendingNoticeCounts();
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString() << " left after logout";
    pump(1500);
    EXPECT_TRUE(s->channelTable().isEmpty());
    EXPECT_TRUE(s->viewTable().isEmpty());
    EXPECT_TRUE(s->emapTable().isEmpty());
    waitForReleases();
}

TEST(Logout, DuringASlowPtzCallDoesNotFreeTheBoxUnderIt)
{
    ZoltDataService* s = ds();
    auto trace = std::make_shared<Trace>();
    s->adoptFederateBox(new SlowBox(trace));
    s->setSessionId(QStringLiteral("ptz-session")); // a session that logout stops
    // A PTZ worker's call: it waits for the camera, then aborts its request.
    std::atomic<uint> result{7};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = s->ptzControl(QStringLiteral("ch-ptz"), 3);
        done = true;
    });
    ASSERT_TRUE(trace->waitFor([&] { return trace->inCall; }));
    s->logout();
    EXPECT_EQ(s->federateBox(), nullptr);
    ASSERT_TRUE(waitFor([&] { return done.load(); }, 15000));
    worker.join();
    EXPECT_EQ(result.load(), 0xD2000001u) << "the aborted call's own code";
    EXPECT_GE(trace->idAborts.load(), 1) << "the worker aborts its own request after the call";
    EXPECT_EQ(trace->usedAfterDelete.load(), 0) << "the worker used the box after it was deleted";
    ASSERT_TRUE(waitFor([&] { return trace->flag(&Trace::deleted); }, orvtest::kReleaseBoundMs));
    waitForReleases();
}

// The time-lapse client as the data service reaches it: by member names.
class FakeTimelapse : public QObject {
    Q_OBJECT
public:
    QStringList calls;
signals:
    void listTasksResult(QJsonObject result);
    void currentTaskResult(QJsonObject result);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(QString localPath);
    void downloadFailed(QString errorMessage);
public slots:
    void startPolling() { calls << QStringLiteral("startPolling"); }
    void stopPolling() { calls << QStringLiteral("stopPolling"); }
    void downloadFile(QString, QString) {}
};

TEST(Logout, ResetsTheOldServersGuardAndFailoverPairsAndStopsItsPolls)
{
    ZoltDataService* s = ds();
    auto* guard = qobject_cast<QArdunGuardServerInfo*>(s->guardServerInfoObject());
    ASSERT_NE(guard, nullptr);
    guard->setIsProtected(true);
    guard->setIp(QStringLiteral("10.1.1.7"));
    guard->setServerName(QStringLiteral("guard-1"));
    auto* failover = qobject_cast<QArdunProVodizFailoverInfo*>(s->proVodizFailoverInfo());
    ASSERT_NE(failover, nullptr);
    FailoverGroupInfo pair;
    pair.active_server_ipaddr = "10.1.1.8";
    failover->updateFromGroupInfo(pair);
    FakeTimelapse api;
    QObject* const own = s->timelapseApi();
    s->setTimelapseApi(&api);
    auto* audit = qobject_cast<QArdunUserActionLog*>(s->userActionLog());
    ASSERT_NE(audit, nullptr);
    audit->recheckTimer()->start(60000);
    s->adoptFederateBox(new SlowBox(std::make_shared<Trace>()));
    s->setSessionId(QStringLiteral("timelapse-session"));
    s->logout();
    EXPECT_TRUE(api.calls.contains(QStringLiteral("stopPolling"))) << api.calls.join(',').toStdString();
    EXPECT_FALSE(audit->recheckTimer()->isActive()) << "the old server's audit entries are not posted later";
    EXPECT_FALSE(guard->isProtected()) << "the old server's guard state shown after logout";
    EXPECT_TRUE(guard->ip().isEmpty());
    EXPECT_TRUE(guard->serverName().isEmpty());
    EXPECT_TRUE(failover->property("activeServerIPaddr").toString().isEmpty());
    s->setTimelapseApi(own);
    waitForReleases();
}

TEST(DataServiceBrowser, OutputIsLoggedAndItsEndRaisesBrowserClosed)
{
    ZoltDataService* s = ds();
    QSignalSpy closed(s, &ZoltDataService::browserClosed);
    const QStringList log = orvtest::captureLog([&] {
        s->browserProcess().start(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("echo page-out; echo page-err >&2; exit 3")});
        ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }, 10000));
        s->browserProcess().start(QStringLiteral("/nonexistent/browser-program"), {});
        pump(500);
    });
    const QString all = log.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QLatin1String("page-out"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("page-err"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("browser closed with 3 NormalExit"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("browser process error: FailedToStart"))) << all.toStdString();
}

#include "dataservice_release_test.moc"

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
