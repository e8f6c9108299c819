// Search by image against the simulator's Center: rs2 ("Back yard")
// announces the version-2 AI command form in its own service table, rs1
// ("Front building") does not.
// The temporary frame file, the forms as the server reads them (field order,
// part headers), the replies and their errors, time-outs, and a service
// destroyed while a command is in flight.
#include "aiservices/qaiservice.h"
#include "dataservice_testsupport.h"
#include "deepsearch_testsupport.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverconfig_testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Stays null until main hands it to runDataServiceTests. The helpers below dereference it
// unchecked, so they may be called only once the tests run, never from static initialisers.
std::unique_ptr<orvsim::Simulator> g_sim;
const char* const kYard = "9448bd0b-04a7-502a-8c92-4211d96783e9"; // rs2
const char* const kGate = "7a1e0000-0000-4000-8000-00000000c101"; // rs1
const char* const kSubject = "iva.sub.rs2.hs1";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Sets how the simulator answers from now on: "boxes" holds the people a detection finds, and "v2"
// overrides the reply of one command ("detect" or "search") with an error code, an HTTP status or
// a silence.
QJsonObject control(const QJsonObject& body)
{
    return orvtest::deepSearchControl(*g_sim, "POST", body);
}

// Asks the simulator anew on each call, so the list can be polled while a command is in flight. It
// counts from the last DELETE request, which SetUp sends before each test.
QJsonArray forms()
{
    return orvtest::deepSearchControl(*g_sim, "GET")["forms"].toArray();
}

// Keeps the order in which the parts arrived, so comparing it with a list checks the order of the
// fields as well as their presence.
QStringList names(const QJsonObject& form)
{
    QStringList out;
    for (const QJsonValue& p : form["parts"].toArray())
        out << p["name"].toString();
    return out;
}

// A missing part gives an empty object, whose text then reads as an empty string: the comparison
// fails instead of the test crashing.
QJsonObject part(const QJsonObject& form, const QString& name)
{
    for (const QJsonValue& p : form["parts"].toArray())
        if (p["name"].toString() == name)
            return p.toObject();
    return {};
}

// Both services carry the same subject, so the channel alone decides which server a command goes
// to: kYard leads to rs2, kGate to rs1. The caller owns the service, which lets a test destroy it
// at a moment of its choosing.
std::unique_ptr<QAiService> service(const char* channel)
{
    AiServiceInfo i;
    i.subject = kSubject;
    i.type = "HumanDetection";
    i.channelID = channel;
    return std::make_unique<QAiService>(i, nullptr, nullptr);
}

QImage frame()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
}

// The sign-in to the Center is made once for the whole suite, while each test gets fresh services
// and an emptied record of forms. What a test changes beyond its own objects, the static time-outs
// and the files in the temporary folder, is put back in TearDown.
class ImageSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The servers' sessions take their log folder ("ArdunDmp", when it
        // exists) beside the Center's when they start.
        ASSERT_TRUE(logs().isValid());
        ASSERT_TRUE(QDir(logs().path()).mkpath("ArdunDmp"));
        ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1"), 0));
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, (logs().path() + "/ArdunCMSDmp").toStdWString(), true),
                  0u);
        // Being signed in to the Center does not yet mean that rs2's own session is up. The
        // channel has to resolve to a server object that holds a session id before commands can be
        // sent through it.
        ASSERT_TRUE(orvtest::waitFor(
            [] {
                auto* a = qobject_cast<QArdunAutonomy*>(ds()->getAutonomyByChannelID(kYard));
                return a && !a->sid().isEmpty();
            },
            30000));
        // rs2 announces the version-2 form in its own service table, which
        // reaches its server object through the Center session.
        ASSERT_TRUE(orvtest::waitFor(
            [] { return ds()->isServiceSupportedByChannelID(kYard, "open_ai", "cmd", "bypass_cmd_v2"); }, 30000));
        // The other half of the premise: if rs1 offered the form too, the test of the refused
        // commands would prove nothing.
        ASSERT_FALSE(ds()->isServiceSupportedByChannelID(kGate, "open_ai", "cmd", "bypass_cmd_v2"));
    }
    void SetUp() override
    {
        // Tests expect exact numbers of forms, so those of the test before must go first.
        orvtest::deepSearchControl(*g_sim, "DELETE");
        yard = service(kYard);
        gate = service(kGate);
    }
    void TearDown() override
    {
        // The time-outs are static and thus shared by all services. Left at the few hundred
        // milliseconds one test sets, they could cut off the commands of the tests after it.
        QAiService::setImageCommandTimeoutsMs(QAiService::ImageDetectTimeoutMs, QAiService::ImageSearchTimeoutMs);
        // A file the test has already removed does no harm here: QFile::remove just returns false.
        for (const QString& p : made)
            QFile::remove(p);
    }
    // Created on first use and kept until the process ends, so the logs of all tests add up in one
    // folder. A text looked for may therefore stem from an earlier test, and a text that must be
    // absent must be absent from the whole run so far.
    static QTemporaryDir& logs()
    {
        static QTemporaryDir dir;
        return dir;
    }
    // Reads the logs again until the text turns up, for up to 10 s, so a line written after the
    // command's reply still counts.
    bool logged(const QString& text) const
    {
        return orvtest::waitFor([&] { return cfgtest::dumpLogs(logs().path()).contains(text); }, 10000);
    }
    // Writes the frame through yard, which must still exist. A suffix is appended to the whole
    // file name and the bytes stay as they are, so a content type that differs between two
    // suffixes can come only from the name. Each path is noted for removal in TearDown.
    QString saved(const QString& suffix = QString())
    {
        QString p = yard->saveImageToTempForDetect(frame());
        if (!suffix.isEmpty()) {
            const QString renamed = p + suffix;
            QFile::rename(p, renamed);
            p = renamed;
        }
        made << p;
        return p;
    }
    // Detection through the QML form; its signal's arguments.
    QList<QVariant> detect(QAiService* s, const QString& path, int id = 7)
    {
        // The spy has to exist before the call, as a command that is refused reports within the
        // call itself.
        QSignalSpy spy(s, &QAiService::imageDetectCompleted);
        s->detectImageHumanQml(id, path);
        EXPECT_TRUE(orvtest::waitFor([&] { return spy.count() == 1; }, 15000));
        // Empty after a time-out, so callers check the size before they index. The four arguments
        // are the request id, the image id, the people and the error text.
        return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
    }
    // Works as detect() does, with everything fixed but the count and the time range, the values
    // whose handling the tests vary. The three arguments it returns are the request id, the reply
    // and the error text.
    QList<QVariant> search(QAiService* s, int outputNum, qint64 start, qint64 end)
    {
        QSignalSpy spy(s, &QAiService::imageSearchCompleted);
        s->searchImageHumanQml(9, "img-1", QRectF(0.25, 0.1, 0.2, 0.6), {kYard, "ch-2"}, outputNum, start, end);
        EXPECT_TRUE(orvtest::waitFor([&] { return spy.count() == 1; }, 15000));
        return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
    }

    std::unique_ptr<QAiService> yard, gate;
    QStringList made;
};

TEST_F(ImageSearch, FramesAreOwnerOnlyFilesWithTheirOwnNames)
{
    const QString a = saved(), b = saved();
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::TempLocation), QFileInfo(a).absolutePath());
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("orv_image_search_"));
    // The mask 0777 drops the file type bits and leaves the permissions; 0600 is read and write
    // for the owner and nothing for group or others.
    struct stat st{};
    ASSERT_EQ(0, ::stat(QFile::encodeName(a).constData(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u) << "the frame is readable by its owner only";
    EXPECT_FALSE(QImage(a).isNull());
    EXPECT_TRUE(yard->saveImageToTempForDetect(QImage()).isEmpty());

    // Only such a frame in the temporary folder is removed.
    QTemporaryDir elsewhere;
    // Each of the two files breaks one condition only: this one has the right name in the wrong
    // folder, the next one the right folder but another name. Both must survive, so name and
    // folder are each checked.
    const QString copied = elsewhere.filePath(QFileInfo(a).fileName());
    ASSERT_TRUE(QFile::copy(a, copied));
    const QString other = QFileInfo(a).absolutePath() + "/orv_keep_me.png";
    ASSERT_TRUE(QFile::copy(a, other));
    made << other;
    for (const QString& p : {copied, other}) {
        yard->removeTempImage(p);
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    }
    yard->removeTempImage(a);
    EXPECT_FALSE(QFile::exists(a));
    yard->removeTempImage(a); // gone already: nothing
    yard->removeTempImage(QString());
}

TEST_F(ImageSearch, DetectionSendsTheFormInOrderAndReadsThePeople)
{
    control({{"boxes", QJsonArray{QJsonObject{{"type", "person"}, {"position", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}}},
                                  QJsonObject{{"type", "person"}, {"position", QJsonObject{{"x", 0.5}, {"y", 0.5}, {"h", 0.2}}}}}}});
    // The type follows the ending of the name, whatever its case: png gives image/png, and the
    // other endings tried here, even .bmp, give image/jpeg.
    const struct {
        const char* suffix;
        const char* type;
    } rows[] = {{"", "image/png"}, {".PNG", "image/png"}, {".jpeg", "image/jpeg"}, {".bmp", "image/jpeg"}};
    for (const auto& r : rows) {
        // Without this the forms of the earlier rows would still be listed, and the count of one
        // below would hold for the first row only.
        orvtest::deepSearchControl(*g_sim, "DELETE");
        control({{"boxes", QJsonArray{QJsonObject{{"type", "person"}, {"position", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}}},
                                      QJsonObject{{"type", "person"}, {"position", QJsonObject{{"x", 0.5}, {"y", 0.5}, {"h", 0.2}}}}}}});
        const QString path = saved(r.suffix);
        const QList<QVariant> got = detect(yard.get(), path);
        ASSERT_EQ(4, got.size()) << r.suffix;
        EXPECT_EQ(7, got[0].toInt());
        EXPECT_TRUE(got[1].toString().startsWith("img-"));
        EXPECT_TRUE(got[3].toString().isEmpty()) << got[3].toString().toStdString();
        const QVariantList persons = got[2].toList();
        ASSERT_EQ(2, persons.size());
        EXPECT_EQ("person", persons[0].toMap()["type"].toString().toStdString());
        EXPECT_EQ(QRectF(0.1, 0.2, 0.3, 0.4), persons[0].toMap()["rect"].toRectF());
        EXPECT_EQ(0, persons[1].toMap()["rect"].toRectF().width()) << "a missing w reads 0";
        ASSERT_EQ(1, forms().size());
        const QJsonObject form = forms()[0].toObject();
        EXPECT_EQ("rs2", form["server"].toString().toStdString());
        EXPECT_TRUE(form["content_type"].toString().startsWith("multipart/form-data; boundary="));
        EXPECT_TRUE(form["content_type"].toString().contains("boundary_.oOo._"));
        EXPECT_EQ((QStringList{"pass_cmd", "pass_method", "pass_subject_name", "image"}), names(form));
        EXPECT_EQ("/v2/deepsearch/image_detect", part(form, "pass_cmd")["text"].toString().toStdString());
        EXPECT_EQ("POST", part(form, "pass_method")["text"].toString().toStdString());
        EXPECT_EQ(kSubject, part(form, "pass_subject_name")["text"].toString().toStdString());
        for (const char* name : {"pass_cmd", "pass_method", "pass_subject_name"}) {
            EXPECT_TRUE(part(form, name)["head"].toString().contains(QString("Content-Disposition: form-data; name=\"%1\";").arg(name)));
            EXPECT_TRUE(part(form, name)["head"].toString().contains("Content-Type: text/plain"));
        }
        const QJsonObject image = part(form, "image");
        // The file name sent is fixed, so neither the local path nor the ending of the temporary
        // file shows in it.
        EXPECT_TRUE(image["head"].toString().contains(R"(Content-Disposition: form-data; name="image"; filename="snapshot.jpg")"));
        EXPECT_TRUE(image["head"].toString().contains(QString("Content-Type: ") + r.type)) << r.suffix;
        // The part is as long as the file on disk, so the picture is sent whole and not encoded
        // into a longer text.
        EXPECT_EQ(QFileInfo(path).size(), image["size"].toInt());
    }
    EXPECT_TRUE(logged(QString("[SEND] /open_ai/orv_ai_cgi/iva/cmd_v2 /v2/deepsearch/image_detect\rurl=")));
    EXPECT_TRUE(logged("pass_method=POST\r\npass_subject_name=iva.sub.rs2.hs1\r\nsource_file="));
    EXPECT_TRUE(logged("/orvpro/open_ai/orv_ai_cgi/iva/cmd_v2?sid=***\r\npass_method=POST")) << "the session is masked";
}

TEST_F(ImageSearch, TwoFormsHaveTheirOwnBoundaries)
{
    const QString path = saved();
    detect(yard.get(), path);
    detect(yard.get(), path);
    ASSERT_EQ(2, forms().size());
    // Both commands send the same kind of form, so the boundary is the part of the content type
    // that can differ.
    EXPECT_NE(forms()[0].toObject()["content_type"], forms()[1].toObject()["content_type"]);
}

TEST_F(ImageSearch, AServerWithoutTheVersion2FormIsNeverAsked)
{
    bool called = false;
    QString error;
    gate->detectImageHuman(saved(), [&](const QString&, const QList<QAiService::DetectedPerson>&, const QString& e) {
        called = true;
        error = e;
    });
    // No event loop has run since the call, so the flag can be set only if the callback ran before
    // detectImageHuman returned.
    EXPECT_TRUE(called) << "within the call";
    EXPECT_EQ("cmd_v2 unsupported: missing open_ai/cmd/bypass_cmd_v2", error.toStdString());
    // The second refusal has the same text as the first, so only the cleared flag shows that the
    // search reported on its own.
    called = false;
    gate->searchImageHuman("img-1", QRectF(0, 0, 1, 1), {kGate}, 10, 0, 0, [&](const QJsonObject&, const QString& e) {
        called = true;
        error = e;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ("cmd_v2 unsupported: missing open_ai/cmd/bypass_cmd_v2", error.toStdString());
    EXPECT_TRUE(logged("[SKIP] /open_ai/orv_ai_cgi/iva/cmd_v2 /v2/deepsearch/image_detect\rcmd_v2 unsupported"));
    EXPECT_TRUE(logged("[SKIP] /open_ai/orv_ai_cgi/iva/cmd_v2 /v2/deepsearch/image_search\rcmd_v2 unsupported"));
    // Gives a request that was queued by mistake the chance to go out before the forms are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(forms().isEmpty());
    // Neither an empty image id nor a file that cannot be opened is sent.
    yard->searchImageHuman("", QRectF(), {}, 1, 0, 0, [&](const QJsonObject&, const QString& e) { error = e; });
    EXPECT_EQ("image_id is empty", error.toStdString());
    yard->detectImageHuman("/nonexistent/x.png", [&](const QString&, const QList<QAiService::DetectedPerson>&,
                                                     const QString& e) { error = e; });
    EXPECT_TRUE(error.startsWith("cannot open /nonexistent/x.png: "));
    EXPECT_TRUE(forms().isEmpty());
}

TEST_F(ImageSearch, SearchFieldsFollowTheirOrderAndCounts)
{
    // A count of 0 or below becomes 50, while 500 goes out unchanged. A start or end of 0 means no
    // limit on that side, and its field is left out rather than sent as 0.
    const struct {
        int outputNum;
        qint64 start, end;
        const char* sent;
        QStringList fields;
    } rows[] = {
        {0, 1700000000000, 1700003600000, "50",
         {"pass_cmd", "pass_method", "pass_subject_name", "image_id", "position", "output_num", "timeout", "start_time",
          "end_time", "channel_ids"}},
        {-5, 0, 1700003600000, "50",
         {"pass_cmd", "pass_method", "pass_subject_name", "image_id", "position", "output_num", "timeout", "end_time",
          "channel_ids"}},
        {500, 1700000000000, 0, "500",
         {"pass_cmd", "pass_method", "pass_subject_name", "image_id", "position", "output_num", "timeout", "start_time",
          "channel_ids"}},
    };
    for (const auto& r : rows) {
        orvtest::deepSearchControl(*g_sim, "DELETE");
        const QList<QVariant> got = search(yard.get(), r.outputNum, r.start, r.end);
        ASSERT_EQ(3, got.size());
        EXPECT_EQ(9, got[0].toInt());
        EXPECT_TRUE(got[2].toString().isEmpty());
        EXPECT_EQ(3, got[1].toMap()["results"].toList().size());
        ASSERT_EQ(1, forms().size());
        const QJsonObject form = forms()[0].toObject();
        EXPECT_EQ(r.fields, names(form)) << r.outputNum;
        EXPECT_EQ(r.sent, part(form, "output_num")["text"].toString().toStdString());
        EXPECT_EQ("60", part(form, "timeout")["text"].toString().toStdString());
        // QJsonObject writes its keys in alphabetical order, so the rectangle given as x 0.25, y
        // 0.1, width 0.2 and height 0.6 arrives as h, w, x, y.
        EXPECT_EQ(R"({"h":0.6,"w":0.2,"x":0.25,"y":0.1})", part(form, "position")["text"].toString().toStdString());
        EXPECT_EQ(QString(R"(["%1","ch-2"])").arg(kYard), part(form, "channel_ids")["text"].toString());
    }
    EXPECT_TRUE(logged("output_num=500\r\ntimeout=60\r\nstart_time=1700000000000\r"));
}

// Codes are unsigned: 0xC0040C20, as a number or a decimal string, is an
// error, with the whole reply beside its text.
TEST_F(ImageSearch, ServerErrorCodesAreErrorsWhateverTheirSize)
{
    // The large code is above 2147483647, the top of a signed 32-bit integer; read as one it would
    // turn into -1073476576. The text must show the unsigned value, whether the reply holds a
    // number or a string.
    const struct {
        QJsonValue code;
        const char* text;
    } rows[] = {
        {QJsonValue(3221490720.0), "server error_code=3221490720 msg=gone"},
        {QJsonValue("3221490720"), "server error_code=3221490720 msg=gone"},
        {QJsonValue(7), "server error_code=7 msg=gone"},
    };
    const QString path = saved();
    for (const auto& r : rows) {
        control({{"v2", QJsonObject{{"detect", QJsonObject{{"error_code", r.code}, {"error_message", "gone"}}},
                                    {"search", QJsonObject{{"error_code", r.code}, {"error_message", "gone"}}}}}});
        const QList<QVariant> d = detect(yard.get(), path);
        ASSERT_EQ(4, d.size());
        EXPECT_EQ(r.text, d[3].toString().toStdString());
        // On an error the image id and the people stay empty, so a caller has nothing left over to
        // search with.
        EXPECT_TRUE(d[1].toString().isEmpty());
        EXPECT_TRUE(d[2].toList().isEmpty());
        const QList<QVariant> s = search(yard.get(), 5, 0, 0);
        ASSERT_EQ(3, s.size());
        EXPECT_EQ(r.text, s[2].toString().toStdString());
        EXPECT_EQ("gone", s[1].toMap()["error_message"].toString().toStdString()) << "the reply comes with the text";
    }
    control({{"v2", QJsonObject{{"search", QJsonObject{{"error_code", "0"}}}}}});
    EXPECT_TRUE(search(yard.get(), 5, 0, 0).value(2).toString().isEmpty()) << "\"0\" is success";
}

TEST_F(ImageSearch, AnHttpFailureIsANetworkErrorAndItsBodyIsNotRead)
{
    control({{"v2", QJsonObject{{"search", QJsonObject{{"http", 500}}}}}});
    const QList<QVariant> s = search(yard.get(), 5, 0, 0);
    ASSERT_EQ(3, s.size());
    EXPECT_TRUE(s[2].toString().startsWith("network error: ")) << s[2].toString().toStdString();
    EXPECT_TRUE(s[1].toMap().isEmpty());
    // Waiting for this line first matters for the next check: once it is there, a missing body is
    // not merely a log that has yet to be written.
    EXPECT_TRUE(logged("[RECV] /open_ai/orv_ai_cgi/iva/cmd_v2 /v2/deepsearch/image_search\r500\r\n"));
    EXPECT_FALSE(cfgtest::dumpLogs(logs().path()).contains("server failure")) << "the body is not logged";
}

// A server that never answers: the command ends as a network error instead
// of leaving the dialog waiting.
TEST_F(ImageSearch, AServerThatNeverAnswersEndsInANetworkError)
{
    // 300 ms for a detection and 400 ms for a search, against a server silent for 20 s. The
    // silence also outlasts the 15 s that detect() and search() wait, so only the command's own
    // time-out can complete them.
    QAiService::setImageCommandTimeoutsMs(300, 400);
    control({{"v2", QJsonObject{{"detect", QJsonObject{{"silent", true}, {"silent_seconds", 20}}},
                                {"search", QJsonObject{{"silent", true}, {"silent_seconds", 20}}}}}});
    const QList<QVariant> d = detect(yard.get(), saved());
    ASSERT_EQ(4, d.size());
    EXPECT_TRUE(d[3].toString().startsWith("network error: ")) << d[3].toString().toStdString();
    const QList<QVariant> s = search(yard.get(), 5, 0, 0);
    ASSERT_EQ(3, s.size());
    EXPECT_TRUE(s[2].toString().startsWith("network error: ")) << s[2].toString().toStdString();
}

TEST_F(ImageSearch, AServiceDestroyedInFlightReportsNothing)
{
    control({{"v2", QJsonObject{{"detect", QJsonObject{{"silent", true}, {"silent_seconds", 0.4}}}}}});
    int calls = 0;
    yard->detectImageHuman(saved(), [&](const QString&, const QList<QAiService::DetectedPerson>&, const QString&) {
        ++calls;
    });
    // Once the server has recorded the form, the command is truly under way; destroying the
    // service earlier might only stop a request that never left.
    ASSERT_TRUE(orvtest::waitFor([] { return forms().size() == 1; }, 10000));
    yard.reset();
    // A later command on another service, answered after the first one.
    auto other = service(kYard);
    // This silence of 0.8 s is longer than the first one of 0.4 s, so by the time the second
    // command completes, the first reply has had its chance to reach the destroyed service's
    // callback.
    control({{"v2", QJsonObject{{"detect", QJsonObject{{"silent", true}, {"silent_seconds", 0.8}}}}}});
    // The frame saved earlier is used again, because saved() goes through yard, which is gone by
    // now.
    const QList<QVariant> d = detect(other.get(), made.first());
    ASSERT_EQ(4, d.size());
    QCoreApplication::processEvents();
    EXPECT_EQ(0, calls);
}

} // namespace

int main(int argc, char** argv)
{
    // rs2's service table offers the version-2 AI command form.
    QTemporaryDir dir;
    static const std::string scenario =
        orvtest::centerScenarioWith(dir, QStringLiteral("center-cmdv2.json"), [](QJsonObject& server) {
            // Only rs2 is changed; rs1 keeps its table without the form, which is the contrast the
            // tests rest on.
            if (server["name"].toString() != "rs2")
                return;
            QJsonObject services = server["services"].toObject();
            services["open_ai"] = orvtest::scenarioService("cmd", {"bypass_cmd_v2"});
            // QJsonObject has value semantics, so the table changed above is a copy and takes
            // effect only when it is stored back.
            server["services"] = services;
        });
    // No scenario could be made, so the program ends with an error code before any test starts.
    if (scenario.empty())
        return 2;
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
