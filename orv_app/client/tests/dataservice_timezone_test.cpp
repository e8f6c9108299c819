// The server's time zone: the alias table, the resolver's steps, the slot a
// Time_Information notice queues (display zone, server clock, date patterns)
// and the zone of a real session on the simulator, back to this computer's
// zone at logout.
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "clienttestsupport.h"
#include "dataservice/timezonealiases.h"
#include "dataservice/zoltdataservice.h"

#include <QSet>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

struct TimeInfo {
    const char* path;
    const char* display;
    bool daylightSaving;
    qint64 serverTime;
    int dateFormatIndex;
};

// Hands the time information to the service as a box thread does and lets
// the queued slot run.
void push(const TimeInfo& t)
{
    ArdunServerInfo r;
    r.notice_reason.type = int(NoticeType::Time_Information);
    auto& info = r.system_information.time_information;
    info.timezone_path = t.path;
    info.time_zone = t.display;
    info.daylight_saving = t.daylightSaving;
    info.server_gmt_time = t.serverTime;
    info.dateformatindex = t.dateFormatIndex;
    std::thread th([&] { ds()->OnFederateBoxDataReady(&r); });
    th.join();
    orvtest::pump(30);
}

const qint64 kJuly2024 = QDateTime(QDate(2024, 7, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
const qint64 kJanuary2024 = QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();

} // namespace

// First in the program, so that the two threads are the table's first users.
TEST(TimeZoneAliases, TwoThreadsGetTheSameFullTable)
{
    const QMap<QByteArray, QByteArray>* seen[2] = {nullptr, nullptr};
    qsizetype sizes[2] = {0, 0};
    std::thread a([&] {
        seen[0] = &timeZoneAliasTable();
        sizes[0] = seen[0]->size();
    });
    std::thread b([&] {
        seen[1] = &timeZoneAliasTable();
        sizes[1] = seen[1]->size();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(sizes[0], 208);
    EXPECT_EQ(sizes[1], 208);
}

TEST(TimeZoneAliases, EveryAliasLeadsToAZoneThisClientKnows)
{
    const auto& table = timeZoneAliasTable();
    QSet<QByteArray> targets;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        targets.insert(it.value());
        EXPECT_TRUE(QTimeZone(it.value()).isValid()) << it.value().constData();
    }
    EXPECT_EQ(targets.size(), 105);
    for (const QByteArray& t : targets)
        EXPECT_FALSE(table.contains(t)) << "target is also a key: " << t.constData();

    const std::pair<const char*, const char*> rows[] = {
        {"UTC", "Etc/UTC"},
        {"Zulu", "Etc/UTC"},
        {"W-SU", "Europe/Moscow"},
        {"US/Pacific-New", "America/Los_Angeles"},
        {"US/East-Indiana", "America/Indiana/Indianapolis"},
        {"Africa/Asmera", "Africa/Nairobi"},
        {"Africa/Asmara", "Africa/Nairobi"},
        {"America/St_Thomas", "America/Port_of_Spain"},
        {"Asia/Calcutta", "Asia/Kolkata"},
        {"Asia/Israel", "Asia/Jerusalem"},
        {"Etc/GMT-0", "Etc/GMT"},
        {"GMT-0", "Etc/GMT"},
    };
    for (const auto& [alias, canonical] : rows)
        EXPECT_EQ(table.value(alias), QByteArray(canonical)) << alias;
    int caribbean = 0;
    for (const QByteArray& v : table)
        caribbean += v == "America/Port_of_Spain";
    EXPECT_EQ(caribbean, 14);
    EXPECT_FALSE(table.contains("asia/calcutta"));
    EXPECT_FALSE(table.contains("Europe/London"));
}

TEST(ServerTimeZone, ResolverSteps)
{
    struct Row {
        const char* id;
        const char* display;
        const char* zone;    // expected id, or nullptr for a fixed offset / invalid
        int fixedOffset;     // with zone == nullptr: seconds, or INT_MIN for invalid
        const char* warning; // nullptr: no warning at all
    };
    const Row rows[] = {
        {"Asia/Taipei", "(GMT+08:00) Taipei", "Asia/Taipei", 0, nullptr},
        // Names this platform's database may lack come through the table.
        {"US/Pacific-New", "", "America/Los_Angeles", 0, nullptr},
        {"Asia/Israel", "", "Asia/Jerusalem", 0, nullptr},
        {"/usr/share/zoneinfo/Asia/Tokyo", "(GMT+09:00) Osaka", "Asia/Tokyo", 0, nullptr},
        {"/share/zoneinfo/Asia/Calcutta", "", "Asia/Kolkata", 0, nullptr},
        {"/data/tz/Region/UTC", "(GMT+08:00) Taipei", "UTC", 0, nullptr},
        {"/etc/zoneinfo/Nowhere/Atlantis", "(GMT+08:00) Taipei", nullptr, 28800,
         "server tz path unrecognized, fall back to fixed offset:"},
        {"", "UTC-03:30 Newfoundland", nullptr, -12600, "server tz path unrecognized, fall back to fixed offset:"},
        {"Nowhere", "(GMT+15:00) Line", nullptr, INT_MIN, "server tz display offset out of range, drop to client tz:"},
        {"Nowhere", "(GMT+05:60) Odd", nullptr, INT_MIN, "server tz display offset out of range, drop to client tz:"},
        {"Nowhere/", "no offset here", nullptr, INT_MIN, nullptr},
        {"asia/taipei", "", nullptr, INT_MIN, nullptr},
    };
    for (const Row& row : rows) {
        orvtest::LogCapture warnings(QtWarningMsg);
        const QTimeZone z = ZoltDataService::resolveServerTimeZone(row.id, row.display);
        SCOPED_TRACE(std::string(row.id) + " | " + row.display);
        if (row.zone) {
            // The platform may carry the old name itself: the same clock
            // in winter and summer is what counts.
            ASSERT_TRUE(z.isValid());
            const QTimeZone expected(row.zone);
            for (qint64 t : {kJanuary2024, kJuly2024}) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc());
                EXPECT_EQ(z.offsetFromUtc(at), expected.offsetFromUtc(at));
            }
        } else if (row.fixedOffset != INT_MIN) {
            ASSERT_TRUE(z.isValid());
            EXPECT_EQ(z.offsetFromUtc(QDateTime::currentDateTimeUtc()), row.fixedOffset);
            EXPECT_FALSE(z.hasDaylightTime());
        } else {
            EXPECT_FALSE(z.isValid());
        }
        if (row.warning)
            EXPECT_TRUE(warnings.count(QString::fromLatin1(row.warning)) > 0);
        else
            EXPECT_EQ(warnings.size(), 0);
    }
}

TEST(ServerTimeZone, NoticeInstallsZoneClockAndDatePatterns)
{
    GlobalData* gd = GlobalData::instance();
    ZoltDataService* s = ds();
    // A handler that reads server information while the zone changes must
    // not find the record locked.
    int reads = 0;
    QObject guard;
    QObject::connect(gd, &GlobalData::timeZoneChanged, &guard, [&] {
        s->isServerCapabilityEnabled(QStringLiteral("anything"));
        ++reads;
    });
    QSignalSpy zoneChanged(gd, &GlobalData::timeZoneChanged);
    QSignalSpy formatChanged(s, &ZoltDataService::dateFormatChanged);

    push({"/usr/share/zoneinfo/Asia/Tokyo", "(GMT+09:00) Tokyo", false, kJuly2024, 3});
    EXPECT_EQ(gd->displayTimeZone().id(), QByteArray("Asia/Tokyo"));
    EXPECT_EQ(zoneChanged.count(), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(s->serverTimeZoneText(), QByteArray("(GMT+09:00) Tokyo"));
    EXPECT_EQ(s->dateFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(s->monthFormat(), QStringLiteral("yyyy-MM"));
    EXPECT_EQ(formatChanged.count(), 1);
    // The server's clock moves on from what it reported, in its own zone.
    const QDateTime clock = s->getServerTime();
    EXPECT_LE(qAbs(clock.toSecsSinceEpoch() - kJuly2024), 2);
    EXPECT_EQ(clock.timeZone().id(), QByteArray("Asia/Tokyo"));

    // Summer in Berlin: with daylight saving on the zone itself, switched off
    // on the server the zone's standard offset all year.
    push({"Europe/Berlin", "(GMT+01:00) Berlin", true, kJuly2024, 3});
    EXPECT_EQ(gd->displayTimeZone().id(), QByteArray("Europe/Berlin"));
    push({"Europe/Berlin", "(GMT+01:00) Berlin", false, kJuly2024, 3});
    EXPECT_FALSE(gd->displayTimeZone().hasDaylightTime());
    EXPECT_EQ(gd->displayTimeZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(kJuly2024)), 3600);
    // In winter the flag does not matter.
    push({"Europe/Berlin", "(GMT+01:00) Berlin", false, kJanuary2024, 3});
    EXPECT_EQ(gd->displayTimeZone().id(), QByteArray("Europe/Berlin"));
    EXPECT_EQ(formatChanged.count(), 1);

    // Nothing usable: this computer's zone, and the server clock in it.
    {
        orvtest::LogCapture warnings(QtWarningMsg);
        push({"Nowhere", "(GMT+15:00) Line", false, kJanuary2024, 3});
        EXPECT_TRUE(warnings.count(QStringLiteral("invalid server tz")) > 0);
    }
    EXPECT_EQ(gd->displayTimeZone(), GlobalData::systemTimeZone());
    EXPECT_EQ(s->getServerTime().timeZone(), GlobalData::systemTimeZone());
    EXPECT_EQ(zoneChanged.count(), 5);
    EXPECT_EQ(reads, 5);
}

TEST(ServerTimeZone, DatePatternTable)
{
    struct Row {
        int index;
        const char* month;
        const char* date;
    };
    const Row rows[] = {
        {1, "yyyy/MM", "yyyy/MM/dd"}, {2, "yyyy.MM", "yyyy.MM.dd"},  {3, "yyyy-MM", "yyyy-MM-dd"},
        {4, "MM/yyyy", "MM/dd/yyyy"}, {5, "MM.yyyy", "MM.dd.yyyy"},  {6, "MM-yyyy", "MM-dd-yyyy"},
        {7, "MM/yyyy", "dd/MM/yyyy"}, {8, "MM.yyyy", "dd.MM.yyyy"},  {9, "MM-yyyy", "dd-MM-yyyy"},
        {0, "MM/yyyy", "dd/MM/yyyy"}, {10, "MM/yyyy", "dd/MM/yyyy"}, {-1, "MM/yyyy", "dd/MM/yyyy"},
    };
    ZoltDataService* s = ds();
    for (const Row& row : rows) {
        push({"Etc/UTC", "(GMT+00:00) UTC", false, kJanuary2024, row.index});
        EXPECT_EQ(s->monthFormat(), QString::fromLatin1(row.month)) << row.index;
        EXPECT_EQ(s->dateFormat(), QString::fromLatin1(row.date)) << row.index;
    }
    // From 7 to the default nothing changes, so nothing is announced.
    push({"Etc/UTC", "", false, kJanuary2024, 7});
    QSignalSpy formatChanged(s, &ZoltDataService::dateFormatChanged);
    push({"Etc/UTC", "", false, kJanuary2024, 0});
    EXPECT_EQ(formatChanged.count(), 0);
    push({"Etc/UTC", "", false, kJanuary2024, 4});
    EXPECT_EQ(formatChanged.count(), 1);
}

TEST(ServerTimeZone, SessionTakesTheServersZoneUntilLogout)
{
    GlobalData* gd = GlobalData::instance();
    ZoltDataService* s = ds();
    gd->setDisplayTimeZone(GlobalData::systemTimeZone());
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    // The demo server's start-up time information names Etc/UTC.
    EXPECT_TRUE(orvtest::waitFor([&] { return gd->displayTimeZone().id() == "Etc/UTC"; }, 5000));

    // A server whose zone changes says so in a pushed notice.
    QSignalSpy zoneChanged(gd, &GlobalData::timeZoneChanged);
    const std::string body =
        R"({"server":"nvr1","type":17,"body":{"system_information":{"time_information":)"
        R"({"time_zone":"(GMT+05:30) Chennai","timezone_path":"/usr/share/zoneinfo/Asia/Calcutta",)"
        R"("daylight_saving":false,"server_gmt_time":)" +
        std::to_string(kJanuary2024) + R"(,"dateformatindex":1}}}})";
    g_sim->control("POST", "/notices", body);
    // Asia/Calcutta, or Asia/Kolkata where the platform lacks the old name.
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return gd->displayTimeZone().offsetFromUtc(QDateTime::currentDateTimeUtc()) == 19800; }, 5000));
    EXPECT_EQ(s->dateFormat(), QStringLiteral("yyyy/MM/dd"));
    EXPECT_GE(zoneChanged.count(), 1);

    const int before = int(zoneChanged.count());
    s->logout();
    EXPECT_EQ(gd->displayTimeZone(), GlobalData::systemTimeZone());
    EXPECT_GT(zoneChanged.count(), before);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
