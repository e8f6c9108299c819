// search.face and search.faceByPhoto: the query body and string, the match
// items and the Face Search tab mirror as tables; the operations on the real
// data service signed in to the simulator's demo server (whose
// /orvip/Metadata/Query_ai pages its scripted face detections and whose photo
// search answers by notice): the checks in order with nothing sent, pages
// and totals, the filters sent, the server's error codes, the tab mirrored
// on page 1 only; the photo's checks (file URLs, a directory, 10,485,760 and
// 10,485,761 bytes) and the photo search refused or ended by the server.
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "appstate/globaldata.h"
#include "automation_data/automationfacesearch.h"
#include "serverobjects/qardunchannel.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <unistd.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

constexpr qint64 kT0 = 1766966400000; // 2025-12-29 00:00 UTC
constexpr qint64 kMinute = 60000;
const char* const kQueryPath = "/orvpro/orvip/Metadata/Query_ai";

using automationdata::FaceQuery;
using orvtest::answerOf;
using orvtest::paramsOf;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonValue control(const char* method, const char* path, const QJsonObject& body = {})
{
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(
        g_sim->control(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString())));
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// The Query_ai requests the server received, oldest first.
QJsonArray queries()
{
    return control("GET", (std::string("/requests?path=") + kQueryPath).c_str()).toArray();
}

QAutomationParams window(std::initializer_list<std::pair<QString, QString>> more)
{
    QAutomationParams p = paramsOf(more);
    if (!p.contains("startTime"))
        p.insert("startTime", QString::number(kT0));
    if (!p.contains("endTime"))
        p.insert("endTime", QString::number(kT0 + 60 * kMinute));
    return p;
}

QStringList codeAndMessage(const QJsonObject& answer)
{
    return {answer.value("code").toString(), answer.value("message").toString(),
            QString::number(answer.value("httpStatus").toInt())};
}

TEST(FaceQueries, BodyAndQueryString)
{
    FaceQuery plain;
    plain.startMs = 1000;
    plain.endMs = 2000;
    EXPECT_EQ((QJsonObject{{"metadata", QJsonObject{{"function_name", "FaceRecognition"},
                                                    {"start_time_stamp", "1000"},
                                                    {"end_time_stamp", "2000"}}}}),
              automationdata::faceQueryBody(plain));
    EXPECT_EQ("start=0&limit=20&sort_column=date&dir=DESC", automationdata::faceQueryString(plain));

    FaceQuery full = plain;
    full.page = 1000000;
    full.sortOrder = "ASC";
    full.channelId = "ch1";
    full.personName = "Ann";
    full.personId = "k-1";
    full.strangersOnly = true;
    EXPECT_EQ((QJsonObject{{"function_name", "FaceRecognition"},
                           {"start_time_stamp", "1000"},
                           {"end_time_stamp", "2000"},
                           {"channel_guid_list", QJsonArray{"ch1"}},
                           {"person_name", QJsonArray{"Ann"}},
                           {"person_key", QJsonArray{"k-1"}},
                           {"registered", false}}),
              automationdata::faceQueryBody(full).value("metadata").toObject());
    EXPECT_EQ("start=19999980&limit=20&sort_column=date&dir=ASC", automationdata::faceQueryString(full));
}

TEST(FaceQueries, MatchItems)
{
    const QJsonObject full{{"timestamp", "1766966401"}, {"channel_guid", "g1"}, {"channel_name", "Gate"},
                           {"person_name", "Ann"},      {"person_id", "k-1"},    {"face_id", "f1"},
                           {"stranger_id", ""},         {"stranger_num", 0},     {"similarity", 0.93},
                           {"gender", "female"},        {"age", 31},             {"face_thumbnail", "VEg="},
                           {"scene_thumbnail", "U0M="}, {"confidence", 90}};
    EXPECT_EQ((QJsonObject{{"timestamp", "1766966401"}, {"channelId", "g1"}, {"channelName", "Gate"},
                           {"personName", "Ann"},       {"personId", "k-1"}, {"faceId", "f1"},
                           {"strangerId", ""},          {"strangerNum", 0},  {"similarity", 0.93},
                           {"gender", "female"},        {"age", 31},         {"faceThumbnail", "VEg="},
                           {"sceneThumbnail", "U0M="}}),
              automationdata::faceMatchItem(full));
    // Without thumbnails there are none; values keep their JSON types.
    EXPECT_EQ((QJsonObject{{"timestamp", 5}, {"age", "old"}}),
              automationdata::faceMatchItem(QJsonObject{{"timestamp", 5}, {"age", "old"}, {"resultId", "r"}}));
    EXPECT_EQ(QJsonObject{}, automationdata::faceMatchItem(QJsonValue("text")));
}

// A main frame with the Face Search tab's entry points; each records its calls.
const char* const kFrameQml = R"(
import QtQuick
Window {
    property QtObject frame: QtObject {
        id: f
        property string activeTab: "main"
        property var created: []
        property var searched: []
        property bool tabExists: false
        property QtObject addTabLoader: QtObject {
            function isTabExist(value) { return value === "faceSearch" && f.tabExists }
            function createFaceSearchTab(page) { f.created.push(page); f.tabExists = true; return true }
        }
        property QtObject faceSearchLoader: QtObject {
            function searchByAutomation(name, startMs, endMs, channelId) {
                f.searched.push([name, startMs, endMs, channelId])
                return true
            }
        }
    }
}
)";

TEST(FaceMirror, FramesWithAndWithoutEntryPoints)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kFrameQml, QUrl());
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    QObject* frame = window->property("frame").value<QObject*>();
    automationdata::mirrorFaceSearch(frame, "Ann", kT0, kT0 + kMinute, "");
    automationdata::mirrorFaceSearch(frame, "", kT0, kT0 + 2 * kMinute, "ch1");
    EXPECT_EQ("faceSearch", frame->property("activeTab").toString());
    EXPECT_EQ((QVariantList{-1}), frame->property("created").toList()) << "created once, page -1";
    const QVariantList searched = frame->property("searched").toList();
    ASSERT_EQ(2, searched.size());
    EXPECT_EQ((QVariantList{"Ann", double(kT0), double(kT0 + kMinute), ""}), searched[0].toList());
    EXPECT_EQ((QVariantList{"", double(kT0), double(kT0 + 2 * kMinute), "ch1"}), searched[1].toList());

    QQmlComponent bare(&engine);
    bare.setData("import QtQuick\nQtObject { property string activeTab: \"main\" }", QUrl());
    std::unique_ptr<QObject> plain(bare.create());
    ASSERT_TRUE(plain);
    automationdata::mirrorFaceSearch(plain.get(), "Ann", kT0, kT0 + 1, "");
    EXPECT_EQ("faceSearch", plain->property("activeTab").toString());
    automationdata::mirrorFaceSearch(nullptr, "Ann", kT0, kT0 + 1, "");
}

// The demo server's face data: 45 detections of Ann a minute apart on the
// Entrance camera, one of Bob on the Yard camera, two of a stranger.
class Faces : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        control("DELETE", "/ai/facesearch");
        QJsonArray detections;
        for (int i = 0; i < 45; ++i)
            detections.append(QJsonObject{{"person", "k-ann"}, {"channel", 1}, {"time", kT0 + i * kMinute},
                                          {"result_id", QString("r%1").arg(i)}});
        detections.append(QJsonObject{{"person", "k-bob"}, {"channel", 2}, {"time", kT0 + 30}});
        detections.append(QJsonObject{{"stranger", "7"}, {"channel", 1}, {"time", kT0 + 40}});
        detections.append(QJsonObject{{"stranger", "7"}, {"channel", 2}, {"time", kT0 + 50}});
        control("POST", "/ai/facesearch",
                {{"server", "nvr1"},
                 {"persons", QJsonArray{QJsonObject{{"name", "Ann"}, {"key", "k-ann"}},
                                        QJsonObject{{"name", "Bob"}, {"key", "k-bob"}}}},
                 {"strangers", QJsonArray{QJsonObject{{"id", "7"}, {"num", 3}}}},
                 {"detections", detections}});
        control("DELETE", "/requests");
    }
    void TearDown() override
    {
        control("DELETE", "/ai/facesearch");
        control("DELETE", "/faults");
        GlobalData::instance()->setMainWindow(nullptr);
    }
};

TEST_F(Faces, ParameterChecksInOrderSendNothing)
{
    const QString page = "Parameter 'page' exceeds maximum allowed value (1000000)";
    struct Case {
        QAutomationParams params;
        QStringList expected; // code, message, status
    };
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"endTime", "5"}, {"page", "0"}}),
              {"MISSING_PARAMETER", "Missing required parameter: startTime", "400"}},
             {window({{"endTime", QString::number(kT0)}, {"page", "0"}}),
              {"INVALID_ARGUMENT", "startTime must be earlier than endTime", "400"}},
             {window({{"timeout", "0"}, {"page", "0"}}),
              {"INVALID_ARGUMENT", "timeout must be a positive integer in milliseconds", "400"}},
             {window({{"page", "0"}, {"sortOrder", "up"}}),
              {"INVALID_ARGUMENT", "page must be a positive integer (1-based page number)", "400"}},
             {window({{"page", "1000001"}, {"sortOrder", "up"}}), {"INVALID_PARAMETER", page, "400"}},
             {window({{"sortOrder", "up"}, {"channelID", "NO-SUCH"}}),
              {"INVALID_ARGUMENT", "sortOrder must be 'ASC' or 'DESC'", "400"}},
             {window({{"channelId", "NO-SUCH"}}),
              {"CHANNEL_NOT_FOUND", "No camera found with the specified channelID", "404"}}}) {
        const QJsonObject answer = answerOf(automationdata::searchFaces(ds(), "r", c.params));
        EXPECT_EQ(c.expected, codeAndMessage(answer));
    }
    EXPECT_EQ(codeAndMessage(answerOf(automationdata::searchFaces(nullptr, "r", window({})))),
              (QStringList{"NOT_READY", "Data service is not available", "503"}));
    orvtest::pump(100);
    EXPECT_TRUE(queries().isEmpty());
}

// Pages of 20 newest first, or oldest first in either letter case; the Face
// Search tab mirrored on page 1 only, its tab created once.
TEST_F(Faces, PagesTotalsAndTheTabOnPageOne)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kFrameQml, QUrl());
    std::unique_ptr<QObject> window_(component.create());
    ASSERT_TRUE(window_) << component.errorString().toStdString();
    GlobalData::instance()->setMainWindow(qobject_cast<QQuickWindow*>(window_.get()));
    QObject* frame = window_->property("frame").value<QObject*>();

    const QString entrance = orvtest::channelIdByName("Entrance");
    ASSERT_FALSE(entrance.isEmpty());
    const QJsonObject first = answerOf(automationdata::searchFaces(
        ds(), "p1", window({{"personName", " Ann "}, {"channelID", entrance}, {"timeout", "10000"}})));
    ASSERT_EQ("ok", first.value("status").toString()) << QJsonDocument(first).toJson().toStdString();
    EXPECT_EQ("search.face", first.value("operation").toString());
    EXPECT_EQ("p1", first.value("requestIdEcho").toString());
    EXPECT_EQ(20, first.value("count").toInt());
    EXPECT_EQ(20, first.value("items").toArray().size());
    EXPECT_EQ(1, first.value("page").toInt());
    EXPECT_EQ(20, first.value("pageSize").toInt());
    EXPECT_EQ(45, first.value("total").toInt());
    EXPECT_EQ(3, first.value("totalPages").toInt());
    EXPECT_EQ("DESC", first.value("sortOrder").toString());
    const QJsonObject newest = first.value("items").toArray()[0].toObject();
    EXPECT_EQ("Ann", newest.value("personName").toString());
    EXPECT_EQ(entrance, newest.value("channelId").toString());
    EXPECT_EQ("Entrance", newest.value("channelName").toString());
    EXPECT_EQ("r44", newest.value("faceId").toString());
    EXPECT_FALSE(newest.contains("faceThumbnail"));
    // What was sent: the login server, the body and the first page's window.
    QJsonArray sent = queries();
    ASSERT_EQ(1, sent.size());
    const QJsonObject request = sent[0].toObject();
    EXPECT_EQ("POST", request.value("method").toString());
    const QJsonObject query = request.value("query").toObject();
    EXPECT_EQ("0", query.value("start").toString());
    EXPECT_EQ("20", query.value("limit").toString());
    EXPECT_EQ("date", query.value("sort_column").toString());
    EXPECT_EQ("DESC", query.value("dir").toString());
    EXPECT_FALSE(query.value("sid").toString().isEmpty());
    EXPECT_EQ((QJsonObject{{"function_name", "FaceRecognition"},
                           {"start_time_stamp", QString::number(kT0)},
                           {"end_time_stamp", QString::number(kT0 + 60 * kMinute)},
                           {"channel_guid_list", QJsonArray{entrance}},
                           {"person_name", QJsonArray{"Ann"}}}),
              QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object().value("metadata").toObject());
    EXPECT_EQ("faceSearch", frame->property("activeTab").toString());
    EXPECT_EQ((QVariantList{QVariantList{"Ann", double(kT0), double(kT0 + 60 * kMinute), entrance}}),
              frame->property("searched").toList());

    // The last page, oldest first: no new mirror.
    frame->setProperty("activeTab", "main");
    const QJsonObject last = answerOf(automationdata::searchFaces(
        ds(), "p3", window({{"personID", "k-ann"}, {"page", "3"}, {"sortOrder", "asc"}})));
    ASSERT_EQ("ok", last.value("status").toString());
    EXPECT_EQ(5, last.value("count").toInt());
    EXPECT_EQ("ASC", last.value("sortOrder").toString());
    EXPECT_EQ("r40", last.value("items").toArray()[0].toObject().value("faceId").toString());
    EXPECT_EQ("main", frame->property("activeTab").toString());
    EXPECT_EQ(1, frame->property("searched").toList().size());
    sent = queries();
    ASSERT_EQ(2, sent.size());
    EXPECT_EQ("40", sent[1].toObject().value("query").toObject().value("start").toString());
    EXPECT_EQ("ASC", sent[1].toObject().value("query").toObject().value("dir").toString());

    // Page 1 again with the tab open: searched there, no second tab.
    ASSERT_EQ("ok", answerOf(automationdata::searchFaces(ds(), "p1b", window({}))).value("status").toString());
    EXPECT_EQ(2, frame->property("searched").toList().size());
    EXPECT_EQ((QVariantList{-1}), frame->property("created").toList());
}

// isStranger is true only for the word true; yes or 1 asks for no strangers.
TEST_F(Faces, StrangersOnlyForTheWordTrue)
{
    for (const auto& [value, strangers] : std::vector<std::pair<QString, bool>>{
             {" TRUE ", true}, {"true", true}, {"yes", false}, {"1", false}}) {
        SCOPED_TRACE(value.toStdString());
        const QJsonObject answer = answerOf(automationdata::searchFaces(ds(), "s", window({{"isStranger", value},
                                                                                          {"page", "2"}})));
        ASSERT_EQ("ok", answer.value("status").toString());
        EXPECT_EQ(strangers ? 2 : 46, answer.value("total").toInt());
        const QJsonObject body =
            QJsonDocument::fromJson(queries().last().toObject().value("body").toString().toUtf8()).object();
        EXPECT_EQ(strangers, body.value("metadata").toObject().contains("registered"));
    }
}

// The server's answers: totals give their page counts; a status code other
// than 0, or none at all, is API_ERROR; an HTTP refusal keeps its status.
TEST_F(Faces, ServerAnswers)
{
    QJsonArray replies;
    for (int total : {0, 1, 20, 21})
        replies.append(QJsonObject{{"ReturnStatus", QJsonObject{{"statusCode", 0},
                                                               {"extra", QJsonObject{{"count", total}}}}}});
    replies.append(QJsonObject{{"ReturnStatus", QJsonObject{{"statusCode", 9}, {"statusString", "busy"}}}});
    replies.append(QJsonObject{{"other", 1}});
    control("POST", "/ai/facesearch", {{"server", "nvr1"}, {"query_replies", replies}});
    for (const auto& [total, pages] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {20, 1}, {21, 2}}) {
        const QJsonObject answer = answerOf(automationdata::searchFaces(ds(), "t", window({{"page", "2"}})));
        EXPECT_EQ(total, answer.value("total").toInt());
        EXPECT_EQ(pages, answer.value("totalPages").toInt()) << total;
        EXPECT_EQ(0, answer.value("count").toInt());
    }
    EXPECT_EQ((QStringList{"API_ERROR", "Face search API returned error code: 9", "500"}),
              codeAndMessage(answerOf(automationdata::searchFaces(ds(), "e", window({})))));
    EXPECT_EQ((QStringList{"API_ERROR", "Face search API returned error code: -1", "500"}),
              codeAndMessage(answerOf(automationdata::searchFaces(ds(), "e", window({})))));
    control("POST", "/faults", {{"path", kQueryPath}, {"kind", "status"}, {"status", 401}, {"count", 1}});
    EXPECT_EQ((QStringList{"NETWORK_ERROR", "HTTP request failed with status 401", "401"}),
              codeAndMessage(answerOf(automationdata::searchFaces(ds(), "e", window({})))));
}

// A file of `size` bytes in `dir`.
QString fileOf(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        return QString();
    return f.fileName();
}

// The photo's checks come first, then the window's: a photo that passes
// stops at the missing startTime instead.
TEST_F(Faces, PhotoChecksInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString limit = fileOf(dir, "limit.jpg", automationdata::kMaxFacePhotoBytes);
    const QString over = fileOf(dir, "over.jpg", automationdata::kMaxFacePhotoBytes + 1);
    ASSERT_FALSE(limit.isEmpty() || over.isEmpty());
    const QStringList missing{"MISSING_PARAMETER", "Missing required parameter: startTime", "400"};
    const QStringList tooLarge{"PAYLOAD_TOO_LARGE", "photoPath size exceeds 10MB", "400"};
    const QStringList notFound{"FILE_NOT_FOUND", "photoPath does not exist", "404"};
    struct Case {
        QString photo;
        QStringList expected;
    };
    for (const Case& c : std::vector<Case>{
             {"  ", {"MISSING_PARAMETER", "Missing required parameter: photoPath", "400"}},
             {dir.filePath("none.jpg"), notFound},
             {dir.path(), notFound},
             {QUrl::fromLocalFile(dir.path()).toString(), notFound},
             {over, tooLarge},
             {QUrl::fromLocalFile(over).toString(), tooLarge},
             {" " + limit + " ", missing},
             {QUrl::fromLocalFile(limit).toString(), missing}}) {
        SCOPED_TRACE(c.photo.toStdString());
        EXPECT_EQ(c.expected, codeAndMessage(answerOf(automationdata::searchFacesByPhoto(
                                  ds(), "f", paramsOf({{"photoPath", c.photo}, {"endTime", "5"}})))));
    }
    EXPECT_EQ((QStringList{"CHANNEL_NOT_FOUND", "No camera found with the specified channelID", "404"}),
              codeAndMessage(answerOf(automationdata::searchFacesByPhoto(
                  ds(), "f", window({{"photoPath", limit}, {"channelID", "NO-SUCH"}})))));
    EXPECT_EQ((QStringList{"NOT_READY", "Face search controller is not available", "503"}),
              codeAndMessage(answerOf(automationdata::searchFacesByPhoto(nullptr, "f", paramsOf({})))));
}

// A photo the client may not read: a file without read permission, or for
// root (which reads those) a write-only kernel setting.
TEST_F(Faces, UnreadablePhoto)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString locked = fileOf(dir, "locked.jpg", 10);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    if (geteuid() == 0)
        locked = QStringLiteral("/proc/sys/vm/drop_caches");
    if (QFile probe(locked); !QFileInfo(locked).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no unreadable regular file for this user";
    EXPECT_EQ((QStringList{"PERMISSION_DENIED", "photoPath is not readable", "403"}),
              codeAndMessage(answerOf(automationdata::searchFacesByPhoto(ds(), "f", paramsOf({{"photoPath", locked}})))));
}

// The photo search on the server: refused, it never started; ended by the
// server's notice, it answers the control's (empty) page. The photo of a
// file URL is the one uploaded, the largest allowed included.
TEST_F(Faces, PhotoSearchRefusedOrEndedByTheServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString limit = fileOf(dir, "limit.jpg", automationdata::kMaxFacePhotoBytes);
    ASSERT_FALSE(limit.isEmpty());
    control("POST", "/ai/facesearch", {{"server", "nvr1"}, {"photo_search", QJsonObject{{"mode", "refuse"}}}});
    EXPECT_EQ((QStringList{"SEARCH_FAILED", "Failed to start face-by-photo search", "500"}),
              codeAndMessage(answerOf(automationdata::searchFacesByPhoto(ds(), "f", window({{"photoPath", limit}})))));

    control("POST", "/ai/facesearch",
            {{"server", "nvr1"},
             {"photo_search", QJsonObject{{"mode", "accept"}, {"notice_error_code", 5}, {"delay_ms", 10}}}});
    const QString entrance = orvtest::channelIdByName("Entrance");
    const QJsonObject answer = answerOf(
        automationdata::searchFacesByPhoto(ds(), "f2", window({{"photoPath", QUrl::fromLocalFile(limit).toString()},
                                                                {"channelId", entrance},
                                                                {"limit", "900"},
                                                                {"timeout", "20000"}})),
        25000);
    ASSERT_EQ("ok", answer.value("status").toString()) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ("search.face-by-photo", answer.value("operation").toString());
    EXPECT_EQ(0, answer.value("count").toInt());
    EXPECT_EQ(500, answer.value("limit").toInt());
    EXPECT_EQ(0, answer.value("offset").toInt());
    const QJsonArray uploads = control("GET", "/ai/facesearch").toObject().value("uploads").toArray();
    ASSERT_FALSE(uploads.isEmpty());
    EXPECT_EQ((automationdata::kMaxFacePhotoBytes + 2) / 3 * 4, uploads.last().toObject().value("photo_length").toInteger());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
