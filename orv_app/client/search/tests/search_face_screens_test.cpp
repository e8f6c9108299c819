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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>

#include <functional>

namespace {

using namespace paneltest;
using Face = QArdunFaceSearchControl;

// Every fixture and test reaches the control through this call. It asks the data service afresh
// each time and keeps no pointer. Precondition: the session is signed in and its search manager is
// a QArdunSearchManager. The control outlives a single test, so state left in it is still there
// for the next one.
Face* face()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->faceSearchControl();
}

// An object whose context imports the rules as `FaceSearch`.
std::unique_ptr<QObject> rules()
{
    // The import in this small text is what makes the name FaceSearch known to expressions
    // evaluated in the object's context. create() hands its object to the caller, so the
    // unique_ptr owns it, and the component may go at the end of the function. When the text does
    // not load, the errors are recorded and null is returned, which the callers' ASSERT_TRUE(r)
    // turns into the end of the test.
    QQmlComponent c(g_program.engine());
    c.setData("import QtQml\nimport \"qrc:/facesearch.js\" as FaceSearch\nQtObject {}", QUrl("qrc:/faceRules.qml"));
    std::unique_ptr<QObject> o(c.create());
    if (!o)
        ADD_FAILURE() << c.errorString().toStdString();
    return o;
}

// Gives the raw QVariant, so each caller picks the conversion. Bear in mind that toInt() and
// toBool() turn an undefined result into 0 and false, so an expectation of 0 or false also holds
// for an expression that yields nothing.
QVariant eval(QObject* scope, const QString& expression)
{
    return orvtest::evalIn(scope, expression);
}

// The first rows fix the text of a known code, whatever the face count. Code 5 has no text of its
// own, so the count decides: 3 faces give the "more than one" text and none gives the "no face"
// text. With exactly one face the name decides: empty still reads "no face", while "Alice" leads
// to the unknown error. The last row, -1 with 0 faces and "Alice", shows that a count of zero goes
// before the name.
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
        // 64 bits wide and signed, because the table mixes negative codes with the large
        // hexadecimal ones. arg() writes it into the script in decimal, so 0x10000003 reaches
        // errorNotice as 268435459.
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
    // The failure text prints the code in hexadecimal so that it can be matched with the table. A
    // negative code then shows as its 64-bit complement: -1008 appears as fffffffffffffc10.
    for (const auto& row : rows)
        EXPECT_EQ(row.text, eval(r.get(), QStringLiteral("FaceSearch.errorNotice(%1, %2, '%3', 'App')")
                                              .arg(row.code)
                                              .arg(row.faces)
                                              .arg(QLatin1String(row.user)))
                                .toString())
            << std::hex << row.code << " " << row.faces;
}

// The picture ratio counts in either orientation, so 2:1 and 1:2 both pass, 3:1 does not, and a
// side of zero is refused rather than divided by. The name limit lies between 4 and 5 chosen
// names; the face tab's button is held by the same five.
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
    // One name still gets three rows, the lower bound. With 25 names in a 1000-pixel window three
    // quarters would hold 750 / 30 = 25 rows, so the 10 expected next comes from the upper bound
    // and not from the window. In a 200-pixel window the height decides instead: 150 / 30 = 5.
    EXPECT_EQ(3, eval(r.get(), "FaceSearch.nameChoiceRows(1, 30, 1000)").toInt());
    EXPECT_EQ(10, eval(r.get(), "FaceSearch.nameChoiceRows(25, 30, 1000)").toInt());
    // Three quarters of a 200-pixel window hold five rows of 30.
    EXPECT_EQ(5, eval(r.get(), "FaceSearch.nameChoiceRows(10, 30, 200)").toInt());
}

// Six results of one minute, built so that each one after the third breaks the merge for a
// different reason: the time gap, the camera, and the person.
TEST(FaceSearchRules, DuplicateResultsMergeWithin15Seconds)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // Noon today, so that every time stays on one day.
    const qint64 t = QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch();
    // The single arg(t) fills every %1 at once. The third result lies 24 s after the first but 14
    // s after the second, so it joins only if the 15 s are measured from the group's latest entry.
    // The fourth comes 16 s after the third and starts a new group, the fifth is on another
    // channel, and the sixth is a stranger.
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
    // The group's latest time moves with each merged result, here to the third one's t + 24000.
    // String() lets the script write the number out, so that two plain texts are compared.
    EXPECT_EQ(QString::number(t + 24000),
              eval(r.get(), QStringLiteral("String(FaceSearch.mergeResults(%1)[0].latest)").arg(list)).toString());
}

// The merge window of live cards is a minute, measured against the time of the same face's card,
// and a card merges only with the same face on the same channel.
TEST(FaceSearchRules, LiveCardsMergeWithinAMinute)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // The text is a function without its call; each check appends its own gap in brackets. The
    // detections carry no name, so one is set on every card before cardTitle builds the title.
    // With (59000) both end on one card, titled "S (2)"; with (61000) two cards stay and the
    // titles join to "S|S".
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
    // The same profile as in the check above, but seen on channel d instead of c. The result is
    // the index of the card to merge with, and -1 means that a new card is needed.
    EXPECT_EQ(-1, eval(r.get(), "FaceSearch.liveMergeTarget([{channel: 'c', registered: true, name: 'A', profileId: "
                                "'p1', lastTime: 0}], {channel: 'd', registered: true, profileId: 'p1', time: 5})")
                      .toInt());
    // With an empty name and no profile id on either side, the equal trackId 7 on the same channel
    // is enough to find card 0.
    EXPECT_EQ(0, eval(r.get(), "FaceSearch.liveMergeTarget([{channel: 'c', registered: true, name: '', trackId: 7, "
                               "lastTime: 0}], {channel: 'c', registered: true, trackId: 7, time: 5})")
                     .toInt());
    // Every detection has a channel of its own, so nothing merges and three cards are added. The
    // last argument is the limit, which is why two are left.
    EXPECT_EQ(2, eval(r.get(), "(function() { var cards = []; for (var i = 0; i < 3; ++i)"
                               " FaceSearch.addLiveDetection(cards, {channel: 'c' + i, registered: false,"
                               " strangerId: 'x', time: i}, true, 2); return cards.length })()")
                     .toInt());
}

// Four rules that take plain data, so none of them needs a server: which servers can be chosen,
// where a timeline is possible, how its labels are written, and which entries a result's menu has.
TEST(FaceSearchRules, ServersTimelineSupportAndMenus)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // Pro to Surveillance (0-5) listed as "name (ip)"; a Center (7) not; one
    // disconnected (2) or unavailable is marked.
    const char* list = "[{guid: 'a', type: 0, name: 'A', ip: '10.0.0.1', available: true, clientConnectStatus: 0},"
                       " {guid: 'c', type: 7, name: 'C', ip: '10.0.0.3', available: true, clientConnectStatus: 0},"
                       " {guid: 'b', type: 5, name: 'B', ip: '10.0.0.2', available: true, clientConnectStatus: 2},"
                       " {guid: 'd', type: 4, name: '', serverName: 'D', ip: '10.0.0.4', available: false}]";
    // Server c drops out because of its type. B stays in the list but is marked false for its
    // connection status 2, although its available flag is true. D has an empty name, so its
    // serverName is shown instead.
    EXPECT_EQ("a:A (10.0.0.1):true|b:B (10.0.0.2):false|d:D (10.0.0.4):false",
              eval(r.get(), QStringLiteral("FaceSearch.serverChoices(%1).map(function(s) { return s.id + ':' + s.text"
                                           " + ':' + s.available }).join('|')")
                                .arg(QLatin1String(list)))
                  .toString());
    // A current choice is kept as long as it is still listed, even when it is marked unavailable,
    // as with b. One that is gone, or empty, gives way to the first available server, here a.
    const struct {
        const char* current;
        const char* chosen;
    } picks[] = {{"b", "b"}, {"gone", "a"}, {"", "a"}};
    for (const auto& p : picks)
        EXPECT_EQ(p.chosen, eval(r.get(), QStringLiteral("FaceSearch.pickServer(FaceSearch.serverChoices(%1), '%2')")
                                              .arg(QLatin1String(list), QLatin1String(p.current)))
                                .toString())
            << p.current;
    // With no available server left the answer is an empty id and not the first entry, so callers
    // must be ready for a choice of nothing.
    EXPECT_EQ("", eval(r.get(), "FaceSearch.pickServer([{id: 'x', available: false}], 'y')").toString());
    // Each pair is a server type and whether the server offers hourly counts. Types 0 and 1 are
    // refused in spite of the counts, types 2 and 5 are accepted with them, and type 4 fails for
    // want of the counts.
    EXPECT_EQ("false,false,true,true,false",
              eval(r.get(), "[[0, true], [1, true], [2, true], [5, true], [4, false]].map(function(c) {"
                            " return FaceSearch.timelineSupported(c[0], c[1]) }).join(',')")
                  .toString());
    // The labels by the span of the hours.
    const struct {
        // Arguments for the script's Date constructor, whose months count from zero: "2026,0,5,10"
        // is 5 January 2026, 10:00.
        const char* a;
        const char* b;
        // The level follows the calendar and not only the length of the span. 10:00 to 01:00 next
        // day needs the day as well. 30 December to 2 January crosses a year and still reads
        // "monthDay", whereas two full years read "yearMonth".
        const char* level;
    } spans[] = {{"2026,0,5,10", "2026,0,5,14", "hour"},
                 {"2026,0,5,10", "2026,0,6,1", "dayHour"},
                 {"2026,0,5,10", "2026,3,6,1", "monthDay"},
                 {"2025,11,30,10", "2026,0,2,1", "monthDay"},
                 {"2024,0,5,10", "2026,0,5,10", "yearMonth"}};
    for (const auto& sp : spans)
        EXPECT_EQ(sp.level, eval(r.get(), QStringLiteral("FaceSearch.timelineLabelLevel(new Date(%1).getTime(),"
                                                         " new Date(%2).getTime())")
                                              .arg(QLatin1String(sp.a), QLatin1String(sp.b)))
                                .toString())
            << sp.a << " " << sp.b;
    // The saved picture's name, with the date's separators as hyphens.
    EXPECT_EQ("nvr1_Ch3_Door_30-12-2026_14-05-09.jpg",
              eval(r.get(), "FaceSearch.previewFileName('nvr1', 2, 'Door', new Date(2026, 11, 30, 14, 5, 9).getTime(),"
                            " 'dd/MM/yyyy', function(ms, f) { return f === 'hh-mm-ss' ? '14-05-09' : '30/12.2026' })")
                  .toString());
    // The menu by rights, limits and registration.
    const struct {
        const char* result;
        // Leaving a key out counts as not having the right: the third row has neither exportRight
        // nor channelRight, and its menu lacks the export entry and both profile entries.
        const char* ctx;
        // The expected entries in menu order. Playback goes when the open tabs reach the maximum,
        // 8 of 8, and the pop-up entry goes at 10 views but is still there at 9. A known person
        // gets "profile"; a stranger gets the two entries for making or extending one, provided
        // channelRight is set.
        const char* keys;
    } menus[] = {
        {"{person_id: 'p'}", "{exportRight: true, playbackTabs: 0, maxPlaybackTabs: 8, popupViews: 0}",
         "save,copyImage,timestamp,export,playback,popup,profile"},
        {"{stranger_id: '5'}",
         "{kdx: true, exportRight: false, playbackTabs: 8, maxPlaybackTabs: 8, popupViews: 10, channelRight: true}",
         "save,timestamp,createProfile,addToProfile"},
        {"{stranger_id: '5'}", "{playbackTabs: 1, maxPlaybackTabs: 8, popupViews: 9}",
         "save,copyImage,timestamp,playback,popup"},
    };
    for (const auto& m : menus)
        EXPECT_EQ(m.keys, eval(r.get(), QStringLiteral("FaceSearch.resultMenuKeys(%1, %2).join(',')")
                                            .arg(QLatin1String(m.result), QLatin1String(m.ctx)))
                              .toString())
            << m.result << " " << m.ctx;
}

// Follows the bookkeeping of the timeline from the hourly counts through the slots to the next
// request. The face tab's timeline test further down sends the same 50, 100 and 80 to the
// simulator.
TEST(FaceSearchRules, TimelineSlotsAndPendingFetches)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // 230 results in one hour and 3 in the hour before, newest first: the
    // first answer's 50 fill the latest hour; its pending slots go in
    // fetches of at most 100, then the earlier hour's.
    const char* setup = "var h = FaceSearch.timelineHours([{'2026-12-30 09:00': 3}, {'2026-12-30 10:00': 230}], true);"
                        " var first = []; for (var i = 0; i < 50; ++i) first.push({n: i});"
                        " FaceSearch.fillSlots(h, 0, 0, first, true);";
    // Wraps the setup and the body in one function that is called at once, so every run starts
    // from newly built hours with 50 slots filled. Nothing that one check fills is seen by the
    // next.
    auto run = [&](const QString& body) {
        return eval(r.get(), QStringLiteral("(function() { %1 %2 })()").arg(QLatin1String(setup), body));
    };
    EXPECT_EQ("2026-12-30 10:00:230,2026-12-30 09:00:3",
              run("return h.map(function(x) { return x.key + ':' + x.count }).join(',')").toString());
    // 230 - 50 = 180 slots are open in the latest hour, and the 3 of the hour before have not been
    // asked for: 183 in all.
    EXPECT_EQ(183, run("return FaceSearch.pendingCount(h)").toInt());
    // Read as hour index, first open slot and limit. 180 slots are open here, but a request takes
    // at most 100. Once 50 to 149 are filled the next one is 0:150:80, and then the turn passes to
    // the other hour with 1:0:3. Because fillSlots returns the number it took, 120 answers for 80
    // open slots count as 80.
    EXPECT_EQ("0:50:100", run("var f = FaceSearch.nextPendingFetch(h); return [f.hour, f.start, f.limit].join(':')")
                              .toString());
    // An answer of 100 fills 50..149; one longer than asked is cut.
    EXPECT_EQ("100|0:150:80|80|1:0:3",
              run("var a = []; for (var i = 0; i < 100; ++i) a.push({});"
                  " var n1 = FaceSearch.fillSlots(h, 0, 50, a, false);"
                  " var f = FaceSearch.nextPendingFetch(h);"
                  " var more = []; for (var j = 0; j < 120; ++j) more.push({});"
                  " var n2 = FaceSearch.fillSlots(h, 0, 150, more, false);"
                  " var g = FaceSearch.nextPendingFetch(h);"
                  " return [n1, [f.hour, f.start, f.limit].join(':'), n2, [g.hour, g.start, g.limit].join(':')]"
                  ".join('|')")
                  .toString());
    // Oldest first the earlier hour comes first; rows of year, month, day
    // and hours, a slot's time the hour start plus its index.
    EXPECT_EQ("2026-12-30 09:00", eval(r.get(), "FaceSearch.timelineHours([{'2026-12-30 10:00': 1},"
                                                " {'2026-12-30 09:00': 1}], false)[0].key")
                                      .toString());
    // Both hours lie on one day, so the year, month and day rows appear once, followed by a row
    // for each hour. That puts the first hour at index 3, where the next check reads it.
    EXPECT_EQ("year,month,day,hour,hour",
              run("return FaceSearch.timelineRows(h).map(function(x) { return x.level }).join(',')").toString());
    EXPECT_EQ(1, run("var rows = FaceSearch.timelineRows(h); return rows[3].slots[1].time - rows[3].startMs").toInt());
    // A key that is no hour makes the whole answer unusable, and so do missing counts. The result
    // is null and not an empty list, which lets the caller tell a broken answer from one without
    // results.
    EXPECT_TRUE(eval(r.get(), "FaceSearch.timelineHours([{'garbage': 3}], true) === null").toBool());
    EXPECT_TRUE(eval(r.get(), "FaceSearch.timelineHours(undefined, true) === null").toBool());
}

// The rules of the live side: how the age of a card is worded, what a filter hides, how the
// profile command is put together, and how the face bar keeps its entries.
TEST(FaceSearchRules, LivePanelAndFaceBar)
{
    auto r = rules();
    ASSERT_TRUE(r);
    // Times of the cards against noon of 30 December 2026.
    const char* times = "(function(ms) { var now = new Date(2026, 11, 30, 12, 0, 0).getTime();"
                        " return FaceSearch.liveTimeText(now - ms, now, {justNow: 'now', mins: '%1m', hrs: '%1h',"
                        " yesterday: 'y %1', dateFormat: 'D'}, function(t, f) { return f === 'hh:mm'"
                        " ? new Date(t).getHours() + ':' + new Date(t).getMinutes() : 'date' }) })";
    // Each limit is tried on both sides. 59 s is still "now" and 60 s is "1m"; 3599 s rounds down
    // to "59m". From the fixed noon, 11 hours back is 01:00 of the same day and keeps its hours,
    // 13 hours back is 23:00 of the day before, and 37 hours back is 23:00 two days before and
    // shows the date. The odd "23:0" comes from the formatter above, which does not pad minutes.
    const struct {
        qint64 ago;
        const char* text;
    } rows[] = {{59000, "now"},       {60000, "1m"},         {3599000, "59m"}, {3600000, "1h"},
                {11 * 3600000, "11h"}, {13 * 3600000, "y 23:0"}, {37 * 3600000, "date"}};
    // The call is appended by joining strings instead of with arg(), because the script contains
    // %1 itself in the label texts and arg() would fill those in.
    for (const auto& row : rows)
        EXPECT_EQ(row.text, eval(r.get(), QLatin1String(times) + "(" + QString::number(row.ago) + ")").toString())
            << row.ago;
    // A tube's JSON gives tracking number, age, gender and mask; the filters.
    EXPECT_EQ("7,34,female,true",
              eval(r.get(), "(function() { var d = FaceSearch.liveDetection('s', 'c', false, 'x', '', '', 'r', 0.5, 9,"
                            " '{\"trackId\": 7, \"age\": 34, \"gender\": \"female\", \"mask\": true}');"
                            " return [d.trackId, d.age, d.gender, d.mask].join(',') })()")
                  .toString());
    // A card is hidden only by a condition it is known to miss. Age 30 fails the range 46 to 64,
    // while age -1 passes the same range, as an unknown age is not held against the card. The last
    // two rows show that the mask filter works in both directions.
    const struct {
        const char* card;
        const char* filter;
        bool shown;
    } filters[] = {{"{registered: true, age: 30}", "{registered: false}", false},
                   {"{registered: false, age: 30}", "{registered: false}", true},
                   {"{registered: false, age: 30}", "{ageFrom: 46, ageTo: 64}", false},
                   {"{registered: false, age: -1}", "{ageFrom: 46, ageTo: 64}", true},
                   {"{registered: false, age: 30, gender: 'male'}", "{gender: 'female'}", false},
                   {"{registered: false, age: 30, mask: true}", "{mask: 'noMask'}", false},
                   {"{registered: false, age: 30, mask: true}", "{mask: 'mask'}", true}};
    for (const auto& f : filters)
        EXPECT_EQ(f.shown, eval(r.get(), QStringLiteral("FaceSearch.liveCardShown(%1, %2)")
                                             .arg(QLatin1String(f.card), QLatin1String(f.filter)))
                               .toBool())
            << f.card << " " << f.filter;
    EXPECT_EQ("/face/profiles?from=non_mobile&limit=30&page=2&sort_field=update_time&direction=DESC"
              "&filter=a%20b&filter_field=name&without_valid_photo=true",
              eval(r.get(), "FaceSearch.profilesCommand(30, 2, 'DESC', 'a b', 'name', true)").toString());
    // Without a filter text neither filter nor filter_field is sent, although 'name' is passed.
    // The group id given last changes the path from the profiles to that group, and the remaining
    // parameters stay as they are.
    EXPECT_EQ("/face/groups/g1?from=non_mobile&limit=30&page=1&sort_field=update_time&direction=ASC",
              eval(r.get(), "FaceSearch.profilesCommand(30, 1, 'ASC', '', 'name', false, 'g1')").toString());
    // The face bar: capacity, a start of a known profile or tracking number
    // moving its entry to the end, the oldest dropped, end and sweep.
    EXPECT_EQ(3, eval(r.get(), "FaceSearch.faceBarCapacity(480, 1, 16 / 10)").toInt());
    // After the third start p1 has moved behind t2. The sweep at 60015 finds t2, started at 10, to
    // be 60005 ms old and drops it; p1, renewed at 20, is 59995 ms old and stays. Ending p1
    // afterwards leaves t2, which shows that the sweep returned a new list and did not touch e.
    // Callers have to use the returned list.
    EXPECT_EQ("t2,p1|p1|t2",
              eval(r.get(), "(function() { var e = [];"
                            " FaceSearch.faceBarStart(e, {registered: true, profileId: 'p1', trackId: 1, time: 0,"
                            " id: 'p1'}, 2);"
                            " FaceSearch.faceBarStart(e, {registered: false, profileId: '', trackId: 2, time: 10,"
                            " id: 't2'}, 2);"
                            " FaceSearch.faceBarStart(e, {registered: true, profileId: 'p1', trackId: 3, time: 20,"
                            " id: 'p1'}, 2);"
                            " var ids = function(l) { return l.map(function(x) { return x.id }).join(',') };"
                            " return [ids(e), ids(FaceSearch.faceBarSweep(e, 60015)), ids(FaceSearch.faceBarEnd(e, 'p1'))]"
                            ".join('|') })()")
                  .toString());
}

// The base of nearly all fixtures below. It resets the simulator's face data and the control
// before each test and creates the name choice, connected to the control as a screen would connect
// it. Derived fixtures call its SetUp first and then build their own window over the same data.
class FaceNameChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alice has a photo and Alina has none, which the photo checks rely on; both match "ali".
        // The detections lie 5 to 8 seconds back, so any period that ends now contains them.
        // Stranger id 5 has the number 51 and id 6 the number 61: tests that type a number expect
        // the matching id in the results.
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
        // The simulator serves all tests of the run, so what an earlier test posted is deleted
        // before this test's data goes in.
        g_sim->control("DELETE", "/ai/facesearch");
        g_sim->control("POST", "/ai/facesearch", QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString());
        // The control is shared by the tests as well. Its conditions and search type have to be
        // set back here, or the next search would start from those of the test before.
        face()->clearSearchParam();
        face()->setFaceSerachType(Face::ByName);
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport \"qrc:/dialog\"\nFaceNameChoiceDialog {}", QUrl("qrc:/faceNameChoice.qml"));
        dialog.reset(c.create());
        ASSERT_TRUE(dialog) << c.errorString().toStdString();
        dialog->setProperty("faceControl", QVariant::fromValue<QObject*>(face()));
        // The dialog is the context object of the connection, so the connection ends when the
        // dialog is destroyed. Without it the control, which lives on, would call the lambda with
        // a fixture that is gone. choose is a QML function, whose arguments are passed as
        // QVariant.
        QObject::connect(face(), &Face::facesearchNameListNotify, dialog.get(), [this](const QStringList& names) {
            QMetaObject::invokeMethod(dialog.get(), "choose", Q_ARG(QVariant, QVariant(names)));
        });
    }
    // Searches by name over the last day. The typed text goes in the first argument and the key
    // stays empty; searchKey below does the reverse.
    void search(const QString& typed)
    {
        face()->queryFaceSearch(typed, QString(), false, QDateTime::currentDateTime().addDays(-1),
                                QDateTime::currentDateTime(), 0, true, QString(), {}, -1, QStringLiteral("none"), 0,
                                100, QString());
    }
    // Looks the item up from the window's content item on each call. A missing item is recorded as
    // a failure and null is returned, so the caller still has to check the pointer before using
    // it.
    QQuickItem* item(const char* name)
    {
        auto* w = qobject_cast<QQuickWindow*>(dialog.get());
        QQuickItem* hit = w ? orvtest::findItem(w->contentItem(), QLatin1String(name)) : nullptr;
        if (!hit)
            ADD_FAILURE() << "no item " << name;
        return hit;
    }
    // Sends a real mouse click to the middle of the item, so that a covered or disabled button
    // does not react as it would to a direct call. The item's own coordinates are first mapped to
    // the window's. An ASSERT in here ends only this helper, and the test itself goes on.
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

// The visibility is asserted right after search() without any waiting, so the name list must have
// arrived and opened the dialog by the time the call returns.
TEST_F(FaceNameChoice, TickedNamesAreSearched)
{
    QmlWarnings warnings("FaceNameChoice");
    search("ali");
    ASSERT_TRUE(dialog->property("visible").toBool());
    QQuickItem* count = item("countText");
    ASSERT_TRUE(count);
    EXPECT_EQ("2 results meet your search criteria. Select the results you want to see.",
              count->property("text").toString());
    // The search counts as running while the operator chooses: the status turns to Finished only
    // after the second request, or after a cancel.
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    // Untick Alina, then search: only Alice's results.
    QMetaObject::invokeMethod(dialog.get(), "toggle", Q_ARG(QVariant, 1));
    click("nameSearchButton");
    ASSERT_TRUE(orvtest::waitFor([] { return face()->searchStatus() == Face::Finished; }, 10000));
    EXPECT_FALSE(dialog->property("visible").toBool());
    TreeModel* m = face()->faceSearchModel();
    // Both persons have a detection within the period. One row therefore shows that Alina's tick
    // was taken into account and not merely that the search ended.
    ASSERT_EQ(1, m->rowCount());
    EXPECT_EQ("Alice", qobject_cast<QArdunFaceSearchItem*>(m->data(0).value<QObject*>())->userName());
}

// With both names unticked there is nothing to search for and the search button is off. Cancel has
// to bring the control to Finished by itself, without results; otherwise the screens would wait
// for a search that nobody continues.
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
    // A pop-up needs a window to open in, so one is built around the given type and the alias
    // gives access to the pop-up. The returned holder owns both, and the pop-up pointer is valid
    // only as long as it lives. Null is returned after a recorded failure.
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
    // The type has to be set before the query. The third argument follows from it: true for
    // strangers, where an empty key finds all of them, and false for a person's key.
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
    // The two searches add up. Alina was searched first and stays first, even though her results
    // were removed in between. Index 0 in the toggles below is therefore Alina and index 1 is
    // Alice.
    EXPECT_EQ("Alina,Alice", orvtest::evalIn(popup, "rows.map(function(r) { return r.name }).join(',')").toString());
    EXPECT_EQ("100,100", orvtest::evalIn(popup, "rows.map(function(r) { return r.similarity }).join(',')").toString());
    // New profiles start ticked, so applying the pop-up unchanged would restrict nothing.
    EXPECT_EQ(2, popup->property("tickCount").toInt());
    // Alice's photo arrived with her results; Alina has none.
    EXPECT_EQ("false,true",
              orvtest::evalIn(popup, "rows.map(function(r) { return photoKnown(r.photoGuid) }).join(',')").toString());
    orvtest::evalIn(popup, "toggle(1)");
    EXPECT_EQ("k-alina", orvtest::evalIn(popup, "(function() { var got; applied.connect(function(k) { got = k });"
                                                " apply(); return got.join(',') })()")
                             .toString());
    // With index 0 unticked as well, nothing is chosen. The apply() that follows is refused and
    // the pop-up stays open, because an empty choice could not be told from no filter.
    orvtest::evalIn(popup, "open(); toggle(0)");
    EXPECT_EQ(0, popup->property("tickCount").toInt());
    orvtest::evalIn(popup, "apply()");
    EXPECT_TRUE(popup->property("visible").toBool());
    orvtest::evalIn(popup, "cancel()");
    // Cancel goes back to the last applied state, Alina ticked and Alice not, and neither to the
    // state with nothing ticked nor to the first one with both.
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
    // Before any search there is no photo to show. The key search for Alice brings hers along with
    // the results, and it is there as soon as the call returns.
    EXPECT_FALSE(popup->property("hasPhoto").toBool());
    searchKey("k-alice");
    EXPECT_TRUE(popup->property("hasPhoto").toBool());
    EXPECT_EQ("image://qProvider/faceSearchPhoto", popup->property("photoUrl").toString());
    // The pop-up opens and closes a moment after the hover changes, not at
    // once. Checked as the earliest time it is seen changed: a loaded
    // machine only makes that later, and a change at once is seen at once.
    QElapsedTimer hover;
    // The clock starts before the property is changed, so the measured time can only be longer
    // than the real delay and never shorter.
    hover.start();
    popup->setProperty("anchorHovered", true);
    ASSERT_TRUE(orvtest::waitFor([&] { return popup->property("visible").toBool(); }, 10000));
    EXPECT_GE(hover.elapsed(), 100) << "opened without waiting for the hover to last";
    // The pointer away from the pop-up too.
    QTest::mouseMove(qobject_cast<QQuickWindow*>(holder.get()), QPoint(390, 390));
    hover.restart();
    popup->setProperty("anchorHovered", false);
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("visible").toBool(); }, 10000));
    EXPECT_GE(hover.elapsed(), 100) << "closed without waiting for the pointer to stay away";
    // One person found means a single picture. After the results are removed, the search for
    // strangers holds two persons, and with the type set to photo the pop-up shows them as a
    // stack.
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
    // The base comes first, since it posts the face data and resets the control that the tab works
    // on. The request log is emptied last: the lookups and counts of the tests then see only what
    // the test itself has caused, and not what creating the tab may have sent.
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
    // Returns the metadata part of the latest request to the given path. The log keeps a request's
    // body as text, so it is parsed a second time. Without a request the object is empty, and then
    // a check that a key is absent holds too; pair such a check with one for a key that must be
    // present.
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
    // Counts since the log was last emptied, which is at the end of SetUp. Tests that look at a
    // single step take the count before and after it.
    int requests(const char* rel)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(
                                           g_sim->control("GET", std::string("/requests?path=/orvpro") + rel)))
            .array()
            .size();
    }
    // To be called after something that sets the tab's searching property at once, as search()
    // does. If the property were set only later, the wait could end before the request has begun.
    // False means that the 10 seconds ran out.
    bool idle()
    {
        return orvtest::waitFor([this] { return !tab->property("searching").toBool(); }, 10000);
    }
    // Alice seen on Front at each of `times` (result ids "r" and the time
    // given by `id`), then searched by her key.
    void searchAliceAt(const QList<qint64>& times, const std::function<qint64(qint64)>& id)
    {
        QJsonArray detections;
        for (qint64 at : times)
            detections.append(QJsonObject{{"person", "k-alice"}, {"channel", 1}, {"time", double(at)},
                                          {"result_id", QStringLiteral("r%1").arg(id(at))},
                                          {"photo", orvtest::pngBase64(Qt::green)}});
        // Only detections are posted. Persons and strangers of SetUp stay, so the key k-alice is
        // still known, while the tests count just the detections given here: four times give four
        // results.
        g_sim->control("POST", "/ai/facesearch",
                       QJsonDocument(QJsonObject{{"detections", detections}}).toJson(QJsonDocument::Compact).toStdString());
        tab->setProperty("searchType", "key");
        tab->setProperty("typedText", "k-alice");
        orvtest::evalIn(tab, "search()");
    }
    std::unique_ptr<QObject> window;
    // Owned by the window above and only borrowed here.
    QObject* tab = nullptr;
};

// The whole way of a name search in the tab: the typed text goes to the name lookup, the found
// names open the choice, and accepting them sends the request for results.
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
    // No period was set, so the tab's default of one day is in force and a start time is sent. A
    // period of zero leaves it out, as the test of the unregistered shows.
    EXPECT_TRUE(m.contains("start_time_stamp"));
    EXPECT_EQ("", tab->property("typedText").toString());
    EXPECT_EQ(2, tab->property("total").toInt());
    // One day heading over the two results.
    EXPECT_EQ(3, orvtest::evalIn(tab, "rows.length").toInt());
    // The rows mix headings and results: two results under one day make three rows, and only a
    // heading row has the heading property. Tests that count results have to filter for rows with
    // a result.
    EXPECT_TRUE(orvtest::evalIn(tab, "rows[0].heading !== undefined").toBool());
    EXPECT_EQ("Display item 1-2 / 2", tab->property("displayText").toString());
    // Five chosen names hold the button.
    tab->setProperty("chosenNames", QStringList{"a", "b", "c", "d", "e"});
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
}

// A name that nobody has ends the search after the lookup. The count of zero matters as much as
// the message: a results request without names would search everyone.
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

// Every condition ends up in the request's metadata under its own key: age index 5 as a start age
// of 65, the typed 51 as stranger_num, and the period of 0 as no time at all.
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
    // The default of true makes a missing key fail here, since toBool() alone would read it as
    // false and pass.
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
    // One result a page and two in total: page 2 starts at result 1, which the text shows as "2-2
    // / 2". The request log confirms that the tab fetched the page from the server with start=1.
    orvtest::evalIn(tab, "goToPage(2)");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Display item 2-2 / 2", tab->property("displayText").toString());
    const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                     g_sim->control("GET", "/requests?path=/orvpro/orvip/Metadata/Query_ai")))
                             .array();
    EXPECT_EQ("1", r.last().toObject().value("query").toObject().value("start").toString());
}

// Two ways of getting rid of an answer: a newer search takes the place of the running one, and a
// request that takes too long is given up. In both cases the late answer must not reach the
// results.
TEST_F(FaceTab, StaleAnswersIgnoredAndSlowRequestsAborted)
{
    tab->setProperty("searchType", "key");
    g_sim->control("POST", "/ai/facesearch", R"({"query_delays_ms": [1500]})");
    tab->setProperty("typedText", "k-alina");
    orvtest::evalIn(tab, "search()");
    // A newer search replaces the slow one; only its answer counts.
    tab->setProperty("typedText", "k-alice");
    orvtest::evalIn(tab, "search()");
    // The aborted request's answer is an older one: no notice, still busy.
    EXPECT_TRUE(tab->property("searching").toBool());
    EXPECT_EQ("", tab->property("message").toString());
    ASSERT_TRUE(idle());
    // The delayed answer was held back for 1500 ms. Only after 1700 ms is it certain that it had
    // its chance to overwrite Alice's result.
    QTest::qWait(1700);
    ASSERT_EQ(1, orvtest::evalIn(tab, "results.length").toInt());
    EXPECT_EQ("Alice", orvtest::evalIn(tab, "results[0].person_name").toString());
    // A request past the limit (300 ms here) is aborted.
    g_sim->control("POST", "/ai/facesearch", R"({"query_delays_ms": [1500]})");
    tab->setProperty("requestTimeoutMs", 300);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Unable to connect to the server.", tab->property("message").toString());
    // The abort came after 300 ms. With these 1400 ms the 1500 ms of the delayed answer are over
    // before the tab and its window go away.
    QTest::qWait(1400);
}

// Timeline mode over the simulator: 230 results in one hour; after the first
// 50 the pending slots are fetched in requests of at most 100.
TEST_F(FaceTab, TimelineFetchesPendingSlots)
{
    QmlWarnings warnings("FaceSearchTab");
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    // The hour two before the current one, counted from its full hour. It is complete, so all its
    // detections lie in the past.
    const qint64 start = hour.addSecs(-2 * 3600).toMSecsSinceEpoch();
    QJsonArray detections;
    // 230 detections at 15 s apart: the last one is 229 * 15 = 3435 s after the start, at 57:15,
    // so all of them fall into one hour. The single detection posted after the loop, ten minutes
    // before the start, falls into the hour before.
    for (int i = 0; i < 230; ++i)
        detections.append(QJsonObject{{"person", "k-alice"}, {"channel", 1}, {"time", double(start + i * 15000)}});
    detections.append(QJsonObject{{"person", "k-alice"}, {"channel", 1}, {"time", double(start - 600000)}});
    g_sim->control("POST", "/ai/facesearch",
                   QJsonDocument(QJsonObject{{"detections", detections}}).toJson(QJsonDocument::Compact).toStdString());
    tab->setProperty("timelineMode", true);
    tab->setProperty("timelineFetchDelayMs", 20);
    tab->setProperty("searchType", "key");
    tab->setProperty("typedText", "k-alice");
    orvtest::evalIn(tab, "search()");
    // All three conditions are needed. Before the first answer no slot is pending either, hence
    // the count of four requests, and the last request is in the log before its answer has been
    // worked in, hence the check that nothing is being fetched.
    ASSERT_TRUE(orvtest::waitFor([this] { return requests("/orvip/Metadata/Query_ai") >= 4 &&
                                                 orvtest::evalIn(tab, "pendingSlots()").toInt() == 0
                                                 && orvtest::evalIn(tab, "fetching === null").toBool(); },
                                 20000));
    const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(
                                                     "GET", "/requests?path=/orvpro/orvip/Metadata/Query_ai")))
                             .array();
    QStringList asked;
    // Turns each request into a short text. The first one asks for the hourly counts together with
    // its results and is marked "timeline"; the others are written as start and limit.
    for (const auto& v : r) {
        const QJsonObject q = v.toObject().value("query").toObject();
        asked << (q.value("need_timeline").toString() == "1" ? QStringLiteral("timeline:") + q.value("limit").toString()
                                                            : q.value("start").toString() + ":" + q.value("limit").toString());
    }
    // 50 + 100 + 80 make up the 230 of the full hour, and the last request asks for the one result
    // of the other hour, counted again from 0.
    EXPECT_EQ((QStringList{"timeline:50", "50:100", "150:80", "0:1"}), asked);
    // The fetches ask their hour only.
    const QJsonObject m = QJsonDocument::fromJson(r.at(1).toObject().value("body").toString().toUtf8())
                              .object().value("metadata").toObject();
    // The second request in the log is the first fetch of pending slots. Its start counts within
    // the hour, so its time range has to be that hour exactly; with the whole period it would
    // return other results for the same positions.
    EXPECT_EQ(QString::number(start), m.value("start_time_stamp").toString());
    EXPECT_EQ(QString::number(start + 3600000), m.value("end_time_stamp").toString());
    EXPECT_EQ(231, tab->property("total").toInt());
    EXPECT_EQ(230, orvtest::evalIn(tab, "hours[0].slots.filter(function(s) { return !!s }).length").toInt());
    // The tab's rows: year, month and day rows over the two hours (two days
    // when the hours straddle midnight, two months when that midnight ends
    // a month).
    const QDate first = QDateTime::fromMSecsSinceEpoch(start - 600000).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(start).date();
    const bool oneDay = first == last;
    const bool oneMonth = first.year() == last.year() && first.month() == last.month();
    // The two hours are always neighbours, but depending on the time of the run they may lie on
    // two days or in two months. The expected level is chosen to match, so the result does not
    // depend on the clock.
    EXPECT_EQ(oneDay ? "hour" : oneMonth ? "dayHour" : "monthDay", tab->property("timelineLevel").toString());
    EXPECT_EQ("year", orvtest::evalIn(tab, "timelineRows[0].level").toString());
    EXPECT_EQ(2, orvtest::evalIn(tab, "timelineRows.filter(function(x) { return x.level === 'hour' }).length").toInt());
    // With two days there would be a second day row, so the full list of rows is compared only
    // when both hours share a day.
    if (oneDay) {
        EXPECT_EQ("year,month,day,hour,hour",
                  orvtest::evalIn(tab, "timelineRows.map(function(x) { return x.level }).join(',')").toString());
    }
}

// A timeline answer without counts while results exist is an error.
TEST_F(FaceTab, TimelineAnswerWithoutCounts)
{
    // The answers are handed straight to the handler, without a request. The first counts one
    // result and lists it but has no hourly counts, which is an error; the second counts none,
    // which is an ordinary empty result.
    tab->setProperty("timelineMode", true);
    orvtest::evalIn(tab, "timelineAnswered(true, {ReturnStatus: {extra: {count: 1, metadatalist: [{date: '1'}]}}}, 200)");
    EXPECT_EQ("An unexpected error has occurred.", tab->property("message").toString());
    EXPECT_EQ(0, orvtest::evalIn(tab, "timelineRows.length").toInt());
    orvtest::evalIn(tab, "timelineAnswered(true, {ReturnStatus: {extra: {count: 0, metadatalist: []}}}, 200)");
    EXPECT_EQ("No result.", tab->property("message").toString());
}

// The merge of consecutive duplicates, the server choice clearing the
// control's results, and the result menu's windows and saved picture.
TEST_F(FaceTab, MergeServerChoiceAndMenu)
{
    QmlWarnings warnings("FaceSearchTab");
    // An hour ago, the four detections kept on one day.
    qint64 t = QDateTime::currentDateTime().addSecs(-3600).toMSecsSinceEpoch();
    // The last detection is 60 s after t. From 23:58 on it could fall into the next day, so t is
    // moved back by five minutes: 23:59:30 becomes 23:54:30, and all four stay on one day.
    if (QDateTime::fromMSecsSinceEpoch(t).time() > QTime(23, 58))
        t -= 300000;
    // The result ids are the distances from t: r0, r10000, r20000 and r60000. The checks on
    // picture address and detection below count on r0 being the earliest.
    searchAliceAt({t, t + 10000, t + 20000, t + 60000}, [t](qint64 at) { return at - t; });
    ASSERT_TRUE(idle());
    EXPECT_EQ(4, orvtest::evalIn(tab, "rows.filter(function(r) { return !!r.result }).length").toInt());
    EXPECT_FALSE(tab->property("mergeShown").toBool());
    tab->setProperty("mergeDuplicates", true);
    EXPECT_TRUE(tab->property("mergeShown").toBool());
    // Newest first: the detection at 60 s is 40 s after the one before it and stays alone, while
    // the three at 0, 10 and 20 s become one row with a count of 3. The order of the two numbers
    // is that of the rows.
    EXPECT_EQ("1,3", orvtest::evalIn(tab, "rows.filter(function(r) { return !!r.result })"
                                          ".map(function(r) { return r.count }).join(',')")
                         .toString());

    // A server dropped from the list: the next available one, and the
    // control's results and command id cleared.
    face()->setFaceSerachType(Face::ByKey);
    // This search goes through the control and not the tab, because the control's own model must
    // have rows for the clearing below to show.
    face()->queryFaceSearch(QString(), "k-alice", false, QDateTime::currentDateTime().addDays(-1),
                            QDateTime::currentDateTime(), 0, true, QString(), {}, -1, QStringLiteral("none"), 0, 100,
                            QString());
    ASSERT_GT(face()->faceSearchModel()->rowCount(), 0);
    // The first server of a new list is chosen, which clears the control, as its results belong to
    // the server before. Taking s1 away moves the choice to s2, and an empty list reads "None".
    orvtest::evalIn(tab, "serverList = [{id: 's1', text: 'A (1)', available: true},"
                         " {id: 's2', text: 'B (2)', available: true}]");
    EXPECT_EQ("s1", tab->property("serverId").toString());
    EXPECT_EQ(0, face()->faceSearchModel()->rowCount());
    orvtest::evalIn(tab, "serverList = [{id: 's2', text: 'B (2)', available: true}]");
    EXPECT_EQ("s2", tab->property("serverId").toString());
    EXPECT_EQ("B (2)", tab->property("serverText").toString());
    orvtest::evalIn(tab, "serverList = []");
    EXPECT_EQ("None", tab->property("serverText").toString());

    // The menu: the export and playback windows around the detection.
    const QString first = "results[results.length - 1]";
    // The results are newest first, so the last one is the detection at t. Export covers three
    // minutes before it to two minutes after it; playback starts 5 s before it, so that the face
    // has not yet appeared.
    EXPECT_EQ(QStringLiteral("%1:%2|%3").arg(t - 180000).arg(t + 120000).arg(t - 5000),
              orvtest::evalIn(tab, QStringLiteral("(function() { var got = [];"
                                                  " exportRecordings.connect(function(c, a, b) { got.push(a + ':' + b) });"
                                                  " eventPlayback.connect(function(c, a) { got.push(a) });"
                                                  " runMenu('export', %1); runMenu('playback', %1);"
                                                  " return got.join('|') })()").arg(first))
                  .toString());
    // A result shown in the information panel.
    orvtest::evalIn(tab, QStringLiteral("showResult(%1)").arg(first));
    QObject* info = tab->property("infoPanel").value<QObject*>();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->property("visible").toBool());
    EXPECT_EQ("Event Information", info->property("title").toString());
    EXPECT_TRUE(info->property("pictureUrl").toString().contains("act=get_result_image&result_id=r0"));
    // The profile entries need the camera's face service (the scenario has
    // none); their parameters for the face-profile host.
    EXPECT_FALSE(orvtest::evalIn(tab, QStringLiteral("runMenu('profile', %1)").arg(first)).toBool());
    // The empty part between the colons stands for a detection that is not passed: an existing
    // profile is opened by its key, for editing. A new profile, checked next, is the opposite: it
    // gets the detection, here r0, and is not an edit.
    EXPECT_EQ("true:k-alice::true", orvtest::evalIn(tab, QStringLiteral("(function() { var s = {type: 'FaceRecognition'};"
                                                                  " var p = profileParams(%1, 'profile', s);"
                                                                  " return [p.aiService === s, p.profileId,"
                                                                  " p.detection === undefined ? '' : 'd', p.isEdit]"
                                                                  ".join(':') })()").arg(first)).toString());
    EXPECT_EQ("r0:false", orvtest::evalIn(tab, QStringLiteral("(function() { var p = profileParams(%1, 'createProfile', {});"
                                                        " return p.detection.resultId + ':' + p.isEdit })()")
                                               .arg(first)).toString());
    // Eight playback tabs are the limit, so the entry is refused although the result is the same
    // as before.
    tab->setProperty("playbackTabCount", 8);
    EXPECT_FALSE(orvtest::evalIn(tab, QStringLiteral("runMenu('playback', %1)").arg(first)).toBool());
    // Saved into the snapshot folder under the result's file name.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the snapshot settings at the temporary folder and switches the question for a target
    // off, so that saving needs no operator.
    orvtest::evalIn(tab, QStringLiteral("setting.snapshotTarget = 0; setting.snapshotTargetConfirm = false;"
                                        " setting.snapshotClientPath = '%1'").arg(dir.path()));
    const QString name = orvtest::evalIn(tab, QStringLiteral("previewFileName(%1)").arg(first)).toString();
    // Channel numbers are shown from 1 while channelIndex counts from 0. The number is read from
    // the data service, so the expected name does not rest on the order of the cameras.
    const int number = orvtest::evalIn(tab, QStringLiteral("dataService.getChannel(%1.channel_sid).channelIndex + 1")
                                                .arg(first)).toInt();
    EXPECT_TRUE(name.startsWith(QStringLiteral("nvr1_Ch%1_Front_").arg(number))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QDateTime::fromMSecsSinceEpoch(t).toString("_hh-mm-ss") + ".jpg")) << name.toStdString();
    // True means only that saving has begun. The picture is fetched first, so the file is waited
    // for and then read back as an image, which an empty file would not survive.
    ASSERT_TRUE(orvtest::evalIn(tab, QStringLiteral("runMenu('save', %1)").arg(first)).toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return QFile::exists(dir.filePath(name)); }, 10000));
    EXPECT_FALSE(QImage(dir.filePath(name)).isNull());
}

// The face panel over the data service's face signal and the simulator's
// face-profile store.
class FacePanelTest : public FaceNameChoice {
protected:
    // Two tasks on the same camera are set by hand, with fr1 as the one whose profiles are shown,
    // and the simulator gets two profiles for it. Alice's has a face picture and Alina's has none.
    // The log is emptied last, so the first profile request of a test is also the first in the
    // log.
    void SetUp() override
    {
        FaceNameChoice::SetUp();
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport QtQuick.Window\n"
                  "Window { width: 400; height: 700; visible: true; property alias panel: p\n"
                  "  FacePanel { id: p; anchors.fill: parent } }",
                  QUrl("qrc:/facePanelTest.qml"));
        window.reset(c.create());
        ASSERT_TRUE(window) << c.errorString().toStdString();
        panel = window->property("panel").value<QObject*>();
        const QString front = orvtest::evalIn(panel, "dataService.getChannelIdList()[0]").toString();
        orvtest::evalIn(panel, QStringLiteral("tasks = [{subject: 'fr1', channelID: '%1', name: 'Face', status: 'running'},"
                                              " {subject: 'fr2', channelID: '%1', name: 'Face 2', status: 'running'}];"
                                              " profileSubject = 'fr1'").arg(front));
        // The face service's profile store.
        g_sim->control("POST", "/ai/faceprofiles",
                       QStringLiteral(R"({"subject": "fr1", "profiles": [
                           {"profile_id": "p1", "key": "k-alice", "name": "Alice", "group_id": "g-default",
                            "create_time": 1767000000,
                            "faces": [{"face_id": "f1", "source": "local", "photo": "%1"}]},
                           {"profile_id": "p2", "key": "k-alina", "name": "Alina", "group_id": "g-default"}]})")
                           .arg(orvtest::pngBase64(Qt::red))
                           .toStdString());
        g_sim->control("DELETE", "/requests");
    }
    // The profile store is separate from the face data that the base deletes in its SetUp, so
    // without this it would still be there for the tests that follow.
    void TearDown() override { g_sim->control("DELETE", "/ai/faceprofiles"); }
    // Emits the data service's signal directly in place of a face service. The channel is the same
    // for every call, so whether two detections merge depends on the id and on the time, given in
    // milliseconds.
    void detect(const char* subject, bool registered, const char* id, const char* name, double time,
                const char* json = "{}")
    {
        emit ds()->activeServiceFaceDetect(subject, "ch", registered, id, name, "", QStringLiteral("r%1").arg(time), 0.9,
                                           QRectF(0, 0, 0.1, 0.1), time, json);
    }
    QString titles()
    {
        return orvtest::evalIn(panel, "shownCards.map(function(c) { return cardTitle(c) }).join('|')").toString();
    }
    std::unique_ptr<QObject> window;
    QObject* panel = nullptr;
};

// One sequence of detections, where each step builds on the cards of the steps before it. When a
// step is added, the titles expected further down change as well.
TEST_F(FacePanelTest, LiveCardsMergeWithinAMinute)
{
    QmlWarnings warnings("FacePanel");
    EXPECT_EQ("2 tasks", panel->property("taskText").toString());
    EXPECT_EQ("Face (running)", orvtest::evalIn(panel, "taskEntryText(tasks[0])").toString());
    QObject* menu = window->findChild<QObject*>(QStringLiteral("faceTaskMenu"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(2, menu->property("count").toInt());
    EXPECT_EQ("No data", panel->property("emptyText").toString());
    // The same stranger 59 s apart: one card "(2)"; 61 s later a new card.
    detect("fr1", false, "s9", "", 1000);
    detect("fr1", false, "s9", "", 60000);
    EXPECT_EQ("Unregistered (2)", titles());
    // 61001 ms after the card's last detection at 60000, so just too late to merge. The new card
    // goes to the top, above the one that counts two.
    detect("fr1", false, "s9", "", 121001);
    EXPECT_EQ("Unregistered|Unregistered (2)", titles());
    // A registered person merges by profile id and comes to the top.
    detect("fr1", true, "p7", "Ann", 122000);
    detect("fr1", false, "s9", "", 123000);
    detect("fr1", true, "p7", "Ann", 124000);
    // The stranger at 123000 joined the newer of the two cards, 1999 ms after it began. Ann's
    // second detection merged 2000 ms after her first and moved her card to the top again.
    EXPECT_EQ("Ann (2)|Unregistered (2)|Unregistered (2)", titles());
    // A task taken out of the list adds nothing.
    orvtest::evalIn(panel, "toggleTask('fr2')");
    EXPECT_EQ("1 task", panel->property("taskText").toString());
    detect("fr2", true, "p8", "Bo", 125000);
    EXPECT_EQ(3, orvtest::evalIn(panel, "cards.length").toInt());
    // Without the merge each detection is a card; at the limit the oldest goes.
    panel->setProperty("mergeDuplicates", false);
    orvtest::evalIn(panel, "globalData.maxLogCount = 4");
    detect("fr1", true, "p7", "Ann", 126000);
    detect("fr1", true, "p7", "Ann", 127000);
    // Two new cards for Ann on top of the three present would make five. With the limit at 4 the
    // last one goes, which is the oldest "Unregistered (2)".
    EXPECT_EQ("Ann|Ann|Ann (2)|Unregistered (2)", titles());
    // globalData belongs to the program and not to this panel, so the limit of four must not stay
    // for the tests after this one.
    orvtest::evalIn(panel, "globalData.maxLogCount = 99");
    // The filter of registered results.
    orvtest::evalIn(panel, "filter = {registered: false, unregistered: true}");
    EXPECT_EQ("Unregistered (2)", titles());
}

// Switching the mode sends the first request without further action, and no second one follows
// until something changes: the log holds exactly one.
TEST_F(FacePanelTest, ProfilesPagedAndFiltered)
{
    QmlWarnings warnings("FacePanel");
    panel->setProperty("mode", "profile");
    ASSERT_TRUE(orvtest::waitFor([&] { return !panel->property("profileBusy").toBool() &&
                                              panel->property("profileTotal").toInt() == 2; }, 10000));
    EXPECT_EQ("2 Profiles", panel->property("profileCountText").toString());
    const QJsonArray sent = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(
                                                        "GET", "/requests?path=/orvpro/open_ai/orv_ai_cgi/iva/cmd")))
                                .array();
    ASSERT_EQ(1, sent.size());
    const QJsonObject body = QJsonDocument::fromJson(sent[0].toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ("/face/profiles?from=non_mobile&limit=30&page=1&sort_field=update_time&direction=DESC",
              body.value("cmd").toString());
    EXPECT_EQ("fr1", body.value("subject_name").toString());
    EXPECT_EQ("GET", body.value("method").toString());
    // Page changes are applied once, 500 ms after the last (shortened here).
    panel->setProperty("pageDelayMs", 200);
    panel->setProperty("profilePage", 2);
    // Page 2 is replaced before its delay has passed and is never asked for, which is why the log
    // holds two requests afterwards and not three. The store has two profiles at 30 a page, so
    // page 3 is empty and reads "No result."
    panel->setProperty("profilePage", 3);
    ASSERT_TRUE(orvtest::waitFor([&] { return !panel->property("profileBusy").toBool() &&
                                              panel->property("profileMessage").toString() == "No result."; }, 10000));
    EXPECT_EQ(2, QJsonDocument::fromJson(QByteArray::fromStdString(
                     g_sim->control("GET", "/requests?path=/orvpro/open_ai/orv_ai_cgi/iva/cmd"))).array().size());
    // A new filter starts from page 1.
    panel->setProperty("profileFilter", "lin");
    // The page goes back at once, before any answer: a filtered list may have fewer pages than the
    // one shown. "lin" is found in Alina and not in Alice.
    EXPECT_EQ(1, panel->property("profilePage").toInt());
    ASSERT_TRUE(orvtest::waitFor([&] { return !panel->property("profileBusy").toBool() &&
                                              panel->property("profileTotal").toInt() == 1; }, 10000));
    EXPECT_EQ("Alina", orvtest::evalIn(panel, "profiles[0].name").toString());
    EXPECT_EQ("", panel->property("emptyText").toString());
}

// A profile chosen in the list shows its information: key, picture and
// the face service's detections.
TEST_F(FacePanelTest, InformationOfAProfile)
{
    QmlWarnings warnings("Face");
    panel->setProperty("mode", "profile");
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("profileTotal").toInt() == 2; }, 10000));
    orvtest::evalIn(panel, "showProfile(profiles.filter(function(p) { return p.key === 'k-alice' })[0])");
    QObject* info = panel->property("infoPanel").value<QObject*>();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->property("visible").toBool());
    EXPECT_EQ("Information", info->property("title").toString());
    // The count is negative until the face service has answered, so waiting for zero or more is
    // waiting for the answer.
    ASSERT_TRUE(orvtest::waitFor([&] { return info->property("detectedCount").toInt() >= 0; }, 10000));
    EXPECT_EQ(3, info->property("detectedCount").toInt());
    // Milliseconds since 1970 are too large for an int, so the times are read as double, which
    // holds them exactly.
    EXPECT_EQ(1767000000000.0, info->property("firstDetected").toDouble());
    EXPECT_EQ(1767000060000.0, info->property("lastDetected").toDouble());
    const QString url = info->property("pictureUrl").toString();
    EXPECT_TRUE(url.contains("act=get_profile_image&profile_id=p1&sub_name=fr1&face_id=f1")) << url.toStdString();
    QObject* picture = orvtest::findItem(qobject_cast<QQuickItem*>(info), QStringLiteral("infoPicture"));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(orvtest::waitFor([&] { return picture->property("status").toInt() == 1; }, 10000)); // Ready
    const QString sent = QString::fromStdString(g_sim->control("GET", "/requests?path=/orvpro/open_ai/orv_ai_cgi/iva/cmd"));
    EXPECT_TRUE(sent.contains("/face/profiles/p1/info?task_type=live")) << sent.toStdString();
    // The rules over other answer forms.
    auto r = rules();
    ASSERT_TRUE(r);
    // Milliseconds are taken as they are.
    EXPECT_EQ("2:1767000005000:1767000009000",
              orvtest::evalIn(r.get(), "(function() { var d = FaceSearch.profileDetections({detected_count: 2,"
                                                    " tasks: [{first_detected: 1767000006000, last_detected: 1767000007000},"
                                                    " {first_detected: 1767000005000, last_detected: 1767000009000}]});"
                                                    " return [d.count, d.first, d.last].join(':') })()").toString());
    // The answer form with two tasks above takes the earliest first time, ...5000, and the latest
    // last time, ...9000, across both. One with an error code gives null, so that it cannot be
    // mistaken for a profile without detections.
    EXPECT_TRUE(orvtest::evalIn(r.get(), "FaceSearch.profileDetections({error_code: 5}) === null").toBool());
    // A result: its picture and a pop-up view within the limit.
    orvtest::evalIn(info, "profile = null; result = {resultId: 'r1', channel_sid: 'c1', date: '100000'}");
    EXPECT_EQ("Event Information", info->property("title").toString());
    // The pop-up view starts 5 s before the detection, as playback does: 100000 - 5000 = 95000.
    // Setting the number of open views to 10 makes the same call fail, and the tip names the
    // limit.
    EXPECT_EQ("c1:95000", orvtest::evalIn(info, "(function() { var got; popupView.connect(function(c, t) {"
                                                " got = c + ':' + t }); openPopupView(); return got })()").toString());
    info->setProperty("popupViewCount", 10);
    EXPECT_FALSE(orvtest::evalIn(info, "openPopupView()").toBool());
    EXPECT_EQ("Reached the maximum number of Pop-up View: 10", info->property("popupTip").toString());
}

TEST_F(FacePanelTest, TargetsForgottenWhenASearchStarts)
{
    // A key search selects Alice's profile; the pop-up's Apply hands her key
    // to the panel.
    face()->setFaceSerachType(Face::ByKey);
    face()->queryFaceSearch(QString(), "k-alice", false, QDateTime::currentDateTime().addDays(-1),
                            QDateTime::currentDateTime(), 0, true, QString(), {}, -1, QStringLiteral("none"), 0, 100,
                            QString());
    QObject* filter = panel->property("targetFilter").value<QObject*>();
    ASSERT_TRUE(filter);
    // The profile is in the filter as soon as the query returns, so apply() can follow without
    // waiting.
    ASSERT_EQ(1, orvtest::evalIn(filter, "rows.length").toInt());
    orvtest::evalIn(filter, "apply()");
    EXPECT_EQ("k-alice", orvtest::evalIn(panel, "appliedTargets.join(',')").toString());
    face()->removeAllSearchResult();
    face()->setFaceSerachType(Face::ByName);
    search("ali");
    EXPECT_EQ(0, orvtest::evalIn(panel, "appliedTargets.length").toInt());
    // The name search above stops at the choice of names and would stay open. It is ended here so
    // that the shared control is not left searching for the next test.
    face()->userCancelSearch();
}

// Search by image: a 3:1 picture refused with the ratio notice, a 2:1 one
// uploaded through the control; after the profile choice (here its answer)
// the chosen names or stranger ids filter the results: a person of the
// scenario found by photo.
TEST_F(FaceTab, ImageSearchFindsAPersonByPhoto)
{
    QmlWarnings warnings("FaceSearchTab");
    g_sim->control("POST", "/ai/facesearch",
                   R"({"photo_search": {"mode": "accept", "matches": [{"person": "k-alice", "score": 0.95},
                                                                      {"stranger": "5", "score": 0.8}]}})");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a plain grey picture of the given size and returns its file URL as text. There is no
    // face in it; which faces are found is laid down by the matches posted above.
    auto picture = [&](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString path = dir.filePath(QStringLiteral("p%1x%2.jpg").arg(w).arg(h));
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path).toString();
    };
    // Asks the simulator how many pictures it has received so far. Tests compare with the number
    // taken beforehand instead of counting on zero.
    auto uploads = [] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/ai/facesearch")))
            .object().value("uploads").toArray().size();
    };
    const int before = uploads();
    EXPECT_FALSE(orvtest::evalIn(tab, QStringLiteral("searchByImageFile('%1')").arg(picture(3000, 1000))).toBool());
    EXPECT_EQ("Invalid image ratio. Upload the image with a length/width ratio of 1:1 to 2:1.",
              tab->property("message").toString());
    // The ratio is checked before anything is sent, so a refused picture must not raise the number
    // of uploads.
    EXPECT_EQ(before, uploads());
    // The spy has to exist before the search starts, or an early signal would be missed and the
    // wait below would run out.
    QSignalSpy found(face(), &Face::foundProfile);
    ASSERT_TRUE(orvtest::evalIn(tab, QStringLiteral("searchByImageFile('%1')").arg(picture(2000, 1000))).toBool());
    EXPECT_EQ(Face::ByPhoto, face()->faceSerachType());
    ASSERT_TRUE(orvtest::waitFor([&] { return found.size() == 1; }, 10000));
    EXPECT_FALSE(tab->property("photoSearching").toBool());
    EXPECT_EQ(before + 1, uploads());
    // Without a chosen person or stranger the search waits.
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
    // The target choice opens with the two faces; Alice chosen.
    QObject* target = tab->property("targetDialog").value<QObject*>();
    ASSERT_TRUE(target);
    ASSERT_TRUE(orvtest::waitFor([&] { return target->property("visible").toBool(); }, 5000));
    EXPECT_EQ(2, orvtest::evalIn(target, "candidates.length").toInt());
    // The order of the candidates is not assumed. findIndex gives -1 when Alice is not among them,
    // and the ASSERT below stops the test before that is used as an index.
    const int alice = orvtest::evalIn(target, "candidates.findIndex(function(c) { return c.profileName === 'Alice' })")
                          .toInt();
    ASSERT_GE(alice, 0);
    orvtest::evalIn(target, QStringLiteral("toggle(%1); accept()").arg(alice));
    ASSERT_TRUE(idle());
    EXPECT_EQ(QStringList{"Alice"}, lastBody("/orvip/Metadata/Query_ai").value("person_name").toVariant().toStringList());
    EXPECT_EQ("Alice", orvtest::evalIn(tab, "results.map(function(r) { return r.person_name }).join(',')").toString());
    // When strangers and names are chosen together, the stranger ids alone are sent. The check for
    // the missing person_name has a counterpart in stranger_id, so an empty request would not
    // pass.
    orvtest::evalIn(tab, "profilesChosen(['5'], ['Alice'])");
    ASSERT_TRUE(idle());
    const QJsonObject m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_EQ(QStringList{"5"}, m.value("stranger_id").toVariant().toStringList());
    EXPECT_FALSE(m.contains("person_name"));
    EXPECT_EQ("5", orvtest::evalIn(tab, "results.map(function(r) { return r.stranger_id }).join(',')").toString());
    EXPECT_TRUE(tab->property("searchEnabled").toBool());
}

// The profile view: the face service's profiles a page at a time, the text
// filter, only those without a photo, a group's profiles.
TEST_F(FaceTab, ProfileViewPagesAndFilters)
{
    QmlWarnings warnings("FaceSearchTab");
    g_sim->control("POST", "/ai/faceprofiles",
                   R"({"subject": "fr1", "profiles": [
                       {"profile_id": "p1", "key": "k-alice", "name": "Alice", "group_id": "g-default"},
                       {"profile_id": "p2", "key": "k-alina", "name": "Alina", "group_id": "g-default"}]})");
    orvtest::evalIn(tab, QStringLiteral("profileSubject = 'fr1'; profileChannel = '%1'; profileView = true;"
                                        " pageSize = 1").arg(ds()->getChannelIdList().value(0)));
    // Collects the cmd of every profile request in the order sent, so the three steps of the test
    // can be compared one by one.
    auto commands = [] {
        QStringList out;
        const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(
                                                         "GET", "/requests?path=/orvpro/open_ai/orv_ai_cgi/iva/cmd")))
                                 .array();
        for (const auto& v : r)
            out << QJsonDocument::fromJson(v.toObject().value("body").toString().toUtf8()).object().value("cmd").toString();
        return out;
    };
    orvtest::evalIn(tab, "askProfiles()");
    ASSERT_TRUE(idle());
    EXPECT_EQ(2, tab->property("profileTotal").toInt());
    EXPECT_EQ(1, orvtest::evalIn(tab, "profileRows.length").toInt());
    // Changing these properties sends nothing by itself: after three calls of askProfiles() there
    // are exactly three commands. The filter text alone is left to set the second request apart
    // from the first.
    orvtest::evalIn(tab, "profilePage = 2; profileFilterText = 'lin'; profilePage = 1; askProfiles()");
    ASSERT_TRUE(idle());
    EXPECT_EQ("Alina", orvtest::evalIn(tab, "profileRows.map(function(p) { return p.name }).join(',')").toString());
    orvtest::evalIn(tab, "profileFilterText = ''; withoutPhoto = true; profileGroup = 'g-staff'; askProfiles()");
    ASSERT_TRUE(idle());
    const QStringList sent = commands();
    ASSERT_EQ(3, sent.size());
    EXPECT_EQ("/face/profiles?from=non_mobile&limit=1&page=1&sort_field=update_time&direction=DESC", sent[0]);
    EXPECT_EQ("/face/profiles?from=non_mobile&limit=1&page=1&sort_field=update_time&direction=DESC"
              "&filter=lin&filter_field=name", sent[1]);
    EXPECT_EQ("/face/groups/g-staff?from=non_mobile&limit=1&page=1&sort_field=update_time&direction=DESC"
              "&without_valid_photo=true", sent[2]);
    // FaceTab has no TearDown of its own, so the test removes the profiles it has posted.
    g_sim->control("DELETE", "/ai/faceprofiles");
}

// The condition controls drive the request: time, range, age, gender,
// order, page size, camera scope and the profile view's group.
TEST_F(FaceTab, ConditionControlsShapeTheRequests)
{
    QmlWarnings warnings("FaceSearchTab");
    QQuickItem* root = qobject_cast<QQuickWindow*>(window.get())->contentItem();
    // Gives null after recording a failure, so a misspelt name is reported by name.
    auto control = [&](const char* name) {
        QQuickItem* hit = orvtest::findItem(root, QLatin1String(name));
        if (!hit)
            ADD_FAILURE() << "no control " << name;
        return hit;
    };
    auto texts = [&](const char* name) {
        return orvtest::evalIn(control(name), "model.join('|')").toString();
    };
    // Emits the control's activated signal, as a choice by the operator would. The tab has to
    // react to the signal, since nothing else is changed here. The control must be visible,
    // because an operator could not reach a hidden one either.
    auto choose = [&](const char* name, int index) {
        QQuickItem* c = control(name);
        ASSERT_TRUE(c) << name;
        ASSERT_TRUE(c->isVisible()) << name;
        QMetaObject::invokeMethod(c, "activated", Q_ARG(int, index));
    };
    // The part of the latest results request that is in its address: order, limit and start. The
    // conditions are in the body and are read with lastBody().
    auto query = [] {
        const QJsonArray r = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                         g_sim->control("GET", "/requests?path=/orvpro/orvip/Metadata/Query_ai")))
                                 .array();
        return r.isEmpty() ? QJsonObject() : r.last().toObject().value("query").toObject();
    };
    EXPECT_EQ("All|Within 1 hour|Within 4 hours|Within 1 day|Within 7 days|Within 30 days|Specify Time Range",
              texts("timeChoice"));
    // The index refers to the list above: 3 is "Within 1 day". In the same way the page size index
    // 1 stands for 50, the initial size that pageSizes(false) gives.
    EXPECT_EQ(3, control("timeChoice")->property("currentIndex").toInt());
    EXPECT_EQ("Newest first|Oldest first", texts("orderChoice"));
    EXPECT_EQ("30|50|80|100", texts("pageSizeChoice"));
    EXPECT_EQ(1, control("pageSizeChoice")->property("currentIndex").toInt());
    // Age and gender only among the unregistered.
    EXPECT_FALSE(control("ageChoice")->isVisible());
    tab->setProperty("searchType", "unregistered");
    EXPECT_EQ("All|Child (0-12)|Adolescent (13-19)|Young Adult (20-45)|Middle Age (46-64)|Elder (65-)",
              texts("ageChoice"));
    EXPECT_EQ("All|Male|Female", texts("genderChoice"));
    choose("ageChoice", 2);
    choose("genderChoice", 2);
    choose("timeChoice", 1);
    choose("orderChoice", 1);
    choose("pageSizeChoice", 0);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    QJsonObject m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_EQ(13, m.value("start_age").toInt());
    EXPECT_EQ(19, m.value("end_age").toInt());
    EXPECT_EQ("female", m.value("gender").toString());
    // Index 1 of the time choice is one hour, sent as two time stamps 3600000 ms apart. They are
    // sent as text, so each is converted before subtracting.
    EXPECT_EQ(3600000, m.value("end_time_stamp").toString().toLongLong() - m.value("start_time_stamp").toString().toLongLong());
    EXPECT_EQ("ASC", query().value("dir").toString());
    EXPECT_EQ("30", query().value("limit").toString());
    // The page size chosen with results shown reloads from the first page.
    choose("ageChoice", 0);
    choose("genderChoice", 0);
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    ASSERT_EQ(2, tab->property("total").toInt());
    const int before = requests("/orvip/Metadata/Query_ai");
    choose("pageSizeChoice", 3);
    ASSERT_TRUE(idle());
    // The new page size causes one request and not two, and that request starts at 0 again, as the
    // old start would not fit the new pages.
    EXPECT_EQ(before + 1, requests("/orvip/Metadata/Query_ai"));
    EXPECT_EQ("100", query().value("limit").toString());
    EXPECT_EQ("0", query().value("start").toString());

    // "Specify Time Range": today's range at first, then the typed one; an
    // end before the start holds the search button.
    choose("timeChoice", 6);
    EXPECT_EQ(-1, tab->property("periodSeconds").toInt());
    QQuickItem* from = control("rangeStartField");
    QQuickItem* to = control("rangeEndField");
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(from->isVisible());
    EXPECT_EQ(QDate::currentDate().toString("yyyy-MM-dd") + " 00:00", from->property("text").toString());
    EXPECT_TRUE(tab->property("searchEnabled").toBool());
    // Setting the text from code does not emit textEdited, which a text field sends only for
    // typing, so the signal is sent by hand.
    auto type = [](QQuickItem* field, const char* text) {
        field->setProperty("text", QString::fromLatin1(text));
        QMetaObject::invokeMethod(field, "textEdited");
    };
    type(from, "2026-03-04 10:15");
    type(to, "2026-03-04 09:00");
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
    type(to, "2026-03-04 11:30");
    type(from, "2026-02-30 10:00"); // no such day: the start stays
    EXPECT_TRUE(tab->property("searchEnabled").toBool());
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    m = lastBody("/orvip/Metadata/Query_ai");
    // Still 10:15 of 4 March, which shows that the impossible 30 February was dropped and not
    // turned into a day in March. The end is extended to the last millisecond of its minute, so
    // results within 11:30 are included.
    EXPECT_EQ(QDateTime(QDate(2026, 3, 4), QTime(10, 15)).toMSecsSinceEpoch(),
              m.value("start_time_stamp").toString().toLongLong());
    EXPECT_EQ(QDateTime(QDate(2026, 3, 4), QTime(11, 30, 59, 999)).toMSecsSinceEpoch(),
              m.value("end_time_stamp").toString().toLongLong());

    // The camera scope: one camera, then all again.
    const QString front = ds()->getChannelIdList().value(0);
    EXPECT_EQ("Camera: All", control("scopeButton")->property("text").toString());
    orvtest::evalIn(tab, "scopeMenu.rows = cameraRows()");
    // The entry for all cameras and then the two cameras, so index 0 is all, 1 is Front and 2 is
    // Back.
    ASSERT_EQ(3, orvtest::evalIn(tab, "scopeMenu.count").toInt());
    orvtest::evalIn(tab, "scopeMenu.itemAt(1).triggered()");
    EXPECT_EQ("Camera: Front", control("scopeButton")->property("text").toString());
    orvtest::evalIn(tab, "search()");
    ASSERT_TRUE(idle());
    EXPECT_EQ(QStringList{front}, lastBody("/orvip/Metadata/Query_ai").value("channel_guid_list").toVariant().toStringList());
    // Both cameras chosen are no restriction.
    orvtest::evalIn(tab, "scopeMenu.itemAt(2).triggered()");
    EXPECT_EQ("Camera: All", control("scopeButton")->property("text").toString());
    orvtest::evalIn(tab, "scopeMenu.itemAt(1).triggered(); scopeMenu.itemAt(0).triggered()");
    // Choosing the entry for all clears the list. An empty list means no restriction, the same as
    // having every camera chosen.
    EXPECT_EQ(0, orvtest::evalIn(tab, "scopeChannels.length").toInt());

    // The profile view: its service's groups, a group's profiles.
    orvtest::evalIn(tab, QStringLiteral("profileSubject = 'fr1'; profileChannel = '%1'").arg(front));
    QQuickItem* profileSwitch = control("profileViewSwitch");
    ASSERT_TRUE(profileSwitch);
    // As with the text fields, a value set from code does not send toggled, so it is sent
    // separately.
    profileSwitch->setProperty("checked", true);
    QMetaObject::invokeMethod(profileSwitch, "toggled");
    ASSERT_TRUE(orvtest::waitFor([&] { return orvtest::evalIn(tab, "profileGroups.length").toInt() == 2; }, 10000));
    EXPECT_FALSE(control("timeChoice")->isVisible());
    EXPECT_EQ("All|Default|Staff", orvtest::evalIn(control("groupChoice"), "model.map(function(g) { return g.text })"
                                                                          ".join('|')").toString());
    choose("groupChoice", 2);
    ASSERT_TRUE(idle());
    const QJsonArray cmds = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                        g_sim->control("GET", "/requests?path=/orvpro/open_ai/orv_ai_cgi/iva/cmd")))
                                .array();
    ASSERT_FALSE(cmds.isEmpty());
    // The page size of 100 and the ascending order come from the choices made earlier in this
    // test. The two views share them, while the time choice is hidden among the profiles.
    EXPECT_EQ("/face/groups/g-staff?from=non_mobile&limit=100&page=1&sort_field=update_time&direction=ASC",
              QJsonDocument::fromJson(cmds.last().toObject().value("body").toString().toUtf8())
                  .object().value("cmd").toString());
    EXPECT_EQ(2, control("groupChoice")->property("currentIndex").toInt());
}

// The information panel of a result asks its camera's timeline around the
// detection: the simulator's cameras record the first 50 minutes of every
// hour, so a face at minute 55 reads "No Recordings".
TEST_F(FaceTab, ResultInformationTellsWhetherRecorded)
{
    QmlWarnings warnings("FaceInfoPanel");
    const qint64 hour = 3600000;
    // The integer division cuts the time down to the full hour, and two hours are taken off, so
    // that minute 55 of that hour has certainly passed.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() / hour * hour - 2 * hour;
    // The id is the time itself, so the loop below can find each result by its time without
    // relying on the order.
    searchAliceAt({base + 10 * 60000, base + 55 * 60000}, [](qint64 at) { return at; });
    ASSERT_TRUE(idle());
    ASSERT_EQ(2, orvtest::evalIn(tab, "results.length").toInt());
    QObject* info = tab->property("infoPanel").value<QObject*>();
    ASSERT_TRUE(info);
    QQuickItem* none = orvtest::findItem(qobject_cast<QQuickItem*>(info), QStringLiteral("noRecordingText"));
    ASSERT_TRUE(none);
    EXPECT_EQ("No Recordings", none->property("text").toString());
    const struct {
        qint64 at;
        // "none" is tried before and after "recorded", so that a state left over from the result
        // shown before would be noticed in either direction.
        const char* state;
    } rows[] = {{base + 55 * 60000, "none"}, {base + 10 * 60000, "recorded"}, {base + 55 * 60000, "none"}};
    for (const auto& row : rows) {
        const int index = orvtest::evalIn(tab, QStringLiteral("results.findIndex(function(r) {"
                                                              " return r.resultId === 'r%1' })").arg(row.at)).toInt();
        ASSERT_GE(index, 0) << row.at;
        orvtest::evalIn(tab, QStringLiteral("showResult(results[%1])").arg(index));
        // Showing another result clears the state at once. Until the answer is there the panel
        // says neither, and the wait below can tell the new answer from the old.
        EXPECT_EQ("", info->property("recording").toString());
        ASSERT_TRUE(orvtest::waitFor([&] { return !info->property("recording").toString().isEmpty(); }, 10000))
            << row.at;
        EXPECT_EQ(row.state, info->property("recording").toString()) << row.at;
        EXPECT_EQ(QLatin1String(row.state) == QLatin1String("none"), none->isVisible()) << row.at;
    }
}

// Searches started by automation and other screens reset the conditions
// and search one camera.
TEST_F(FaceTab, SearchesOfOtherScreens)
{
    const QString front = ds()->getChannelIdList().value(0);
    // These conditions are set so that their disappearance can be checked: the request for
    // stranger 61 must carry no gender and no start age of 20.
    tab->setProperty("ageIndex", 3);
    tab->setProperty("gender", "male");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The last argument limits the search to one camera. Alice was seen on Front, so there is one
    // result; the same limit leaves Alina's search empty.
    orvtest::evalIn(tab, QStringLiteral("searchByName('Alice', %1, %2, '%3')").arg(now - 3600000).arg(now).arg(front));
    ASSERT_TRUE(idle());
    QJsonObject m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_EQ(QStringList{"Alice"}, m.value("person_name").toVariant().toStringList());
    EXPECT_EQ(QString::number(now - 3600000), m.value("start_time_stamp").toString());
    EXPECT_EQ(QStringList{front}, m.value("channel_guid_list").toVariant().toStringList());
    EXPECT_EQ(1, tab->property("total").toInt());
    orvtest::evalIn(tab, QStringLiteral("searchByKey('k-alina', '%1')").arg(front));
    ASSERT_TRUE(idle());
    EXPECT_EQ(QStringList{"k-alina"}, lastBody("/orvip/Metadata/Query_ai").value("person_key").toVariant().toStringList());
    // Alina was seen on Back only.
    EXPECT_EQ(0, tab->property("total").toInt());
    orvtest::evalIn(tab, QStringLiteral("searchByStrangerNumber(61, '%1')").arg(front));
    ASSERT_TRUE(idle());
    m = lastBody("/orvip/Metadata/Query_ai");
    EXPECT_EQ(61, m.value("stranger_num").toInt());
    EXPECT_EQ(0, m.value("start_age").toInt());
    EXPECT_FALSE(m.contains("gender"));
    // The number 61 belongs to the stranger with the id 6, so the search is by number and the
    // result shows the id.
    EXPECT_EQ("6", orvtest::evalIn(tab, "results.map(function(r) { return r.stranger_id }).join(',')").toString());
}

// The timeline needs the server's hourly counts and a server that is no Pro
// server: the scenario's Pro server offers the counts.
TEST_F(FaceTab, TimelineModeNotOnAProServer)
{
    EXPECT_TRUE(orvtest::evalIn(tab, "dataService.getLoginAutonomy().isServiceSupported('metadata',"
                                     " 'FaceRecognition', 'query_provides_timeline')").toBool());
    EXPECT_EQ(0, orvtest::evalIn(tab, "dataService.getLoginAutonomy().type").toInt());
    // The counts are offered, so only the server type 0 stands in the way. It is the same case as
    // the pair [0, true] in the rules above.
    EXPECT_FALSE(orvtest::evalIn(tab, "timelineCapable()").toBool());
    EXPECT_FALSE(tab->property("timelineMode").toBool());
}

// The search by image dialog over a scripted AI service (the detection
// itself is the service's): the states and texts, a single person chosen at
// once, the target handed on, a stale answer ignored, "Retry", the snapshot
// removed on closing, a server without the command interface.
class SearchByImage : public FaceNameChoice {
protected:
    void SetUp() override
    {
        FaceNameChoice::SetUp();
        front = ds()->getChannelIdList().value(0);
        QQmlComponent c(g_program.engine());
        // The service in this text answers nothing by itself: it notes the request ids and the
        // removed files, and the test sends the answers with answer(). The dialog's result is kept
        // in handed, together with the service it came from.
        c.setData(QStringLiteral("import QtQuick\nimport \"qrc:/dialog\" as Dlg\n"
                                 "Item { property alias dialog: d; property alias service: s\n"
                                 "  property var handed: null\n"
                                 "  QtObject { id: s; property string channelID: '%1'; property var asked: []\n"
                                 "    property var removed: []\n"
                                 "    signal imageDetectCompleted(int requestId, string imageId, var results,"
                                 " string errorMessage)\n"
                                 "    function detectImageHumanQml(id, path) { asked = asked.concat([id]) }\n"
                                 "    function removeTempImage(p) { removed = removed.concat([p]) } }\n"
                                 "  Dlg.SearchByImageDialog { id: d\n"
                                 "    onSearchRequested: function(svc, id, box) { handed = {svc: svc, id: id, box: box} } } }")
                      .arg(front)
                      .toUtf8(),
                  QUrl("qrc:/searchByImageTest.qml"));
        holder.reset(c.create());
        ASSERT_TRUE(holder) << c.errorString().toStdString();
        dialog = holder->property("dialog").value<QObject*>();
        service = holder->property("service").value<QObject*>();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("frame.png");
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(Qt::darkGray);
        ASSERT_TRUE(frame.save(path));
    }
    // Sends the service's signal with the given request id, which makes late answers possible. The
    // results are put into the script without quotes, as an expression, so they can contain
    // Qt.rect(); the texts are quoted.
    void answer(int id, const char* imageId, const char* results, const char* error)
    {
        orvtest::evalIn(holder.get(), QStringLiteral("service.imageDetectCompleted(%1, '%2', %3, '%4')")
                                          .arg(id)
                                          .arg(QLatin1String(imageId), QLatin1String(results), QLatin1String(error)));
    }
    QString status() { return dialog->property("statusText").toString(); }
    std::unique_ptr<QObject> holder;
    // Hides the base's member of the same name. The base's SetUp and its connection go on using
    // the name choice, and the tests of this fixture see the search by image dialog, which the
    // holder owns.
    QObject* dialog = nullptr;
    QObject* service = nullptr;
    QString front;
    QTemporaryDir dir;
    QString path;
};

TEST_F(SearchByImage, DetectChooseAndHandOn)
{
    QmlWarnings warnings("SearchByImage");
    orvtest::evalIn(holder.get(), QStringLiteral("dialog.openFor(service, '%1', '%2')").arg(path, front));
    EXPECT_EQ("Detecting people in the image...", status());
    // Opening the dialog starts the detection at once, and the request ids count up from 1.
    EXPECT_EQ("1", orvtest::evalIn(holder.get(), "service.asked.join(',')").toString());
    // Two people: none chosen until the operator picks one.
    answer(1, "img-1", "[{type: 'person', rect: Qt.rect(0.1, 0.2, 0.3, 0.4)},"
                       " {type: 'person', rect: Qt.rect(0.5, 0.1, 0.2, 0.5)}]", "");
    EXPECT_EQ("Select a target to search.", status());
    // search() refuses while nothing is chosen. Setting chosen to the index of a person clears the
    // notice as well.
    EXPECT_FALSE(orvtest::evalIn(holder.get(), "dialog.search()").toBool());
    dialog->setProperty("chosen", 1);
    EXPECT_EQ("", status());
    // "Retry": a new request; the earlier one's late answer is ignored.
    orvtest::evalIn(holder.get(), "dialog.detect()");
    EXPECT_EQ("1,2", orvtest::evalIn(holder.get(), "service.asked.join(',')").toString());
    answer(1, "img-old", "[]", "");
    // The late answer had no persons in it. Had it been accepted, the status would now say that
    // nobody was detected.
    EXPECT_EQ("Detecting people in the image...", status());
    answer(2, "img-2", "[{type: 'person', rect: Qt.rect(0.25, 0.5, 0.125, 0.25)}]", "");
    EXPECT_EQ(0, dialog->property("chosen").toInt());
    ASSERT_TRUE(orvtest::evalIn(holder.get(), "dialog.search()").toBool());
    // The numbers are sums of powers of two and so come back exactly, which makes comparing them
    // as text possible. The rectangle is handed on with w and h in place of width and height.
    EXPECT_EQ("img-2:0.25,0.5,0.125,0.25",
              orvtest::evalIn(holder.get(), "handed.id + ':' + [handed.box.x, handed.box.y, handed.box.w,"
                                            " handed.box.h].join(',') + (handed.svc === service ? '' : ' other')")
                  .toString());
    // Closed: the snapshot is removed.
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_EQ(path, orvtest::evalIn(holder.get(), "service.removed.join(',')").toString());
}

// The failures keep the dialog open, so another attempt is possible: an error shows the service's
// text after the notice, and an empty result asks for another frame.
TEST_F(SearchByImage, FailuresAndUnsupportedServers)
{
    orvtest::evalIn(holder.get(), QStringLiteral("dialog.openFor(service, '%1', '%2')").arg(path, front));
    answer(1, "", "[]", "boom");
    EXPECT_EQ("Detection failed. boom", status());
    orvtest::evalIn(holder.get(), "dialog.detect()");
    answer(2, "img", "[]", "");
    EXPECT_EQ("No person detected. Try another frame.", status());
    orvtest::evalIn(holder.get(), "dialog.dismiss()");
    EXPECT_EQ(path, orvtest::evalIn(holder.get(), "service.removed.join(',')").toString());
    // The scenario's server offers the command interface the detection
    // needs; without a service nothing is asked.
    EXPECT_TRUE(orvtest::evalIn(holder.get(), QStringLiteral("dataService.isServiceSupportedByChannelID('%1', 'open_ai',"
                                                             " 'cmd', 'bypass_cmd_v2')").arg(front)).toBool());
    // Without a service the notice appears and the list of requests stays at "1,2", so no
    // detection was tried.
    orvtest::evalIn(holder.get(), QStringLiteral("dialog.openFor(null, '%1', '%2')").arg(path, front));
    EXPECT_EQ("Search by Image is not supported on this server.", status());
    EXPECT_EQ("1,2", orvtest::evalIn(holder.get(), "service.asked.join(',')").toString());
    orvtest::evalIn(holder.get(), "dialog.dismiss()");
}

// The live face bar over a scripted face service: entries by profile or
// tracking number, the capacity, end events, the minute's sweep, pictures
// once downloaded.
TEST(LiveFaceBar, EntriesFollowTheServiceEvents)
{
    QmlWarnings warnings("LiveFaceBar");
    QQmlComponent c(g_program.engine());
    // The bar's clock reads the property now, so the test can let a minute pass by setting a
    // number. The sweep runs every 50 ms to notice it quickly.
    c.setData("import QtQuick\n"
              "Item { width: 480; height: 110; property alias bar: b; property alias service: s\n"
              "  property double now: 0\n"
              "  QtObject { id: s; property string subject: 'fr1'; property string channelID: 'c1'\n"
              "    signal recognizedFaceDetectStart(bool isRegistered, string profileID, string profileName,"
              " string profileKey, string resultID, real score, rect box, real time, string json)\n"
              "    signal recognizedFaceDetectEnd(string profileID, string resultID, real time)\n"
              "    signal faceImageDownloaded(string resultID)\n"
              "    property string dir: ''; function getFaceCacheDirPath() { return dir } }\n"
              "  LiveFaceBar { id: b; anchors.fill: parent; aiService: s; aspectRatio: 1.6; sweepIntervalMs: 50\n"
              "    clock: function() { return now } } }",
              QUrl("qrc:/liveFaceBarTest.qml"));
    std::unique_ptr<QObject> holder(c.create());
    ASSERT_TRUE(holder) << c.errorString().toStdString();
    QObject* bar = holder->property("bar").value<QObject*>();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    QImage face(40, 40, QImage::Format_RGB32);
    face.fill(Qt::blue);
    ASSERT_TRUE(face.save(cache.filePath("r5.jpg")));
    holder->property("service").value<QObject*>()->setProperty("dir", cache.path());
    // Sends the start of a detection. The tracking number travels inside the JSON text, as it does
    // in the service's signal, and the bar has to read it from there.
    auto start = [&](bool registered, const char* id, const char* name, const char* result, int track) {
        orvtest::evalIn(holder.get(), QStringLiteral("service.recognizedFaceDetectStart(%1, '%2', '%3', '', '%4', 0.9,"
                                                     " Qt.rect(0, 0, 1, 1), 0, '{\"trackId\": %5}')")
                                          .arg(registered ? "true" : "false")
                                          .arg(QLatin1String(id), QLatin1String(name), QLatin1String(result))
                                          .arg(track));
    };
    // Puts the entries in order into one text: registered faces by name and strangers as U with
    // their tracking number.
    auto names = [&] {
        return orvtest::evalIn(bar, "entries.map(function(e) { return e.registered ? e.name : 'U' + e.trackId })"
                                    ".join(',')").toString();
    };
    // 480 pixels of width at an aspect ratio of 1.6 hold three faces, the same case as in the
    // check of faceBarCapacity.
    EXPECT_EQ(3, bar->property("capacity").toInt());
    start(false, "s1", "", "r1", 1);
    start(true, "p1", "Ann", "r2", 2);
    start(false, "s3", "", "r3", 3);
    EXPECT_EQ("U1,Ann,U3", names());
    // The stranger of track 1 registered meanwhile: its entry becomes Bo's
    // and moves to the end; Ann on a new track updates hers; a fourth face
    // drops the oldest.
    start(true, "p9", "Bo", "r4", 1);
    EXPECT_EQ("Ann,U3,Bo", names());
    start(true, "p1", "Ann", "r5", 7);
    // Ann is found by her profile although the track changed from 2 to 7, and her entry moves to
    // the end with the result r5. The fourth face then pushes out U3, which has gone longest
    // without an event.
    EXPECT_EQ("U3,Bo,Ann", names());
    start(false, "s8", "", "r6", 8);
    EXPECT_EQ("Bo,Ann,U8", names());
    orvtest::evalIn(holder.get(), "service.recognizedFaceDetectEnd('p9', 'r4', 0)");
    EXPECT_EQ("Ann,U8", names());
    // The picture once downloaded.
    EXPECT_EQ("", orvtest::evalIn(bar, "pictureOf(entries[0])").toString());
    // The file has been in the folder from the beginning, but the bar shows it only after this
    // signal. Before that it could be incomplete.
    orvtest::evalIn(holder.get(), "service.faceImageDownloaded('r5')");
    EXPECT_EQ("file://" + cache.filePath("r5.jpg"), orvtest::evalIn(bar, "pictureOf(entries[0])").toString());
    // A minute later the sweep empties the bar.
    holder->setProperty("now", 60001.0);
    ASSERT_TRUE(orvtest::waitFor([&] { return names().isEmpty(); }, 5000));
}

// The main frame's face tab and the right panel's face panel load.
TEST(FaceFrame, FaceTabOpensInTheMainFrame)
{
    QmlWarnings warnings("Face");
    auto window = openMainFrame("qrc:/faceFrameTest.qml");
    ASSERT_TRUE(window);
    QObject* frame = window->property("frame").value<QObject*>();
    orvtest::evalIn(frame, "openTab('faceTab')");
    QObject* loader = orvtest::findItem(window->contentItem(), QStringLiteral("faceSearchLoader"));
    ASSERT_TRUE(loader);
    // The loader creates the tab only when it is first opened, so its item is waited for.
    ASSERT_TRUE(orvtest::waitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }, 5000));
    QObject* tab = loader->property("item").value<QObject*>();
    EXPECT_EQ("faceSearchTab", tab->objectName());
    EXPECT_TRUE(loader->property("visible").toBool());
    // The result menu's profile entries reach the right panel's face-profile
    // host.
    QObject* host = orvtest::findItem(window->contentItem(), QStringLiteral("faceProfileHost"));
    ASSERT_TRUE(host);
    orvtest::evalIn(tab, "profileRequested('createProfile', {aiService: null, detection: {resultId: 'r1',"
                         " strangerId: '5'}, isEdit: false})");
    QObject* profileDialog = host->property("profileDialog").value<QObject*>();
    ASSERT_TRUE(profileDialog);
    EXPECT_TRUE(profileDialog->property("visible").toBool());
    EXPECT_EQ("5", orvtest::evalIn(profileDialog, "detection.strangerId").toString());
    QMetaObject::invokeMethod(profileDialog, "close");
    // The right panel's "face" key shows the face panel, kept behind the
    // other tabs once loaded.
    QQuickItem* face = orvtest::findItem(window->contentItem(), QStringLiteral("faceTab"));
    ASSERT_TRUE(face);
    QQuickItem* right = face->parentItem();
    EXPECT_FALSE(face->property("active").toBool());
    right->setProperty("currentTab", "face");
    QObject* panel = face->property("item").value<QObject*>();
    // The panel is there right after the key is set, so this loader does not work in the
    // background.
    ASSERT_TRUE(panel);
    EXPECT_EQ("facePanel", panel->objectName());
    right->setProperty("currentTab", "alarm");
    // The same pointer as before shows that the panel was hidden and not destroyed, so its cards
    // are still there when the operator comes back.
    EXPECT_EQ(panel, face->property("item").value<QObject*>());
    EXPECT_FALSE(face->property("visible").toBool());
}

// A live face bar's "More" inside a frame: the right panel comes forward
// on its face panel with the face's menu, whose entries open the
// face-profile dialogs for that face.
TEST(FaceFrame, LiveFaceBarMoreOpensTheRightPanelsMenu)
{
    QmlWarnings warnings("Face");
    auto window = openMainFrame("qrc:/faceMoreTest.qml");
    ASSERT_TRUE(window);
    QQuickItem* frame = window->property("frame").value<QQuickItem*>();
    ASSERT_TRUE(frame);
    QQmlComponent c(g_program.engine());
    c.setData("import QtQuick\n"
              "LiveFaceBar { width: 480; height: 110\n"
              "  aiService: QtObject { property string subject: 'fr1'; property string channelID: 'c1'\n"
              "    property string dir: ''; function getFaceCacheDirPath() { return dir } } }",
              QUrl("qrc:/faceMoreBar.qml"));
    std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_TRUE(bar) << c.errorString().toStdString();
    // The stranger's picture of the face cache, which the profile dialog shows.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // Only the two strangers' results, r2 and r3, have a picture. The registered face's r1 is
    // opened by its profile and needs none.
    for (const char* id : {"r2", "r3"}) {
        QImage face(40, 40, QImage::Format_RGB32);
        face.fill(Qt::blue);
        ASSERT_TRUE(face.save(cache.filePath(QLatin1String(id) + ".jpg")));
    }
    bar->property("aiService").value<QObject*>()->setProperty("dir", cache.path());
    QQuickItem* right = orvtest::findItem(window->contentItem(), QStringLiteral("rightPanel"));
    ASSERT_TRUE(right);
    QObject* host = orvtest::findItem(window->contentItem(), QStringLiteral("faceProfileHost"));
    ASSERT_TRUE(host);
    QObject* menu = orvtest::findItem(window->contentItem(), QStringLiteral("liveFaceMenu"));
    ASSERT_TRUE(menu);
    // Outside a frame nothing opens.
    EXPECT_FALSE(orvtest::evalIn(bar.get(), "more({registered: true, profileId: 'p1', name: 'Ann'})").toBool());
    // This changes the place in the scene and not the owner: the unique_ptr still holds the bar.
    // From here on more() finds the frame above it.
    bar->setParentItem(frame);
    ASSERT_TRUE(orvtest::evalIn(frame, "dataService.accessright.channelManagementRight").toBool());
    // Hidden first, so that the check in the loop shows that more() brings the panel up.
    frame->setProperty("rightPanelVisible", false);

    const struct {
        const char* entry;
        const char* texts;
        const char* dialog;
        // Evaluated inside the dialog that opened, so the names in it are the dialog's own
        // properties.
        const char* check;
        const char* expected;
    } rows[] = {
        {"{registered: true, profileId: 'p1', name: 'Ann', resultId: 'r1'}", "Profile", "profileDialog",
         "profileId + ':' + isEdit + ':' + aiService.subject", "p1:true:fr1"},
        {"{registered: false, strangerId: '5', resultId: 'r2'}", "Create Profile|Add to profile", "profileDialog",
         "detection.strangerId + ':' + detection.resultId + ':' + isEdit", "5:r2:false"},
    };
    for (const auto& row : rows) {
        // Each row starts from another tab; otherwise the second one would find the face panel
        // already in front.
        right->setProperty("currentTab", "alarm");
        ASSERT_TRUE(orvtest::evalIn(bar.get(), QStringLiteral("more(%1)").arg(QLatin1String(row.entry))).toBool())
            << row.entry;
        EXPECT_TRUE(frame->property("rightPanelVisible").toBool());
        EXPECT_EQ("face", right->property("currentTab").toString());
        EXPECT_TRUE(menu->property("visible").toBool());
        EXPECT_EQ(row.texts, orvtest::evalIn(menu, "model.map(function(e) { return e.text }).join('|')").toString());
        // Index 0 is the first of the texts just compared: "Profile" for a known face and "Create
        // Profile" for a stranger. Index 1, used after the loop, is "Add to profile" and opens the
        // list in place of the profile dialog.
        QMetaObject::invokeMethod(menu, "triggered", Q_ARG(int, 0));
        QObject* dialog = host->property(row.dialog).value<QObject*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->property("visible").toBool()) << row.entry;
        EXPECT_EQ(row.expected, orvtest::evalIn(dialog, QLatin1String(row.check)).toString()) << row.entry;
        QMetaObject::invokeMethod(dialog, "close");
    }
    // "Add to profile" of a stranger: the profile list for that face.
    orvtest::evalIn(bar.get(), "more({registered: false, strangerId: '6', resultId: 'r3'})");
    QMetaObject::invokeMethod(menu, "triggered", Q_ARG(int, 1));
    QObject* list = host->property("listDialog").value<QObject*>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->property("visible").toBool());
    EXPECT_EQ("6", orvtest::evalIn(list, "detection.strangerId").toString());
    QMetaObject::invokeMethod(list, "close");
    // Takes the bar out of the frame before both are destroyed at the end of the test.
    bar->setParentItem(nullptr);
}

} // namespace

// Describes the session and leaves the running to runPanelTests, which fills g_program and g_sim
// for the tests. The environment variable has to name the source folder, as the scenario is read
// from there; unset, it gives a path that starts at the root.
int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/faces.json";
    orvtest::PanelSession session;
    session.name = "search_face_screens_test";
    // Points into the string above, which therefore has to live until runPanelTests returns.
    session.scenario = scenario.c_str();
    session.signIn = [](orvsim::Simulator& sim) { return orvtest::signInDataService(sim.httpPort(), 2); };
    // Signing in is not enough for the tests: they read the camera list straight away, so the data
    // service has to report its data as ready.
    session.ready = [] { return ds()->quickDataReady(); };
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
