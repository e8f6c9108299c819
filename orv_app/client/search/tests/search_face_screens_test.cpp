// The face search rules of the screens (`qml/facesearch.js`) and the name
// choice (`dialog/FaceNameChoiceDialog.qml`) offscreen over a data service
// signed in to the simulator's "faces" scenario: the error-notice table, the
// picture ratio, the merge of duplicate results (15 s) and of live cards
// (59 s merged, 61 s not), the page sizes and name limits, and a person found
// by name through the choice (ticks, "Search", "Cancel").
#undef QT_WIDGETS_LIB

#include "livegrid_testsupport.h"
#include "panel_testsupport.h"
#include "facesearch_testsupport.h"

#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunfacesearchitem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace paneltest;
using Face = QArdunFaceSearchControl;

Face* face()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->faceSearchControl();
}

// An object whose context imports the rules as `FaceSearch`.
std::unique_ptr<QObject> rules()
{
    QQmlComponent c(g_program.engine());
    c.setData("import QtQml\nimport \"qrc:/facesearch.js\" as FaceSearch\nQtObject {}", QUrl("qrc:/faceRules.qml"));
    std::unique_ptr<QObject> o(c.create());
    if (!o)
        ADD_FAILURE() << c.errorString().toStdString();
    return o;
}

QVariant eval(QObject* scope, const QString& expression)
{
    return orvtest::evalIn(scope, expression);
}

TEST(FaceSearchRules, ErrorNotices)
{
    auto r = rules();
    ASSERT_TRUE(r);
    const QString network = "Failed to obtain analysis results. Check your network connection and try again.";
    const QString noFace = "Failed to recognize a human face in the image. Upload another image and try again.";
    const QString many = "More than one face is detected in this photo. Select and upload another photo.";
    const QString noMatch = "Found no match in the profile database. Make sure this person is recognized in ORV Face "
                            "before searching.";
    const struct {
        qint64 code;
        int faces;
        const char* user;
        QString text;
    } rows[] = {
        {-1008, 0, "", network},
        {0x10000003, 0, "", network},
        {0x10000001, 0, "", "Exceeded maximum image size of 10 MB."},
        {0x10000002, 0, "", "Search failed. Found no matching face or the image file format is not supported."},
        {0x10000004, 0, "", "Search failed. Found no matching face or the image file format is not supported."},
        {0x20000001, 0, "", "No response from ORV Face. Check your connection status."},
        {0x20000002, 0, "", noMatch},
        {0x20000003, 0, "", noMatch},
        {0x20000005, 0, "", many},
        {0x20000006, 0, "", noFace},
        {0x20000007, 0, "", "No ORV Face registered with App. You can check registered AI apps in App - Cross."},
        {5, 0, "", noFace},
        {5, 3, "", many},
        {5, 1, "", noFace},
        {5, 1, "Alice", "Search failed. An unknown error has occurred."},
        {-1, 0, "Alice", noFace},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.text, eval(r.get(), QStringLiteral("FaceSearch.errorNotice(%1, %2, '%3', 'App')")
                                              .arg(row.code)
                                              .arg(row.faces)
                                              .arg(QLatin1String(row.user)))
                                .toString())
            << std::hex << row.code << " " << row.faces;
}

TEST(FaceSearchRules, RatioPagesAndNames)
{
    auto r = rules();
    ASSERT_TRUE(r);
    EXPECT_FALSE(eval(r.get(), "FaceSearch.imageRatioAccepted(3000, 1000)").toBool());
    EXPECT_TRUE(eval(r.get(), "FaceSearch.imageRatioAccepted(2000, 1000)").toBool());
    EXPECT_TRUE(eval(r.get(), "FaceSearch.imageRatioAccepted(1000, 2000)").toBool());
    EXPECT_FALSE(eval(r.get(), "FaceSearch.imageRatioAccepted(0, 10)").toBool());
    EXPECT_EQ(50, eval(r.get(), "FaceSearch.pageSizes(false).initial").toInt());
    EXPECT_EQ(20, eval(r.get(), "FaceSearch.pageSizes(true).initial").toInt());
    EXPECT_EQ("20,30,40,50", eval(r.get(), "FaceSearch.pageSizes(true).sizes.join(',')").toString());
    EXPECT_TRUE(eval(r.get(), "FaceSearch.canSearchWithNames(4)").toBool());
    EXPECT_FALSE(eval(r.get(), "FaceSearch.canSearchWithNames(5)").toBool());
    EXPECT_EQ(3, eval(r.get(), "FaceSearch.nameChoiceRows(1, 30, 1000)").toInt());
    EXPECT_EQ(10, eval(r.get(), "FaceSearch.nameChoiceRows(25, 30, 1000)").toInt());
    // Three quarters of a 200-pixel window hold five rows of 30.
    EXPECT_EQ(5, eval(r.get(), "FaceSearch.nameChoiceRows(10, 30, 200)").toInt());
}

TEST(FaceSearchRules, DuplicateResultsMergeWithin15Seconds)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // Noon today, so that every time stays on one day.
    const qint64 t = QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch();
    const QString list = QStringLiteral(
                             "[{time: %1, personId: 'a', channel: 'c1', provider: 'p'},"
                             " {time: %1 + 10000, personId: 'a', channel: 'c1', provider: 'p'},"
                             " {time: %1 + 24000, personId: 'a', channel: 'c1', provider: 'p'},"
                             " {time: %1 + 40000, personId: 'a', channel: 'c1', provider: 'p'},"
                             " {time: %1 + 41000, personId: 'a', channel: 'c2', provider: 'p'},"
                             " {time: %1 + 42000, strangerId: '5', channel: 'c1', provider: 'p'}]")
                             .arg(t);
    EXPECT_EQ("3,1,1,1",
              eval(r.get(), QStringLiteral("FaceSearch.mergeResults(%1).map(function(g) { return g.count }).join(',')")
                                .arg(list))
                  .toString());
    EXPECT_EQ(QString::number(t + 24000),
              eval(r.get(), QStringLiteral("String(FaceSearch.mergeResults(%1)[0].latest)").arg(list)).toString());
}

TEST(FaceSearchRules, LiveCardsMergeWithinAMinute)
{
    auto r = rules();
    ASSERT_TRUE(r);
    const char* twice = "(function(gap) { var cards = [];"
                        " FaceSearch.addLiveDetection(cards, {channel: 'c', registered: false, strangerId: '9',"
                        " time: 1000}, true, 100);"
                        " FaceSearch.addLiveDetection(cards, {channel: 'c', registered: false, strangerId: '9',"
                        " time: 1000 + gap}, true, 100);"
                        " return cards.map(function(c) { c.name = 'S'; return FaceSearch.cardTitle(c) }).join('|') })";
    EXPECT_EQ("S (2)", eval(r.get(), QStringLiteral("%1(59000)").arg(QLatin1String(twice))).toString());
    EXPECT_EQ("S|S", eval(r.get(), QStringLiteral("%1(61000)").arg(QLatin1String(twice))).toString());
    // Registered cards by profile id; a nameless one by its tracking number;
    // the oldest card goes at the limit.
    EXPECT_EQ(0, eval(r.get(), "FaceSearch.liveMergeTarget([{channel: 'c', registered: true, name: 'A', profileId: "
                               "'p1', lastTime: 0}], {channel: 'c', registered: true, profileId: 'p1', time: 5})")
                     .toInt());
    EXPECT_EQ(-1, eval(r.get(), "FaceSearch.liveMergeTarget([{channel: 'c', registered: true, name: 'A', profileId: "
                                "'p1', lastTime: 0}], {channel: 'd', registered: true, profileId: 'p1', time: 5})")
                      .toInt());
    EXPECT_EQ(0, eval(r.get(), "FaceSearch.liveMergeTarget([{channel: 'c', registered: true, name: '', trackId: 7, "
                               "lastTime: 0}], {channel: 'c', registered: true, trackId: 7, time: 5})")
                     .toInt());
    EXPECT_EQ(2, eval(r.get(), "(function() { var cards = []; for (var i = 0; i < 3; ++i)"
                               " FaceSearch.addLiveDetection(cards, {channel: 'c' + i, registered: false,"
                               " strangerId: 'x', time: i}, true, 2); return cards.length })()")
                     .toInt());
}

class FaceNameChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonObject data{
            {"persons", QJsonArray{QJsonObject{{"name", "Alice"}, {"key", "k-alice"}, {"provider", "prov-1"},
                                               {"photo", orvtest::pngBase64(Qt::red)}},
                                   QJsonObject{{"name", "Alina"}, {"key", "k-alina"}, {"provider", "prov-1"}}}},
            {"strangers", QJsonArray{QJsonObject{{"id", "5"}, {"num", 51}}, QJsonObject{{"id", "6"}, {"num", 61}}}},
            {"detections",
             QJsonArray{QJsonObject{{"person", "k-alice"}, {"channel", 1},
                                    {"time", double(QDateTime::currentMSecsSinceEpoch() - 5000)}},
                        QJsonObject{{"person", "k-alina"}, {"channel", 2},
                                    {"time", double(QDateTime::currentMSecsSinceEpoch() - 6000)}},
                        QJsonObject{{"stranger", "5"}, {"channel", 1},
                                    {"time", double(QDateTime::currentMSecsSinceEpoch() - 7000)}},
                        QJsonObject{{"stranger", "6"}, {"channel", 1},
                                    {"time", double(QDateTime::currentMSecsSinceEpoch() - 8000)}}}}};
        g_sim->control("DELETE", "/ai/facesearch");
        g_sim->control("POST", "/ai/facesearch", QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString());
        face()->clearSearchParam();
        face()->setFaceSerachType(Face::ByName);
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport \"qrc:/dialog\"\nFaceNameChoiceDialog {}", QUrl("qrc:/faceNameChoice.qml"));
        dialog.reset(c.create());
        ASSERT_TRUE(dialog) << c.errorString().toStdString();
        dialog->setProperty("faceControl", QVariant::fromValue<QObject*>(face()));
        QObject::connect(face(), &Face::facesearchNameListNotify, dialog.get(), [this](const QStringList& names) {
            QMetaObject::invokeMethod(dialog.get(), "choose", Q_ARG(QVariant, QVariant(names)));
        });
    }
    void search(const QString& typed)
    {
        face()->queryFaceSearch(typed, QString(), false, QDateTime::currentDateTime().addDays(-1),
                                QDateTime::currentDateTime(), 0, true, QString(), {}, -1, QStringLiteral("none"), 0,
                                100, QString());
    }
    QQuickItem* item(const char* name)
    {
        auto* w = qobject_cast<QQuickWindow*>(dialog.get());
        QQuickItem* hit = w ? orvtest::findItem(w->contentItem(), QLatin1String(name)) : nullptr;
        if (!hit)
            ADD_FAILURE() << "no item " << name;
        return hit;
    }
    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        auto* w = qobject_cast<QQuickWindow*>(dialog.get());
        QTest::mouseClick(w, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    std::unique_ptr<QObject> dialog;
};

TEST_F(FaceNameChoice, TickedNamesAreSearched)
{
    QmlWarnings warnings("FaceNameChoice");
    search("ali");
    ASSERT_TRUE(dialog->property("visible").toBool());
    QQuickItem* count = item("countText");
    ASSERT_TRUE(count);
    EXPECT_EQ("2 results meet your search criteria. Select the results you want to see.",
              count->property("text").toString());
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    // Untick Alina, then search: only Alice's results.
    QMetaObject::invokeMethod(dialog.get(), "toggle", Q_ARG(QVariant, 1));
    click("nameSearchButton");
    ASSERT_TRUE(orvtest::waitFor([] { return face()->searchStatus() == Face::Finished; }, 10000));
    EXPECT_FALSE(dialog->property("visible").toBool());
    TreeModel* m = face()->faceSearchModel();
    ASSERT_EQ(1, m->rowCount());
    EXPECT_EQ("Alice", qobject_cast<QArdunFaceSearchItem*>(m->data(0).value<QObject*>())->userName());
}

TEST_F(FaceNameChoice, CancelEndsTheSearch)
{
    search("ali");
    ASSERT_TRUE(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog.get(), "toggle", Q_ARG(QVariant, 0));
    QMetaObject::invokeMethod(dialog.get(), "toggle", Q_ARG(QVariant, 1));
    QQuickItem* button = item("nameSearchButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->property("enabled").toBool());
    click("cancelButton");
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    EXPECT_EQ(0, face()->faceSearchModel()->rowCount());
}


// The target filter pop-up and the search photo pop-up over the profiles and
// the photo of key searches.
class FacePopups : public FaceNameChoice {
protected:
    std::unique_ptr<QObject> make(const char* type)
    {
        QQmlComponent c(g_program.engine());
        c.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                                 "Window { width: 400; height: 400; visible: true; property alias popup: p\n"
                                 "  %1 { id: p } }")
                      .arg(QLatin1String(type))
                      .toUtf8(),
                  QUrl("qrc:/facePopups.qml"));
        std::unique_ptr<QObject> holder(c.create());
        if (!holder) {
            ADD_FAILURE() << c.errorString().toStdString();
            return holder;
        }
        QObject* popup = holder->property("popup").value<QObject*>();
        popup->setProperty("faceControl", QVariant::fromValue<QObject*>(face()));
        return holder;
    }
    void searchKey(const QString& key, Face::FaceSerachType type = Face::ByKey)
    {
        face()->setFaceSerachType(type);
        face()->queryFaceSearch(QString(), key, type == Face::Stranger, QDateTime::currentDateTime().addDays(-1),
                                QDateTime::currentDateTime(), 0, true, QString(), {}, -1, QStringLiteral("none"), 0,
                                100, QString());
    }
};

TEST_F(FacePopups, TargetFilterTicksApplyAndCancel)
{
    QmlWarnings warnings("facePopups");
    auto holder = make("FaceTargetFilterPopup");
    ASSERT_TRUE(holder);
    QObject* popup = holder->property("popup").value<QObject*>();
    // A new search starts from the first result once the earlier results
    // are removed, as the screens do; the profiles stay.
    searchKey("k-alina");
    face()->removeAllSearchResult();
    searchKey("k-alice");
    EXPECT_EQ("Alina,Alice", orvtest::evalIn(popup, "rows.map(function(r) { return r.name }).join(',')").toString());
    EXPECT_EQ("100,100", orvtest::evalIn(popup, "rows.map(function(r) { return r.similarity }).join(',')").toString());
    EXPECT_EQ(2, popup->property("tickCount").toInt());
    // Alice's photo arrived with her results; Alina has none.
    EXPECT_EQ("false,true",
              orvtest::evalIn(popup, "rows.map(function(r) { return photoKnown(r.photoGuid) }).join(',')").toString());
    orvtest::evalIn(popup, "toggle(1)");
    EXPECT_EQ("k-alina", orvtest::evalIn(popup, "(function() { var got; applied.connect(function(k) { got = k });"
                                                " apply(); return got.join(',') })()")
                             .toString());
    orvtest::evalIn(popup, "open(); toggle(0)");
    EXPECT_EQ(0, popup->property("tickCount").toInt());
    orvtest::evalIn(popup, "apply()");
    EXPECT_TRUE(popup->property("visible").toBool());
    orvtest::evalIn(popup, "cancel()");
    EXPECT_EQ("true,false", orvtest::evalIn(popup, "ticked.join(',')").toString());
    orvtest::evalIn(popup, "toggleAll()");
    EXPECT_EQ(2, popup->property("tickCount").toInt());
}

TEST_F(FacePopups, SearchPhotoOpensAfterHoverAndStacksForSeveral)
{
    QmlWarnings warnings("facePopups");
    auto holder = make("FaceSearchPhotoPopup");
    ASSERT_TRUE(holder);
    QObject* popup = holder->property("popup").value<QObject*>();
    EXPECT_FALSE(popup->property("hasPhoto").toBool());
    searchKey("k-alice");
    EXPECT_TRUE(popup->property("hasPhoto").toBool());
    EXPECT_EQ("image://qProvider/faceSearchPhoto", popup->property("photoUrl").toString());
    popup->setProperty("anchorHovered", true);
    QTest::qWait(100);
    EXPECT_FALSE(popup->property("visible").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("visible").toBool(); }, 2000));
    // The pointer away from the pop-up too.
    QTest::mouseMove(qobject_cast<QQuickWindow*>(holder.get()), QPoint(390, 390));
    popup->setProperty("anchorHovered", false);
    QTest::qWait(100);
    EXPECT_TRUE(popup->property("visible").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }, 2000));
    EXPECT_FALSE(popup->property("stacked").toBool());
    face()->removeAllSearchResult();
    searchKey(QString(), Face::Stranger);
    EXPECT_EQ(2u, face()->resultPersonCount());
    face()->setFaceSerachType(Face::ByPhoto);
    EXPECT_TRUE(popup->property("stacked").toBool());
}

// The face tab over the simulator: the requests it sends (read back from the
// request log), the name lookup and choice, paging under day headings, the
// empty name list, a stale answer ignored and the 30 s abort (shortened).
class FaceTab : public FaceNameChoice {
protected:
    void SetUp() override
    {
        FaceNameChoice::SetUp();
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport QtQuick.Window\n"
                  "Window { width: 900; height: 600; visible: true; property alias tab: t\n"
                  "  FaceSearchTab { id: t; anchors.fill: parent } }",
                  QUrl("qrc:/faceTabTest.qml"));
        window.reset(c.create());
        ASSERT_TRUE(window) << c.errorString().toStdString();
        tab = window->property("tab").value<QObject*>();
        g_sim->control("DELETE", "/requests");
    }
    QJsonObject lastBody(const char* rel)
    {
        const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(
                                                         "GET", std::string("/requests?path=/orvpro") + rel)))
                                 .array();
        if (r.isEmpty())
            return {};
        return QJsonDocument::fromJson(r.last().toObject().value("body").toString().toUtf8())
            .object()
            .value("metadata")
            .toObject();
    }
    int requests(const char* rel)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(
                                           g_sim->control("GET", std::string("/requests?path=/orvpro") + rel)))
            .array()
            .size();
    }
    bool idle()
    {
        return orvtest::waitFor([this] { return !tab->property("searching").toBool(); }, 10000);
    }
    std::unique_ptr<QObject> window;
    QObject* tab = nullptr;
};

TEST_F(FaceTab, NameLookupChoiceAndResults)
{
    QmlWarnings warnings("FaceSearchTab");
    tab->setProperty("typedText", "ali");
    ASSERT_TRUE(orvtest::evalIn(tab, "search()").toBool());
    ASSERT_TRUE(idle());
    EXPECT_EQ(QStringList{"ali"}, lastBody("/orvip/Metadata/query_face_person_name_group_list")
                                      .value("person_name").toVariant().toStringList());
    QObject* choice = orvtest::evalIn(tab, "nameChoice").value<QObject*>();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->property("visible").toBool());
    QMetaObject::invokeMethod(choice, "search");
    ASSERT_TRUE(idle());
    const QJsonObject m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_EQ((QStringList{"Alice", "Alina"}), m.value("person_name").toVariant().toStringList());
    EXPECT_TRUE(m.contains("start_time_stamp"));
    EXPECT_EQ("", tab->property("typedText").toString());
    EXPECT_EQ(2, tab->property("total").toInt());
    // One day heading over the two results.
    EXPECT_EQ(3, orvtest::evalIn(tab, "rows.length").toInt());
    EXPECT_TRUE(orvtest::evalIn(tab, "rows[0].heading !== undefined").toBool());
    EXPECT_EQ("Display item 1-2 / 2", tab->property("displayText").toString());
    // Five chosen names hold the button.
    tab->setProperty("chosenNames", QStringList{"a", "b", "c", "d", "e"});
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
}

TEST_F(FaceTab, EmptyNameListSendsNoResultsRequest)
{
    tab->setProperty("typedText", "zed");
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Found no match in the profile database. Make sure this person is recognized in ORV Face before "
              "searching.",
              tab->property("message").toString());
    EXPECT_EQ(0, requests("/orvip/Metadata/Query_ai"));
}

TEST_F(FaceTab, UnregisteredFiltersAndPaging)
{
    tab->setProperty("searchType", "unregistered");
    tab->setProperty("ageIndex", 5);
    tab->setProperty("gender", "female");
    tab->setProperty("typedText", "51");
    tab->setProperty("periodSeconds", 0);
    tab->setProperty("pageSize", 1);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    QJsonObject m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_FALSE(m.value("registered").toBool(true));
    EXPECT_EQ(65, m.value("start_age").toInt());
    EXPECT_EQ("female", m.value("gender").toString());
    EXPECT_EQ(51, m.value("stranger_num").toInt());
    EXPECT_FALSE(m.contains("start_time_stamp"));
    // Without the number: both strangers, one a page.
    tab->setProperty("typedText", "");
    tab->setProperty("gender", "");
    tab->setProperty("ageIndex", 0);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    EXPECT_EQ(2, tab->property("total").toInt());
    orvtest::evalIn(tab, "goToPage(2)");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Display item 2-2 / 2", tab->property("displayText").toString());
    const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                     g_sim->control("GET", "/requests?path=/orvpro/orvip/Metadata/Query_ai")))
                             .array();
    EXPECT_EQ("1", r.last().toObject().value("query").toObject().value("start").toString());
}

TEST_F(FaceTab, StaleAnswersIgnoredAndSlowRequestsAborted)
{
    tab->setProperty("searchType", "key");
    g_sim->control("POST", "/ai/facesearch", R"({"query_delays_ms": [1500]})");
    tab->setProperty("typedText", "k-alina");
    orvtest::evalIn(tab, "search()");
    // A newer search replaces the slow one; only its answer counts.
    tab->setProperty("typedText", "k-alice");
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    QTest::qWait(1700);
    ASSERT_EQ(1, orvtest::evalIn(tab, "results.length").toInt());
    EXPECT_EQ("Alice", orvtest::evalIn(tab, "results[0].person_name").toString());
    // A request past the limit (300 ms here) is aborted.
    g_sim->control("POST", "/ai/facesearch", R"({"query_delays_ms": [1500]})");
    tab->setProperty("requestTimeoutMs", 300);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Unable to connect to the server.", tab->property("message").toString());
    QTest::qWait(1400);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/faces.json";
    orvtest::PanelSession session;
    session.name = "search_face_screens_test";
    session.scenario = scenario.c_str();
    session.signIn = [](orvsim::Simulator& sim) { return orvtest::signInDataService(sim.httpPort(), 2); };
    session.ready = [] { return ds()->quickDataReady(); };
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
