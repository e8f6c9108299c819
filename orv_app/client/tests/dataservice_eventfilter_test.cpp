// The alarm panels' live event filter over the data service's real live list:
// which entries a quick filter and a camera restriction let through, and how
// the rows follow additions, repeats, overwrites and clearing without a
// rebuild; made from QML, where a filter bound before completion applies at
// completion.
#include "clienttestsupport.h"
#include "qmlclienttestsupport.h"
#include "dataservice/liveeventfiltermodel.h"
#include "serverobjects/qarduneventlog.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

orvtest::ClientQmlProgram g_program;

ZoltDataService* ds() { return ZoltDataService::instance(); }

QVariantMap config(const char* json) { return QJsonDocument::fromJson(json).toVariant().toMap(); }

// Guids of the rows, top first.
QStringList rows(const LiveEventFilterProxyModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r), LiveEventFilterProxyModel::GuidRole).toString();
    return out;
}

// The newest entry's guid (client-made entries are appended).
QString added(const char* channel, int id, qlonglong ts)
{
    ds()->addLog(QString::fromLatin1(channel), id, ts, 1);
    return ds()->logList().last()->guid();
}

struct Live : testing::Test {
    void SetUp() override
    {
        ds()->removeAllLog();
        GlobalData::instance()->setMaxLogCount(99);
    }
    void TearDown() override { ds()->removeAllLog(); }
};

} // namespace

TEST_F(Live, FiltersAcceptByTypeAndCamera)
{
    const QString motionA = added("camA", 0x20010001, 1000);
    const QString motionB = added("camB", 0x20010001, 1001);
    const QString alarmA = added("camA", 0x20020001, 1002);
    const QString lostA = added("camA", 0x20050001, 1003);
    const QString humanB = added("camB", 0x2006000E, 1004);
    const QStringList all{motionA, motionB, alarmA, lostA, humanB};

    const struct {
        const char* what;
        const char* json;
        QStringList want;
    } table[] = {
        {"no filter", "{}", all},
        {"one full code", R"({"20010001":{"all":{"display":true}}})", {motionA, motionB}},
        {"upper half", R"({"2005":{"all":{"display":true}}})", {lostA}},
        {"all wins over a camera", R"({"20010001":{"all":{"display":false},"camA":{"display":true}}})", {}},
        {"per camera", R"({"20010001":{"camA":{"display":true}},"2006000e":{"camB":{"display":true}}})", {motionA, humanB}},
        {"display missing is off", R"({"20020001":{"all":{}}})", {}},
    };
    LiveEventFilterProxyModel m;
    m.componentComplete();
    for (const auto& row : table) {
        m.setFilterConfig(config(row.json));
        EXPECT_EQ(rows(m), row.want) << row.what;
        EXPECT_EQ(m.count(), row.want.size()) << row.what;
    }

    m.setFilterConfig({});
    const struct {
        bool enabled;
        QStringList ids;
        QStringList want;
    } cameras[] = {
        {true, {}, {}},
        {true, {"camB"}, {motionB, humanB}},
        {false, {"camB"}, all},
    };
    for (const auto& c : cameras) {
        m.setChannelFilter(c.enabled, c.ids);
        EXPECT_EQ(rows(m), c.want) << c.enabled << " " << c.ids.join(',').toStdString();
    }

    // Rows read the data service's entries; outside the list: nothing.
    EXPECT_EQ(m.getEventAt(0), ds()->getLogByGuid(motionA));
    EXPECT_EQ(m.data(m.index(2), LiveEventFilterProxyModel::EventLogPtrRole).value<QObject*>(), ds()->getLogByGuid(alarmA));
    EXPECT_EQ(m.getEventAt(5), nullptr);
    EXPECT_EQ(m.findRowByGuid(lostA), 3);
    EXPECT_EQ(m.findRowByGuid(QStringLiteral("nope")), -1);
    EXPECT_EQ(m.roleNames().value(656), QByteArray("guid"));
    EXPECT_EQ(m.roleNames().value(657), QByteArray("eventLogPtr"));
}

TEST_F(Live, RowsFollowTheListWithoutRebuilding)
{
    LiveEventFilterProxyModel m;
    m.setFilterConfig(config(R"({"2001":{"all":{"display":true}}})"));
    m.componentComplete();
    QSignalSpy applied(&m, &LiveEventFilterProxyModel::filterApplied);
    QSignalSpy count(&m, &LiveEventFilterProxyModel::countChanged);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    const QString first = added("camA", 0x20010001, 1000);
    added("camA", 0x20020001, 1001); // filtered out
    const QString second = added("camB", 0x20010001, 1002);
    EXPECT_EQ(rows(m), (QStringList{second, first}));
    EXPECT_EQ(count.count(), 2);

    // A repeat at the top refreshes row 0; one further down moves up.
    m.onLogRepeated(second, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    m.onLogRepeated(first, true);
    EXPECT_EQ(rows(m), (QStringList{first, second}));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(count.count(), 2) << "a move keeps the count";
    EXPECT_EQ(m.findRowByGuid(second), 1);

    // A full list overwrites its oldest entry: removed, then back on top.
    GlobalData::instance()->setMaxLogCount(3);
    const QString reused = ds()->logList().first()->guid();
    ASSERT_EQ(reused, first);
    ds()->addLog(QStringLiteral("camB"), 0x20010001, 2000, 1);
    EXPECT_EQ(rows(m), (QStringList{first, second}));
    EXPECT_EQ(m.data(m.index(0), LiveEventFilterProxyModel::EventLogPtrRole).value<QArdunEventLog*>()->channelID(),
              QStringLiteral("camB"));

    // Writing the same filter again does nothing; clearing empties.
    m.setFilterConfig(config(R"({"2001":{"all":{"display":true}}})"));
    EXPECT_EQ(applied.count(), 0);
    ds()->removeAllLog();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.findRowByGuid(first), -1);
}

TEST_F(Live, AFilterBoundInQmlAppliesAtCompletion)
{
    added("camA", 0x20010001, 1000);
    const QString alarm = added("camA", 0x20020001, 1001);
    QQmlComponent component(g_program.engine());
    component.setData(R"(import QtQuick
import com.zolt.ardundata
LiveEventFilterProxyModel { filterConfig: ({"20020001": {"all": {"display": true}}}) })",
                      QUrl());
    std::unique_ptr<QObject> o(component.create());
    ASSERT_TRUE(o) << component.errorString().toStdString();
    auto* m = qobject_cast<LiveEventFilterProxyModel*>(o.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(rows(*m), QStringList{alarm});
    EXPECT_EQ(o->property("count").toInt(), 1);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!g_program.start("dataservice_eventfilter_test"))
        return 2;
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
