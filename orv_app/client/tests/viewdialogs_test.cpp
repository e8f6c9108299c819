// The view dialogs offscreen on the data service signed in to the
// simulator's demo server (two server views): the sequential mode settings
// (interval table, header check box, moves, the two-view minimum, what Save
// stores and tells), the time-divided playback range and the all-camera
// view prompt.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunview.h"
#include "settings/viewsortfilterproxymodel.h"
#include "settings/zoltsetting.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTranslator>

namespace {

using namespace paneltest;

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

// The event notification settings: all-event rows with the defaults, a
// camera's own entry, the all-events edit that spreads to camera entries,
// Apply storing the pruned text for the profile and putting it in force,
// the alert-view flag, and closing that asks before it drops changes.
TEST_F(ViewDialogs, EventNotificationSettingsStoreWhatApplyKeeps)
{
    const QString profile = ds()->loginProfileGUID();
    ds()->setLoginProfileGUID(QStringLiteral("notify-profile"));
    ZoltSetting* settings = ZoltSetting::instance();
    const bool merge = settings->mergeConsecutiveEvent();
    const auto restore = qScopeGuard([&] {
        settings->saveEventSettingJSON(QStringLiteral("notify-profile"), QStringLiteral("{}"));
        settings->setEventEnabledRule(QStringLiteral("{}"));
        settings->setMergeConsecutiveEvent(merge);
        ds()->setLoginProfileGUID(profile);
    });
    dialog = make("EventSettingDialog {}");
    ASSERT_TRUE(dialog);
    QObject* d = dialog.get();
    js("initRules(); openDialog()");
    EXPECT_TRUE(shown(d, true));
    EXPECT_EQ("Event Notification Settings", d->property("title").toString());
    // Not a Center session: the three legacy rows are left out.
    ASSERT_EQ(18, js("rows.length").toInt());
    EXPECT_EQ("Motion Detection,Camera,true,alert_1,4", js("[rows[0].itemName, rows[0].source, rows[0].display,"
                                                          " rows[0].sound, rows[0].activeCameraCount].join()").toString());
    EXPECT_FALSE(js("rows[9].isCameraEvent").toBool()); // "Recording Space Error"
    EXPECT_EQ("{}", js("savedText()").toString()) << "nothing changed, nothing stored";
    EXPECT_EQ("Alarm Input (DI)", js("typeChoiceName(1)").toString());

    // Per camera: motion with its own sound for the first camera, then off
    // for every camera from the all-events row.
    js("showType(0)");
    const QStringList cams = js("rows.map(function(r) { return r.id })").toStringList();
    ASSERT_EQ(4, cams.size());
    EXPECT_TRUE(js("rows[0].itemName").toString().startsWith(QString::number(ds()->getChannel(cams[0])->channelIndex() + 1) + ". "));
    js(QStringLiteral("setSound('%1', 'alert_2')").arg(cams[0]));
    EXPECT_EQ("alert_2", js("rows[0].sound").toString());
    js("showAllEvents(); setDisplay('2001', false)");
    EXPECT_FALSE(js("rows[0].display").toBool());
    EXPECT_EQ(0, js("rows[0].activeCameraCount").toInt());
    const auto entry = [](bool display, const char* sound) {
        return QJsonObject{{"display", display}, {"sound", sound}, {"alertView", false}};
    };
    EXPECT_EQ(QJsonObject({{"2001", QJsonObject{{"all", entry(false, "alert_1")}, {cams[0], entry(false, "alert_2")}}}}),
              QJsonDocument::fromJson(js("savedText()").toString().toUtf8()).object());
    // Alarm input opens the second camera in the alert view.
    js(QStringLiteral("showType(1); setAlertView('%1', true)").arg(cams[1]));
    EXPECT_FALSE(js("hasAlertPopup").toBool()) << "only saved settings count";
    js("mergeChecked = true");
    js("apply()");
    EXPECT_TRUE(shown(d, false));
    EXPECT_TRUE(js("hasAlertPopup").toBool());
    EXPECT_TRUE(settings->mergeConsecutiveEvent());
    const QJsonObject stored =
        QJsonDocument::fromJson(settings->loadEventSettingJSON(QStringLiteral("notify-profile")).toUtf8()).object();
    EXPECT_EQ(QStringList({"2001", "2002"}), stored.keys());
    EXPECT_EQ(QStringList{cams[1]}, stored.value("2002").toObject().keys()) << "no default entries";
    // In force: motion hidden for every camera, alarm input shown.
    EXPECT_FALSE(settings->isEventEnabled(0x20010001, cams[2]));
    EXPECT_TRUE(settings->isEventEnabled(0x20020001, cams[2]));
    EXPECT_EQ("true,true,alert_1", js(QStringLiteral("(function(r) { return [r.display, r.alertView, r.sound].join() })"
                                                     "(getRuleForEvent(0x20020001, '%1'))").arg(cams[1])).toString());
    EXPECT_EQ("false,alert_2", js(QStringLiteral("(function(r) { return [r.display, r.sound].join() })"
                                                 "(getRuleForEvent(0x20010001, '%1'))").arg(cams[0])).toString());
    EXPECT_EQ("true,false,alert_1", js("(function(r) { return [r.display, r.alertView, r.sound].join() })"
                                       "(getRuleForEvent(0x23010001, 'any'))").toString());

    // Closing with changes asks; "No" keeps the dialog, "Yes" drops them.
    js("openDialog(); setDisplay('2301', false)");
    EXPECT_TRUE(shown(d, true));
    js("requestClose()");
    QObject* confirm = d->findChild<QObject*>("eventSettingCloseConfirm");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(shown(confirm, true));
    EXPECT_EQ("Closing the Settings window discards unsaved changes. Do you want to continue?",
              confirm->property("description").toString());
    QMetaObject::invokeMethod(confirm, "doReject");
    EXPECT_TRUE(d->property("visible").toBool());
    js("requestClose()");
    EXPECT_TRUE(shown(confirm, true));
    QMetaObject::invokeMethod(confirm, "doAccept");
    EXPECT_TRUE(shown(d, false));
    js("openDialog()");
    EXPECT_TRUE(js("rows[9].display").toBool()) << "the dropped change is gone";
    js("requestClose()");
    EXPECT_TRUE(shown(d, false));

    // Another profile has its own settings.
    ds()->setLoginProfileGUID(QStringLiteral("notify-other"));
    js("initRules()");
    EXPECT_FALSE(js("hasAlertPopup").toBool());
    EXPECT_TRUE(settings->isEventEnabled(0x20010001, cams[2]));
    ds()->setLoginProfileGUID(QStringLiteral("notify-profile"));
}

namespace {

// A catalogue of two texts of the event notification settings.
class NotifyCatalogue : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "EventSettingDialog") != 0)
            return {};
        if (qstrcmp(source, "Alarm Input") == 0)
            return QStringLiteral("Alarmeingang");
        if (qstrcmp(source, " (DI)") == 0)
            return QStringLiteral(" (DE)");
        return {};
    }
};

} // namespace

// The type chooser's "Alarm Input (DI)" entry and the rows follow the
// interface language while the dialog is open, there and back.
TEST_F(ViewDialogs, EventTypeChooserFollowsTheInterfaceLanguage)
{
    ZoltSetting* settings = ZoltSetting::instance();
    const QString language = settings->preferLanguage();
    // As the client's start-up wires it.
    const QMetaObject::Connection wired =
        QObject::connect(settings, &ZoltSetting::preferLanguageChanged, g_program.engine(), &QQmlEngine::retranslate);
    NotifyCatalogue catalogue;
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&catalogue);
        settings->setPreferLanguage(language);
        QObject::disconnect(wired);
    });
    dialog = make("EventSettingDialog {}");
    ASSERT_TRUE(dialog);
    js("initRules(); openDialog()");
    ASSERT_TRUE(shown(dialog.get(), true));
    QQuickItem* combo = orvtest::itemInTree(qobject_cast<QQuickWindow*>(dialog.get())->contentItem(),
                                            QStringLiteral("eventSettingTypeCombo"));
    ASSERT_TRUE(combo);
    const auto entry = [&] { return combo->property("model").toStringList().value(1); };
    EXPECT_EQ("Alarm Input (DI)", entry());
    EXPECT_EQ(9, combo->property("model").toStringList().size());

    QCoreApplication::installTranslator(&catalogue);
    settings->setPreferLanguage(language == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de"));
    EXPECT_TRUE(orvtest::waitFor([&] { return entry() == QLatin1String("Alarmeingang (DE)"); }, 5000)) << entry().toStdString();
    EXPECT_TRUE(orvtest::waitFor([&] { return js("rows[1].itemName").toString() == QLatin1String("Alarmeingang"); }, 5000))
        << js("rows[1].itemName").toString().toStdString();
    js("showType(1)");
    js("showAllEvents()");
    EXPECT_EQ("Alarmeingang", js("rows[1].itemName").toString());

    QCoreApplication::removeTranslator(&catalogue);
    settings->setPreferLanguage(language);
    EXPECT_TRUE(orvtest::waitFor([&] { return entry() == QLatin1String("Alarm Input (DI)"); }, 5000)) << entry().toStdString();
    EXPECT_TRUE(orvtest::waitFor([&] { return js("rows[1].itemName").toString() == QLatin1String("Alarm Input"); }, 5000));
    js("requestClose()");
    EXPECT_TRUE(shown(dialog.get(), false));
}

// Two login profiles keep their own settings in the client's own storage:
// each Apply stores under the profile signed in, and signing in again
// (initRules) puts exactly that profile's settings into force and into the
// dialog.
TEST_F(ViewDialogs, EventNotificationSettingsAreKeptPerLoginProfile)
{
    const QString profile = ds()->loginProfileGUID();
    ZoltSetting* settings = ZoltSetting::instance();
    const QString first = QStringLiteral("notify-first"), second = QStringLiteral("notify-second");
    const auto restore = qScopeGuard([&] {
        for (const QString& p : {first, second})
            settings->saveEventSettingJSON(p, QStringLiteral("{}"));
        settings->setEventEnabledRule(QStringLiteral("{}"));
        ds()->setLoginProfileGUID(profile);
    });
    ASSERT_TRUE(GlobalData::instance()->isLocalDatabaseOpen()) << "the settings would not be kept";
    dialog = make("EventSettingDialog {}");
    ASSERT_TRUE(dialog);
    const QString cam = js("tableCameras()[0].channelID").toString();
    ASSERT_FALSE(cam.isEmpty());

    // The first profile hides motion; the second opens alarm input of one
    // camera in the alert view and plays the doorbell for disk errors.
    ds()->setLoginProfileGUID(first);
    js("initRules(); openDialog(); setDisplay('2001', false); apply()");
    ASSERT_TRUE(shown(dialog.get(), false));
    ds()->setLoginProfileGUID(second);
    js("initRules(); openDialog()");
    EXPECT_TRUE(js("rows[0].display").toBool()) << "the first profile's setting is not the second's";
    js(QStringLiteral("showType(1); setAlertView('%1', true); showAllEvents(); setSound('2802', 'doorbell_1'); apply()")
           .arg(cam));
    ASSERT_TRUE(shown(dialog.get(), false));

    const auto stored = [&](const QString& p) {
        return QJsonDocument::fromJson(settings->loadEventSettingJSON(p).toUtf8()).object();
    };
    EXPECT_EQ(QStringList{"2001"}, stored(first).keys());
    EXPECT_EQ(QStringList({"2002", "2802"}), stored(second).keys());
    EXPECT_EQ("doorbell_1", stored(second).value("2802").toObject().value("all").toObject().value("sound").toString());

    // Signing in again with either profile brings back its own.
    struct Case {
        QString profile;
        bool motionShown;
        bool alertPopup;
        const char* diskSound;
    };
    for (const Case& c : {Case{first, false, false, "alert_1"}, Case{second, true, true, "doorbell_1"},
                          Case{first, false, false, "alert_1"}}) {
        SCOPED_TRACE(c.profile.toStdString());
        ds()->setLoginProfileGUID(c.profile);
        js("initRules()");
        EXPECT_EQ(c.motionShown, settings->isEventEnabled(0x20010001, cam));
        EXPECT_EQ(c.alertPopup, js("hasAlertPopup").toBool());
        js("openDialog()");
        EXPECT_EQ(c.motionShown, js("rows[0].display").toBool());
        EXPECT_EQ(c.diskSound, js("rows.filter(function(r) { return r.id === '2802' })[0].sound").toString());
        js("requestClose()");
        EXPECT_TRUE(shown(dialog.get(), false));
    }
}

// "Open Event Notification Settings" of the settings dialog (shown while
// signed in) reaches the main frame, which opens the dialog on the profile's
// settings.
TEST_F(ViewDialogs, TheSettingsButtonOpensTheEventNotificationSettings)
{
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/viewdialogs_mainframe_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    eval(frame, "openSettings(2)");
    auto* settingsLoader = orvtest::itemInTree(frame, "settingsLoader");
    ASSERT_TRUE(settingsLoader);
    QObject* settings = settingsLoader->property("item").value<QObject*>();
    ASSERT_TRUE(settings);
    auto* button = settings->findChild<QQuickItem*>(QStringLiteral("settings_openEventNotification"));
    if (!button)
        button = orvtest::itemInTree(qobject_cast<QQuickWindow*>(settings)->contentItem(),
                                     QStringLiteral("settings_openEventNotification"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(orvtest::waitFor([&] { return button->isVisible(); })) << "shown while signed in";
    QMetaObject::invokeMethod(button, "clicked");
    auto* loader = orvtest::itemInTree(frame, "eventSettingLoader");
    ASSERT_TRUE(loader);
    QObject* notify = loader->property("item").value<QObject*>();
    ASSERT_TRUE(notify);
    EXPECT_TRUE(shown(notify, true));
    EXPECT_FALSE(settings->property("visible").toBool());
    EXPECT_EQ(18, eval(notify, "rows.length").toInt());
    EXPECT_EQ("true,alert_1", eval(frame, "(function(r) { return [r.display, r.sound].join() })"
                                          "(getRuleForEvent(0x20010001, 'x'))").toString());
    eval(notify, "requestClose()");
    EXPECT_TRUE(shown(notify, false));
    window.reset();
    orvtest::pump(50);
}

// The main frame keeps the event lists' quick filters (the fixed three, the
// profile's own, "Add Quick Filter" while fewer than ten) and opens the
// editor on one of them; a saved filter reloads the list.
TEST_F(ViewDialogs, TheMainFrameListsQuickFiltersAndOpensTheEditor)
{
    const QString profile = ds()->loginProfileGUID();
    ds()->setLoginProfileGUID(QStringLiteral("mainframe-filters"));
    QStringList made;
    const auto restore = qScopeGuard([&] {
        for (const QString& id : made)
            GlobalData::instance()->removeEventQuickFilter(QStringLiteral("mainframe-filters"), id);
        ds()->setLoginProfileGUID(profile);
    });
    std::unique_ptr<QQuickWindow> window = openMainFrame("qrc:/viewdialogs_mainframe_test.qml");
    ASSERT_TRUE(window);
    auto* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    auto list = [&](const char* field) {
        return eval(frame, QStringLiteral("mainFrameQuickFilterListModel.map(function(r) { return r.%1 })")
                               .arg(QLatin1String(field)))
            .toStringList();
    };
    auto itemsOf = [&](int row) {
        return QJsonDocument::fromJson(
                   eval(frame, QStringLiteral("JSON.stringify(mainFrameQuickFilterListModel[%1].items)").arg(row))
                       .toString()
                       .toUtf8())
            .object();
    };
    QSignalSpy updated(frame, SIGNAL(mainFrameQuickListUpdated()));
    eval(frame, "updateQuickFilterList()");
    EXPECT_EQ(1, updated.count());
    EXPECT_EQ((QStringList{"0", "1", "2", "addNewQuickFilter"}), list("filterID"));
    EXPECT_EQ((QStringList{"All", "System", "Surveillance", "Add Quick Filter"}), list("filterName"));
    // "All" holds no type (every event); "System" the server and storage
    // types; "Surveillance" the camera events with the people-counting copies.
    EXPECT_TRUE(itemsOf(0).isEmpty());
    const QJsonObject system = itemsOf(1), surveillance = itemsOf(2);
    for (const char* key : {"2005", "2301", "2804", "2101", "1"})
        EXPECT_TRUE(system.contains(key) && !surveillance.contains(key)) << key;
    for (const char* key : {"20010001", "30010001", "20090004", "2006001a"})
        EXPECT_TRUE(surveillance.contains(key) && !system.contains(key)) << key;
    EXPECT_EQ(QJsonObject({{"all", QJsonObject{{"display", true}}}}), surveillance.value("20010001").toObject());

    // The add row opens the editor on a new filter named by the time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    eval(frame, "openQuickFilterEditor(mainFrameQuickFilterListModel[3])");
    auto* loader = orvtest::itemInTree(frame, "quickFilterEditLoader");
    ASSERT_TRUE(loader);
    QObject* editor = loader->property("item").value<QObject*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(shown(editor, true));
    const QString newID = eval(editor, "filter.filterID").toString();
    EXPECT_GE(newID.toLongLong(), before);
    EXPECT_EQ(3, eval(editor, "existingFilters.length").toInt()) << "the add row is no filter";
    eval(editor, "setSwitch('2005', true)");
    ASSERT_TRUE(eval(editor, "save()").toBool());
    made << newID;
    EXPECT_TRUE(shown(editor, false));
    EXPECT_EQ(2, updated.count());
    EXPECT_EQ((QStringList{"0", "1", "2", newID, "addNewQuickFilter"}), list("filterID"));
    EXPECT_EQ("Connection Interrupted", list("filterName").at(3));

    // An existing filter opens as a copy: the editor's changes stay its own.
    eval(frame, "openQuickFilterEditor(mainFrameQuickFilterListModel[3])");
    EXPECT_TRUE(shown(editor, true));
    EXPECT_EQ(newID, eval(editor, "filter.filterID").toString());
    eval(editor, "setSwitch('2301', true); cancel()");
    EXPECT_TRUE(shown(editor, false));
    EXPECT_FALSE(itemsOf(3).contains("2301"));

    // Ten rows leave no room for the add row.
    for (int i = 0; i < 6; ++i) {
        const QString id = QString::number(1600000000000LL + i);
        ASSERT_TRUE(GlobalData::instance()->saveEventQuickFilter(
            QStringLiteral("mainframe-filters"), id,
            QStringLiteral(R"({"filterID":"%1","filterName":"F%1","items":{"2005":{"all":{"display":true}}}})").arg(id)));
        made << id;
    }
    eval(frame, "updateQuickFilterList()");
    EXPECT_EQ(10, list("filterID").size());
    EXPECT_FALSE(list("filterID").contains("addNewQuickFilter"));
    window.reset();
    orvtest::pump(50);
}

int main(int argc, char** argv)
{
    return orvtest::runSignedInPanelTests(argc, argv, "viewdialogs_test", "demo", g_program, g_sim,
                                          [] { return ds()->viewDataReady() && serverViews().size() == 2; });
}
