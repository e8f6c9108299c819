// The alarm panels' live event filter under QAbstractItemModelTester (fatal on
// the first broken model rule), fed by the live-log notices the simulator's
// demo server pushes to the signed-in data service: new events, repeats that
// fold into an entry, a full list overwriting its oldest entries, filter
// changes and the list cleared. After every step both models (a quick filter
// and a camera restriction) show what a model built afresh from the list
// shows.
#include "dataservice_testsupport.h"
#include "support/simcontroljson.h"

#include "dataservice/liveeventfiltermodel.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qarduneventlog.h"
#include "settings/zoltsetting.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QVariantMap config(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap();
}

QStringList rowsOf(const LiveEventFilterProxyModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r), LiveEventFilterProxyModel::GuidRole).toString();
    return out;
}

struct Event {
    int id;
    int camera; // index into the sorted camera ids
    QString arg;
    qint64 ms;
};

class LiveFilter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        // Events of cameras without the live right are dropped: wait for the rights.
        ASSERT_TRUE(orvtest::waitFor(
            [] {
                int live = 0;
                for (const QString& id : ds()->channelTable().keys())
                    if (QArdunChannelRight* r = ds()->accessright()->getArdunChannelRight(id); r && r->videoRight())
                        ++live;
                return live == 4;
            },
            15000));
        for (QArdunChannel* c : ds()->channelTable())
            cams << c->channelID();
        std::sort(cams.begin(), cams.end());
        merge = ZoltSetting::instance()->mergeConsecutiveEvent();
        ZoltSetting::instance()->setMergeConsecutiveEvent(true);
        ZoltSetting::instance()->setEventEnabledRule(QStringLiteral("{}"));
        GlobalData::instance()->setMaxLogCount(99);
        ds()->removeAllLog();
    }
    void TearDown() override
    {
        ds()->removeAllLog();
        GlobalData::instance()->setMaxLogCount(99);
        ZoltSetting::instance()->setMergeConsecutiveEvent(merge);
    }

    // One live-log notice carrying `events`; returns once the data service
    // has taken every one in (as a new entry or a repeat).
    ::testing::AssertionResult push(const QList<Event>& events)
    {
        QSignalSpy added(ds(), &ZoltDataService::logAdded);
        QSignalSpy repeated(ds(), &ZoltDataService::logRepeated);
        QJsonArray list;
        for (const Event& e : events)
            list.append(orvtest::liveLogEvent(e.id, cams.value(e.camera), e.arg, 1700000000000LL + e.ms));
        const QJsonObject notice = orvtest::liveLogNotice(list, QStringLiteral("filter-%1").arg(++pushes));
        orvtest::simControlJson(*g_sim, "POST", "/notices", notice);
        if (!orvtest::waitFor([&] { return added.count() + repeated.count() >= events.size(); }, 15000))
            return ::testing::AssertionFailure() << "taken in " << added.count() + repeated.count() << " of "
                                                 << events.size();
        return ::testing::AssertionSuccess();
    }

    QStringList cams;
    bool merge = false;
    int pushes = 0;
};

} // namespace

TEST_F(LiveFilter, FollowsTheServersEventsUnderTheModelTester)
{
    LiveEventFilterProxyModel quick, cameras;
    QAbstractItemModelTester quickTester(&quick, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester camerasTester(&cameras, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString motionAll = QStringLiteral(R"({"20010001":{"all":{"display":true}},"20020001":{"%1":{"display":true}}})")
                                  .arg(cams.value(1));
    quick.setFilterConfig(config(motionAll));
    cameras.setChannelFilter(true, {cams.value(0), cams.value(2)});
    quick.componentComplete();
    cameras.componentComplete();
    QSignalSpy quickMoves(&quick, &QAbstractItemModel::rowsMoved);
    QSignalSpy quickRemoves(&quick, &QAbstractItemModel::rowsRemoved);

    // What both models show must be what a model made now from the list shows.
    auto consistent = [&](const char* step) {
        LiveEventFilterProxyModel freshQuick, freshCameras;
        freshQuick.setFilterConfig(quick.filterConfig());
        freshCameras.setChannelFilter(true, {cams.value(0), cams.value(2)});
        freshQuick.componentComplete();
        freshCameras.componentComplete();
        EXPECT_EQ(rowsOf(quick), rowsOf(freshQuick)) << step;
        EXPECT_EQ(rowsOf(cameras), rowsOf(freshCameras)) << step;
        EXPECT_EQ(quick.count(), freshQuick.rowCount()) << step;
    };

    // New events: motion and alarm input over the four cameras, a video
    // loss that neither filter of the quick model names.
    QList<Event> first;
    const int ids[] = {0x20010001, 0x20020001, 0x20050001};
    for (int i = 0; i < 12; ++i)
        first << Event{ids[i % 3], i % 4, QStringLiteral("e%1").arg(i), 1000LL * i};
    ASSERT_TRUE(push(first));
    ASSERT_EQ(ds()->logCount(), 12);
    consistent("new events");
    EXPECT_EQ(quick.count(), 4 + 1); // four motions, one alarm input of the second camera
    EXPECT_EQ(cameras.count(), 6);   // the first and third camera's six events

    // Repeats of older entries (same camera, type and text within 15 s) move
    // their rows to the top.
    ASSERT_TRUE(push({Event{0x20010001, 0, QStringLiteral("e0"), 12000}, Event{0x20010001, 3, QStringLiteral("e3"), 12500}}));
    EXPECT_EQ(ds()->logCount(), 12);
    EXPECT_GE(quickMoves.count(), 1);
    consistent("repeats");

    // Filter changes rebuild; a camera filter with other cameras, then none.
    quick.setFilterConfig(config(QStringLiteral(R"({"2005":{"all":{"display":true}}})")));
    consistent("video loss only");
    EXPECT_EQ(quick.count(), 4);
    quick.setFilterConfig(config(motionAll));
    cameras.setChannelFilter(true, {cams.value(3)});
    EXPECT_EQ(rowsOf(cameras).size(), 3);
    cameras.setChannelFilter(true, {cams.value(0), cams.value(2)});
    consistent("filters back");

    // A full list: each new event overwrites the oldest entry (its row goes,
    // the entry comes back on top as the new event).
    GlobalData::instance()->setMaxLogCount(12);
    QList<Event> more;
    for (int i = 0; i < 8; ++i)
        more << Event{ids[i % 2], i % 4, QStringLiteral("f%1").arg(i), 20000LL + 1000LL * i};
    ASSERT_TRUE(push(more));
    EXPECT_EQ(ds()->logCount(), 12);
    EXPECT_GE(quickRemoves.count(), 1);
    consistent("overwrites");

    // Cleared: both models empty.
    ds()->removeAllLog();
    EXPECT_EQ(quick.rowCount(), 0);
    EXPECT_EQ(cameras.rowCount(), 0);
    ASSERT_TRUE(push({Event{0x20010001, 2, QStringLiteral("g"), 40000}}));
    EXPECT_EQ(quick.rowCount(), 1);
    EXPECT_EQ(cameras.rowCount(), 1);
    consistent("after clearing");
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
