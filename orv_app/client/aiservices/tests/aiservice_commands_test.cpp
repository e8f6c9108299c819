// The AI command interface of a service against the simulator's recording
// server: the envelopes and the upload form as the server receives them
// (read back from its request log), the time-out of a server that never
// answers, the face pictures kept on the face worker thread (local crops,
// removal, PNG payloads, cleanups), photo uploads, and the network-log lines.
#include "aiservices/qaiservice.h"
#include "appstate/globaldata.h"
#include "dataservice_testsupport.h"
#include "networklog_testsupport.h"
#include "serverautonomy/qardunautonomy.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>


#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

// The Lobby camera of the demo scenario, recorded by the login server.
const char* const kLobby = "5a1c0b3e9d2f4c6a8e7b10d4c2f90003";
const char* const kFaceSubject = "iva.sub.prov9.fr9";
// A subject as a JSON template would break on.
const char* const kOddSubject = "iva.\"odd\\\",\"cmd\":\"/x";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QMutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

bool sawMessage(const QString& part)
{
    QMutexLocker lock(&g_messagesMutex);
    return std::any_of(g_messages.begin(), g_messages.end(), [&](const QString& m) { return m.contains(part); });
}

QJsonObject control(const char* method, const char* path, const QJsonObject& body = {})
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(
                                       method, path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString())))
        .object();
}

// Every AI command request the server received: Content-Type and body.
QList<std::pair<QString, QByteArray>> commands()
{
    QList<std::pair<QString, QByteArray>> out;
    for (const QJsonValue& v : control("GET", "/ai/commands")["commands"].toArray())
        out.append({v["content_type"].toString(), QByteArray::fromBase64(v["body_b64"].toString().toLatin1())});
    return out;
}

int faceRequests(const QString& resultId)
{
    return control("GET", "/ai/faces")["requests"].toObject()[resultId].toInt();
}

QByteArray encoded(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

using orvtest::settledLogs;

AiServiceInfo info(const QString& subject, const QString& type, const QString& taskID)
{
    AiServiceInfo i;
    i.subject = subject;
    i.type = type;
    i.channelID = QString::fromLatin1(kLobby);
    i.taskID = taskID;
    i.address = QStringLiteral("127.0.0.1");
    return i;
}

class AiCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(logs().isValid());
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, logs().path().toStdWString(), true), 0u);
        QAiService::setFaceRetryDelayMs(20);
    }
    void SetUp() override
    {
        control("DELETE", "/ai/commands");
        control("DELETE", "/ai/faces");
        face = std::make_unique<QAiService>(info(kFaceSubject, "FaceRecognition", "t 1/ä"), nullptr, nullptr);
        odd = std::make_unique<QAiService>(info(kOddSubject, "CrossLineCounting", QString()), nullptr, nullptr);
    }
    void TearDown() override { QAiService::setCommandTimeoutMs(QAiService::CommandTimeoutMs); }
    static QTemporaryDir& logs()
    {
        static QTemporaryDir dir;
        return dir;
    }
    std::unique_ptr<QAiService> face;
    std::unique_ptr<QAiService> odd;
};

TEST_F(AiCommands, EveryEnvelopeReachesTheServerAsJsonWithItsIdentifiersEncoded)
{
    control("POST", "/ai/preferences", QJsonObject{{"value", true}});
    control("POST", "/ai/faces",
            QJsonObject{{"result_id", "a b&c"}, {"base64", QString::fromLatin1(encoded(QSize(10, 10), "JPG").toBase64())}});
    QFile::remove(face->getFaceCacheDirPath() + "/a b&c.jpg");
    bool supportsDone = false;
    struct Row {
        std::function<void()> send;
        QString subject;
        const char* cmd;
        const char* method;
        QJsonObject body;
    } rows[] = {
        {[&] { face->downloadFaceImage("a b&c", QRectF(0.1, 0.1, 0.2, 0.2)); }, kFaceSubject,
         "/face/result_image?result_id=a%20b%26c", "GET", {}},
        {[&] { face->fetchSupports([&](int) { supportsDone = true; }); }, kFaceSubject,
         "/orv/supports?from=non_mobile", "GET", {}},
        {[&] { face->fetchFaceTaskFisheyeInfo(true); }, kFaceSubject, "/stream_tasks/t%201%2F%C3%A4?from=non_mobile",
         "GET", {}},
        {[&] { odd->fetchAreaStaySettings(); }, kOddSubject, "/v2/tasks?from=non_mobile", "GET", {}},
        {[&] { odd->fetchLiveCounterPreferences(); }, kOddSubject, "/v2/preferences", "GET", {}},
        {[&] { odd->setShowLiveCounterName(false); }, kOddSubject, "/v2/preferences", "PATCH",
         QJsonObject{{"show_live_counter_name", false}}},
    };
    for (const Row& r : rows) {
        const qsizetype before = commands().size();
        r.send();
        ASSERT_TRUE(orvtest::waitFor([&] { return commands().size() == before + 1; }, 5000)) << r.cmd;
        const auto [type, body] = commands().last();
        EXPECT_EQ("application/json;charset=UTF-8", type.toStdString()) << r.cmd;
        QJsonParseError error{};
        const QJsonObject envelope = QJsonDocument::fromJson(body, &error).object();
        ASSERT_EQ(QJsonParseError::NoError, error.error) << r.cmd << ": " << body.toStdString();
        EXPECT_EQ(4, envelope.size()) << body.toStdString();
        EXPECT_EQ(r.cmd, envelope["cmd"].toString().toStdString());
        EXPECT_EQ(r.subject.toStdString(), envelope["subject_name"].toString().toStdString());
        EXPECT_EQ(r.method, envelope["method"].toString().toStdString());
        ASSERT_TRUE(envelope["body"].isObject()) << r.cmd << ": GET carries \"body\":{}";
        EXPECT_EQ(r.body, envelope["body"].toObject()) << r.cmd;
    }
    EXPECT_TRUE(orvtest::waitFor([&] { return supportsDone; }, 5000));
    // The server read the odd subject's preference command as one command.
    control("POST", "/ai/preferences", QJsonObject{{"value", true}});
    QSignalSpy shown(odd.get(), &QAiService::showLiveCounterNameChanged);
    odd->fetchLiveCounterPreferences();
    ASSERT_TRUE(orvtest::waitFor([&] { return shown.size() == 1; }, 5000));
    EXPECT_TRUE(odd->showLiveCounterName());
}

TEST_F(AiCommands, UploadFormIsSentByteForByteWithANewBoundaryEachTime)
{
    QTemporaryDir dir;
    const QByteArray png = encoded(QSize(8, 8), "PNG");
    const QString path = dir.filePath("Photo of Ann.PNG");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    QSignalSpy ok(face.get(), &QAiService::uploadImageSuccessed);
    QSignalSpy failed(face.get(), &QAiService::uploadImageFailed);
    face->uploadImage(path);
    face->uploadImage(path);
    ASSERT_TRUE(orvtest::waitFor([&] { return ok.size() == 2; }, 5000));
    EXPECT_EQ(0, failed.size());
    const QJsonObject reply = QJsonDocument::fromJson(ok[0][0].toString().toUtf8()).object();
    EXPECT_EQ(0, reply["error_code"].toInt());
    EXPECT_EQ(40, reply["faces"].toArray()[0].toObject()["face_postion"].toObject()["w"].toInt())
        << "the reply text as the server sent it";

    const auto sent = commands();
    ASSERT_EQ(2, sent.size());
    QStringList boundaries;
    for (const auto& [type, body] : sent) {
        const QRegularExpressionMatch m =
            QRegularExpression("^multipart/form-data; boundary=(boundary_\\.oOo\\._[0-9A-F]{32})$").match(type);
        ASSERT_TRUE(m.hasMatch()) << type.toStdString();
        const QByteArray b = m.captured(1).toLatin1();
        boundaries << m.captured(1);
        const QByteArray expected = "--" + b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"CMD\";\r\n"
                                    "Content-Type: text/plain\r\n\r\n"
                                    "/face/profiles/upload/local\r\n"
                                    "--" + b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"sub_name\";\r\n"
                                    "Content-Type: text/plain\r\n\r\n" +
                                    QByteArray(kFaceSubject) + "\r\n" +
                                    "--" + b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"files\"; filename=\"Photo of Ann.PNG\"\r\n"
                                    "Content-Type: image/png\r\n\r\n" +
                                    png + "\r\n" + "--" + b + "--\r\n";
        EXPECT_EQ(expected, body);
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
    const QJsonObject upload = control("GET", "/ai/commands")["uploads"].toArray()[0].toObject();
    EXPECT_EQ("Photo of Ann.PNG", upload["files"].toObject()["filename"].toString().toStdString())
        << "the server parsed it";

    // Types by the ending, in any letter case.
    const std::pair<const char*, const char*> types[] = {
        {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"}, {"a.Png", "image/png"},   {"a.BMP", "image/bmp"},
        {"a.webp", "image/webp"}, {"a.gif", "image/jpeg"}, {"noending", "image/jpeg"}, {"a.png.txt", "image/jpeg"},
    };
    for (const auto& [file, type] : types)
        EXPECT_EQ(type, QAiService::imageTypeForPath(file).toStdString()) << file;
}

TEST_F(AiCommands, UploadsReportMissingFilesAndPassOnRefusals)
{
    QSignalSpy ok(face.get(), &QAiService::uploadImageSuccessed);
    QSignalSpy failed(face.get(), &QAiService::uploadImageFailed);
    face->uploadImage("/nonexistent/face.jpg");
    ASSERT_EQ(1, failed.size());
    EXPECT_EQ("", failed[0][0].toString().toStdString());
    orvtest::pump(100);
    EXPECT_TRUE(commands().isEmpty()) << "nothing is sent for a missing file";

    QTemporaryDir dir;
    const QString path = dir.filePath("face.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encoded(QSize(4, 4), "JPG"));
    f.close();
    control("POST", "/ai/commands", QJsonObject{{"upload_answer", QJsonObject{{"code", 17}}}});
    face->uploadImage(path);
    ASSERT_TRUE(orvtest::waitFor([&] { return ok.size() == 1; }, 5000));
    EXPECT_EQ(17, QJsonDocument::fromJson(ok[0][0].toString().toUtf8())["error_code"].toInt())
        << "a refusal is the dialog's to read";
    EXPECT_EQ(1, failed.size());

    const QString log = settledLogs(logs().path());
    EXPECT_TRUE(log.contains(QStringLiteral("[SEND] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local "
                                            "filename=face.jpg contentType=image/jpeg bytes=%1 sub_name=%2")
                                 .arg(QFileInfo(path).size())
                                 .arg(kFaceSubject)));
    EXPECT_TRUE(log.contains("[RECV] /open_ai/orv_ai_cgi/iva/cmd /face/profiles/upload/local HTTP=200 bytes="));
}

TEST_F(AiCommands, ASilentServerEndsEveryCommandByTheTimeOut)
{
    QAiService::setCommandTimeoutMs(400);
    control("POST", "/ai/faces", QJsonObject{{"result_id", "r-silent"}, {"mode", "silent"}});
    control("POST", "/ai/supports", QJsonObject{{"subject", kFaceSubject}, {"mode", "silent"}});
    control("POST", "/ai/fisheye", QJsonObject{{"task", "t 1/ä"}, {"answer", "silent"}});

    // The download is retried and the id released: a new call asks again.
    EXPECT_FALSE(face->downloadFaceImage("r-silent", QRectF(0.1, 0.1, 0.2, 0.2)));
    int result = 99;
    face->fetchSupports([&](int r) { result = r; });
    face->fetchFaceTaskFisheyeInfo(true);
    ASSERT_TRUE(orvtest::waitFor([&] { return faceRequests("r-silent") == 3; }, 8000));
    ASSERT_TRUE(orvtest::waitFor([&] { return result != 99 && !face->faceFisheyeInfoError().isEmpty(); }, 5000));
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(sawMessage("/orv/supports network error, OperationCanceledError")) << "named by its enumerator";
    EXPECT_TRUE(face->faceFisheyeInfoError().startsWith("network error ")) << face->faceFisheyeInfoError().toStdString();
    EXPECT_FALSE(face->faceFisheyeInfoReady());
    QString log;
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return (log = settledLogs(logs().path())).contains("result_id=r-silent FAILED \u2014 image not cached"); },
        5000));
    EXPECT_FALSE(face->downloadFaceImage("r-silent", QRectF(0.1, 0.1, 0.2, 0.2)));
    EXPECT_TRUE(orvtest::waitFor([&] { return faceRequests("r-silent") == 4; }, 5000));

    // Error texts of HTTP failures name the URL: its session id stays out
    // of every log.
    control("POST", "/ai/faces", QJsonObject{{"result_id", "r-500"}, {"mode", "fail"}});
    face->downloadFaceImage("r-500", QRectF(0.1, 0.1, 0.2, 0.2));
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return (log = settledLogs(logs().path())).contains("result_id=r-500 FAILED \u2014 image not cached"); },
        5000));
    const QString url = ds()->formatUrlWithChannelID(kLobby, "/open_ai/orv_ai_cgi/iva/cmd", QString());
    const QString sid = QUrlQuery(QUrl(url)).queryItemValue("sid");
    ASSERT_FALSE(sid.isEmpty()) << url.toStdString();
    EXPECT_TRUE(log.contains("result_id=r-silent network error=5 (Operation canceled)")) << "the time-outs are logged";
    EXPECT_TRUE(log.contains("result_id=r-500 network error=")) << "the failures are logged";
    EXPECT_FALSE(log.contains(sid));
    QMutexLocker lock(&g_messagesMutex);
    for (const QString& m : g_messages)
        EXPECT_FALSE(m.contains(sid)) << m.toStdString();
}

TEST_F(AiCommands, OnlyAFaceServiceHasAFaceFolderAndItIsMadeWithTheService)
{
    const QString folder = face->getFaceCacheDirPath();
    ASSERT_FALSE(folder.isEmpty());
    face.reset();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    face = std::make_unique<QAiService>(info(kFaceSubject, "FaceRecognition", "t 1/ä"), nullptr, nullptr);
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "made before any picture arrives";
    // Services of other types, and one made by QML, have none: their
    // pictures are neither fetched nor cropped.
    QAiService human(info("iva.sub.prov9.hd9", "HumanDetection", QString()), nullptr, nullptr);
    for (const QAiService* s : {static_cast<const QAiService*>(&human), static_cast<const QAiService*>(odd.get())})
        EXPECT_TRUE(s->getFaceCacheDirPath().isEmpty()) << s->type().toStdString();
    EXPECT_TRUE(QAiService().getFaceCacheDirPath().isEmpty());
    control("POST", "/ai/faces", QJsonObject{{"result_id", "r-human"}, {"base64", QString::fromLatin1(encoded(QSize(64, 64), "JPG").toBase64())}});
    EXPECT_FALSE(human.downloadFaceImage("r-human", QRectF(0.1, 0.1, 0.2, 0.2)));
    EXPECT_FALSE(human.cropFaceImage("r-human", folder + "/none.jpg", QRectF(0.1, 0.1, 0.2, 0.2)));
    QAiService::waitForFaceWork();
    orvtest::pump(200);
    EXPECT_EQ(0, faceRequests("r-human"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).absolutePath() + "/iva.sub.prov9.hd9"));
}

TEST_F(AiCommands, LocalResultFilesAreCroppedIntoTheCacheAndRemoved)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("result.jpg");
    ASSERT_TRUE(QImage::fromData(encoded(QSize(1000, 1000), "JPG")).save(source));
    const QString garbage = dir.filePath("garbage.jpg");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    const QString cache = face->getFaceCacheDirPath();
    QSignalSpy pictures(face.get(), &QAiService::faceImageDownloaded);
    struct Row {
        const char* id;
        QString path;
        bool stored;
    } rows[] = {
        {"local-1", source, true},
        {"local-missing", dir.filePath("gone.jpg"), false},
        {"local-garbage", garbage, false},
    };
    for (const Row& r : rows) {
        QFile::remove(cache + "/" + r.id + ".jpg");
        pictures.clear();
        EXPECT_FALSE(face->cropFaceImage(r.id, r.path, QRectF(0.4, 0.4, 0.2, 0.1))) << r.id;
        // The worker may have written its file by now; its end has not
        // reached this thread, so the picture is still under way.
        QThread::msleep(300);
        EXPECT_FALSE(face->cropFaceImage(r.id, r.path, QRectF(0.4, 0.4, 0.2, 0.1))) << r.id << ": under way";
        EXPECT_FALSE(face->downloadFaceImage(r.id, QRectF(0.4, 0.4, 0.2, 0.1))) << r.id << ": under way";
        QAiService::waitForFaceWork();
        orvtest::pump(50);
        EXPECT_EQ(r.stored ? 1 : 0, pictures.size()) << r.id;
        const QImage kept(cache + "/" + r.id + ".jpg", "JPG");
        EXPECT_EQ(r.stored ? QSize(240, 150) : QSize(0, 0), kept.size()) << r.id;
    }
    EXPECT_EQ(0, faceRequests("local-1")) << "a local crop asks the server nothing";
    EXPECT_TRUE(sawMessage("cropFaceImage: source image empty"));
    EXPECT_TRUE(face->cropFaceImage("local-1", source, QRectF(0.4, 0.4, 0.2, 0.1))) << "cached";
    EXPECT_FALSE(face->cropFaceImage("../local-1", source, QRectF(0.4, 0.4, 0.2, 0.1)));

    // Removal: the cached picture only; an id that is no file name touches
    // nothing.
    const QString outside = QFileInfo(cache).absolutePath() + "/keep.jpg";
    ASSERT_TRUE(QImage::fromData(encoded(QSize(4, 4), "JPG")).save(outside));
    face->removeFaceImage("../keep");
    face->removeFaceImage("local-1");
    face->removeFaceImage("local-1");
    EXPECT_FALSE(QFileInfo::exists(cache + "/local-1.jpg"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    QFile::remove(outside);
}

TEST_F(AiCommands, APngPayloadIsStoredAsJpegAndReportedSuspicious)
{
    control("POST", "/ai/faces",
            QJsonObject{{"result_id", "r-png"}, {"base64", QString::fromLatin1(encoded(QSize(1000, 1000), "PNG").toBase64())}});
    QFile::remove(face->getFaceCacheDirPath() + "/r-png.jpg");
    QSignalSpy pictures(face.get(), &QAiService::faceImageDownloaded);
    face->downloadFaceImage("r-png", QRectF(0.4, 0.4, 0.2, 0.1));
    ASSERT_TRUE(orvtest::waitFor([&] { return pictures.size() == 1; }, 5000));
    QFile kept(face->getFaceCacheDirPath() + "/r-png.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.read(2) == QByteArray("\xFF\xD8", 2)) << "kept as JPEG";
    EXPECT_TRUE(sawMessage("decoded but suspicious header/format (SOI:0 EOI:0)"));
    EXPECT_TRUE(settledLogs(logs().path()).contains("result_id=r-png HTTP=200 bytes="));
}

TEST_F(AiCommands, EarliestTimeSweepsTheWholeCacheOnEveryHundredAndFirstCall)
{
    const QString root = GlobalData::instance()->cacheDirPath() + "/face/";
    const QString folder = root + "iva.sweep.p.s1";
    ASSERT_TRUE(QDir().mkpath(folder));
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    struct File {
        const char* name;
        qint64 ageMs; // before the earliest time
        bool kept;
    } files[] = {{"old.jpg", 120000, false}, {"edge.jpg", 59000, true}, {"new.jpg", -5000, true}};
    for (const File& f : files) {
        QFile file(folder + "/" + f.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(t - f.ageMs), QFileDevice::FileModificationTime);
    }
    for (int i = 0; i < 100; ++i)
        face->updateEarliestTime(t);
    QAiService::waitForFaceWork();
    EXPECT_TRUE(QFileInfo::exists(folder + "/old.jpg")) << "100 calls sweep nothing";
    odd->updateEarliestTime(t); // one count for all services
    QAiService::waitForFaceWork();
    for (const File& f : files)
        EXPECT_EQ(f.kept, QFileInfo::exists(folder + "/" + f.name)) << f.name;
    EXPECT_TRUE(sawMessage("clean up face image #: 1"));
    QDir(folder).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    g_previous = qInstallMessageHandler(keepMessage);
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
