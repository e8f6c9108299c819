// The view dialogs offscreen on the data service signed in to the
// simulator's demo server (two server views): the sequential mode settings
// (interval table, header check box, moves, the two-view minimum, what Save
// stores and tells), the time-divided playback range and the all-camera
// view prompt.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "settings/viewsortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

orvtest::ClientQmlProgram g_program;
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QVariant eval(QObject* scope, const QString& expression)
{
    return orvtest::evalIn(scope, expression);
}

// A dialog window reports its visibility after show() and hide() return, and
// its open and close handlers run on that report (dialogShown follows it).
::testing::AssertionResult shown(QObject* dialog, bool visible)
{
    if (orvtest::waitFor([&] { return dialog->property("dialogShown").toBool() == visible; }, 10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the dialog did not become " << (visible ? "visible" : "hidden");
}

void show(QObject* dialog)
{
    QMetaObject::invokeMethod(dialog, "showAtCenter");
    EXPECT_TRUE(shown(dialog, true));
}

std::unique_ptr<QObject> make(const char* document)
{
    QQmlComponent component(g_program.engine());
    component.setData(QByteArray("import QtQuick\nimport \"qrc:/dialog\"\n") + document,
                      QUrl(QStringLiteral("qrc:/viewdialogs_test.qml")));
    std::unique_ptr<QObject> o(component.create());
    if (!o)
        ADD_FAILURE() << component.errorString().toStdString();
    return o;
}

QStringList serverViews()
{
    QStringList ids;
    for (const QString& id : ds()->getViewIdList())
        if (!ds()->getViewById(id)->isLocal() && !ds()->getViewById(id)->isFolder())
            ids << id;
    return ids;
}

class ViewDialogs : public ::testing::Test {
protected:
    void TearDown() override
    {
        dialog.reset();
        for (const QString& id : ds()->getViewIdList())
            if (ds()->getViewById(id)->isLocal())
                ds()->removeView(id);
        ds()->setupSequentialViewList({});
        orvtest::pump(50);
    }
    void openSequential(bool running = false)
    {
        dialog = make("SequentialModeSettingsDialog {}");
        ASSERT_TRUE(dialog);
        dialog->setProperty("isSequentailOn", running);
        show(dialog.get());
    }
    QVariant js(const QString& e) { return eval(dialog.get(), e); }
    std::unique_ptr<QObject> dialog;
};

} // namespace

TEST_F(ViewDialogs, StoredIntervalsPickAPresetOrTheNearestOne)
{
    struct Case {
        int ms;
        bool custom;
        const char* field;
        const char* preset;
    };
    const std::vector<Case> cases = {
        {10000, false, "10", "10 secs"}, {20000, true, "20", "15 secs"}, {4000, true, "4", "3 secs"}, // tie: first
        {1000, true, "3", "3 secs"},     {150000, false, "150", "150 secs"}, {2000000, true, "999", "150 secs"},
        {12400, true, "12", "10 secs"},
    };
    openSequential();
    for (const Case& c : cases) {
        js(QStringLiteral("applyInterval(%1)").arg(c.ms));
        EXPECT_EQ(c.custom, dialog->property("customMode").toBool()) << c.ms;
        EXPECT_EQ(c.field, dialog->property("customText").toString()) << c.ms;
        EXPECT_EQ(c.preset, js("presets[presetIndex].text").toString()) << c.ms;
    }
    // Opening reads the setting.
    ZoltSetting::instance()->setProperty("sequentialInterval", 45000);
    QMetaObject::invokeMethod(dialog.get(), "close");
    ASSERT_TRUE(shown(dialog.get(), false));
    show(dialog.get());
    EXPECT_FALSE(dialog->property("customMode").toBool());
    EXPECT_EQ("45 secs", js("presets[presetIndex].text").toString());

    // A custom value outside 3-999 cannot be saved.
    struct Field {
        const char* text;
        bool saves;
    };
    dialog->setProperty("customMode", true);
    for (const Field& f : std::vector<Field>{{"2", false}, {"3", true}, {"999", true}, {"", false}, {"0", false}, {"45", true}}) {
        dialog->setProperty("customText", f.text);
        EXPECT_EQ(f.saves, dialog->property("saveEnabled").toBool()) << f.text;
    }
}

TEST_F(ViewDialogs, TicksMoveServerViewsIntoTheTourAndSaveStoresIt)
{
    const QStringList servers = serverViews();
    ASSERT_EQ(2, servers.size());
    const QString local = ds()->addEmptyView("T local");
    orvtest::pump(20);
    openSequential();
    EXPECT_EQ(2, dialog->property("selectableCount").toInt()); // the local view is not offered
    EXPECT_EQ(0, dialog->property("headerState").toInt());
    js(QStringLiteral("setTicked('%1', true)").arg(servers.at(0)));
    EXPECT_EQ(1, dialog->property("headerState").toInt()); // part
    js("headerClicked()");
    EXPECT_EQ(2, dialog->property("headerState").toInt()); // part -> all
    js("headerClicked()");
    EXPECT_EQ(0, dialog->property("headerState").toInt()); // all -> none
    js("headerClicked()");
    EXPECT_EQ(2, dialog->property("tickedCount").toInt());
    js(QStringLiteral("setTicked('%1', true)").arg(local)); // never ticks
    EXPECT_EQ(2, dialog->property("tickedCount").toInt());

    js("moveRight()");
    EXPECT_EQ(2, js("tourIds().length").toInt());
    EXPECT_EQ(0, dialog->property("headerState").toInt());
    EXPECT_EQ(0, dialog->property("selectableCount").toInt());
    js(QStringLiteral("addToList('%1')").arg(local)); // a local view is never added
    js(QStringLiteral("addToList('%1')").arg(servers.at(0))); // nor one already there
    EXPECT_EQ(2, js("tourIds().length").toInt());
    // Reorder: the second row moves up.
    const QStringList before = js("tourIds()").toStringList();
    js("toggleRow(1, false)");
    js("moveSelected(-1)");
    EXPECT_EQ(QStringList({before.at(1), before.at(0)}), js("tourIds()").toStringList());

    // One view is refused with the notice; nothing is stored.
    js("toggleRow(0, false)");
    js("moveLeft()");
    ASSERT_EQ(1, js("tourIds().length").toInt());
    QSignalSpy interval(dialog.get(), SIGNAL(chagneSeqentialTimeInterval(int)));
    QSignalSpy start(dialog.get(), SIGNAL(startSequential()));
    QSignalSpy stop(dialog.get(), SIGNAL(stopSequential()));
    js("save()");
    QObject* notice = dialog->findChild<QObject*>("sequentialNotice");
    ASSERT_NE(nullptr, notice);
    EXPECT_TRUE(shown(notice, true));
    EXPECT_EQ("The sequential list requires at least 2 views.", notice->property("text").toString());
    EXPECT_EQ(0, interval.count());
    EXPECT_TRUE(ds()->sequentialViewList().isEmpty());
    QMetaObject::invokeMethod(notice, "close");
    ASSERT_TRUE(shown(notice, false));

    // Two views, a custom interval and "Start sequential mode".
    js(QStringLiteral("addToList('%1')").arg(before.at(1)));
    const QStringList tour = js("tourIds()").toStringList();
    dialog->setProperty("customMode", true);
    dialog->setProperty("customText", "20");
    dialog->setProperty("startChecked", true);
    js("save()");
    ASSERT_EQ(1, interval.count());
    EXPECT_EQ(20000, interval.at(0).at(0).toInt());
    EXPECT_EQ(1, start.count());
    EXPECT_EQ(0, stop.count());
    EXPECT_EQ(tour, ds()->sequentialViewList());
    ASSERT_TRUE(shown(dialog.get(), false));

    // Reopened: the list comes back; an empty list saves as such and stops.
    show(dialog.get());
    EXPECT_EQ(tour, js("tourIds()").toStringList());
    EXPECT_FALSE(dialog->property("startChecked").toBool()); // from isSequentailOn
    js("toggleRow(0, false)");
    js("toggleRow(1, true)");
    js("moveLeft()");
    js("save()");
    EXPECT_EQ(1, stop.count());
    EXPECT_TRUE(ds()->sequentialViewList().isEmpty());
}

TEST_F(ViewDialogs, TimeDividedRangeIsUnderThreeDaysAndEndsAfterItsStart)
{
    dialog = make("TimeDividedPlaybackDialog { channelID: 'ch' }");
    ASSERT_TRUE(dialog);
    show(dialog.get());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QDateTime(today, QTime(0, 0)), dialog->property("fromDate").toDateTime());
    EXPECT_EQ(QDateTime(today.addDays(1), QTime(0, 0)), dialog->property("toDate").toDateTime());
    EXPECT_EQ(4, dialog->property("splitType").toInt());
    struct Case {
        QDateTime from, to;
        bool ok;
    };
    const QDateTime start(today, QTime(9, 30));
    const std::vector<Case> cases = {
        {start, start.addDays(3), false},
        {start, QDateTime(today.addDays(3), QTime(9, 29)), true},
        {start, start, false},
        {start, start.addSecs(-60), false},
        {start, start.addSecs(60), true},
    };
    for (const Case& c : cases) {
        dialog->setProperty("fromDate", c.from);
        dialog->setProperty("toDate", c.to);
        EXPECT_EQ(c.ok, dialog->property("rangeValid").toBool()) << c.to.toString().toStdString();
    }
    // A new day keeps the time of day; seconds are always 0.
    dialog->setProperty("fromDate", start);
    EXPECT_EQ(QDateTime(QDate(2024, 1, 5), QTime(9, 30)),
              js("combine(new Date(2024, 0, 5, 17, 45, 12), fromDate)").toDateTime());
    EXPECT_EQ(QDateTime(today, QTime(9, 7)), js("withTime(fromDate, 9, 7)").toDateTime());
    QSignalSpy accepted(dialog.get(), SIGNAL(accept()));
    dialog->setProperty("toDate", start.addDays(3));
    js("doAccept()");
    EXPECT_EQ(0, accepted.count()); // OK is refused while the range is not valid
    dialog->setProperty("toDate", start.addSecs(3600));
    js("doAccept()");
    EXPECT_EQ(1, accepted.count());
    EXPECT_TRUE(shown(dialog.get(), false));
}

TEST_F(ViewDialogs, AllCameraPromptStoresTheBoxHoweverItCloses)
{
    dialog = make("CreateAllCameraViewDialog {}");
    ASSERT_TRUE(dialog);
    ZoltSetting* s = ZoltSetting::instance();
    QSignalSpy accepted(dialog.get(), SIGNAL(accepted()));
    struct Case {
        const char* button;
        bool tick;
        bool accepts;
    };
    for (const Case& c : std::vector<Case>{{"closeButton", true, false}, {"noButton", false, false},
                                           {"yesButton", true, true}, {"yesButton", false, true}}) {
        s->setProperty("hideCreateAllCameraViewPrompt", !c.tick);
        show(dialog.get());
        QObject* box = dialog->findChild<QObject*>("notShowBox");
        ASSERT_NE(nullptr, box);
        EXPECT_FALSE(box->property("checked").toBool()) << c.button; // starts unticked on every show
        box->setProperty("checked", c.tick);
        accepted.clear();
        QMetaObject::invokeMethod(dialog->findChild<QObject*>(c.button), "clicked");
        EXPECT_EQ(c.tick, s->property("hideCreateAllCameraViewPrompt").toBool()) << c.button;
        EXPECT_EQ(c.accepts ? 1 : 0, accepted.count()) << c.button;
        ASSERT_TRUE(shown(dialog.get(), false)) << c.button;
    }
    s->setProperty("hideCreateAllCameraViewPrompt", false);
}

// The quick filter editor: switches per type and per camera into the
// working copy, the people-counting copies, the automatic name, selections,
// and what Save stores for the login profile.
TEST_F(ViewDialogs, QuickFilterEditorStoresItsWorkingCopy)
{
    const QString profile = ds()->loginProfileGUID();
    ds()->setLoginProfileGUID(QStringLiteral("quickfilter-profile"));
    const auto restore = qScopeGuard([&] { ds()->setLoginProfileGUID(profile); });
    // The document's name begins in lower case: it is opened by its address.
    QQmlComponent component(g_program.engine(), QUrl(QStringLiteral("qrc:/dialog/quickFilterEditDialog.qml")));
    dialog.reset(component.create());
    ASSERT_TRUE(dialog) << component.errorString().toStdString();
    QObject* d = dialog.get();
    js("openWith({filterID: '1700000000000', filterName: '', items: {}},"
       " [{filterID: 'old', filterName: 'Filter 1'}])");
    EXPECT_TRUE(shown(d, true));
    EXPECT_EQ("Edit Quick Filter", d->property("title").toString());
    EXPECT_EQ(49, js("rowList.length").toInt());
    EXPECT_FALSE(js("saveEnabled").toBool());
    EXPECT_EQ("Select at least one", js("saveButtonTooltip()").toString());
    EXPECT_EQ("Enter a filter name", js("nameHint()").toString());
    EXPECT_EQ("Filter name:", js("nameLabel()").toString());
    const auto changes = [&] { return js("JSON.stringify(changes)").toString().toStdString(); };

    // "All Events": a type's switch for every camera; one type names the filter.
    js("setSwitch('20010001', true)");
    EXPECT_EQ(R"({"20010001":{"all":{"display":true}}})", changes());
    EXPECT_EQ("Motion Detection", js("autoName").toString());
    EXPECT_EQ("Filter name*:", js("nameLabel()").toString());
    EXPECT_TRUE(js("saveEnabled").toBool());
    // The four people-counting codes share one switch; more types take the
    // first free "Filter N".
    js("setSwitch('20090001', true)");
    EXPECT_EQ(R"({"20010001":{"all":{"display":true}},"20090001":{"all":{"display":true}},)"
              R"("20090002":{"all":{"display":true}},"20090003":{"all":{"display":true}},)"
              R"("20090004":{"all":{"display":true}}})",
              changes());
    EXPECT_EQ("Filter 2", js("autoName").toString());
    js("setSwitch('20090001', false)");
    EXPECT_EQ(R"({"20010001":{"all":{"display":true}}})", changes());

    // "Event type": one row per camera with live right; switching one camera
    // off gives the others their own entries.
    js("showType(0)");
    const QStringList cameras = js("rowList.map(function(r) { return r.key })").toStringList();
    ASSERT_EQ(4, cameras.size());
    EXPECT_TRUE(js("rowList[0].name").toString().contains(". "));
    EXPECT_TRUE(js(QStringLiteral("switchOn('%1')").arg(cameras[0])).toBool()); // from "all"
    js(QStringLiteral("setSwitch('%1', false)").arg(cameras[0]));
    const QJsonObject motion =
        QJsonDocument::fromJson(QByteArray::fromStdString(changes())).object().value("20010001").toObject();
    EXPECT_EQ(3, motion.size());
    EXPECT_FALSE(motion.contains("all"));
    EXPECT_FALSE(motion.contains(cameras[0]));
    // Selected rows follow a switch of one of them.
    js(QStringLiteral("toggleRowSelected('%1'); toggleRowSelected('%2')").arg(cameras[1], cameras[2]));
    EXPECT_EQ(2, js("selectedCount").toInt());
    js(QStringLiteral("setSwitch('%1', false)").arg(cameras[1]));
    EXPECT_EQ(R"({"20010001":{")" + cameras[3].toStdString() + R"(":{"display":true}}})", changes());
    js("toggleAllSelected()"); // clears: some were selected
    EXPECT_EQ(0, js("selectedCount").toInt());
    js("toggleAllSelected()");
    EXPECT_EQ(4, js("selectedCount").toInt());
    // Back on all events, the type shows On: a camera has it switched on.
    js("showAllEvents()");
    EXPECT_TRUE(js("switchOn('20010001')").toBool());
    EXPECT_EQ(1, js("cameraCount('20010001')").toInt());

    // The name: an existing filter's name is flagged but does not block;
    // an empty one takes the automatic name on Save.
    js("nameField.text = 'Filter 1'");
    EXPECT_TRUE(js("nameTaken").toBool());
    js("nameField.text = ''");
    QSignalSpy listChanged(d, SIGNAL(filterListChanged()));
    ASSERT_TRUE(js("save()").toBool());
    EXPECT_EQ(1, listChanged.count());
    EXPECT_TRUE(shown(d, false));
    const QStringList stored =
        eval(d, "globalData.getEventQuickFilters('quickfilter-profile')").toStringList();
    ASSERT_EQ(1, stored.size());
    const QJsonObject saved = QJsonDocument::fromJson(stored[0].toUtf8()).object();
    EXPECT_EQ("1700000000000", saved.value("filterID").toString());
    EXPECT_EQ("Motion Detection", saved.value("filterName").toString());
    EXPECT_EQ(QJsonObject({{cameras[3], QJsonObject{{"display", true}}}}),
              saved.value("items").toObject().value("20010001").toObject());

    // Reopened on the stored filter, Cancel drops the changes.
    js(QStringLiteral("openWith(%1, [])").arg(stored[0]));
    EXPECT_TRUE(shown(d, true));
    EXPECT_EQ("Filter name*:", js("nameLabel()").toString()); // the filled-in name counts as a change
    js("setSwitch('2005', true)");
    js("cancel()");
    EXPECT_TRUE(shown(d, false));
    EXPECT_EQ(stored, eval(d, "globalData.getEventQuickFilters('quickfilter-profile')").toStringList());
    EXPECT_TRUE(eval(d, "globalData.removeEventQuickFilter('quickfilter-profile', '1700000000000')").toBool());
}

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "viewdialogs_test", "demo", g_program, g_sim,
                                          [] { return ds()->viewDataReady() && serverViews().size() == 2; });
}
