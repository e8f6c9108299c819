// Camera commands of a signed-in data service against a scripted session box
// (a real box whose PTZ, tour, recording and bookmark operations the test
// answers): PTZ moves bounded on worker threads and never blocking the GUI
// thread, tours stopped and restored, manual recording and bookmarks.
#include "dataservice_testsupport.h"

#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "sessionbox/cautonomy.h"
#include "videoplayer/threadhandoff.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

// A move that waited for the service's PTZ time-out takes at least that
// long, whatever the load; one that did not finishes far below two thirds of
// it even on a loaded machine.
constexpr int kNotTheTimeoutMs = ZoltDataService::kPtzTimeoutMs * 2 / 3;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

class ScriptedBox : public CAutonomy {
public:
    std::mutex m;
    std::condition_variable cv;
    QStringList calls;
    std::vector<uint32_t> aborted;
    std::atomic<uint32_t> answer{0};
    std::atomic_bool hang{false}; // PTZ moves wait until released
    std::vector<int> lastPresets;
    std::shared_ptr<UserAddedResource::MetaData::MetaDataObj> bookmark;

    void record(const QString& call)
    {
        std::lock_guard<std::mutex> l(m);
        calls << call;
        cv.notify_all();
    }
    // Calls so far whose text starts with `prefix` (left in the list).
    int count(const QString& prefix)
    {
        std::lock_guard<std::mutex> l(m);
        return int(calls.filter(QRegularExpression("^" + QRegularExpression::escape(prefix))).size());
    }
    QStringList taken()
    {
        std::lock_guard<std::mutex> l(m);
        return std::exchange(calls, {});
    }
    void release()
    {
        std::lock_guard<std::mutex> l(m);
        hang = false;
        cv.notify_all();
    }
    uint32_t move(const QString& call)
    {
        record(call);
        std::unique_lock<std::mutex> l(m);
        cv.wait_for(l, std::chrono::seconds(10), [&] { return !hang; });
        return answer.load();
    }
    uint32_t AbortCGI(uint32_t id) override
    {
        std::lock_guard<std::mutex> l(m);
        aborted.push_back(id);
        return 0;
    }
    uint32_t PTZControl(uint32_t, std::string& ch, int32_t c) override
    {
        return move(QString("control %1 %2").arg(QString::fromStdString(ch)).arg(c));
    }
    uint32_t PTZStartMove(uint32_t, std::string& ch, PTZcommand::NVR_PTZ_ACTION a) override
    {
        return move(QString("start %1 %2").arg(QString::fromStdString(ch)).arg(int(a)));
    }
    uint32_t PTZGoToPreset(uint32_t, std::string& ch, int32_t i) override
    {
        record(QString("preset %1 %2").arg(QString::fromStdString(ch)).arg(i));
        return 0;
    }
    uint32_t PTZEnableAutoCruising(uint32_t, std::string& ch, bool on) override
    {
        record(QString("tour %1 %2").arg(QString::fromStdString(ch)).arg(on));
        return answer;
    }
    uint32_t PTZSetAutoCruisingPresetList(
        uint32_t, std::string& ch, bool on,
        std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>& list,
        bool stop) override
    {
        {
            std::lock_guard<std::mutex> l(m);
            lastPresets.clear();
            for (const auto& p : list)
                lastPresets.push_back(p->preset_index);
        }
        record(QString("presets %1 %2 %3 %4").arg(QString::fromStdString(ch)).arg(on).arg(list.size()).arg(stop));
        return answer;
    }
    uint32_t EnableManualRecording(uint32_t, const std::string& ch, bool on) override
    {
        record(QString("record %1 %2").arg(QString::fromStdString(ch)).arg(on));
        return 0;
    }
    uint32_t AddBookmark(const std::shared_ptr<UserAddedResource::MetaData::MetaDataObj>& b) override
    {
        {
            std::lock_guard<std::mutex> l(m);
            bookmark = b;
        }
        record("bookmark add");
        return 0;
    }
    uint32_t RemoveBookmark(const std::string& id, const std::string& ch) override
    {
        record(QString("bookmark remove %1 %2").arg(QString::fromStdString(id), QString::fromStdString(ch)));
        return 0;
    }
};

using Preset = ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset;

void giveTour(QArdunChannel* ch, bool enable, bool stopWhenPtzing, std::vector<int> presets)
{
    ChannelInformation::ChannelObj::AutoCruisingInfo info;
    info.enabled = enable;
    for (int p : presets) {
        auto rec = std::make_shared<Preset>();
        rec->preset_index = p;
        rec->interval = 10;
        info.auto_cruising_list.push_back(rec);
    }
    ch->autoCruisingInfo()->updateFromRecord(info);
    ch->autoCruisingInfo()->setStopWhenPtzing(stopWhenPtzing);
}

class Ptz : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        real = ds()->federateBox();
        ds()->replaceFederateBox(box);
        id = ds()->getChannelIdList().value(0);
        channel = ds()->getChannel(id);
        ASSERT_TRUE(channel && channel->autoCruisingInfo());
    }
    void TearDown() override
    {
        box->release();
        QThreadPool::globalInstance()->waitForDone(10000);
        orvtest::pump(50);
        ds()->replaceFederateBox(real);
        delete box;
    }
    // A PTZ move as the PTZ worker makes it: off the GUI thread, while the
    // GUI thread's event loop runs for the tour stop it posts.
    template <typename F> uint onWorker(F f)
    {
        uint result = 0;
        std::atomic_bool done{false};
        std::thread t([&] {
            result = f();
            done = true;
        });
        while (!done)
            orvtest::pump(10);
        t.join();
        return result;
    }
    IFederateBox* real = nullptr;
    ScriptedBox* box = new ScriptedBox;
    QString id;
    QArdunChannel* channel = nullptr;
};

} // namespace

TEST_F(Ptz, MovesOnWorkersWaitBoundedAndTheGuiThreadNever)
{
    giveTour(channel, false, false, {});
    box->answer = 0x42;
    EXPECT_EQ(onWorker([&] { return ds()->ptzControl(id, 3); }), 0x42u);
    EXPECT_EQ(box->taken(), QStringList({"control " + id + " 3"}));
    EXPECT_EQ(box->aborted.size(), 1u) << "every wait ends with an abort of its request";

    // A box that does not answer: 1 after the time-out, the request aborted.
    box->hang = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(onWorker([&] { return ds()->PTZStartMove(id, PTZcommand::NVR_PTZ_ACTION(0)); }), 1u);
    EXPECT_GE(clock.elapsed(), 5900);
    EXPECT_EQ(box->aborted.size(), 2u);
    EXPECT_NE(box->aborted[0], box->aborted[1]);

    // On the GUI thread the move starts and the call returns at once.
    clock.restart();
    EXPECT_EQ(ds()->ptzControl(id, 1), 1u);
    EXPECT_LT(clock.elapsed(), kNotTheTimeoutMs) << "the GUI thread waited for the hung box";
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("control " + id + " 1") == 1; }, 10000));
    EXPECT_EQ(ds()->ptzControl(QString(), 1), 1u);
    box->release();
}

// The pool as small as on a one-core machine: a command's own request waits
// in the pool its caller took a thread of.
class OneThreadPool {
public:
    OneThreadPool() : m_was(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneThreadPool()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        QThreadPool::globalInstance()->setMaxThreadCount(m_was);
    }

private:
    int m_was;
};

// A move made on the pool's only thread (as the automation's PTZ calls are)
// is answered as soon as the box answers, not given up on after the whole
// time-out.
TEST_F(Ptz, AMoveMadeOnThePoolsOnlyThreadIsAnswered)
{
    giveTour(channel, false, false, {});
    const OneThreadPool one;
    box->answer = 0;
    std::atomic<uint> got{99};
    QElapsedTimer clock;
    clock.start();
    videoplayer::startOnPool([&] { got = ds()->PTZStartMove(id, PTZcommand::NVR_PTZ_ACTION(2)); });
    ASSERT_TRUE(orvtest::waitFor([&] { return got != 99; }, 10000));
    EXPECT_EQ(got, 0u);
    EXPECT_LT(clock.elapsed(), kNotTheTimeoutMs) << "answered only after the whole time-out";
    EXPECT_EQ(box->taken(), QStringList({"start " + id + " 2"}));
}

// A move whose request had not started when the wait ran out is reported
// failed and never reaches the camera afterwards (a late start would move it
// with no stop to follow).
TEST_F(Ptz, AMoveThatRanOutBeforeItStartedNeverReachesTheCamera)
{
    giveTour(channel, false, false, {});
    const OneThreadPool one;
    box->answer = 0;
    // Two jobs hold the pool: its only thread, and the one the waiting
    // caller lends it.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The pool's own end (waitForDone) is a Qt lock, which the thread
    // checker does not see: each job says it is done with this test's
    // locals here, and the test waits for that before they go.
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i)
        videoplayer::startOnPool([&] {
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait_for(l, std::chrono::seconds(20), [&] { return open; });
            }
            ++finished;
        });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(onWorker([&] { return ds()->PTZStartMove(id, PTZcommand::NVR_PTZ_ACTION(3)); }), 1u);
    EXPECT_GE(clock.elapsed(), 5900);
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(orvtest::waitFor([&] { return finished.load() == 2; }, 10000));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    EXPECT_EQ(box->count("start "), 0) << box->taken().join(", ").toStdString();
}

TEST_F(Ptz, MovesStopARunningTourFocusDoesNot)
{
    giveTour(channel, true, true, {});
    QSignalSpy failed(ds(), &ZoltDataService::ptzAutoCruisingFailed);
    box->answer = 0;
    onWorker([&] { return ds()->ptzControl(id, 10); }); // focus
    orvtest::pump(50);
    EXPECT_TRUE(channel->autoCruisingInfo()->enable());
    EXPECT_EQ(box->count("tour"), 0);
    box->answer = 0x99; // the stop fails: silent
    onWorker([&] { return ds()->ptzControl(id, 2); });
    ASSERT_TRUE(orvtest::waitFor([&] { return !channel->autoCruisingInfo()->enable(); }, 3000));
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("tour " + id + " 0") == 1; }, 3000));
    orvtest::pump(100);
    EXPECT_EQ(failed.count(), 0);

    // Home and presets stop the tour too.
    giveTour(channel, true, true, {});
    box->answer = 0;
    ds()->ptzGoToPreset(id, 4);
    EXPECT_FALSE(channel->autoCruisingInfo()->enable());
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("preset " + id + " 4") == 1; }, 3000));
}

TEST_F(Ptz, RefusedToursPutTheChannelBack)
{
    QSignalSpy failed(ds(), &ZoltDataService::ptzAutoCruisingFailed);
    giveTour(channel, false, false, {1, 2});
    box->answer = 0x91000001;
    ds()->ptzEnableAutoCruising(id, true);
    EXPECT_TRUE(channel->autoCruisingInfo()->enable()) << "shown at once";
    ASSERT_TRUE(orvtest::waitFor([&] { return failed.count() == 1; }, 3000));
    EXPECT_FALSE(channel->autoCruisingInfo()->enable());
    EXPECT_EQ(failed.at(0).at(0).toString(), id);
    EXPECT_TRUE(failed.at(0).at(1).toBool());
    EXPECT_EQ(failed.at(0).at(2).toUInt(), 0x91000001u);
    EXPECT_EQ(box->taken(), QStringList({"presets " + id + " 1 2 0"}));
    // (The refusal came back after the request was made.)

    // An edited tour the server refuses: enable, stop flag and presets back.
    ds()->clearAutoCruisingPresetList();
    ds()->addAutoCruisingPresetList(true, 7, 20);
    ds()->addAutoCruisingPresetList(false, 8, 30);
    ds()->setAutoCruisingPresetList(id, true, true);
    EXPECT_EQ(channel->autoCruisingInfo()->presets().size(), 2);
    EXPECT_EQ(channel->autoCruisingInfo()->presets().at(0)->presetIndex(), 7);
    ASSERT_TRUE(orvtest::waitFor([&] { return failed.count() == 2; }, 3000));
    EXPECT_FALSE(channel->autoCruisingInfo()->enable());
    EXPECT_FALSE(channel->autoCruisingInfo()->stopWhenPtzing());
    ASSERT_EQ(channel->autoCruisingInfo()->presets().size(), 2);
    EXPECT_EQ(channel->autoCruisingInfo()->presets().at(0)->presetIndex(), 1);
    EXPECT_EQ(channel->autoCruisingInfo()->presets().at(1)->presetIndex(), 2);

    // Without a clear the next send carries the earlier rows too.
    box->answer = 0;
    ds()->addAutoCruisingPresetList(false, 9, 30);
    ds()->setAutoCruisingPresetList(id, true, false);
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("presets") == 2; }, 3000));
    EXPECT_EQ(box->lastPresets, std::vector<int>({7, 8, 9}));
    orvtest::pump(100);
    EXPECT_EQ(failed.count(), 2);
    EXPECT_TRUE(channel->autoCruisingInfo()->enable());

    // A tour without presets is switched without a result.
    giveTour(channel, false, false, {});
    box->answer = 0x1;
    ds()->ptzEnableAutoCruising(id, true);
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("tour " + id + " 1") == 1; }, 3000));
    orvtest::pump(100);
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(Ptz, ManualRecordingAndBookmarks)
{
    ds()->enableAllManualRecording(true);
    QStringList expected;
    for (const QString& ch : ds()->channelTable().keys())
        expected << "record " + ch + " 1";
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("record") == int(expected.size()); }, 3000));
    QStringList got = box->taken();
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);

    // Callers give milliseconds; the record carries seconds.
    ds()->addBookmark(id, 1'700'000'123'456, "  Door opened ", "note");
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("bookmark add") == 1; }, 3000));
    const auto bookmark = [&] {
        std::lock_guard<std::mutex> lock(box->m);
        return box->bookmark;
    }();
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->utc_time, 1'700'000'123u);
    EXPECT_EQ(bookmark->Name, "Door opened");
    EXPECT_EQ(bookmark->Description, "note");
    ASSERT_EQ(bookmark->channel_guid_list.size(), 1u);
    EXPECT_EQ(QString::fromStdString(bookmark->channel_guid_list[0]->guid), id);
    EXPECT_EQ(QString::fromStdString(bookmark->channel_guid_list[0]->channel_name), channel->channelName());
    ds()->addBookmark("no-such-camera", 1, "x", "");
    ds()->removeBookmark("BM-1", id);
    ASSERT_TRUE(orvtest::waitFor([&] { return box->count("bookmark remove BM-1 " + id) == 1; }, 3000));
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
