// Photo-search notices (8001) arriving on the box's notification thread while
// the GUI thread reads the face search control: the simulator pushes a
// stream of notices paired with the running photo search, each with two
// profiles, while the GUI thread keeps reading the entries and their
// pictures. Every notice is taken in whole; under ThreadSanitizer the
// hand-over shows no race (the notice travels as a copy to the GUI thread).
#include "dataservice_testsupport.h"
#include "facesearch_testsupport.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

QArdunFaceSearchControl* face()
{
    auto* m = qobject_cast<QArdunSearchManager*>(ZoltDataService::instance()->searchManager());
    return m ? m->faceSearchControl() : nullptr;
}

std::string notice(const QString& commandId, int n)
{
    QJsonArray profiles;
    for (int i = 0; i < 2; ++i)
        profiles.append(QJsonObject{{"score", 0.5 + i * 0.1},
                                    {"profile_key", QStringLiteral("key-%1-%2").arg(n).arg(i)},
                                    {"profile_name", QStringLiteral("name %1").arg(n)},
                                    {"type", "registered"},
                                    {"photo", orvtest::pngBase64(i ? Qt::red : Qt::blue, 4, 4)}});
    const QJsonObject body{{"server", "nvr1"},
                           {"type", 8},
                           {"action", 8001},
                           {"command_id", commandId},
                           {"body", QJsonObject{{"iva_info", QJsonObject{{"error_code", 0}, {"profiles", profiles}}}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

TEST(FaceSearchNotices, HandedOverWhileTheGuiReads)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 2));
    ASSERT_TRUE(face());
    QTemporaryDir dir;
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::gray);
    const QString path = dir.filePath("face.png");
    ASSERT_TRUE(img.save(path));
    face()->setFaceSerachType(QArdunFaceSearchControl::ByPhoto);
    ASSERT_TRUE(face()->queryFaceSearchByPhoto(path, {}, {}, -1, false, QStringLiteral("Camera"), {}, -1, QString(), 0,
                                               100, QString(), true));
    const QString commandId = face()->photoSearchCommandID();
    ASSERT_EQ(36, commandId.size());

    constexpr int kNotices = 40;
    QSignalSpy found(face(), &QArdunFaceSearchControl::foundProfile);
    std::atomic<bool> sent{false};
    std::thread pusher([&] {
        for (int n = 0; n < kNotices; ++n)
            g_sim->control("POST", "/notices", notice(commandId, n));
        sent = true;
    });
    int reads = 0;
    bool whole = true;
    orvtest::waitFor(
        [&] {
            // Each notice replaces the entries at once: two of the same notice.
            const auto profiles = face()->profiles();
            if (!profiles.isEmpty()) {
                ++reads;
                whole = whole && profiles.size() == 2 && profiles[0]->profileName() == profiles[1]->profileName() &&
                        face()->isProfileExist(profiles[1]->photoGuid()) &&
                        face()->profilePicture(profiles[1]->photoGuid()).pixelColor(0, 0) == QColor(Qt::red);
            }
            return sent && found.size() == kNotices;
        },
        20000);
    pusher.join();
    EXPECT_EQ(kNotices, found.size());
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(whole);
    EXPECT_EQ(QStringLiteral("name %1").arg(kNotices - 1), face()->profiles().value(0)->profileName());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string scenario =
        qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() + "/orv_app/client/search/tests/fixtures/faces.json";
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
