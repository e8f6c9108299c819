// E-map editing of the data service against a real session box on the
// simulator's demo server: a picture e-map copied into the data folder, an
// OpenStreetMap e-map, adds the server refuses, saves that the server takes,
// refuses or never answers, a save whose e-map goes while it waits, and
// removal.
#include "dataservice_testsupport.h"
#include "simrequests_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "sessionbox/cautonomy.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QStringList emapRequests()
{
    return orvtest::requestsTo(*g_sim, QStringLiteral("/management/emaps"));
}

// A fault on the next e-map update (the save sends the whole e-map again).
void addSaveFault(const std::string& rule)
{
    g_sim->control("POST", "/faults",
                   R"({"path_prefix":")" + orvtest::serverPath(*g_sim, "/management/emaps") +
                       R"(","method":"PATCH","count":1,)" + rule + "}");
}

// The guid of the e-map the last add sent.
QString postedEMapGuid()
{
    QString guid;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        if (o.value("method").toString() == QLatin1String("POST") &&
            o.value("path").toString().endsWith(QLatin1String("/management/emaps")))
            guid = QJsonDocument::fromJson(o.value("body").toString().toUtf8())["emap_list"][0]["guid"].toString();
    }
    return guid;
}

bool modelHolds(const QArdunEMap* emap)
{
    TreeModel* m = ds()->emapModel();
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->itemAt(i).value<QObject*>() == emap)
            return true;
    return false;
}

class DataServiceEMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->emapDataReady() && ds()->accessright() != nullptr; }, 15000));
        // The server's own e-maps fetch their pictures first: those requests
        // are not the cases'.
        ASSERT_TRUE(orvtest::waitFor(
            [] {
                for (QArdunEMap* emap : ds()->emapTable())
                    if (!emap->downloaded())
                        return false;
                return true;
            },
            15000));
        QThreadPool::globalInstance()->waitForDone();
    }
    static void TearDownTestSuite() { ds()->stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(pictures.isValid());
        picture = pictures.filePath(QStringLiteral("Plan.PNG"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(picture, "PNG"));
        g_sim->control("DELETE", "/requests");
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        g_sim->control("DELETE", "/faults");
        for (const QString& id : ds()->getEMapIdList())
            ds()->removeEMap(id);
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
    }
    QTemporaryDir pictures;
    QString picture;
};

} // namespace

TEST_F(DataServiceEMaps, APictureEMapIsCopiedListedAndSent)
{
    ZoltDataService* s = ds();
    QSignalSpy changed(s, &ZoltDataService::emapModelChanged);
    const QString id = s->addEMap(QStringLiteral("Ground floor"), picture, false, QStringLiteral("hall"));
    ASSERT_FALSE(id.isEmpty());
    QArdunEMap* emap = s->getEMapById(id);
    ASSERT_NE(nullptr, emap);
    // The copy is named by the e-map, with the extension in lower case.
    EXPECT_EQ(id + QStringLiteral(".png"), QFileInfo(emap->source()).fileName());
    EXPECT_TRUE(QFileInfo::exists(emap->source()));
    EXPECT_TRUE(modelHolds(emap));
    EXPECT_EQ(1, changed.count());
    EXPECT_TRUE(emap->downloaded());
    EXPECT_EQ(QStringLiteral("admin"), emap->createUser());
    EXPECT_EQ(QStringLiteral("admin"), emap->lastModifiedUser());
    EXPECT_EQ(QStringLiteral("hall"), emap->description());
    EXPECT_FALSE(emap->keepAspectRatio());
    EXPECT_TRUE(s->accessright()->emapShowRight(id));
    // The hash of the picture sent is remembered, so the next list does not
    // fetch the picture again.
    EXPECT_FALSE(emap->imageMd5().isEmpty());
    EXPECT_EQ(QString::fromLatin1(emap->imageMd5()),
              GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), id));
    // The record, then its picture.
    QThreadPool::globalInstance()->waitForDone();
    const QStringList sent{QStringLiteral("POST "), QStringLiteral("PUT /") + id + QStringLiteral("/image")};
    EXPECT_EQ(sent, emapRequests());

    // A picture that cannot be read makes no e-map and sends nothing.
    const int before = s->getEMapIdList().size();
    EXPECT_EQ(QString(), s->addEMap(QStringLiteral("missing"), pictures.filePath("none.png"), true, QString()));
    EXPECT_EQ(QString(), s->addEMap(QStringLiteral("empty"), QString(), true, QString()));
    EXPECT_EQ(before, s->getEMapIdList().size());
    QThreadPool::globalInstance()->waitForDone();
    orvtest::pump(100);
    EXPECT_EQ(sent, emapRequests());

    // A rename changes the name only; the server hears of it with the save.
    s->renameEMap(id, QStringLiteral("Lobby floor"));
    EXPECT_EQ(QStringLiteral("Lobby floor"), emap->name());
    EXPECT_EQ(sent, emapRequests());
    s->renameEMap(QStringLiteral("no-such"), QStringLiteral("x")); // nothing
}

TEST_F(DataServiceEMaps, AnOpenStreetMapEMapHasItsDefaults)
{
    ZoltDataService* s = ds();
    const QString id = s->addOsmEMap(QStringLiteral("City"), QStringLiteral("streets"));
    QArdunEMap* emap = s->getEMapById(id);
    ASSERT_NE(nullptr, emap);
    EXPECT_EQ(1, emap->mapType());
    EXPECT_EQ(12, emap->zoomLevel());
    EXPECT_TRUE(emap->keepAspectRatio());
    EXPECT_TRUE(emap->downloaded());
    EXPECT_EQ(QArdunEMap::defaultOsmCenter(), emap->mapCenter());
    // The tile service is the user's setting, else the built-in one.
    EXPECT_EQ(QStringLiteral("https://tile.openstreetmap.org/"), emap->tileServerUrl());
    ZoltSetting::instance()->setTileServerUrl(QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:8080/"), emap->tileServerUrl());
    ZoltSetting::instance()->setTileServerUrl(QString());
    EXPECT_TRUE(modelHolds(emap));
    EXPECT_EQ(QString(), GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), id)); // no picture
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(QStringList{QStringLiteral("POST ")}, emapRequests());
}

// The add waits for the server's answer: an add the server refuses or whose
// answer is lost leaves nothing listed, no picture copy, no remembered hash
// and nothing that goes on afterwards, and the caller gets no id.
TEST_F(DataServiceEMaps, AnAddTheServerRefusesIsTakenOutAgain)
{
    ZoltDataService* s = ds();
    struct Row {
        const char* name;
        bool osm;
        const char* fault;
    };
    const Row rows[] = {
        {"refused picture", false, R"("kind":"status","status":500)"},
        {"refused osm", true, R"("kind":"server_error","status":500)"},
        {"connection dropped", false, R"("kind":"close")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_sim->control("DELETE", "/requests");
        g_sim->control("POST", "/faults",
                       R"({"path_prefix":")" + orvtest::serverPath(*g_sim, "/management/emaps") +
                           R"(","method":"POST","count":1,)" + row.fault + "}");
        const QStringList before = s->getEMapIdList();
        const int rowsBefore = s->emapModel()->rowCount();
        QSignalSpy changed(s, &ZoltDataService::emapModelChanged);
        // The picture's copy goes into the e-maps' folder before the add is
        // sent; taken out, it goes again.
        const QDir folder = QFileInfo(QArdunEMap::imagePath(QStringLiteral("x"), QStringLiteral("png"))).absoluteDir();
        const QStringList files = folder.entryList(QDir::Files);
        const QString id = row.osm ? s->addOsmEMap(QString::fromLatin1(row.name), QString())
                                   : s->addEMap(QString::fromLatin1(row.name), picture, true, QString());
        EXPECT_EQ(QString(), id);
        // The request was answered before the add returned.
        EXPECT_EQ(QStringList{QStringLiteral("POST ")}, emapRequests());
        EXPECT_EQ(before, s->getEMapIdList());
        EXPECT_EQ(rowsBefore, s->emapModel()->rowCount());
        for (int i = 0; i < s->emapModel()->rowCount(); ++i) {
            auto* emap = qobject_cast<QArdunEMap*>(s->emapModel()->itemAt(i).value<QObject*>());
            ASSERT_NE(nullptr, emap);
            EXPECT_NE(QString::fromLatin1(row.name), emap->name());
        }
        // Whoever listened to the listing hears that it is gone again.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(files, folder.entryList(QDir::Files));
        const QString sent = postedEMapGuid();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(nullptr, s->getEMapById(sent));
        EXPECT_EQ(QString(), GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), sent));
        EXPECT_FALSE(s->accessright()->emapShowRight(sent));
        // Nothing still runs for it: no picture upload follows, no retry.
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(200);
        EXPECT_EQ(QStringList{QStringLiteral("POST ")}, emapRequests());
        g_sim->control("DELETE", "/faults");
    }

    // Taken again once the server takes it: the id, listed, the record and
    // its picture on the server before the call returns.
    g_sim->control("DELETE", "/requests");
    const QString id = s->addEMap(QStringLiteral("Accepted floor"), picture, true, QString());
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NE(nullptr, s->getEMapById(id));
    EXPECT_TRUE(modelHolds(s->getEMapById(id)));
    EXPECT_EQ((QStringList{QStringLiteral("POST "), QStringLiteral("PUT /") + id + QStringLiteral("/image")}),
              emapRequests());
    const QString osm = s->addOsmEMap(QStringLiteral("Accepted city"), QString());
    ASSERT_FALSE(osm.isEmpty());
    EXPECT_TRUE(modelHolds(s->getEMapById(osm)));
    // A save of the new e-map right after its add reaches the server, which
    // knows it already.
    s->getEMapById(osm)->setModified(true);
    EXPECT_TRUE(s->saveEMap(osm));
}

// Icons placed on an e-map the user may no longer save go back to the
// server's when the e-map right is taken away.
TEST_F(DataServiceEMaps, LosingTheEMapRightUndoesUnsavedIcons)
{
    ZoltDataService* s = ds();
    const QString id = s->addEMap(QStringLiteral("Roof"), picture, true, QString());
    QArdunEMap* emap = s->getEMapById(id);
    ASSERT_NE(nullptr, emap);
    emap->backupIconList();
    const qsizetype before = emap->icons().size();
    emap->addCameraIcon(QStringLiteral("icon-roof"), 0.25, 0.25, s->channelTable().firstKey(), 0, false, QRect());
    emap->setModified(true);
    s->onEmapManagementRightChanged(); // the right is still there
    EXPECT_TRUE(emap->modified());
    ASSERT_EQ(before + 1, emap->icons().size());

    ASSERT_TRUE(s->accessright()->setEmapManagementRight(false));
    EXPECT_FALSE(emap->modified());
    EXPECT_EQ(before, emap->icons().size());
    s->accessright()->setEmapManagementRight(true);
}

TEST_F(DataServiceEMaps, SavesTakenRefusedAndUnanswered)
{
    ZoltDataService* s = ds();
    const QString id = s->addEMap(QStringLiteral("Yard"), picture, true, QString());
    // The server knows the e-map only once its add has run; an update before
    // that is refused as an unknown id.
    QThreadPool::globalInstance()->waitForDone();
    QArdunEMap* emap = s->getEMapById(id);
    ASSERT_NE(nullptr, emap);
    const QString camera = s->channelTable().firstKey();
    QSignalSpy failed(s, &ZoltDataService::emapSaveFailed);

    // Taken: saved, the camera counts as placed, the edit backup dropped.
    emap->backupIconList();
    emap->addCameraIcon(QStringLiteral("icon-1"), 0.5, 0.5, camera, 0, false, QRect());
    emap->setModified(true);
    for (bool icons : {false, true}) {
        emap->setModified(true);
        EXPECT_TRUE(icons ? s->saveEMapIcons(id) : s->saveEMap(id));
        EXPECT_FALSE(emap->modified());
    }
    EXPECT_TRUE(emap->backupIcons().isEmpty());
    EXPECT_TRUE(s->getChannel(camera)->isInEmap());
    EXPECT_EQ(0, failed.count());
    EXPECT_EQ(2, emapRequests().filter(QStringLiteral("PATCH /") + id).size());

    // Refused: false, reported with the server's code, still modified.
    emap->setModified(true);
    addSaveFault(R"("kind":"server_error","status":403,"field":"error_code","value":"403")");
    EXPECT_FALSE(s->saveEMap(id));
    ASSERT_EQ(1, failed.count());
    EXPECT_EQ(id, failed.first().at(0).toString());
    EXPECT_NE(0u, failed.first().at(1).toUInt());
    EXPECT_TRUE(emap->modified());

    // Unanswered on a disconnected session: given up after 3 s, code 0. The
    // save is held unanswered until the test lets it go, so a wait for the
    // answer runs far past the bound.
    s->OnArdunDisconnected();
    ASSERT_TRUE(orvtest::waitFor([&] { return s->connectStatus() == ZoltDataService::Disconnected; }));
    addSaveFault(R"("kind":"silent")");
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(s->saveEMap(id));
    const qint64 ms = waited.elapsed();
    // The abandoned call ends now rather than holding the pool.
    g_sim->control("POST", "/stalls/release");
    s->OnArdunConnected();
    ASSERT_TRUE(orvtest::waitFor([&] { return s->connectStatus() == ZoltDataService::Connected; }));
    // The short bound, not the connected one (timers may fire 5 % early):
    // 3 s plus seconds for a loaded machine, well below the 10 s of a
    // connected session.
    EXPECT_GE(ms, 2500);
    EXPECT_LT(ms, 7000);
    ASSERT_EQ(2, failed.count());
    EXPECT_EQ(0u, failed.last().at(1).toUInt());
    EXPECT_TRUE(emap->modified());

    // Without such an e-map there is nothing to save.
    EXPECT_TRUE(s->saveEMap(QStringLiteral("no-such")));
}

TEST_F(DataServiceEMaps, AnEMapRemovedOrSavedAgainDuringItsSave)
{
    ZoltDataService* s = ds();
    const QString id = s->addEMap(QStringLiteral("Roof"), picture, true, QString());
    QThreadPool::globalInstance()->waitForDone();
    QPointer<QArdunEMap> emap = s->getEMapById(id);
    ASSERT_FALSE(emap.isNull());
    QSignalSpy failed(s, &ZoltDataService::emapSaveFailed);
    addSaveFault(R"("kind":"slow","delay":1)");
    emap->setModified(true);
    // A second save while the first waits answers false at once.
    int second = -1;
    QTimer::singleShot(200, s, [&] { second = s->saveEMap(id) ? 1 : 0; });
    // Removed while the save waits: the save touches it no more.
    QTimer::singleShot(400, s, [&] { s->removeEMap(id); });
    s->saveEMap(id);
    EXPECT_EQ(0, second);
    EXPECT_EQ(0, failed.count());
    EXPECT_EQ(nullptr, s->getEMapById(id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(emap.isNull());
}

TEST_F(DataServiceEMaps, RemovalDeletesThePictureAndFreesTheSubMaps)
{
    ZoltDataService* s = ds();
    const QString top = s->addEMap(QStringLiteral("Site"), picture, true, QString());
    const QString child = s->addOsmEMap(QStringLiteral("Block"), QString());
    const QString grandchild = s->addOsmEMap(QStringLiteral("Room"), QString());
    QArdunEMap* site = s->getEMapById(top);
    QArdunEMap* block = s->getEMapById(child);
    QArdunEMap* room = s->getEMapById(grandchild);
    ASSERT_TRUE(site && block && room);
    site->addEMapTreeIcon(QStringLiteral("t-1"), 0.1, 0.1, child);
    block->addEMapTreeIcon(QStringLiteral("t-2"), 0.1, 0.1, grandchild);
    block->setParentEmapGuid(top);
    block->setLevel(1);
    room->setParentEmapGuid(child);
    room->setLevel(2);
    const QString file = site->source();
    ASSERT_TRUE(QFileInfo::exists(file));
    QThreadPool::globalInstance()->waitForDone();
    g_sim->control("DELETE", "/requests");
    QSignalSpy removed(site, &QArdunEMap::removed);

    s->removeEMap(top);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(nullptr, s->getEMapById(top));
    ASSERT_EQ(1, removed.count());
    EXPECT_FALSE(removed.first().at(0).toBool()); // removed here, not by the server
    EXPECT_FALSE(s->accessright()->emapShowRight(top));
    EXPECT_EQ(0, block->level());
    EXPECT_EQ(QString(), block->parentEmapGuid());
    EXPECT_EQ(1, room->level());
    EXPECT_EQ(child, room->parentEmapGuid());
    ASSERT_TRUE(orvtest::waitFor([] { return emapRequests().size() == 1; }, 10000));
    EXPECT_EQ(QStringLiteral("DELETE /") + top, emapRequests().first());
    s->removeEMap(top); // again: nothing
    QThreadPool::globalInstance()->waitForDone();
    orvtest::pump(100);
    EXPECT_EQ(1, emapRequests().size());
}

namespace {

// A direct box (never initialised) whose first e-map update throws, as a
// call that runs out of memory copying a large picture would; later ones
// are taken.
class ThrowingEMapBox : public CAutonomy {
public:
    uint32_t UpdateEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override
    {
        if (updates++ == 0)
            throw std::runtime_error("update failed");
        return 0;
    }
    uint32_t AddEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override { return 0; }
    std::atomic<int> updates{0};
};

} // namespace

// Runs after the suite above has signed out: a save that left its wait by an
// exception does not keep the e-map marked as waiting, so the next save of
// the same e-map goes to the server instead of being refused for good.
TEST(DataServiceEMapSaveGuard, ASaveThatFailedLeavesTheEMapFreeToSaveAgain)
{
    ZoltDataService* s = ds();
    auto* box = new ThrowingEMapBox;
    s->adoptFederateBox(box);
    const QString id = s->addOsmEMap(QStringLiteral("Depot"), QString());
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_NE(nullptr, s->getEMapById(id));
    s->getEMapById(id)->setModified(true);
    EXPECT_ANY_THROW(s->saveEMap(id)); // handed on by the pool wrapped
    EXPECT_TRUE(s->getEMapById(id)->modified());
    EXPECT_TRUE(s->saveEMap(id)) << "the second save was refused as still waiting";
    EXPECT_EQ(2, box->updates.load());
    EXPECT_FALSE(s->getEMapById(id)->modified());
    s->removeEMap(id);
    s->releaseFederateBox();
    QThreadPool::globalInstance()->waitForDone();
    orvtest::pump(50);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
    });
}
