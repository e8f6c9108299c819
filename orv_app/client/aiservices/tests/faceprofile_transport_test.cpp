// The face-profile transport against the simulator's recording server and
// its face-profile stores: the command envelopes as the server receives them
// and their network-log lines (reply bodies cut at 4096 bytes, upload replies
// at 2048), replies that are no JSON, an empty photo, the upload's image
// types, the photo query with server-supplied ids encoded, the transfer
// time-out of a silent server, and the owner of a channel.
#include "aiservices/qaiservice.h"
#include "aiservices/zoltfaceprofileoperationcontroller.h"
#include "faceprofile_testsupport.h"
#include "networklog_testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Calls the transport's operations against the simulator and compares up to three views of each
// exchange: what the callback received, what the store recorded, and what the network log says. A
// test first posts profiles or a fault through the control port, then starts an operation, waits
// for its result and reads the recordings. Sign-in and the log directory are set up once for the
// suite, while the stores are emptied before each test. The network log is not emptied, so later
// tests also see the lines of earlier ones. The simulator held here is shared by the helpers and
// the runner.
std::unique_ptr<orvsim::Simulator> g_sim;
using faceprofiletest::control;

// The Lobby camera of the demo scenario, recorded by the login server.
const QString kLobby = QStringLiteral("5a1c0b3e9d2f4c6a8e7b10d4c2f90003");
const QString kSubject = QStringLiteral("iva.sub.prov9.fr9");

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The stores' request log of one kind: commands, images or uploads.
QJsonArray storeLog(const char* kind)
{
    return faceprofiletest::logOf(kind);
}

// Created on first use and kept until the program ends, so the path given to the logger in
// SetUpTestSuite is the one settledLogs() reads.
QTemporaryDir& logs()
{
    static QTemporaryDir dir;
    return dir;
}

// The network log with every line written so far.
QString settledLogs()
{
    return orvtest::settledLogs(logs().path());
}

// The transport's operations, called as the controller calls them.
class Transport : public ZoltFaceProfileOperationController {
public:
    using ZoltFaceProfileOperationController::faceServices;
    using ZoltFaceProfileOperationController::fetchProfileImage;
    using ZoltFaceProfileOperationController::ownerInfo;
    using ZoltFaceProfileOperationController::sendCommand;
    using ZoltFaceProfileOperationController::uploadPhoto;

    // Filled in by the callback after the wrapper has returned. The callback holds its own share,
    // so a reply that arrives after a test gave up waiting still writes to live memory.
    struct Result {
        bool done = false;
        bool ok = false;
        QJsonObject reply;
        QByteArray bytes;
        // Counts callbacks, since done alone cannot show that one came twice.
        int calls = 0;
    };
    // Starts the command and returns at once; the caller waits with finished(). The check before
    // the return holds the transport to calling back later, not from inside sendCommand, so
    // callers may finish their own set-up first.
    std::shared_ptr<Result> command(const QString& path, const QString& method, const QJsonObject& body = {})
    {
        auto r = std::make_shared<Result>();
        sendCommand(kLobby, kSubject, path, method, body, [r](bool ok, const QJsonObject& reply) {
            ++r->calls;
            r->done = true, r->ok = ok, r->reply = reply;
        });
        EXPECT_FALSE(r->done) << "called back inside the call";
        return r;
    }
    // Takes the subject as a parameter with the usual store as default; otherwise it works as
    // command() does, with bytes in place of a JSON reply.
    std::shared_ptr<Result> image(const QString& profileId, const QString& faceId, const QString& subject = kSubject)
    {
        auto r = std::make_shared<Result>();
        fetchProfileImage(kLobby, subject, profileId, faceId, [r](bool ok, const QByteArray& bytes) {
            ++r->calls;
            r->done = true, r->ok = ok, r->bytes = bytes;
        });
        EXPECT_FALSE(r->done);
        return r;
    }
    std::shared_ptr<Result> upload(const QString& fileName, const QByteArray& bytes)
    {
        auto r = std::make_shared<Result>();
        uploadPhoto(kLobby, kSubject, fileName, bytes, [r](bool ok, const QJsonObject& reply) {
            ++r->calls;
            r->done = true, r->ok = ok, r->reply = reply;
        });
        EXPECT_FALSE(r->done);
        return r;
    }
};

// Returns false when the time runs out, so tests assert on it before they read the result.
bool finished(const std::shared_ptr<Transport::Result>& r, int ms = 10000)
{
    return orvtest::waitFor([&] { return r->done; }, ms);
}

// Builds the control request for a fault that strikes once, so the next matching request is
// answered normally again. The cmd may be shorter than the path it meets: "/face/profiles/" also
// catches "/face/profiles/p1?from=non_mobile".
QJsonObject faultOn(const QString& method, const QString& cmd, const QString& kind)
{
    return {{"subject", kSubject},
            {"faults", QJsonArray{QJsonObject{{"method", method}, {"cmd", cmd}, {"kind", kind}, {"times", 1}}}}};
}

class FaceProfileTransport : public ::testing::Test {
protected:
    // Signing in comes first, and a failed assertion ends this set-up at that point. The log path
    // is set before any test sends, as the tests look for their own lines in that directory.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(logs().isValid());
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, logs().path().toStdWString(), true), 0u);
    }
    // Empties the stores and their request log, so sizes and positions such as images.at(0) count
    // from the start of the current test.
    void SetUp() override { control("DELETE", "/ai/faceprofiles"); }
    // The time-out is static and would otherwise stay at a test's short value for the tests that
    // follow.
    void TearDown() override
    {
        ZoltFaceProfileOperationController::setTransferTimeoutMs(ZoltFaceProfileOperationController::TransferTimeoutMs);
    }
    Transport t;
};

TEST_F(FaceProfileTransport, CommandsReachTheStoreAsEnvelopesAndAreLogged)
{
    const auto groups = t.command("/face/groups?from=non_mobile", "GET");
    ASSERT_TRUE(finished(groups));
    EXPECT_TRUE(groups->ok);
    EXPECT_EQ(groups->reply["data"].toArray().size(), 2);

    // The quotes and the slash show that the values survive being packed into the envelope and
    // unpacked by the store.
    const QJsonObject body{{"name", "Ann \"A\""}, {"key", "k/1"}, {"group_id", "g-default"}, {"faces", QJsonArray{}}};
    const auto made = t.command("/face/profiles?from=non_mobile&", "POST", body);
    ASSERT_TRUE(finished(made));
    ASSERT_TRUE(made->ok);
    EXPECT_EQ(made->reply["error_code"].toInt(), 0);
    const QString id = made->reply["profile_id"].toString();
    ASSERT_FALSE(id.isEmpty());

    const QJsonObject state = control("GET", "/ai/faceprofiles");
    const QJsonArray sent = state["log"]["commands"].toArray();
    // The groups query is entry 0 and the POST entry 1; the first was waited for before the second
    // was sent, so the order is fixed.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(1)["subject"].toString(), kSubject);
    EXPECT_EQ(sent.at(1)["method"].toString(), "POST");
    EXPECT_EQ(sent.at(1)["cmd"].toString(), "/face/profiles?from=non_mobile&");
    EXPECT_EQ(sent.at(1)["body"].toObject(), body);
    EXPECT_EQ(state["stores"][kSubject]["profiles"].toArray().at(0)["key"].toString(), "k/1");

    const QString log = settledLogs();
    // Built with the transport's own envelope function, so the log must hold the same text
    // character for character. A carriage return parts the head from the body and keeps both on
    // one log line.
    const QString envelope = QString::fromUtf8(QAiService::aiEnvelope("/face/profiles?from=non_mobile&", kSubject, "POST", body));
    EXPECT_TRUE(log.contains("[SEND] /open_ai/orv_ai_cgi/iva/cmd POST /face/profiles?from=non_mobile&\r" + envelope));
    EXPECT_TRUE(log.contains("[RECV] /open_ai/orv_ai_cgi/iva/cmd POST /face/profiles?from=non_mobile& HTTP=200\r{"));
    // No session id may appear in the log in readable form: "sid=" followed by eight letters or
    // digits fails the test.
    EXPECT_FALSE(log.contains(QRegularExpression("sid=[0-9a-zA-Z]{8}")));
}

TEST_F(FaceProfileTransport, LongRepliesAreCutInTheLogButReachTheCaller)
{
    // The padding of 6000 characters exceeds both log limits, so one reply shows the cut in the
    // log and the full length at the caller.
    control("POST", "/ai/faceprofiles", faultOn("GET", "/face/profiles", "long"));
    const auto list = t.command("/face/profiles?from=non_mobile&limit=100&page=1", "GET");
    ASSERT_TRUE(finished(list));
    ASSERT_TRUE(list->ok);
    EXPECT_EQ(list->reply["padding"].toString().size(), 6000);
    control("POST", "/ai/faceprofiles", faultOn("UPLOAD", "", "long"));
    const auto up = t.upload("long.jpg", "jpeg bytes");
    ASSERT_TRUE(finished(up));
    ASSERT_TRUE(up->ok);
    EXPECT_EQ(up->reply["padding"].toString().size(), 6000);

    const QString log = settledLogs();
    // Returns the logged body that follows a head, or an empty string if the head is missing,
    // which then fails the size check. It takes the first match in a log shared by the whole
    // program, so no earlier test may log the same head.
    const auto bodyAfter = [&](const QString& head) {
        const qsizetype at = log.indexOf(head);
        if (at < 0)
            return QString();
        const qsizetype start = at + head.size();
        QString line = log.mid(start, log.indexOf(QLatin1Char('\n'), start) - start);
        // With "\r\n" line ends a carriage return is left over and would make a body of 4096
        // characters count as 4097.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1); // the log file's line end
        return line;
    };
    const QString command = bodyAfter("GET /face/profiles?from=non_mobile&limit=100&page=1 HTTP=200\r");
    // Compares characters with a byte limit, which agree as long as the reply is plain ASCII.
    EXPECT_EQ(command.size(), ZoltFaceProfileOperationController::CommandLogBytes);
    EXPECT_TRUE(command.startsWith("{"));
    const QString upload = bodyAfter("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local HTTP=200\r");
    EXPECT_EQ(upload.size(), ZoltFaceProfileOperationController::UploadLogBytes);
}

TEST_F(FaceProfileTransport, FailuresCallBackOnceWithNothing)
{
    struct Case {
        const char* name;
        const char* kind;
        const char* logged;
    } cases[] = {
        {"a non-JSON 200", "garbage", "HTTP=200\r<html>not json</html>"},
        {"HTTP 500", "500", "HTTP=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control("POST", "/ai/faceprofiles", faultOn("GET", "/face/groups", c.kind));
        const auto r = t.command("/face/groups?from=non_mobile", "GET");
        ASSERT_TRUE(finished(r));
        EXPECT_FALSE(r->ok);
        EXPECT_TRUE(r->reply.isEmpty());
        // Gives a second, unwanted callback time to arrive before the calls are counted.
        orvtest::pump(50);
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(settledLogs().contains(QString::fromLatin1(c.logged)));
    }

    // The photo of a profile that the store answers with no bytes.
    control("POST", "/ai/faceprofiles",
            QJsonObject{{"subject", kSubject},
                        {"profiles", QJsonArray{QJsonObject{{"profile_id", "p1"},
                                                            {"key", "k1"},
                                                            {"faces", QJsonArray{QJsonObject{{"face_id", "f1"}, {"photo", "AAEC"}}}}}}}});
    // Posted after the profile and added to it: the profile stays, and only the first photo
    // request is answered empty.
    control("POST", "/ai/faceprofiles", faultOn("IMAGE", "", "empty_photo"));
    const auto empty = t.image("p1", "f1");
    ASSERT_TRUE(finished(empty));
    // An HTTP 200 without a network error still counts as failed when the photo has no bytes.
    EXPECT_FALSE(empty->ok);
    EXPECT_TRUE(empty->bytes.isEmpty());
    const auto photo = t.image("p1", "f1");
    ASSERT_TRUE(finished(photo));
    EXPECT_TRUE(photo->ok);
    // "AAEC" decodes to the three bytes 0, 1 and 2, hence bytes=3 in the log line below.
    EXPECT_EQ(photo->bytes, QByteArray::fromBase64("AAEC"));
    const QString log = settledLogs();
    EXPECT_TRUE(log.contains("[SEND] /open_ai/orv_ai_cgi/iva/cmd get_profile_image profile_id=p1 face_id=f1"));
    EXPECT_TRUE(log.contains("[RECV] /open_ai/orv_ai_cgi/iva/cmd get_profile_image face_id=f1 HTTP=200 bytes=0 error=0"));
    EXPECT_TRUE(log.contains("[RECV] /open_ai/orv_ai_cgi/iva/cmd get_profile_image face_id=f1 HTTP=200 bytes=3 error=0"));
}

TEST_F(FaceProfileTransport, ServerSuppliedIdsStayInsideTheirQueryValues)
{
    // An "&" or "=" in an id must neither add a query item nor replace the
    // session id.
    const QString profileId = QStringLiteral("p&sid=evil&x=1");
    // Unencoded, "#" would end the query and "+" could be read back as a space.
    const QString faceId = QStringLiteral("f 1/2#3+4");
    control("POST", "/ai/faceprofiles",
            QJsonObject{{"subject", kSubject},
                        {"profiles", QJsonArray{QJsonObject{{"profile_id", profileId},
                                                            {"key", "k1"},
                                                            {"faces", QJsonArray{QJsonObject{{"face_id", faceId}, {"photo", "AAEC"}}}}}}}});
    const auto photo = t.image(profileId, faceId);
    ASSERT_TRUE(finished(photo));
    EXPECT_TRUE(photo->ok) << "the server found the profile by its whole id";
    const QJsonArray images = storeLog("images");
    ASSERT_EQ(images.size(), 1);
    // The list keeps repeated keys, so a second "sid" is noticed; the hash holds one value per key
    // and would hide it.
    QStringList keys;
    QHash<QString, QString> items;
    for (const QJsonValue& v : images.at(0)["items"].toArray()) {
        keys << v[0].toString();
        items.insert(v[0].toString(), v[1].toString());
    }
    EXPECT_EQ(keys.count("sid"), 1) << images.at(0)["raw_query"].toString().toStdString();
    // Had "&x=1" been split off the profile id, "x" would show up as an item of its own.
    EXPECT_FALSE(keys.contains("x"));
    EXPECT_EQ(items.value("act"), "get_profile_image");
    EXPECT_EQ(items.value("profile_id"), profileId);
    EXPECT_EQ(items.value("face_id"), faceId);
    EXPECT_EQ(items.value("sub_name"), kSubject);
    EXPECT_NE(items.value("sid"), "evil");
    // Ordinary ids travel as they are.
    const auto plain = t.image("p-1_a.b~c", "f9");
    // The characters "-", "_", "." and "~" need no encoding in a URL, so this id must appear
    // unchanged in the raw query.
    ASSERT_TRUE(finished(plain));
    const QString raw = storeLog("images").at(1)["raw_query"].toString();
    EXPECT_TRUE(raw.contains("act=get_profile_image&profile_id=p-1_a.b~c&sub_name=" + kSubject + "&face_id=f9")) << raw.toStdString();
}

TEST_F(FaceProfileTransport, UploadsCarryTheImageTypeOfTheirName)
{
    // The type follows the file name's ending whatever its case, and an ending such as ".gif"
    // falls back to image/jpeg.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"PHOTO.PNG", "image/png"}, {"photo.gif", "image/jpeg"}, {"a.Webp", "image/webp"}, {"b.bmp", "image/bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content contains the name, so each recorded upload can be matched to its own case.
        const auto r = t.upload(c.name, QByteArray("bytes of ") + c.name);
        ASSERT_TRUE(finished(r));
        ASSERT_TRUE(r->ok);
        EXPECT_FALSE(r->reply["faces"].toArray().at(0)["face_id"].toString().isEmpty());
        EXPECT_TRUE(r->reply["faces"].toArray().at(0)["face_postion"].toObject().contains("x"));
    }
    const QJsonArray uploads = storeLog("uploads");
    ASSERT_EQ(uploads.size(), 4);
    // Upload i belongs to case i because each upload was finished before the next one began.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads.at(i)["filename"].toString(), cases[i].name);
        EXPECT_EQ(uploads.at(i)["content_type"].toString(), cases[i].type);
        EXPECT_EQ(uploads.at(i)["subject"].toString(), kSubject);
        EXPECT_EQ(QByteArray::fromBase64(uploads.at(i)["b64"].toString().toLatin1()), QByteArray("bytes of ") + cases[i].name);
    }
    // The size is that of the raw photo: "bytes of " has 9 bytes and "PHOTO.PNG" another 9, which
    // gives 18.
    EXPECT_TRUE(settledLogs().contains(
        "[SEND] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local filename=PHOTO.PNG contentType=image/png bytes=18 sub_name=" + kSubject));
}

TEST_F(FaceProfileTransport, ASilentServerEndsInTheTransferTimeOut)
{
    // Set before the command is sent so that it applies to this request; TearDown restores the
    // normal value.
    ZoltFaceProfileOperationController::setTransferTimeoutMs(400);
    control("POST", "/ai/faceprofiles", faultOn("DELETE", "/face/profiles/", "silent"));
    const auto r = t.command("/face/profiles/p1?from=non_mobile", "DELETE");
    // The wait is far longer than the 400 ms time-out, so a slow machine does not fail the test.
    ASSERT_TRUE(finished(r, 15000));
    EXPECT_FALSE(r->ok);
    // HTTP=0 stands for no status received. The pattern leaves the error number and its text open.
    EXPECT_TRUE(settledLogs().contains(
        QRegularExpression(R"(\[RECV\] /open_ai/orv_ai_cgi/iva/cmd DELETE /face/profiles/p1\?from=non_mobile network error=\d+ \(.*\) HTTP=0)")));
}

TEST_F(FaceProfileTransport, OwnersAndFaceServicesComeFromTheDataService)
{
    const QFaceProfileStoreCatalog::OwnerInfo owner = t.ownerInfo(kLobby);
    EXPECT_TRUE(owner.found);
    // The Lobby camera is recorded by the login server, so its owner must be the server object of
    // the login.
    EXPECT_EQ(owner.id, ds()->loginAutonomy()->guid());
    EXPECT_EQ(owner.name, ds()->loginAutonomy()->name());
    EXPECT_EQ(t.faceServices().size(), ds()->getFaceServices().size());
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps the address of g_sim, not the simulator in it, so this may run before the runner is
    // given the same variable. It must come before any control() call, which goes through that
    // address.
    faceprofiletest::useSimulator(g_sim);
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
