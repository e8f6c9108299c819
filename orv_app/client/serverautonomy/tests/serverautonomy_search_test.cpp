// The searches the server objects drive, against the simulator's demo server
// with its searches on: licence-plate support from the service table, plate
// queries page by page into the licence-plate control, the server's metadata
// types, the smart-search status check, and the reply size cap.
#include "dataservice_testsupport.h"
#include "search/tests/vendrarequests_testsupport.h"
#include "aiservices/aiservicetypes.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "serverautonomy/qardunautonomy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using ServiceSupport = ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj;

ArdunAgentData::ThirdPartyFunction fn(const char* name, const char* status, std::vector<std::string> caps)
{
    ArdunAgentData::ThirdPartyFunction f;
    f.name = name;
    f.status = status;
    f.capabilities = std::move(caps);
    return f;
}

// The demo server's table with the licence-plate and smart-search entries as given.
ServiceSupport table(const char* plateStatus, const char* smartStatus)
{
    ServiceSupport s;
    s.server_id = "standlone";
    s.services = {{"file_export", "", {fn("server_export_svc", "enable", {"export_file"})}},
                  {"license_plate_verifier", "", {fn("license_plate_verifier", plateStatus, {"query_metadata"})}},
                  {"ai_search", "", {fn("SmartSearch", smartStatus, {"motion_search_by_roi"})}}};
    return s;
}

int columnRequests()
{
    return orvtest::logisticsColumnRequests(*g_sim);
}

// True when the count settles at `expected` (a request goes out from the pool).
bool columnRequestsReach(int expected)
{
    if (!orvtest::waitFor([expected] { return columnRequests() >= expected; }, 10000))
        return false;
    orvtest::pump(200);
    return columnRequests() == expected;
}

void exportsControl(const QJsonObject& body)
{
    g_sim->control("POST", "/exports", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

QJsonArray received(const char* kind)
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    QJsonArray out;
    for (const QJsonValue& v : all.value("nvr1").toArray())
        if (v.toObject().value("kind").toString() == kind)
            out.append(v);
    return out;
}

QArdunSearchManager* searches()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager());
}

// The model's items, first row first.
QList<QArdunMetaDataItem*> rows(QArdunLicensePlateControl* c)
{
    QList<QArdunMetaDataItem*> out;
    for (int r = 0; r < c->metaDataModel()->rowCount(); ++r)
        out.append(qobject_cast<QArdunMetaDataItem*>(c->metaDataModel()->data(r).value<QObject*>()));
    return out;
}

class Searches : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        ASSERT_TRUE(searches());
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
        g_sim->control("DELETE", "/exports");
        searches()->licensePlateControl()->clearSearchParam();
    }
};

TEST_F(Searches, LicencePlateSupportFollowsTheServersTable)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    QArdunAutonomy* login = ds()->loginAutonomy();
    // The simulator's server announces the service.
    EXPECT_TRUE(plates->isSupported());
    QSignalSpy changed(plates, &QArdunLicensePlateControl::isSupportedChanged);
    struct Case {
        const char* status;
        bool supported;
        int signals_;
    } cases[] = {{"disable", false, 1}, {"uninstall", false, 0}, {"enable", true, 1}, {"enable", true, 0}};
    for (const Case& c : cases) {
        changed.clear();
        const ServiceSupport list = table(c.status, "enable");
        ASSERT_TRUE(login->updateServiceSupport(&list));
        EXPECT_EQ(c.supported, plates->isSupported()) << c.status;
        EXPECT_EQ(c.signals_, changed.count()) << c.status;
    }
}

// In a Center session any server that offers licence-plate search turns it
// on and none turns it off; each server's update asks the metadata control
// for its types and, for a logistics-box server, the logistics columns.
TEST_F(Searches, CenterSessionsOnlyTurnPlatesOnAndAskEachServerForItsTypes)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    QArdunMetaDataControl* meta = searches()->metaDataControl();
    QArdunAutonomy* login = ds()->loginAutonomy();
    meta->queryMetaDataType();
    ASSERT_TRUE(orvtest::waitFor([meta] { return meta->metaDataTypeReady(); }, 10000));
    const ServiceSupport off = table("disable", "enable");
    ServiceSupport on = table("enable", "enable");
    on.services.push_back({"vendra", "", {fn("vendra", "enable", {"logistics"})}});

    // Direct session: the server updated last decides; no type request.
    const int columnsBefore = columnRequests();
    ASSERT_TRUE(login->updateServiceSupport(&off));
    EXPECT_FALSE(plates->isSupported());
    EXPECT_TRUE(meta->metaDataTypeReady());
    EXPECT_TRUE(columnRequestsReach(columnsBefore));

    ds()->setIsFederate(true);
    auto back = qScopeGuard([&] {
        ds()->setIsFederate(false);
        ASSERT_TRUE(login->updateServiceSupport(&on));
    });
    ASSERT_TRUE(login->updateServiceSupport(&off));
    EXPECT_FALSE(plates->isSupported());
    EXPECT_FALSE(meta->metaDataTypeReady()); // asked again (a Center answers through its own box)
    EXPECT_TRUE(columnRequestsReach(columnsBefore));
    ASSERT_TRUE(login->updateServiceSupport(&on));
    EXPECT_TRUE(plates->isSupported());
    // Only where the server offers the logistics service are its columns asked.
    EXPECT_TRUE(columnRequestsReach(columnsBefore + 1));
    ASSERT_TRUE(login->updateServiceSupport(&off));
    EXPECT_TRUE(plates->isSupported()); // never turned off in a Center session
}

TEST_F(Searches, PlateQueryPagesDeliverTheServersReadsInOrderAndEnd)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    auto finished = [plates] { return plates->searchStatus() == QArdunSearchBaseControl::Finished; };

    // All of the Entrance camera's 150 reads ("SIM1…"), 99 a page.
    plates->queryMetaData("SIM1", {}, {}, 0, false, "", {});
    EXPECT_EQ(QArdunSearchBaseControl::Searching, plates->searchStatus());
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    EXPECT_EQ(150, plates->smartSearchTotalCount());
    ASSERT_EQ(99, plates->resultCount());
    const QString channel = rows(plates).front()->channelID();
    ASSERT_FALSE(channel.isEmpty());

    // The same camera by its scope gives the same reads; the next page
    // starts where the first ended, and after the last nothing is asked.
    plates->clearSearchParam();
    plates->queryMetaData("", {}, {}, 0, false, "Camera", {channel, channel});
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    ASSERT_EQ(99, plates->resultCount());
    plates->queryNextMetaData();
    EXPECT_EQ(QArdunSearchBaseControl::Searching, plates->searchStatus());
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    ASSERT_EQ(150, plates->resultCount());
    EXPECT_EQ(150, plates->smartSearchTotalCount());
    const int asked = received("plates").size();
    plates->queryNextMetaData();
    orvtest::pump(300);
    EXPECT_EQ(asked, received("plates").size());
    EXPECT_EQ(QArdunSearchBaseControl::Finished, plates->searchStatus());

    const QJsonArray queries = received("plates");
    ASSERT_GE(queries.size(), 3);
    EXPECT_EQ(QString("order_by=detect_time&guid=%1&limit=99").arg(channel),
              queries.at(queries.size() - 2).toObject().value("query").toString());
    EXPECT_EQ(QString("order_by=detect_time&guid=%1&limit=99&offset=99").arg(channel),
              queries.last().toObject().value("query").toString());

    // Each page comes oldest first and goes in at the top: the model holds
    // the newest first, every read once, the simulator's reads 0…149.
    const QList<QArdunMetaDataItem*> items = rows(plates);
    for (int i = 0; i < items.size(); ++i) {
        const int read = 149 - i; // read n is n minutes before the end
        SCOPED_TRACE(i);
        EXPECT_EQ(QString("SIM1%1").arg(149 - read, 3, 10, QChar('0')), items[i]->content());
        if (i > 0) {
            EXPECT_GT(items[i - 1]->timestamp(), items[i]->timestamp());
        }
        EXPECT_EQ(channel, items[i]->channelID());
        EXPECT_EQ("ALPR", items[i]->deviceType());
        EXPECT_EQ("Entrance", items[i]->deviceName());
    }
    const QString detail = items.back()->description();
    EXPECT_TRUE(detail.startsWith("Access: ")) << detail.toStdString();
    EXPECT_TRUE(detail.contains("Detect Area: Gate\r\n")) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith("\r\nSIM Entrance")) << detail.toStdString();

    // A time range selects the reads inside it.
    plates->clearSearchParam();
    const qint64 newest = items.front()->timestamp();
    plates->queryMetaData("", QDateTime::fromMSecsSinceEpoch(newest - 9 * 60000), QDateTime::fromMSecsSinceEpoch(newest),
                          0, true, "Camera", {channel});
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    EXPECT_EQ(10, plates->smartSearchTotalCount());
    EXPECT_EQ(10, plates->resultCount());
}

// The panel's remove drops one read at once; its refresh runs the stored
// query again from the first page, and does nothing while one runs.
TEST_F(Searches, PlateRefreshStartsOverAndRemovalDropsOneRead)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    auto finished = [plates] { return plates->searchStatus() == QArdunSearchBaseControl::Finished; };
    plates->queryMetaData("SIM1", {}, {}, 0, false, "", {});
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    plates->queryNextMetaData();
    ASSERT_TRUE(orvtest::waitFor([plates] { return plates->resultCount() == 150; }, 10000));
    const QString first = rows(plates).front()->guid();
    plates->removeMetaData(first);
    EXPECT_EQ(149, plates->resultCount());
    EXPECT_EQ(nullptr, plates->item(first));

    const int asked = received("plates").size();
    plates->requeryMetaData();
    EXPECT_EQ(QArdunSearchBaseControl::Searching, plates->searchStatus());
    EXPECT_EQ(0, plates->resultCount());
    plates->requeryMetaData(); // already searching: not sent twice
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    EXPECT_EQ(99, plates->resultCount());
    EXPECT_EQ(150, plates->smartSearchTotalCount());
    ASSERT_EQ(asked + 1, received("plates").size());
    EXPECT_EQ("order_by=detect_time&license_plate=SIM1&limit=99",
              received("plates").last().toObject().value("query").toString().toStdString());
}

TEST_F(Searches, APlateWithQuerySeparatorsStaysOnePlate)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    auto finished = [plates] { return plates->searchStatus() == QArdunSearchBaseControl::Finished; };
    const int before = received("plates").size();
    plates->queryMetaData("SIM1&limit=1#x", {}, {}, 0, false, "", {});
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    const QJsonArray queries = received("plates");
    ASSERT_EQ(before + 1, queries.size());
    EXPECT_EQ(QString("order_by=detect_time&license_plate=SIM1%26limit%3D1%23x&limit=99"),
              queries.last().toObject().value("query").toString());
    // No read carries that text: the typed separators did not shorten the page or the plate.
    EXPECT_EQ(0, plates->resultCount());
}

TEST_F(Searches, UnreadableOrFailedPlateAnswersFinishWithoutResults)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    auto finished = [plates] { return plates->searchStatus() == QArdunSearchBaseControl::Finished; };
    // The server's own refusal of a bad number.
    plates->queryMetaData("", {}, {}, 0, false, "", {});
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    ASSERT_GT(plates->resultCount(), 0);
    plates->clearSearchParam();
    ds()->loginAutonomy()->queryALPR("?order_by=detect_time&limit=x");
    ASSERT_TRUE(orvtest::waitFor([] { return received("plates").size() >= 2; }, 10000));
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    EXPECT_EQ(0, plates->resultCount());
    EXPECT_EQ(0, plates->smartSearchTotalCount());
}

// The main window's start of the searches: the signed-in server's metadata
// types, and its logistics-box columns only where it offers that service.
TEST_F(Searches, InitAsksForTheTypesAndTheColumnsOfALogisticsServer)
{
    QArdunMetaDataControl* meta = searches()->metaDataControl();
    QArdunVendraMetaDataControl* columns = searches()->vdMetaDataControl();
    QArdunAutonomy* login = ds()->loginAutonomy();
    ServiceSupport logistics = table("enable", "enable");
    logistics.services.push_back({"vendra", "", {fn("vendra", "enable", {"logistics"})}});
    const ServiceSupport plain = table("enable", "enable");
    auto back = qScopeGuard([&] { login->updateServiceSupport(&logistics); });
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        ASSERT_TRUE(login->updateServiceSupport(offered ? &logistics : &plain));
        const int before = columnRequests();
        searches()->init();
        EXPECT_FALSE(meta->metaDataTypeReady());
        ASSERT_TRUE(orvtest::waitFor([meta] { return meta->metaDataTypeReady(); }, 10000));
        EXPECT_EQ(QStringList({"All", "BOOKMARK", "GENERIC"}), meta->getMetaDataTypeList());
        EXPECT_TRUE(columnRequestsReach(offered ? before + 1 : before));
        if (offered) {
            ASSERT_TRUE(orvtest::waitFor([columns] { return columns->columnNameReady(); }, 10000));
            EXPECT_EQ("Box number", columns->getColumnName(QString(), "logisbox_no").toStdString());
        }
    }
}

TEST_F(Searches, MetaDataTypesAnswerTheServersSources)
{
    QArdunMetaDataControl* meta = searches()->metaDataControl();
    meta->queryMetaDataType();
    EXPECT_FALSE(meta->metaDataTypeReady());
    ASSERT_TRUE(orvtest::waitFor([meta] { return meta->metaDataTypeReady(); }, 10000));
    EXPECT_EQ(QStringList({"All", "BOOKMARK", "GENERIC"}), meta->getMetaDataTypeList());
    const QList<QArdunMetaDataType*> types = meta->metaDataSourceList();
    ASSERT_EQ(2, types.size());
    EXPECT_EQ("BOOKMARK", types[0]->dataType());
    EXPECT_EQ("Bookmark", types[0]->valutName());
    EXPECT_EQ("GENERIC", types[1]->dataType());
    EXPECT_EQ("generic", types[1]->zudavID());
    // Asking again clears the flag until the new answer.
    QSignalSpy ready(meta, &QArdunMetaDataControl::metaDataTypeReadyChanged);
    meta->queryMetaDataType();
    EXPECT_FALSE(meta->metaDataTypeReady());
    ASSERT_TRUE(orvtest::waitFor([meta] { return meta->metaDataTypeReady(); }, 10000));
    EXPECT_EQ(2, ready.count());
    EXPECT_EQ(2, meta->metaDataSourceList().size());
}

TEST_F(Searches, SmartSearchIsCheckedWhenTheServerStartsOfferingIt)
{
    QArdunAutonomy* login = ds()->loginAutonomy();
    QSmartSearchService* smart = login->smartSearch();
    ASSERT_TRUE(smart);
    // The sign-in's table offers it: the status check made it available.
    ASSERT_TRUE(orvtest::waitFor([smart] { return smart->available(); }, 10000));
    EXPECT_EQ("1.2.0", smart->currentVersion().toStdString());
    EXPECT_EQ("1.3.0", smart->latestVersion().toStdString());
    EXPECT_EQ(R"([{"main_function":"motion_search"}])", smart->functions().toStdString());

    QSignalSpy changed(smart, &QSmartSearchService::availableChanged);
    const ServiceSupport off = table("enable", "disable");
    ASSERT_TRUE(login->updateServiceSupport(&off));
    EXPECT_FALSE(smart->available());
    EXPECT_EQ(1, changed.count());
    orvtest::pump(300);
    const int checks = received("smartsearch").size();
    EXPECT_EQ(0, checks); // turning it off asks nothing

    // Offered again: one queued check, which makes it available again.
    const ServiceSupport on = table("enable", "enable");
    ASSERT_TRUE(login->updateServiceSupport(&on));
    EXPECT_FALSE(smart->available()); // the check is queued, not run inside the update
    ASSERT_TRUE(orvtest::waitFor([smart] { return smart->available(); }, 10000));
    EXPECT_EQ(2, changed.count());
    // The same table again changes nothing and asks nothing.
    ASSERT_TRUE(login->updateServiceSupport(&on));
    orvtest::pump(300);
    // One status check, then the task list that the new availability asks for.
    const QJsonArray asked = received("smartsearch");
    ASSERT_EQ(2, asked.size());
    EXPECT_EQ("getIvaInfo", asked.at(0).toObject().value("act").toString().toStdString());
    EXPECT_EQ("getTaskList", asked.at(1).toObject().value("act").toString().toStdString());
}

TEST_F(Searches, APlateReplyOverTheCapIsRefusedNotDelivered)
{
    QArdunLicensePlateControl* plates = searches()->licensePlateControl();
    auto finished = [plates] { return plates->searchStatus() == QArdunSearchBaseControl::Finished; };
    // Just under the cap is delivered; just over it never reaches the control.
    struct Case {
        qint64 pad;
        bool delivered;
    } cases[] = {{QArdunAutonomy::MaxReplyBytes - 64 * 1024, true}, {QArdunAutonomy::MaxReplyBytes + 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        plates->clearSearchParam();
        exportsControl({{"server", "nvr1"}, {"plate_pad", double(c.pad)}});
        const int before = received("plates").size();
        plates->queryMetaData("SIM2", {}, {}, 0, false, "", {});
        ASSERT_TRUE(orvtest::waitFor([&] { return received("plates").size() > before; }, 10000));
        if (c.delivered) {
            ASSERT_TRUE(orvtest::waitFor(finished, 20000));
            EXPECT_EQ(40, plates->resultCount());
        } else {
            orvtest::pump(3000);
            EXPECT_EQ(QArdunSearchBaseControl::Searching, plates->searchStatus());
            EXPECT_EQ(0, plates->resultCount());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo_lpr", g_sim);
}
