// Face profiles across the three stores of the simulator's Center scenario
// (rs1's own face service, the AI box rs1 reaches, rs2's own face service),
// with the controller QML creates and the data service signed in to the
// Center: a profile made from a stranger on rs1 lands on all three stores
// (each other store's default group, the stranger's crop as an extra
// photo); an edit carries the profile's photos; a delete on which one store
// answers the profile gone and one is busy until retried.
#include "aiservices/qaiservice.h"
#include "aiservices/zoltfaceprofileoperationcontroller.h"
#include "faceprofile_testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One simulator serves the whole program: main hands this pointer to the shared runner, and the
// suite setup signs in through its "center1" port. The tests drive the app side through the
// controller and look at the stores through control() and profilesOf(), so what a store holds is
// checked apart from what the controller reports.
std::unique_ptr<orvsim::Simulator> g_sim;
using faceprofiletest::control;
using faceprofiletest::logOf;
using faceprofiletest::profilesOf;

const QString kGate = QStringLiteral("7a1e0000-0000-4000-8000-00000000c101");
const QString kRs1Face = QStringLiteral("iva.sub.rs1.face1");
const QString kBoxFace = QStringLiteral("iva.sub.box1.face1");
const QString kRs2Face = QStringLiteral("iva.sub.rs2.face1");

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}




// Sign-in and the wait for the face services happen once for the suite, while a new controller is
// built for each test, so no session or selection carries over between tests.
class CenterFaceProfiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
        ASSERT_TRUE(faceprofiletest::waitForFaceServices());
    }
    // Both tests count exact profiles on the same three subjects, and the edit test expects
    // exactly two logged uploads, so whatever an earlier test left in the simulator would upset
    // those counts.
    void SetUp() override { control("DELETE", "/ai/faceprofiles"); }
    // One wait serves both phases: after beginDiscovery it covers the store checks, after an apply
    // or a retry the operation itself. Callers assert it before they read the rows, which may
    // still change until then.
    bool settled() { return orvtest::waitFor([&] { return !ctl.discovering() && !ctl.running(); }, 20000); }
    ZoltFaceProfileOperationController ctl;
};

TEST_F(CenterFaceProfiles, TheScenarioGivesThreeStores)
{
    QStringList ids;
    for (const QVariant& v : ds()->getFaceProfileStores())
        ids << v.toMap().value("storeId").toString();
    // Fatal on a mismatch, because at(0) below needs a non-empty list.
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.at(0).startsWith("server:")) << ids.join(' ').toStdString();
    EXPECT_TRUE(ids.contains("box:10.20.30.40")) << ids.join(' ').toStdString();
    // The server ids are matched by prefix; two of them plus the box's id account for the three
    // entries.
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](const QString& id) { return id.startsWith("server:"); }), 2);
}

TEST_F(CenterFaceProfiles, AProfileMadeFromAStrangerOnOneServerAppearsOnAllThree)
{
    // The stranger's crop, as the face service cached it.
    const QString cache = QAiService::faceCacheDirPathOf(kRs1Face);
    // The crop has to lie in the cache folder of the initiating service, since the controller does
    // not upload a stranger's image from elsewhere.
    ASSERT_TRUE(QDir().mkpath(cache));
    QFile crop(cache + "/res-77.jpg");
    ASSERT_TRUE(crop.open(QIODevice::WriteOnly));
    crop.write("crop of the stranger");
    crop.close();

    // Key and profile id are empty because in "add" no profile exists yet.
    ctl.beginDiscovery("add", kGate, kRs1Face, "", "");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(ctl.multiStore());
    ASSERT_EQ(ctl.targets()->count(), 3);
    // "add" starts with just the initiating store selected, so the other two have to be chosen.
    ctl.targets()->selectAll();
    ASSERT_TRUE(ctl.canApply());
    QSignalSpy completed(&ctl, &QFaceProfileOperationController::operationCompleted);
    QSignalSpy crud(&ctl, &QFaceProfileOperationController::initiatingCrudSucceeded);
    // "photos" is empty, so the one face expected on each store below can come only from the
    // stranger. The group id is meant for rs1; the other two stores are expected to use their own
    // default group.
    ASSERT_TRUE(ctl.applyOperation({{"name", "Visitor 77"},
                                    {"key", "V-77"},
                                    {"description", "at the gate"},
                                    {"groupId", "g-staff"},
                                    {"photos", QVariantList{}},
                                    {"strangerId", "st-77"},
                                    {"resultId", "res-77"},
                                    {"strangerImagePath", crop.fileName()}}));
    ASSERT_TRUE(settled());
    ASSERT_EQ(completed.count(), 1);
    // Argument 1 is the number of stores that succeeded. Rows 1 and 2 are the other stores, as the
    // initiating one comes first, and their error texts are printed if the count is off.
    EXPECT_EQ(completed.at(0).at(1).toInt(), 3) << ctl.targets()->rows().at(1).errorText.toStdString()
                                                << ctl.targets()->rows().at(2).errorText.toStdString();
    ASSERT_EQ(crud.count(), 1);
    // The second argument is a map taken from the initiating store's outcome; it has to carry the
    // id of the new profile.
    EXPECT_FALSE(crud.at(0).at(1).toMap().value("profile_id").toString().isEmpty());

    const QJsonArray mine = profilesOf(kRs1Face);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.at(0)["group"]["group_id"].toString(), "g-staff");
    ASSERT_EQ(mine.at(0)["faces"].toArray().size(), 1);
    // On rs1 the face refers to the stranger by its ids, whereas the other stores get the
    // picture's bytes and give the face an id of their own.
    EXPECT_EQ(mine.at(0)["faces"][0]["stranger_id"].toString(), "st-77");
    EXPECT_EQ(mine.at(0)["faces"][0]["result_id"].toString(), "res-77");
    for (const QString& other : {kBoxFace, kRs2Face}) {
        SCOPED_TRACE(other.toStdString());
        const QJsonArray theirs = profilesOf(other);
        ASSERT_EQ(theirs.size(), 1);
        EXPECT_EQ(theirs.at(0)["key"].toString(), "V-77");
        EXPECT_EQ(theirs.at(0)["name"].toString(), "Visitor 77");
        EXPECT_EQ(theirs.at(0)["group"]["group_id"].toString(), "g-default");
        ASSERT_EQ(theirs.at(0)["faces"].toArray().size(), 1);
        // photo_sizes is keyed by the face id the store assigned, so that id is read first. "crop
        // of the stranger" is 20 characters long, hence the 20 below.
        const QString faceId = theirs.at(0)["faces"][0]["face_id"].toString();
        EXPECT_EQ(theirs.at(0)["photo_sizes"][faceId].toInt(), 20); // the crop's bytes
    }
    // The cache folder is not a temporary one and outlives the test, so the crop is removed by
    // hand.
    QFile::remove(crop.fileName());
}

TEST_F(CenterFaceProfiles, AnEditCarriesThePhotosAndADeleteSurvivesAGoneAndABusyStore)
{
    // The same person on all three stores; rs1's profile names a file of
    // the operator's machine as its face's "local_path", which must never
    // be read.
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("operator's private file");
    secret.close();
    const QJsonObject face{{"face_id", "rf1"}, {"source", "local"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4},
                           {"local_path", secret.fileName()}, {"photo", QString::fromLatin1(QByteArray("server photo").toBase64())}};
    // The key is the same on the three stores but the profile ids differ, so the edit and the
    // delete reach the right profiles only if discovery matches by key.
    auto person = [&](const char* id, const QJsonArray& faces) {
        return QJsonObject{{"profile_id", id}, {"key", "EMP-1"}, {"name", "Ann"}, {"group_id", "g-staff"}, {"faces", faces}};
    };
    control("POST", "/ai/faceprofiles", {{"subject", kRs1Face}, {"profiles", QJsonArray{person("ann-1", {face})}}});
    // rs2 and the box start without faces, so a face found there after the edit must have been
    // carried over from rs1.
    control("POST", "/ai/faceprofiles", {{"subject", kRs2Face}, {"profiles", QJsonArray{person("ann-2", {})}}});
    control("POST", "/ai/faceprofiles", {{"subject", kBoxFace}, {"profiles", QJsonArray{person("ann-b", {})}}});

    ctl.beginDiscovery("edit", kGate, kRs1Face, "EMP-1", "ann-1");
    ASSERT_TRUE(settled());
    EXPECT_EQ(ctl.targets()->eligibleCount(), 3);
    ctl.targets()->selectAll();
    // The snapshot as the dialog builds it: the server's face objects
    // without their "local_path".
    ASSERT_TRUE(ctl.applyOperation({{"name", "Ann B."},
                                    {"key", "EMP-1"},
                                    {"groupId", "g-staff"},
                                    {"photos", QVariantList{QVariantMap{{"face_id", "rf1"}, {"source", "local"},
                                                                        {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}}}}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(ctl.targets()->succeededCount(), 3);
    for (const QString& other : {kBoxFace, kRs2Face}) {
        const QJsonObject p = profilesOf(other).at(0).toObject();
        EXPECT_EQ(p["name"].toString(), "Ann B.");
        EXPECT_EQ(p["group"]["group_id"].toString(), "g-staff"); // kept
        ASSERT_EQ(p["faces"].toArray().size(), 1);
    }
    const QJsonArray uploads = control("GET", "/ai/faceprofiles").value("log").toObject().value("uploads").toArray();
    // One photo for each of the two other stores; rs1 already has it and is sent none.
    ASSERT_EQ(uploads.size(), 2);
    for (const QJsonValue& u : uploads) {
        // The photo has no local file name, so it is named after its position in the list,
        // starting at 1.
        EXPECT_EQ(u["filename"].toString(), "photo_1.jpg");
        // The bytes must be those rs1 serves for rf1, not the contents of the file its
        // "local_path" names.
        EXPECT_EQ(QByteArray::fromBase64(u["b64"].toString().toLatin1()), "server photo");
    }

    // Delete: the box answers that the profile is gone, rs2 is busy once.
    auto code = [](quint32 c) {
        return QJsonArray{QJsonObject{{"method", "DELETE"}, {"cmd", "/face/profiles/"}, {"code", double(c)}, {"times", 1}}};
    };
    control("POST", "/ai/faceprofiles", {{"subject", kBoxFace}, {"codes", code(0xC0040900)}});
    control("POST", "/ai/faceprofiles", {{"subject", kRs2Face}, {"codes", code(0xC004094F)}});
    ctl.beginDiscovery("delete", kGate, kRs1Face, "EMP-1", "ann-1");
    ASSERT_TRUE(settled());
    EXPECT_EQ(ctl.targets()->eligibleCount(), 3);
    ctl.targets()->selectAll();
    QSignalSpy completed(&ctl, &QFaceProfileOperationController::operationCompleted);
    ASSERT_TRUE(ctl.applyDelete());
    ASSERT_TRUE(settled());
    ASSERT_EQ(completed.count(), 1);
    // rs1 and the box count as done, as a profile already gone is what a delete wants; rs2 is the
    // one failure.
    EXPECT_EQ(completed.at(0).at(1).toInt(), 2);
    EXPECT_EQ(completed.at(0).at(2).toInt(), 1);
    const QList<FaceProfileTargetRow>& rows = ctl.targets()->rows();
    const auto failed = std::find_if(rows.begin(), rows.end(), [](const FaceProfileTargetRow& r) { return r.phase == QFaceProfileTargetModel::Failed; });
    // Stops here if no row failed, since the iterator is dereferenced next.
    ASSERT_NE(failed, rows.end());
    EXPECT_EQ(failed->subject, kRs2Face);
    EXPECT_EQ(failed->errorText, "The system is busy, please try again later.");
    EXPECT_TRUE(failed->retryable);
    ctl.retryAllFailed();
    ASSERT_TRUE(settled());
    ASSERT_EQ(completed.count(), 2);
    // The second completion counts over the whole operation: the two earlier successes plus the
    // retried rs2 make 3.
    EXPECT_EQ(completed.at(1).at(1).toInt(), 3);
    EXPECT_TRUE(profilesOf(kRs1Face).isEmpty());
    EXPECT_TRUE(profilesOf(kRs2Face).isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    return faceprofiletest::runCenterDataServiceTests(argc, argv, g_sim);
}
