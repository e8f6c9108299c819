// The face search control through the real session box and agent against the
// simulator's "faces" scenario (cameras Front and Back, a view "Twice" with
// Front in two cells), whose face data each test sets through the control
// API: the request bodies read back from the simulator's request log (scope,
// escaping, ages, time filters, paging), the results, profiles and photos
// taken in, the photo search with its notice, the waits' ends.
#include "appstate/globaldata.h"
#include "dataservice_testsupport.h"
#include "facesearch_testsupport.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunfacesearchitem.h"
#include "serverobjects/qardunview.h"
#include "settings/treemodel.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Stays empty until main hands it to runDataServiceTests. The helpers below dereference it without
// a check, so they may only run inside tests, not during static initialization.
std::unique_ptr<orvsim::Simulator> g_sim;
using Face = QArdunFaceSearchControl;
using orvtest::pngBase64;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The cast result is used unchecked: the search manager has to exist and be a QArdunSearchManager,
// which holds once the fixture has signed the data service in.
Face* face()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->faceSearchControl();
}

// The first channel of that name wins. An unknown name gives an empty string, so a test that
// builds its expectation on the id asserts first that it is not empty.
QString channel(const QString& name)
{
    for (QArdunChannel* ch : ds()->channelTable())
        if (ch->channelName() == name)
            return ch->channelID();
    return QString();
}

QString viewId(const QString& name)
{
    return orvtest::viewIdByName(name);
}

// The path is percent-encoded because it travels inside a query value. A reply that is not a JSON
// array reads as an empty one, the same as a path that was never requested.
QJsonArray records(const QString& path)
{
    const std::string text = g_sim->control("GET", "/requests?path=" + QUrl::toPercentEncoding(path).toStdString());
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
}

// The "metadata" objects of the Query_ai requests since the log was emptied.
QList<QJsonObject> queries(const QString& rel = QStringLiteral("/orvip/Metadata/Query_ai"))
{
    QList<QJsonObject> out;
    for (const QJsonValue& r : records(QStringLiteral("/orvpro") + rel)) {
        // Trailing NUL bytes have to go before parsing: QJsonDocument::fromJson takes them for
        // garbage after the document and returns a null one, and the metadata would come out
        // empty.
        QByteArray body = r.toObject().value("body").toString().toLatin1();
        while (body.endsWith('\0'))
            body.chop(1);
        out << QJsonDocument::fromJson(body).object().value("metadata").toObject();
    }
    return out;
}

// A missing key and an empty array both give an empty list. Where the difference matters, the test
// has to ask contains() as well, as ScopeOfTheQuery does.
QStringList texts(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    return out;
}

// The tests rely on keys left out here keeping their earlier values: SetUp posts the persons, a
// test then posts only its detections, and the reply still names Alice.
void setFaces(const QJsonObject& data)
{
    g_sim->control("POST", "/ai/facesearch", QJsonDocument(data).toJson(QJsonDocument::Compact).toStdString());
}

// Taken once, so the search range and the detections of a run are measured from the same instant.
// It must stay defined above kFrom and kTo, which are initialized from it in order of definition.
const qint64 kNow = QDateTime::currentMSecsSinceEpoch();
const QDateTime kFrom = QDateTime::fromMSecsSinceEpoch(kNow - 86400000);
const QDateTime kTo = QDateTime::fromMSecsSinceEpoch(kNow);

// The provider and key given here reappear in the photo ids the tests expect, such as
// prov-1_k-alice_photo. The photo is of a single colour, so one pixel is enough to tell whose it
// is.
QJsonObject person(const QString& name, const QString& key, const QColor& c)
{
    return {{"name", name}, {"key", key}, {"group", "Staff"}, {"provider", "prov-1"}, {"photo", pngBase64(c)}};
}

// The flag chooses the field that carries the id, "stranger" or "person". The time is sent as a
// double, which holds millisecond stamps exactly. An empty result id is left out of the object
// instead of being sent as an empty string.
QJsonObject detection(const QString& who, bool stranger, int channelNo, qint64 at, const QString& resultId = {})
{
    QJsonObject d{{stranger ? "stranger" : "person", who}, {"channel", channelNo}, {"time", double(at)}};
    if (!resultId.isEmpty())
        d.insert("result_id", resultId);
    return d;
}

// Items come in row order, so first() is the top row of the list, which after a paged search is
// the oldest detection.
QList<QArdunFaceSearchItem*> items()
{
    QList<QArdunFaceSearchItem*> out;
    TreeModel* m = face()->faceSearchModel();
    for (int r = 0; r < m->rowCount(); ++r)
        out << qobject_cast<QArdunFaceSearchItem*>(m->data(r).value<QObject*>());
    return out;
}

// Sets the search type before the query, since the two are given to the control separately. The
// defaults mean no resource scope, the range kFrom to kTo and no age filter. The call waits for
// the reply while events go on running, so callers can check results right after it, and timers
// can fire inside it.
bool searchKey(const QString& key, const QString& type = {}, const QStringList& list = {}, qlonglong timeDiff = 0,
               int age = -1, bool stranger = false)
{
    face()->setFaceSerachType(stranger ? Face::Stranger : Face::ByKey);
    return face()->queryFaceSearch(QString(), key, stranger, kFrom, kTo, timeDiff, true, type, list, age,
                                   QStringLiteral("none"), 0, 100, QString());
}

// The suites derived from this one share a single signed-in session. What separates the tests is
// SetUp, which puts the control and the simulator's face data back to a known start.
class FaceSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Once for all suites (a second box would get every notice as well).
        if (ds()->isLoggedIn())
            return;
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 2));
        // channel() and viewId() look names up in data that arrives after the sign-in, so the
        // tests must not start before it is there.
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady(); }, 20000));
    }
    void SetUp() override
    {
        // The limit is static and some tests lower it to 300 ms. Without this line the next test
        // would give up on replies that are merely slow.
        Face::setWaitLimitMs(60000);
        face()->clearSearchParam();
        face()->clearSearchCommandID();
        g_sim->control("DELETE", "/ai/facesearch");
        // A stranger has two numbers: the id goes into photo requests and photo ids, while num is
        // what a profile shows as its name, so id 5 appears as "51".
        setFaces({{"persons", QJsonArray{person("Alice", "k-alice", Qt::red), person("Bob", "k-bob", Qt::green),
                                         person("Carol", "k-carol", Qt::blue)}},
                  {"strangers", QJsonArray{QJsonObject{{"id", "5"}, {"num", 51}, {"photo", pngBase64(Qt::yellow)}},
                                           QJsonObject{{"id", "7"}, {"num", 71}, {"photo", pngBase64(Qt::cyan)}}}}});
        // Emptied as the last step, so the request counts in a test include only what the test
        // itself caused.
        g_sim->control("DELETE", "/requests");
    }
};

TEST_F(FaceSearch, ScopeOfTheQuery)
{
    setFaces({{"detections", QJsonArray{detection("k-alice", false, 1, kNow - 1000)}}});
    const QString front = channel("Front");
    ASSERT_FALSE(front.isEmpty());
    const QString twice = viewId("Twice");
    ASSERT_FALSE(twice.isEmpty());
    // sent is both the expected return value and whether a request goes out. hasList is separate
    // from channels because an absent list and an empty one look alike once read through texts().
    struct Row {
        const char* name;
        QString type;
        QStringList list;
        bool sent;
        QStringList channels;
        bool hasList;
    } rows[] = {
        {"view of one camera twice", "View", {twice}, true, {front}, true},
        {"camera without resources", "Camera", {}, false, {}, false},
        {"no resource type", "", {}, true, {}, false},
        {"unknown view", "View", {"no-such-view"}, false, {}, false},
    };
    // An empty resource type means no restriction, so the query goes out without a channel list. A
    // type whose resources resolve to no camera sends nothing, as it would otherwise widen to all
    // cameras. The view that shows Front in two cells must name its id once.
    for (const Row& row : rows) {
        g_sim->control("DELETE", "/requests");
        face()->clearSearchParam();
        EXPECT_EQ(row.sent, searchKey("k-alice", row.type, row.list)) << row.name;
        // Holds for the refused rows too: a search that never sent anything must not leave the
        // control in Searching.
        EXPECT_EQ(Face::Finished, face()->searchStatus()) << row.name;
        const auto q = queries();
        ASSERT_EQ(row.sent ? 1 : 0, q.size()) << row.name;
        // Nothing was logged for these rows, so q[0] below would be out of range.
        if (!row.sent)
            continue;
        EXPECT_EQ(row.hasList, q[0].contains("channel_guid_list")) << row.name;
        EXPECT_EQ(row.channels, texts(q[0].value("channel_guid_list"))) << row.name;
        EXPECT_EQ("FaceRecognition", q[0].value("function_name").toString());
    }
}

TEST_F(FaceSearch, EscapingAgesAndTimes)
{
    searchKey(QStringLiteral("a\\b"));
    searchKey(QStringLiteral("say \"hi\""));
    auto q = queries();
    ASSERT_EQ(2, q.size());
    // The key is escaped before it enters the JSON, so one level of escaping survives the parsing:
    // the three characters a\b are read back as a\\b, and each quote in the second key comes back
    // with a backslash before it.
    EXPECT_EQ(QStringList{"a\\\\b"}, texts(q[0].value("person_key")));
    EXPECT_EQ(QStringList{"say \\\"hi\\\""}, texts(q[1].value("person_key")));

    // Indexed by the age argument: 2, for example, must send start_age 20 and end_age 45. The
    // value -1 is no index but means no age filter, and then neither field may be present.
    const int ages[][2] = {{0, 12}, {13, 19}, {20, 45}, {46, 64}, {65, 999}};
    for (int band = -1; band <= 4; ++band) {
        g_sim->control("DELETE", "/requests");
        searchKey("k-alice", {}, {}, 0, band);
        q = queries();
        ASSERT_EQ(1, q.size());
        EXPECT_EQ(band >= 0, q[0].contains("start_age")) << band;
        if (band >= 0) {
            EXPECT_EQ(ages[band][0], q[0].value("start_age").toInt()) << band;
            EXPECT_EQ(ages[band][1], q[0].value("end_age").toInt()) << band;
        }
    }
    // The three cases of the time argument: negative sends no time limit, zero sends the from and
    // to stamps, and a positive value is sent as time_diff in place of the stamps.
    struct {
        qlonglong diff;
        bool stamps;
        QString timeDiff;
    } times[] = {{-1, false, {}}, {0, true, {}}, {3600, false, "3600"}};
    for (const auto& t : times) {
        g_sim->control("DELETE", "/requests");
        searchKey("k-alice", {}, {}, t.diff);
        q = queries();
        ASSERT_EQ(1, q.size());
        EXPECT_EQ(t.stamps, q[0].contains("start_time_stamp")) << t.diff;
        if (t.stamps) {
            EXPECT_EQ(QString::number(kFrom.toMSecsSinceEpoch()), q[0].value("start_time_stamp").toString());
            // The end of the range is sent one second (1000 ms) later than the time asked for.
            // Both stamps travel as strings, hence the comparison with QString::number.
            EXPECT_EQ(QString::number(kTo.toMSecsSinceEpoch() + 1000), q[0].value("end_time_stamp").toString());
        }
        // A key that is absent reads as an empty string here, so the first two rows also pass when
        // time_diff is not sent at all.
        EXPECT_EQ(t.timeDiff, q[0].value("time_diff").toString()) << t.diff;
    }
}

TEST_F(FaceSearch, KeySearchPagesAndTakesTheNameFromTheReply)
{
    QJsonArray seen;
    // Detection i lies i + 1 minutes back, and the channels alternate between 1 and 2. With 20
    // rows to a page, the first page ends at 20 minutes back and the second holds the remaining
    // five.
    for (int i = 0; i < 25; ++i)
        seen.append(detection("k-alice", false, 1 + i % 2, kNow - 60000 * (i + 1)));
    setFaces({{"detections", seen}});
    ASSERT_TRUE(searchKey("k-alice"));
    // The search passed only a key and an empty name, so the name can only have come from the
    // reply.
    EXPECT_EQ("Alice", face()->targetPersonName());
    EXPECT_EQ(25, face()->smartSearchTotalCount());
    ASSERT_EQ(20, items().size());
    // Newest first from the server; each inserted on top, so the oldest of
    // the page stands first.
    const qlonglong topOfFirst = items().first()->timestamp();
    // Goes on from the rows already loaded, hence the skip of 20 in the second request. The five
    // new rows are added to the list without replacing the first page.
    face()->queryNextFaceSearch();
    const auto q = queries();
    ASSERT_EQ(2, q.size());
    EXPECT_EQ(0, q[0].value("skip").toInt());
    EXPECT_EQ(20, q[1].value("skip").toInt());
    EXPECT_EQ(20, q[1].value("limit").toInt());
    ASSERT_EQ(25, items().size());
    EXPECT_LT(items().first()->timestamp(), topOfFirst);
    // The five rows of the second page went in above the first page, which moved its former top
    // row from index 0 to index 5.
    EXPECT_EQ(topOfFirst, items().at(5)->timestamp());
    // The person's photo was fetched once and the results know it.
    const QString photoId = QStringLiteral("prov-1_k-alice_photo");
    EXPECT_TRUE(face()->isResultRegisteredPhotoExist(photoId));
    EXPECT_TRUE(face()->hasFaceSearchPhoto());
    EXPECT_EQ(1, records("/orvpro/open_ai/orv_ai_cgi/search/photo").size());
    EXPECT_TRUE(items().last()->itemPhotoDownloaded());
    // A key search made a selected profile entry of the person.
    ASSERT_EQ(1, face()->profiles().size());
    EXPECT_EQ("k-alice", face()->profiles()[0]->profileKey());
    EXPECT_EQ("prov-1_k-alice_photo", face()->profiles()[0]->photoGuid());
}

TEST_F(FaceSearch, StrangersCountedAndTheirPhotosFetchedOnce)
{
    setFaces({{"detections", QJsonArray{detection("5", true, 1, kNow - 4000), detection("5", true, 2, kNow - 3000),
                                       detection("-1", true, 1, kNow - 2000), detection("7", true, 1, kNow - 1000)}}});
    face()->setFaceSerachType(Face::Stranger);
    ASSERT_TRUE(face()->queryFaceSearch(QString(), QString(), true, kFrom, kTo, 0, true, QString(), {}, -1,
                                        QStringLiteral("none"), 0, 100, QString()));
    // Persons are counted by distinct id, here 5, -1 and 7, while each of the four detections
    // keeps its own row. The id -1 counts as one person although no photo is asked for it.
    EXPECT_EQ(3u, face()->resultPersonCount());
    EXPECT_EQ(4, items().size());
    const auto photos = records("/orvpro/open_ai/orv_ai_cgi/search/photo");
    QStringList asked;
    for (const QJsonValue& r : photos)
        asked << r.toObject().value("query").toObject().value("stranger_id").toString();
    // In reply order (newest first); 5 on two channels is asked once, the
    // second pair finding it downloaded; -1 never.
    EXPECT_EQ((QStringList{"7", "5"}), asked);
    EXPECT_TRUE(face()->isResultRegisteredPhotoExist("prov-1_5_photo"));
    EXPECT_TRUE(face()->isResultRegisteredPhotoExist("prov-1_7_photo"));
    EXPECT_FALSE(face()->isResultRegisteredPhotoExist("prov-1_-1_photo"));
    // The default of true makes a missing field fail the check: the query has to say explicitly
    // that it is not about registered persons.
    EXPECT_FALSE(queries().first().value("registered").toBool(true));
}

TEST_F(FaceSearch, NameSearchAsksTheNamesFirst)
{
    setFaces({{"detections", QJsonArray{detection("k-alice", false, 1, kNow - 1000),
                                       detection("k-bob", false, 1, kNow - 2000)}}});
    QSignalSpy names(face(), &Face::facesearchNameListNotify);
    face()->setFaceSerachType(Face::ByName);
    ASSERT_TRUE(face()->queryFaceSearch(QStringLiteral("ali"), QString(), false, kFrom, kTo, 0, true, QString(), {},
                                        -1, QStringLiteral("none"), 0, 100, QString()));
    // Exactly one notification with the matching names. The typed "ali" finds "Alice", so the
    // match takes part of a name and ignores case.
    ASSERT_EQ(1, names.size());
    EXPECT_EQ(QStringList{"Alice"}, names[0][0].toStringList());
    // The first step ends with the search still open: it waits for a choice among the names, and
    // no Query_ai request is sent before queryBySelectedNameList.
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    EXPECT_TRUE(queries().isEmpty());
    face()->queryBySelectedNameList({"Alice"});
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    // Bob was seen as well, so a single row shows that the query was narrowed to the chosen name.
    ASSERT_EQ(1, items().size());
    EXPECT_EQ("Alice", items()[0]->userName());
    // A typed text no one's name holds ends the search without a query.
    names.clear();
    face()->queryFaceSearch(QStringLiteral("zed"), QString(), false, kFrom, kTo, 0, true, QString(), {}, -1,
                            QStringLiteral("none"), 0, 100, QString());
    EXPECT_EQ(0, names.size());
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    // The log was not emptied in between, so the one request is still that of the selection above;
    // the text without a match added none.
    EXPECT_EQ(1, queries().size());
}

TEST_F(FaceSearch, TimeOutEndsTheSearch)
{
    // The wait ends at its 300 ms limit; a wait that ran on to the reply
    // could not end before the reply's delay. The bound leaves a loaded
    // machine seconds past the limit and stays below that delay.
    constexpr int kReplyDelayMs = 4000;
    setFaces({{"detections", QJsonArray{detection("k-alice", false, 1, kNow - 1000)}},
              {"query_delays_ms", QJsonArray{kReplyDelayMs}}});
    Face::setWaitLimitMs(300);
    QElapsedTimer waited;
    waited.start();
    searchKey("k-alice");
    EXPECT_LT(waited.elapsed(), kReplyDelayMs - 1000);
    // A wait that runs out has no status of its own: the search reads Finished with an empty list,
    // the same as one that found nothing.
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    EXPECT_TRUE(items().isEmpty());
    // The late reply is written into a record nobody reads.
    QTest::qWait(int(std::max<qint64>(0, kReplyDelayMs + 500 - waited.elapsed())));
    EXPECT_TRUE(items().isEmpty());
}

// A query started while another waits replaces it; the earlier reply arrives
// later and must not be taken into the new search's results and totals.
TEST_F(FaceSearch, ReplyOfAReplacedQueryIsDropped)
{
    setFaces({{"detections", QJsonArray{detection("k-alice", false, 1, kNow - 1000),
                                       detection("k-alice", false, 1, kNow - 2000),
                                       detection("k-bob", false, 1, kNow - 3000)}},
              {"query_delays_ms", QJsonArray{800, 0}}});
    // The timer fires while the first searchKey waits, so the second search runs nested inside the
    // first. The delays apply in the order of the queries: 800 ms for k-alice, none for k-bob.
    bool secondDone = false;
    QTimer::singleShot(200, face(), [&] {
        searchKey("k-bob");
        secondDone = true;
    });
    searchKey("k-alice");
    // The lambda writes to a local variable by reference, so the test has to stay here until the
    // nested search has returned.
    ASSERT_TRUE(orvtest::waitFor([&] { return secondDone; }, 5000));
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    ASSERT_EQ(2, queries().size());
    // Alice has two detections and Bob one, so the counts tell the cases apart: a row or total of
    // 1 can only come from the second search.
    ASSERT_EQ(1, items().size());
    EXPECT_EQ("k-bob", items()[0]->userKey());
    EXPECT_EQ(1, face()->smartSearchTotalCount());
    EXPECT_FALSE(face()->isResultRegisteredPhotoExist("prov-1_k-alice_photo"));
}

TEST_F(FaceSearch, ClearSearchParamKeepsTypeAndProviders)
{
    setFaces({{"providers", QJsonArray{QJsonObject{{"app_name", "orv-face"}, {"service_provider_id", "p1"}},
                                       QJsonObject{{"app_name", "orv-face 2"}, {"service_provider_id", "p1"}},
                                       QJsonObject{{"app_name", "other"}, {"service_provider_id", "p2"}}}}});
    QSignalSpy changed(face(), &Face::facesearchProviderListChanged);
    face()->queryProviderList();
    // Two applications share provider p1, which is listed once, and p2 is left out because its
    // application is not one of the face services. The list is complete when the call returns.
    EXPECT_EQ(QStringList{"p1"}, face()->facesearchProviderList());
    EXPECT_EQ(1, changed.size());
    face()->setFaceSerachType(Face::Stranger);
    face()->clearSearchParam();
    // Clearing resets the parameters of a search but not the chosen type or the provider list,
    // which are needed again for the next search.
    EXPECT_EQ(Face::Stranger, face()->faceSerachType());
    EXPECT_EQ(QStringList{"p1"}, face()->facesearchProviderList());
    EXPECT_EQ(50, face()->pageSize());
}

class FacePhotoSearch : public FaceSearch {
protected:
    // Each test has its own directory, which is removed together with the fixture object, so the
    // pictures must not be used after the test.
    QTemporaryDir dir;
    // The file name is made from size and format, so a second picture of the same size and format
    // overwrites the first.
    QString picture(int w, int h, const char* format = "PNG")
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        const QString path = dir.filePath(QStringLiteral("p%1x%2.%3").arg(w).arg(h).arg(QString::fromLatin1(format).toLower()));
        img.save(path, format);
        return path;
    }
    // The return value tells only whether the upload was accepted. The matches come later in a
    // notice from the server, and until then the search stays in Searching.
    bool search(const QString& path)
    {
        face()->setFaceSerachType(Face::ByPhoto);
        return face()->queryFaceSearchByPhoto(path, kFrom, kTo, -1, false, QStringLiteral("Camera"),
                                              {channel("Front")}, -1, QString(), 0, 100, QString(), true);
    }
    // The picture of the last upload.
    QImage sentPicture()
    {
        // Uploads are JSON with the picture as base64 in "photo". Without any upload the result is
        // a null image, whose size matches no picture the tests make.
        const QJsonArray r = records("/orvpro/open_ai/orv_ai_cgi/search/name");
        if (r.isEmpty())
            return QImage();
        QByteArray body = r.last().toObject().value("body").toString().toLatin1();
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        return QImage::fromData(QByteArray::fromBase64(o.value("photo").toString().toLatin1()));
    }
};

TEST_F(FacePhotoSearch, LargePhotosScaledSmallOnesSentAsTheyAre)
{
    setFaces({{"photo_search", QJsonObject{{"mode", "accept"}, {"matches", QJsonArray{}}}}});
    ASSERT_TRUE(search(picture(4000, 3000)));
    // The shorter side is brought down to 1280 and the ratio kept: 4000 * 1280 / 3000 is 1706.67,
    // cut to 1706. The second picture has a shorter side of 720 and stays as it is.
    EXPECT_EQ(QSize(1706, 1280), sentPicture().size());
    // The server's notice (no match, no error) leaves the search running.
    QTest::qWait(300);
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    const QString small = picture(1280, 720);
    // The path is also accepted as a file URL, here by putting the scheme in front of the absolute
    // path.
    ASSERT_TRUE(search(QStringLiteral("file://") + small));
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray r = records("/orvpro/open_ai/orv_ai_cgi/search/name");
    const QJsonObject o = QJsonDocument::fromJson(r.last().toObject().value("body").toString().toLatin1()).object();
    // Compares the bytes of the file, not the pixels: a small photo must go out without being
    // decoded and encoded again.
    EXPECT_EQ(f.readAll().toBase64(), o.value("photo").toString().toLatin1());
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    // Unreadable: nothing sent.
    g_sim->control("DELETE", "/requests");
    EXPECT_FALSE(search(dir.filePath("missing.png")));
    EXPECT_FALSE(search(QString()));
    // The search before was still running, so the calls with unreadable pictures also have to end
    // it.
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    EXPECT_TRUE(records("/orvpro/open_ai/orv_ai_cgi/search/name").isEmpty());
}

TEST_F(FacePhotoSearch, RefusedAndTimedOutUploadsNotify)
{
    QSignalSpy errors(face(), &Face::faceSearchErrorNotify);
    setFaces({{"photo_search", QJsonObject{{"mode", "refuse"}, {"error_code", 0x20000005}}}});
    EXPECT_FALSE(search(picture(64, 64)));
    ASSERT_EQ(1, errors.size());
    // A refusal passes the server's own code on to the listener, while the time-out further down
    // is reported as -1.
    EXPECT_EQ(0x20000005, errors[0][0].toInt());
    EXPECT_EQ(Face::Finished, face()->searchStatus());
    // The fault holds back just the next upload by 1.5 s, well past the 300 ms limit set below.
    g_sim->control("POST", "/faults",
                   R"({"kind":"slow","delay":1.5,"path":"/orvpro/open_ai/orv_ai_cgi/search/name","count":1})");
    Face::setWaitLimitMs(300);
    EXPECT_FALSE(search(picture(64, 64)));
    ASSERT_EQ(2, errors.size());
    EXPECT_EQ(-1, errors[1][0].toInt());
    g_sim->control("DELETE", "/faults");
    // Together with the 300 ms already waited this passes the 1.5 s of the fault, so the late
    // reply arrives within this test and not in the next one.
    QTest::qWait(1300);
}

TEST_F(FacePhotoSearch, NoticeGivesProfilesAndTheSelectionSearches)
{
    // Only Carol was seen: the selected search finds nothing, so no person's
    // photo replaces the first selected profile's as the search photo.
    setFaces({{"detections", QJsonArray{detection("k-carol", false, 1, kNow - 1000)}},
              {"photo_search",
               QJsonObject{{"mode", "accept"},
                           {"matches", QJsonArray{QJsonObject{{"person", "k-alice"}, {"score", 0.93}},
                                                  QJsonObject{{"person", "k-bob"}, {"score", 0.81}},
                                                  QJsonObject{{"stranger", "5"}, {"score", 0.7}}}}}}});
    QSignalSpy found(face(), &Face::foundProfile);
    ASSERT_TRUE(search(picture(64, 64)));
    ASSERT_TRUE(found.wait(5000));
    const auto profiles = face()->profiles();
    ASSERT_EQ(3, profiles.size());
    EXPECT_EQ("Alice", profiles[0]->profileName());
    EXPECT_DOUBLE_EQ(0.93, profiles[0]->score());
    // Profiles found by a photo name their picture by key plus "Photo", unlike the
    // provider_key_photo ids of search results. isProfileExist goes by this id, so neither the
    // bare key nor the result form is found.
    EXPECT_EQ("k-alicePhoto", profiles[0]->photoGuid());
    // A stranger has no person key: the profile takes its name from num and its id from the
    // stranger's id.
    EXPECT_EQ("", profiles[2]->profileKey());
    EXPECT_EQ("51", profiles[2]->profileName());
    EXPECT_EQ("5", profiles[2]->profileID());
    EXPECT_TRUE(face()->isProfileExist("k-alicePhoto"));
    EXPECT_FALSE(face()->isProfileExist("k-alice"));
    EXPECT_FALSE(face()->isProfileExist("prov-1_k-alice_photo"));

    QSignalSpy selection(face(), &Face::faceSearchSelectedProfileListChanged);
    face()->appendSelectedProfileList("k-alice");
    face()->appendSelectedProfileList("no-such-key");
    face()->appendSelectedProfileList("");
    face()->appendSelectedProfileList("k-bob");
    // Four calls but two signals: an unknown key and an empty one are ignored without a
    // notification.
    EXPECT_EQ(2, selection.size());
    EXPECT_EQ(2, face()->selectedProfiles().size());
    g_sim->control("DELETE", "/requests");
    face()->querySelectedProfileList();
    // Counts the selected profiles, not the persons found, so it is 2 although the search brings
    // no rows.
    EXPECT_EQ(2u, face()->resultPersonCount());
    EXPECT_EQ("Alice", face()->targetPersonName());
    EXPECT_TRUE(face()->hasFaceSearchPhoto());
    EXPECT_EQ(QColor(Qt::red), face()->searchPhoto().pixelColor(0, 0));
    const auto q = queries();
    ASSERT_EQ(1, q.size());
    // Both selected persons go into a single query, in the order of selection, and the query keeps
    // the camera scope that was given with the photo search.
    EXPECT_EQ((QStringList{"k-alice", "k-bob"}), texts(q[0].value("person_key")));
    EXPECT_EQ(QStringList{channel("Front")}, texts(q[0].value("channel_guid_list")));
    EXPECT_TRUE(q[0].value("registered").toBool());
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(Face::Finished, face()->searchStatus());
}

TEST_F(FacePhotoSearch, UnpairedNoticeEndsTheSearchOutsideDebugMode)
{
    setFaces({{"photo_search", QJsonObject{{"mode", "accept"}, {"wrong_id", true},
                                           {"matches", QJsonArray{QJsonObject{{"person", "k-alice"}}}}}}});
    QSignalSpy status(face(), &Face::searchStatusChanged);
    ASSERT_TRUE(search(picture(64, 64)));
    ASSERT_TRUE(orvtest::waitFor([] { return face()->searchStatus() == Face::Finished; }, 5000));
    EXPECT_TRUE(face()->profiles().isEmpty());
    // In debug mode the same mismatched notice is taken in and gives its profile. The flag is
    // global and outlives the test, so it is put back at the end.
    GlobalData::instance()->setEnableDebug(true);
    QSignalSpy found(face(), &Face::foundProfile);
    ASSERT_TRUE(search(picture(64, 64)));
    EXPECT_TRUE(found.wait(5000));
    EXPECT_EQ(1, face()->profiles().size());
    GlobalData::instance()->setEnableDebug(false);
}

TEST_F(FacePhotoSearch, NoticeWithAnErrorCode)
{
    setFaces({{"photo_search", QJsonObject{{"mode", "accept"}, {"notice_error_code", 0x20000006}}}});
    QSignalSpy errors(face(), &Face::faceSearchErrorNotify);
    // Unlike a refused upload, this one is accepted and returns true; the error comes later with
    // the notice and ends the search then.
    ASSERT_TRUE(search(picture(64, 64)));
    ASSERT_TRUE(errors.wait(5000));
    EXPECT_EQ(0x20000006, errors[0][0].toInt());
    EXPECT_EQ(Face::Finished, face()->searchStatus());
}

TEST_F(FaceSearch, ResultPhotosCachedAndDroppedWithTheResults)
{
    const QString pic = pngBase64(Qt::magenta);
    QJsonObject withPhoto = detection("k-alice", false, 1, kNow - 1000, "r-1");
    withPhoto.insert("photo", pic);
    setFaces({{"detections", QJsonArray{withPhoto}}});
    QSignalSpy done(face(), &Face::queryPhotoFinished);
    // False means the photo is not at hand yet and is being fetched; queryPhotoFinished then
    // reports success and the photo's id. The same call further down returns true from the cache
    // and sends no request.
    EXPECT_FALSE(face()->queryResultPhoto("r-1", "prov-1", "k-alice", 1234, channel("Front")));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(done[0][0].toBool());
    const QString id = done[0][1].toString();
    // The id joins provider, result id, person key and time, so photos of one person from
    // different results are kept apart.
    EXPECT_EQ("prov-1_r-1_k-alice_1234_photo", id);
    EXPECT_TRUE(face()->isResultRegisteredPhotoExist(id));
    g_sim->control("DELETE", "/requests");
    EXPECT_TRUE(face()->queryResultPhoto("r-1", "prov-1", "k-alice", 1234, channel("Front")));
    EXPECT_TRUE(records("/orvpro/open_ai/orv_ai_cgi/search/photo").isEmpty());
    // A failing one.
    EXPECT_FALSE(face()->queryResultPhoto("r-none", "prov-1", "k-alice", 1, channel("Front")));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(done[1][0].toBool());
    // The cached photos belong to the results: once these are removed, the id from above is
    // unknown again.
    face()->removeAllSearchResult();
    EXPECT_FALSE(face()->isResultRegisteredPhotoExist(id));
    EXPECT_FALSE(face()->queryResultPhoto(QString(), "prov-1", "k", 1, QString()));
}

// Last: it signs the data service out.
class FaceSearchSignOut : public FaceSearch {};

// A suite of its own, first registered after the others, so googletest runs it behind them in its
// normal order. Tests that came after it would find no session.
TEST_F(FaceSearchSignOut, DuringTheWait)
{
    setFaces({{"detections", QJsonArray{detection("k-alice", false, 1, kNow - 1000)}},
              {"query_delays_ms", QJsonArray{1500}}});
    // The sign-out comes at 300 ms, inside the wait for a reply held back for 1500 ms.
    QTimer::singleShot(300, ds(), [] { ds()->logout(); });
    QSignalSpy status(face(), &Face::searchStatusChanged);
    searchKey("k-alice");
    // The sign-out breaks the wait off without finishing the search: the one status change is the
    // step to Searching, and no Finished follows.
    EXPECT_EQ(Face::Searching, face()->searchStatus());
    EXPECT_EQ(1, status.size());
    EXPECT_TRUE(items().isEmpty());
    EXPECT_FALSE(searchKey("k-alice"));
}

} // namespace

int main(int argc, char** argv)
{
    // Kept in a named string because only its c_str() is passed on; it has to live until the run
    // returns.
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/faces.json";
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
