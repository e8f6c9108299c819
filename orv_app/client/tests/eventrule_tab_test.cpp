// The "Event Rules" tab offscreen with the real data service signed in to
// the simulator's demo server, whose node store keeps the rules: a rule made
// through the data service shows in the list; the enable switch and Delete
// reach the store; a rule another client deleted meanwhile shows the gone
// notice and the list is read again; an unreachable server opens nothing;
// another application's rule can neither be ticked nor deleted; a refill of
// the list clears the selection; the camera filter narrows the list; the
// main frame hosts the tab and hands Add and Edit to the main window.
// The program runs a QGuiApplication: QtTest's mouse helpers must not take
// qApp for a QApplication because the widgets module is linked.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include "serverobjects/qarduneventrule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {

using namespace paneltest;

// In hex this is 0x20010000, the form in which
// ActionProfilesNameTheirCamerasAndApplyHandsOnTheTargets expects it back as typeCode, so the two
// values must change together.
constexpr int kMotion = 536936448;

// Gives null when the service's model is of another type. The tests use the result unchecked.
QArdunEventRuleModel* model()
{
    return qobject_cast<QArdunEventRuleModel*>(ds()->eventRuleModel());
}

// Reads the rules as the simulator holds them, past the client and its model, so a test can tell a
// change that reached the server from one made just on screen. Each call asks again. A reply that
// does not parse to an object comes out as an empty one.
QJsonObject store()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/event-rules")))
        .object()
        .value("nvr1")
        .toObject();
}

// An unknown GUID gives an empty object, so isEmpty() on the result stands for "not in the store".
QJsonObject storedRule(const QString& guid)
{
    for (const QJsonValue& r : store().value("rules").toArray())
        if (r["GUID"].toString() == guid)
            return r.toObject();
    return {};
}

// Steers the simulator's rule store. The tests use it with "refuse", to have an operation turned
// down, and with "source_app", to give a rule another origin.
void control(const QJsonObject& body)
{
    g_sim->control("POST", "/event-rules", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Arranges a failure for requests to the given path. It has to be posted before the request it is
// meant for; a count of 1 covers a single request.
void fault(const QJsonObject& body)
{
    g_sim->control("POST", "/faults", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Each test gets a new window, but the simulator, the signed-in data service with its model, and
// the QML engine are shared by the whole run. SetUp therefore has to bring the shared parts back
// to a known state before it builds the tab.
class RuleTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both resets come before the fetch below: a rule left by the previous test would break
        // the empty-model check, and a fault left in place could make the fetch itself fail.
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/faults");
        lobby = orvtest::idOf("Lobby");
        entrance = orvtest::idOf("Entrance");
        ASSERT_FALSE(lobby.isEmpty() || entrance.isEmpty());
        // The model outlives each test's window, so it is emptied by a real fetch before the tab
        // is created. The spy is made before the call so that the signal cannot be missed.
        QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
        ds()->fetchEventRules();
        ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
        ASSERT_EQ(model()->count(), 0);
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/dialog/eventrule\"\n"
                          "Window { width: 1400; height: 800; visible: true\n"
                          "  property alias tab: tab\n  EventRuleTab { id: tab; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/eventrule_tab_test.qml")));
        // create() hands ownership to the caller. A QML error gives null, and errorString() then
        // tells why.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // The tab belongs to the window, so this pointer must not be used once the window has been
        // reset.
        tab = window->property("tab").value<QObject*>();
        ASSERT_NE(tab, nullptr);
        // The tests count eventRulesFetched from here on; a read of the tab's own still under way
        // would be counted by their spies.
        ASSERT_TRUE(orvtest::waitFor([&] { return !tab->property("loading").toBool(); }, 10000));
    }
    void TearDown() override
    {
        // The window goes first, then events are processed so that work still queued runs now and
        // not inside the next test.
        window.reset();
        orvtest::pump(50);
    }
    // Creates a rule through the data service; the tab lists it by itself.
    QString createRule(const QString& name, const QString& camera)
    {
        // As read below, the signal carries success, the new rule's GUID and an error text, in
        // that order.
        QSignalSpy made(ds(), &ZoltDataService::eventRuleCreated);
        ds()->createEventRule(
            {{"name", name},
             {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", camera}, {"name", "Motion"}}}},
             {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{camera}}, {"name", "Rec"}}}}});
        // EXPECT is used because an ASSERT macro returns without a value, which does not compile
        // in a function returning QString.
        EXPECT_TRUE(cfgtest::waitForCount(made, 1));
        // value(0) on an empty spy yields an empty list and then an invalid QVariant, so a missing
        // signal ends as an empty GUID and recorded failures, not as an out-of-range access.
        const QString guid = made.value(0).value(1).toString();
        EXPECT_TRUE(made.value(0).value(0).toBool()) << made.value(0).value(2).toString().toStdString();
        // Both conditions are needed: the row may appear while the tab is still loading, and a
        // click made then could meet a list about to change.
        EXPECT_TRUE(orvtest::waitFor([&] { return row(guid) != nullptr && !tab->property("loading").toBool(); }, 10000))
            << "row of " << name.toStdString();
        // The refill's deferred recompute (which clears the selection) runs
        // before the test goes on.
        orvtest::pump(50);
        return guid;
    }
    QQuickItem* item(const QString& name) const { return orvtest::itemInTree(window->contentItem(), name); }
    QQuickItem* row(const QString& guid) const { return item("eventRuleRow_" + guid); }
    // Each row repeats the same object names, so the search is limited to the one row's subtree.
    // It is made anew on every call, which keeps callers from holding items of a row that has
    // since been replaced.
    QQuickItem* inRow(const QString& guid, const char* name) const
    {
        return orvtest::itemInTree(row(guid), QLatin1String(name));
    }
    // The click goes to the window at the item's centre, as a user's would, and not to the item
    // itself. An item 20 by 20 whose corner is at (100, 40) in the scene is clicked at (110, 50).
    // It must therefore lie inside the window and be uncovered. The assertion for a null item
    // leaves this helper alone; the calling test goes on with a failure recorded.
    void click(QQuickItem* it) const
    {
        ASSERT_NE(it, nullptr);
        const QPointF c = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, c.toPoint());
        orvtest::pump(20);
    }
    // Dialogs are looked up through the tab's object children, unlike rows and buttons, which are
    // found through the window's visual items.
    QObject* dialog(const char* name) const { return tab->findChild<QObject*>(QLatin1String(name)); }
    // A dialog that cannot be found counts as not shown.
    bool shown(const char* name) const
    {
        QObject* d = dialog(name);
        return d && d->property("visible").toBool();
    }
    QStringList selection() const { return orvtest::evalIn(tab, "selectedRuleIds").toStringList(); }
    QVariant eval(const QString& e) const { return orvtest::evalIn(tab, e); }

    std::unique_ptr<QQuickWindow> window;
    QObject* tab = nullptr;
    QString lobby, entrance;
};

} // namespace

TEST_F(RuleTab, ARuleMadeElsewhereIsListedAndItsSwitchAndDeleteReachTheStore)
{
    const QString guid = createRule("Door", lobby);
    EXPECT_EQ(tab->property("filteredRuleCount").toInt(), 1);
    EXPECT_EQ(inRow(guid, "rowName")->property("text").toString(), "Door");
    EXPECT_EQ(inRow(guid, "rowTrigger")->property("text").toString(), "Any event");
    EXPECT_EQ(inRow(guid, "rowLastDetection")->property("text").toString(), "Not detected yet");
    EXPECT_EQ(inRow(guid, "rowSchedule")->property("text").toString(), "Every day");
    // The chip names follow from the codes createRule() sends: kMotion gives motionDetection, and
    // action type 1 gives eventRecording.
    EXPECT_NE(inRow(guid, "eventChip_motionDetection"), nullptr);
    EXPECT_NE(inRow(guid, "actionChip_eventRecording"), nullptr);
    // Expanded: the sources and targets by camera name.
    click(inRow(guid, "rowExpandButton"));
    // The table is waited for because it need not exist at the moment the click returns.
    ASSERT_TRUE(orvtest::waitFor([&] { return inRow(guid, "eventsTable") != nullptr; }, 3000));
    const QStringList sources =
        orvtest::itemInTree(inRow(guid, "eventsTable"), "detailNames")->property("distinct").toStringList();
    EXPECT_EQ(sources, QStringList{ds()->getChannel(lobby)->displayName()});

    // The switch asks the server; the row follows the rule once it agreed,
    // without reading the list again.
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    // Argument 0 tells whether the server agreed, and argument 3 holds the error text.
    QSignalSpy switched(ds(), &ZoltDataService::eventRuleEnabledChanged);
    QQuickItem* sw = inRow(guid, "rowEnableSwitch");
    EXPECT_TRUE(sw->property("checked").toBool());
    click(sw);
    ASSERT_TRUE(cfgtest::waitForCount(switched, 1));
    EXPECT_EQ(switched[0].value(0).toBool(), true) << switched[0].value(3).toString().toStdString();
    // The default of true matters: a missing rule or a missing "active" key reads as still on and
    // fails the check, where a default of false would let it pass.
    EXPECT_FALSE(storedRule(guid).value("active").toBool(true)) << "the store holds the rule switched off";
    EXPECT_FALSE(model()->getRuleById(guid)->enabled());
    EXPECT_FALSE(inRow(guid, "rowEnableSwitch")->property("checked").toBool());
    EXPECT_EQ(listed.count(), 0);

    // A refused switch leaves the row as the rule is.
    control({{"refuse", QJsonObject{{"set", 5}}}});
    click(inRow(guid, "rowEnableSwitch"));
    // The same spy goes on counting, so the refused attempt is the second signal, at index 1.
    ASSERT_TRUE(cfgtest::waitForCount(switched, 2));
    EXPECT_FALSE(switched[1].value(0).toBool());
    EXPECT_FALSE(inRow(guid, "rowEnableSwitch")->property("checked").toBool());
    // The empty object takes the refusal back before the test goes on to delete the rule.
    control({{"refuse", QJsonObject{}}});

    // Delete from the row: the existence check, then the question.
    click(inRow(guid, "rowDeleteButton"));
    ASSERT_TRUE(orvtest::waitFor([&] { return shown("ruleDeleteConfirm"); }, 10000));
    // Deleting from a row titles the question with the rule's name; the toolbar's delete uses
    // "Delete Rules" instead.
    EXPECT_EQ(dialog("ruleDeleteConfirm")->property("title").toString(), "Door");
    EXPECT_EQ(dialog("ruleDeleteConfirm")->property("description").toString(),
              "Are you sure you want to delete the selected items?");
    // The dialog's accept function is called directly. invokeMethod returns false when there is no
    // such function, so a renamed one fails here and not as a timeout below.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog("ruleDeleteConfirm"), "doAccept"));
    // The store and the list are waited for separately, because the list follows the server's
    // deletion with a delay of its own.
    ASSERT_TRUE(orvtest::waitFor([&] { return store().value("rules").toArray().isEmpty(); }, 10000));
    ASSERT_TRUE(orvtest::waitFor([&] { return tab->property("filteredRuleCount").toInt() == 0; }, 10000));
    EXPECT_TRUE(item("emptyText")->isVisible());
    EXPECT_EQ(item("emptyText")->property("text").toString(), "No event rules yet");
}

TEST_F(RuleTab, ARuleDeletedMeanwhileShowsTheGoneNoticeAndTheListIsReadAgain)
{
    const QString guid = createRule("Door", lobby);
    // The signal is declared in QML and has no C++ member pointer, so the spy needs the text form,
    // with QString for the QML string parameter.
    QSignalSpy edits(tab, SIGNAL(editEventRule(QString)));
    // Another client removes it; this list still shows it.
    g_sim->control("DELETE", "/event-rules");
    // The stale row is the condition under test: without it there would be nothing to click.
    ASSERT_NE(row(guid), nullptr);
    click(inRow(guid, "rowEditButton"));
    ASSERT_TRUE(orvtest::waitFor([&] { return shown("ruleGoneNotice"); }, 10000));
    EXPECT_EQ(dialog("ruleGoneNotice")->property("title").toString(), "Event Rule");
    EXPECT_EQ(dialog("ruleGoneNotice")->property("description").toString(), "This rule no longer exists.");
    EXPECT_EQ(edits.count(), 0);
    // The id of the rule being checked must be cleared once its answer has been handled.
    EXPECT_EQ(eval("_pendingCheckRuleId").toString(), "");
    // Made after the notice has appeared, so the count covers the read that acknowledging it
    // brings about and none before.
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog("ruleGoneNotice"), "acknowledge"));
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    ASSERT_TRUE(orvtest::waitFor([&] { return tab->property("filteredRuleCount").toInt() == 0; }, 5000));
    EXPECT_EQ(row(guid), nullptr);
}

TEST_F(RuleTab, AnUnreachableServerOpensNothingAndAReachableOneOpensTheWizard)
{
    const QString guid = createRule("Door", lobby);
    QSignalSpy edits(tab, SIGNAL(editEventRule(QString)));
    QSignalSpy checked(ds(), &ZoltDataService::eventRuleExistenceChecked);
    // Every attempt closed (the manager sends a request again once when a
    // kept-alive connection closes).
    fault({{"kind", "close"}, {"path", "/orvpro/cfg/multicalls"}, {"count", -1}});
    // The fault is bound to this one path, so the control requests that read the store further
    // down still get through.
    click(inRow(guid, "rowEditButton"));
    // The first check must have ended before Delete is clicked, so that each click gets an answer
    // of its own.
    ASSERT_TRUE(cfgtest::waitForCount(checked, 1));
    // An error text separates a check that got no answer from one that found no rule; the gone
    // notice belongs to the second case alone.
    EXPECT_FALSE(checked[0].value(3).toString().isEmpty()) << "the check failed";
    click(inRow(guid, "rowDeleteButton"));
    ASSERT_TRUE(cfgtest::waitForCount(checked, 2));
    // A check that something does not appear needs time in which it could have appeared.
    orvtest::pump(200);
    EXPECT_FALSE(shown("ruleGoneNotice"));
    EXPECT_FALSE(shown("ruleDeleteConfirm"));
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(eval("_pendingCheckRuleId").toString(), "");
    EXPECT_FALSE(storedRule(guid).isEmpty());

    g_sim->control("DELETE", "/faults");
    click(inRow(guid, "rowEditButton"));
    // The same button now gets through, which shows that the failed checks left the tab usable.
    ASSERT_TRUE(cfgtest::waitForCount(edits, 1, 10000));
    EXPECT_EQ(edits[0].value(0).toString(), guid);
    EXPECT_FALSE(shown("ruleGoneNotice"));
}

TEST_F(RuleTab, AnotherApplicationsRuleCanNeitherBeTickedNorDeleted)
{
    const QString mine = createRule("Mine", lobby);
    const QString theirs = createRule("Theirs", entrance);
    // This changes the origin in the store alone; the client's model learns of it through the
    // refresh below.
    control({{"source_app", QJsonObject{{theirs, "Other App"}}}});
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    ASSERT_TRUE(QMetaObject::invokeMethod(tab, "refresh"));
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    ASSERT_TRUE(orvtest::waitFor([&] { return row(theirs) && row(mine); }, 5000));
    // Confirms that the new origin reached the model. Without it, the disabled checkbox below
    // would have nothing to follow from.
    ASSERT_EQ(model()->getRuleById(theirs)->sourceApp(), "Other App");
    EXPECT_EQ(model()->getRuleById(mine)->sourceApp(), ds()->appId());

    EXPECT_FALSE(inRow(theirs, "rowCheck")->isEnabled());
    EXPECT_TRUE(inRow(mine, "rowCheck")->isEnabled());
    click(inRow(theirs, "rowCheck"));
    EXPECT_TRUE(selection().isEmpty());
    click(item("headerCheck"));
    EXPECT_EQ(selection(), QStringList{mine}) << "the header ticks only what may be ticked";
    // The header shows as ticked although one of the two rows is not: a rule that may not be
    // ticked does not count against it.
    EXPECT_TRUE(item("headerCheck")->property("checked").toBool());

    QSignalSpy checked(ds(), &ZoltDataService::eventRuleExistenceChecked);
    click(inRow(theirs, "rowDeleteButton"));
    // The notice comes from what the model already knows, so the wait can be shorter than the one
    // for a delete that asks the server first.
    ASSERT_TRUE(orvtest::waitFor([&] { return shown("ruleForeignNotice"); }, 3000));
    EXPECT_EQ(dialog("ruleForeignNotice")->property("title").toString(), "Cannot Delete Event Rule");
    EXPECT_EQ(dialog("ruleForeignNotice")->property("description").toString(),
              "This event rule is created from \"Other App\".\nDelete it from \"Other App\" first. ");
    orvtest::pump(200);
    EXPECT_EQ(checked.count(), 0) << "nothing was asked of the server";
    EXPECT_FALSE(shown("ruleDeleteConfirm"));
    EXPECT_FALSE(storedRule(theirs).isEmpty());
}

TEST_F(RuleTab, ARefillClearsTheSelectionAndToolbarDeleteRemovesTheTicked)
{
    const QString a = createRule("Alpha", lobby);
    const QString b = createRule("Beta", entrance);
    click(inRow(a, "rowCheck"));
    EXPECT_EQ(selection(), QStringList{a});
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    // The fetch is made on the data service and not through the tab, so the clearing must come
    // from the model's refill and not from the tab's refresh function.
    ds()->fetchEventRules();
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    // Waited for, because the selection is cleared by a deferred step that can run after the
    // fetched signal.
    ASSERT_TRUE(orvtest::waitFor([&] { return selection().isEmpty(); }, 3000)) << selection().join(',').toStdString();
    EXPECT_FALSE(item("deleteSelectedButton")->isEnabled());

    // Both rows must be back before the header is clicked, or it could tick fewer than two. The
    // streamed text shows on failure how the tab's filtered count and indices compare with the
    // model's count.
    ASSERT_TRUE(orvtest::waitFor([&] { return row(a) && row(b); }, 3000))
        << tab->property("filteredRuleCount").toInt() << " " << model()->count() << " "
        << eval("JSON.stringify(filteredIndices)").toString().toStdString() << " "
       ;
    click(item("headerCheck"));
    // The size is compared and not the list, so the order of the ids does not matter here.
    EXPECT_EQ(selection().size(), 2);
    click(item("deleteSelectedButton"));
    ASSERT_TRUE(orvtest::waitFor([&] { return shown("ruleDeleteConfirm"); }, 3000));
    EXPECT_EQ(dialog("ruleDeleteConfirm")->property("title").toString(), "Delete Rules");
    QSignalSpy deleted(ds(), &ZoltDataService::eventRuleDeleted);
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog("ruleDeleteConfirm"), "doAccept"));
    ASSERT_TRUE(orvtest::waitFor([&] { return store().value("rules").toArray().isEmpty(); }, 10000));
    ASSERT_TRUE(orvtest::waitFor([&] { return tab->property("filteredRuleCount").toInt() == 0; }, 10000));
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(RuleTab, TheCameraFilterAndTheSearchNarrowTheList)
{
    const QString a = createRule("Lobby door", lobby);
    const QString b = createRule("Gate", entrance);
    // Functions written in QML take untyped parameters as QVariant, so the argument must be
    // wrapped as one or invokeMethod does not find the function.
    ASSERT_TRUE(QMetaObject::invokeMethod(tab, "preselectCamera", Q_ARG(QVariant, entrance)));
    EXPECT_EQ(eval("selectedCameraGuids").toStringList(), QStringList{entrance});
    ASSERT_TRUE(orvtest::waitFor([&] { return row(b) && !row(a); }, 3000));
    EXPECT_EQ(item("cameraFilterButton")->property("text").toString(), "Camera (1)");
    // An empty id drops the camera filter. This has to come before the search: the rule the search
    // should find is on the Lobby camera, which the Entrance filter hides.
    ASSERT_TRUE(QMetaObject::invokeMethod(tab, "preselectCamera", Q_ARG(QVariant, QString())));
    EXPECT_EQ(item("cameraFilterButton")->property("text").toString(), "Camera");
    // The blanks and capitals are deliberate: " LOBBY " has to match "Lobby door", so the search
    // must trim its text and ignore case.
    item("ruleSearchField")->setProperty("text", " LOBBY ");
    ASSERT_TRUE(orvtest::waitFor([&] { return row(a) && !row(b); }, 3000));
    EXPECT_EQ(item("totalText")->property("text").toString(), "Total: 1");
    // A refresh clears the filter and the search.
    QSignalSpy listed(ds(), &ZoltDataService::eventRulesFetched);
    click(item("refreshButton"));
    ASSERT_TRUE(cfgtest::waitForCount(listed, 1));
    EXPECT_EQ(tab->property("searchText").toString(), "");
    ASSERT_TRUE(orvtest::waitFor([&] { return row(a) && row(b); }, 3000));
}

TEST_F(RuleTab, TheMainFrameHostsTheTabAndHandsAddAndEditToTheMainWindow)
{
    // The fixture's own tab is closed first, so that the tab hosted by the frame is the one under
    // test. The member "tab" dangles from here on.
    window.reset();
    std::unique_ptr<QQuickWindow> frameWindow = openMainFrame("qrc:/eventrule_tab_frame.qml");
    ASSERT_TRUE(frameWindow);
    QObject* frame = frameWindow->property("frame").value<QObject*>();
    QQmlComponent stub(g_program.engine());
    // Stands in for the main window and records the calls it gets. The edits are kept by assigning
    // a new array, since an in-place push would not notify a change of the property.
    stub.setData("import QtQuick\nQtObject { property int adds: 0; property var edits: []\n"
                 "  function addEventRule() { adds++ }\n"
                 "  function editEventRule(id) { edits = edits.concat([id]) } }",
                 QUrl(QStringLiteral("qrc:/eventrule_tab_mainwin.qml")));
    std::unique_ptr<QObject> mainWin(stub.create());
    ASSERT_TRUE(mainWin) << stub.errorString().toStdString();
    frame->setProperty("mainWin", QVariant::fromValue(mainWin.get()));
    // An assertion inside the lambda leaves the lambda and not the test, so the checks after it
    // still run.
    const QStringList log = orvtest::captureLog([&] {
        ASSERT_TRUE(QMetaObject::invokeMethod(frame, "openTab", Q_ARG(QVariant, QStringLiteral("ruleTab")),
                                              Q_ARG(QVariant, QVariant())));
        orvtest::pump(200);
    });
    EXPECT_FALSE(log.join('\n').contains("not built")) << log.join('\n').toStdString();
    QObject* loader = frame->findChild<QObject*>(QStringLiteral("ruleTabLoader"));
    ASSERT_NE(loader, nullptr);
    QObject* hosted = loader->property("item").value<QObject*>();
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->objectName(), "eventRuleTab");
    // Invoking a signal by name emits it, which takes the place of the user's click. The frame
    // must pass it on to the stub.
    QMetaObject::invokeMethod(hosted, "addEventRule");
    // The argument is a QString here, not a QVariant, because the signal declares a string
    // parameter.
    QMetaObject::invokeMethod(hosted, "editEventRule", Q_ARG(QString, QStringLiteral("R1")));
    EXPECT_EQ(mainWin->property("adds").toInt(), 1);
    EXPECT_EQ(mainWin->property("edits").toStringList(), QStringList{"R1"});
    // The stub is declared after the frame's window and so is destroyed before it. Clearing the
    // property keeps the frame from referring to a deleted object in between.
    frame->setProperty("mainWin", QVariant());
}

// The saved-profile list of the rule wizard against the same store: its own
// request (session in the query, encoded, and as the raw Authorization
// header), rows named after the session's cameras, Apply's entry, and the
// failures that leave the list empty.
class ProfileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model is not emptied by a fetch here, as it is for RuleTab, because this list reads
        // the store itself.
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/faults");
        lobby = orvtest::idOf("Lobby");
        entrance = orvtest::idOf("Entrance");
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport \"qrc:/dialog/eventrule\"\n"
                          "Window { width: 900; height: 700; visible: true\n"
                          "  property alias list: list\n  property var applied: []\n"
                          "  EventRuleWizardProfileList { id: list\n"
                          "    onProfileApplied: function (p) { applied = applied.concat([p]) } } }",
                          QUrl(QStringLiteral("qrc:/eventrule_profiles_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        list = window->property("list").value<QObject*>();
        ASSERT_NE(list, nullptr);
    }
    QVariantList rows() const { return list->property("profileItems").toList(); }
    // Hidden text is returned as an empty string, so a test compares what a user would see and not
    // a text left in an invisible item.
    QString state() const
    {
        QQuickItem* t = orvtest::itemInTree(window->contentItem(), "profileListState");
        return t && t->isVisible() ? t->property("text").toString() : QString();
    }
    // Returns false when the function does not exist or loading lasts longer than 10 s. The wait
    // relies on the show function having set "loading" before it returns; otherwise the rows of
    // the previous load would be read.
    bool load(const char* show)
    {
        if (!QMetaObject::invokeMethod(list, show))
            return false;
        return orvtest::waitFor([&] { return !list->property("loading").toBool(); }, 10000);
    }
    std::unique_ptr<QQuickWindow> window;
    QObject* list = nullptr;
    QString lobby, entrance;
};

TEST_F(ProfileList, ActionProfilesNameTheirCamerasAndApplyHandsOnTheTargets)
{
    QSignalSpy made(ds(), &ZoltDataService::eventRuleCreated);
    ds()->createEventRule(
        {{"name", "Both"},
         {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", lobby}, {"name", "Motion"}}}},
         {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{lobby, entrance}},
                                              {"name", "Rec both"}}}}});
    ASSERT_TRUE(cfgtest::waitForCount(made, 1));
    ASSERT_TRUE(made[0].value(0).toBool());
    ASSERT_TRUE(load("showActionProfiles"));
    // One action with two targets makes one row, not one per camera.
    ASSERT_EQ(rows().size(), 1);
    const QVariantMap row = rows()[0].toMap();
    EXPECT_EQ(row.value("name").toString(), "Rec both");
    EXPECT_EQ(row.value("typeKey").toString(), "eventRecording");
    const QString lobbyName = ds()->getChannel(lobby)->displayName(), entranceName = ds()->getChannel(entrance)->displayName();
    // The names are joined in the order in which the targets were given to the rule.
    EXPECT_EQ(row.value("sourcesDisplay").toString(), lobbyName + ", " + entranceName);
    // The list's own request: the session encoded in the query and raw in
    // the header.
    const QJsonArray sent = cfgtest::recorded(*g_sim, "nvr1", "/cfg/RuleList", "/event-rules");
    // The record can also hold earlier requests, so the newest entry is the one examined.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last()["authorization"].toString(), ds()->getSessionId());
    // Action profiles are asked for with type 4, event profiles with type 3, as the encoding test
    // below shows.
    EXPECT_EQ(sent.last()["query"].toString(),
              "type=4&noGroup=0&sid=" + QString::fromLatin1(QUrl::toPercentEncoding(ds()->getSessionId())));

    // Apply works on the selected row, so the index has to be set first.
    list->setProperty("selectedIndex", 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "applySelected"));
    const QVariantList applied = window->property("applied").toList();
    ASSERT_EQ(applied.size(), 1);
    const QVariantMap p = applied[0].toMap();
    EXPECT_EQ(p.value("mode").toString(), "action");
    // The parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(p.value("targets").toStringList(), (QStringList{lobby, entrance}));
    EXPECT_EQ(p.value("targetNames").toStringList(), (QStringList{lobbyName, entranceName}));
    EXPECT_FALSE(list->property("visible").toBool());

    // Uses the same list object, which Apply has just hidden, to check that it can be shown again
    // in the other mode.
    ASSERT_TRUE(load("showEventProfiles"));
    ASSERT_EQ(rows().size(), 1);
    // This is kMotion, 536936448, written in hex.
    EXPECT_EQ(rows()[0].toMap().value("typeCode").toString(), "0x20010000");
    // Just the Lobby camera: an event row names the event's sources, and Entrance is merely a
    // target of the action.
    EXPECT_EQ(rows()[0].toMap().value("sourcesDisplay").toString(), lobbyName);
}

TEST_F(ProfileList, FailuresAndGroupOnlyListsShowNoData)
{
    // Sets a canned answer for the next RuleList request. With a count of 1 it is used up by one
    // load, so each load below needs its own call, made beforehand.
    const auto reply = [](int status, const QByteArray& body) {
        fault({{"kind", "status"}, {"status", status}, {"body", QString::fromUtf8(body)},
               {"content_type", "application/json"}, {"path", "/orvpro/cfg/RuleList"}, {"count", 1}});
    };
    // The only entry is a group, so a well-formed, successful answer still has to leave the list
    // without rows.
    reply(200, R"({"err_code":0,"ruleList":[{"name":"Folder","isGroup":true,"GUID":"G1"}]})");
    ASSERT_TRUE(load("showEventProfiles"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(state(), "No data to display");

    QStringList log = orvtest::captureLog([&] {
        reply(401, R"({"err_code":401})");
        ASSERT_TRUE(load("showActionProfiles"));
    });
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log.join('\n').contains("Profile list fetch failed: 401")) << log.join('\n').toStdString();
    EXPECT_EQ(state(), "No data to display");

    log = orvtest::captureLog([&] {
        // The status is a success this time, so the failure has to be noticed while the body is
        // parsed, which logs a different message from the refused request above.
        reply(200, "not json");
        ASSERT_TRUE(load("showActionProfiles"));
    });
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log.join('\n').contains("Profile list parse error:")) << log.join('\n').toStdString();
}

// A session text with a blank (as a Center token holds) reaches the server
// encoded, and whole as the Authorization header: the list built on a
// session object that carries such a text against the simulator, which
// records the request before refusing the unknown session.
TEST_F(ProfileList, TheSessionTextIsEncodedInTheQuery)
{
    QQmlComponent session(g_program.engine());
    // The text holds a blank, an ampersand and an equals sign. Left as it is in the query,
    // "&type=9" would read as a second type parameter.
    session.setData("import QtQuick\nQtObject { property string url; property string sid: 'tok en&type=9'\n"
                    "  property var cameraModel: null; property var autonomyList: []; property string hostname }",
                    QUrl(QStringLiteral("qrc:/eventrule_profiles_session.qml")));
    std::unique_ptr<QObject> fake(session.create());
    ASSERT_TRUE(fake) << session.errorString().toStdString();
    // The real service's address is used, so the request goes to the simulator while the session
    // text stays the fake one.
    fake->setProperty("url", ds()->property("url"));
    QQmlContext context(g_program.engine()->rootContext());
    // The name hides the engine-wide dataService for objects created in this context alone; the
    // real service is untouched. It must be set before create(), when the list's bindings are
    // first evaluated.
    context.setContextProperty(QStringLiteral("dataService"), fake.get());
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport \"qrc:/dialog/eventrule\"\nItem { width: 400; height: 300\n"
                      "  property alias list: list\n  EventRuleWizardProfileList { id: list } }",
                      QUrl(QStringLiteral("qrc:/eventrule_profiles_encoded.qml")));
    // Declared after the context and the fake session, so it is destroyed before both and its
    // bindings do not outlive what they refer to.
    std::unique_ptr<QObject> host(component.create(&context));
    ASSERT_TRUE(host) << component.errorString().toStdString();
    QObject* encoded = host->property("list").value<QObject*>();
    // The record keeps growing over the run, so the test compares with the count from before to
    // show that exactly one request was sent.
    const int before = cfgtest::recorded(*g_sim, "nvr1", "/cfg/RuleList", "/event-rules").size();
    ASSERT_TRUE(QMetaObject::invokeMethod(encoded, "showEventProfiles"));
    ASSERT_TRUE(orvtest::waitFor([&] { return !encoded->property("loading").toBool(); }, 10000));
    const QJsonArray sent = cfgtest::recorded(*g_sim, "nvr1", "/cfg/RuleList", "/event-rules");
    ASSERT_EQ(sent.size(), before + 1);
    // The blank has become %20, the ampersand %26 and the equals sign %3D, which leaves a single
    // type parameter.
    EXPECT_EQ(sent.last()["query"].toString(), "type=3&noGroup=0&sid=tok%20en%26type%3D9");
    EXPECT_EQ(sent.last()["authorization"].toString(), "tok en&type=9");
    EXPECT_TRUE(encoded->property("profileItems").toList().isEmpty());
}

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "eventrule_tab_test";
    session.scenario = "demo";
    // The fixtures look up Lobby and Entrance by name, so the channel table has to be filled
    // before the first test runs.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
