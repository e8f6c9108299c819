// The AI service object without a server: service-list entries, status
// rules, detection areas, version order, and the face pictures' crop and
// folder cleanup.
#include "aiservices/aiserviceinfo.h"
#include "appstate/globaldata.h"
#include "aiservices/qaiservice.h"

#include <QDateTime>

#include <cmath>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Input that does not parse gives an empty object instead of an error, so a typo in a row's JSON
// would show up as wrong default values in the checks.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// A missing "data" object and an empty status are different cases. Without "data" the status stays
// empty, with "data" but no "status" key it becomes "enable", and an explicit null reads as empty.
// Values of the wrong JSON type fall back to the default: the number 5 as task_status gives "",
// the string "7" as status_code gives 0.
TEST(AiServiceInfo, EntriesGiveTheirFieldsAndDefaults)
{
    struct Row {
        const char* json;
        const char* status;
        const char* taskStatus;
        int statusCode;
        bool isArea;
        // Put together as name (hardware@address), so a "data" object with none of the three still
        // gives " (@)", while an entry without "data" gives an empty text. The name "A%1" holds a
        // placeholder on purpose of the check: filling the parts in one after another would put
        // the hardware into the name.
        const char* provider;
    } rows[] = {
        {R"({"subj_name":"a.b.c.d","type":"HumanDetection"})", "", "", 0, true, ""},
        {R"({"type":"CrossLineDetection","data":{"version":" 2.4 "}})", "enable", "", 0, false, " (@)"},
        {R"({"type":"","data":{"status":null,"task_status":5,"status_code":"7"}})", "", "", 0, true, " (@)"},
        {R"({"data":{"status":"disable","task_status":"waiting","status_code":3,
             "app_display_name":"A%1","hardware_info":"H","address":"x"}})", "disable", "waiting", 3, true,
         "A%1 (H@x)"},
    };
    for (const Row& r : rows) {
        // Filled by fromJson with the entry's raw "data" object; it stays empty for an entry that
        // has none, as in the first row.
        QJsonObject data;
        const AiServiceInfo info = AiServiceInfo::fromJson(parse(r.json), data);
        EXPECT_EQ(r.status, info.status.toStdString()) << r.json;
        EXPECT_EQ(r.taskStatus, info.taskStatus.toStdString()) << r.json;
        EXPECT_EQ(r.statusCode, info.statusCode) << r.json;
        EXPECT_EQ(r.isArea, info.isArea) << r.json;
        EXPECT_EQ(r.provider, info.provider.toStdString()) << r.json;
        EXPECT_EQ(parse(r.json)["data"].toObject(), data) << r.json;
    }
    // The second row's version is " 2.4 " with blanks around it, so this also checks that the text
    // is trimmed.
    QJsonObject data;
    EXPECT_EQ("2.4", AiServiceInfo::fromJson(parse(rows[1].json), data).version.toStdString());
}

// The ids are taken by position, and just from a subject of exactly four dot-separated parts:
// "iva.sub.p1.s1" gives provider "p1" and service "s1". Three, five or one part give two empty
// ids, not a partial result.
TEST(AiService, SubjectPartsGiveProviderAndServiceIds)
{
    struct Row {
        const char* subject;
        const char* provider;
        const char* service;
    } rows[] = {{"iva.sub.p1.s1", "p1", "s1"}, {"a.b.c", "", ""}, {"a.b.c.d.e", "", ""}, {"plain", "", ""}};
    for (const Row& r : rows) {
        AiServiceInfo info;
        info.subject = r.subject;
        QAiService s(info, nullptr, nullptr);
        EXPECT_EQ(r.provider, s.providerID().toStdString()) << r.subject;
        EXPECT_EQ(r.service, s.serviceID().toStdString()) << r.subject;
    }
}

// A task status that is not empty outranks the plain status: exactly "terminated" gives "disable",
// the other words tried give "enable" even against a "disable". With an empty task status the
// plain status is taken over unchanged, including its case, and an empty one leaves the service
// not enabled.
TEST(AiService, StatusRules)
{
    struct Row {
        const char* taskStatus;
        const char* status;
        const char* expectedStatus;
        bool enabled;
    } rows[] = {
        {"waiting", "disable", "enable", true},
        {"MS_CONNECTED", "", "enable", true},
        {"terminated", "enable", "disable", false},
        {"TERMINATED", "enable", "enable", true}, // the word is case-sensitive
        {"", "ENABLE", "ENABLE", true},
        {"", "", "", false},
    };
    for (const Row& r : rows) {
        // A fresh service for each row, so that neither the status nor the signal counts carry
        // over from the row before.
        QAiService s;
        AiServiceInfo info;
        info.taskStatus = r.taskStatus;
        info.status = r.status;
        QSignalSpy statusSpy(&s, &QAiService::statusChanged);
        QSignalSpy taskSpy(&s, &QAiService::taskStatusChanged);
        const bool changed = s.applyServiceInfo(info);
        EXPECT_EQ(r.expectedStatus, s.status().toStdString()) << r.taskStatus << "/" << r.status;
        EXPECT_EQ(r.enabled, s.enabled()) << r.taskStatus << "/" << r.status;
        // Ties the return value to the signals: true exactly when statusChanged or
        // taskStatusChanged went out. It has to be read before the second apply below, which uses
        // the same spies.
        EXPECT_EQ(changed, statusSpy.size() + taskSpy.size() > 0) << r.taskStatus << "/" << r.status;
        EXPECT_FALSE(s.applyServiceInfo(info)) << "the same entry twice changes nothing";
    }
}

// setDetectArea reports a drawing change by its return value and does not emit detectAreasChanged
// itself. The caller collects these results and passes them to removeDetectAreasExcept, which
// signals once for the whole update.
TEST(AiService, DetectAreasReportDrawingChangesAndGoWhenNotListed)
{
    QAiService s;
    QSignalSpy areas(&s, &QAiService::detectAreasChanged);
    const QList<QPointF> line{{0, 0}, {1, 1}};
    EXPECT_TRUE(s.setDetectArea("a", "A", line, QAiDetectArea::Line, QColor("#FFA500")));
    EXPECT_TRUE(s.isArea());
    EXPECT_TRUE(s.setDetectArea("b", "B", line, QAiDetectArea::AreaInside, QColor("#00A5FF")));
    EXPECT_FALSE(s.isArea());
    // The spy sits on the object made by the first call. That it sees the rename shows that a
    // known id updates the existing area in place, so pointers held by others stay usable.
    QSignalSpy names(s.detectArea("a"), &QAiDetectArea::nameChanged);
    EXPECT_FALSE(s.setDetectArea("a", "renamed", line, QAiDetectArea::Line, QColor("#FFA500")))
        << "a name alone is no drawing change";
    EXPECT_EQ(1, names.size());
    // First a moved end point alone, then a new colour alone: either one is enough to count as a
    // drawing change.
    EXPECT_TRUE(s.setDetectArea("a", "renamed", {{0, 0}, {1, 0.5}}, QAiDetectArea::Line, QColor("#FFA500")));
    EXPECT_TRUE(s.setDetectArea("a", "renamed", {{0, 0}, {1, 0.5}}, QAiDetectArea::Line, QColor("#000000")));

    s.removeDetectAreasExcept({"a", "b"}, false);
    EXPECT_EQ(0, areas.size()) << "nothing went, nothing to tell";
    // Nothing is removed here either; the true flag alone, meaning that something changed earlier,
    // brings the signal.
    s.removeDetectAreasExcept({"a", "b"}, true);
    EXPECT_EQ(1, areas.size());
    s.removeDetectAreasExcept({"b"}, false);
    EXPECT_EQ(2, areas.size());
    ASSERT_EQ(1, s.detectAreas().size());
    EXPECT_EQ("b", s.detectAreas()[0]->id().toStdString());

    QAiDetectArea* b = s.detectArea("b");
    QSignalSpy inbound(b, &QAiDetectArea::inboundChanged);
    s.setDetectAreaCounts("b", 3, 4, 5);
    // Equal counts again and an unknown id must both pass silently, which is why the inbound
    // signal is counted once below.
    s.setDetectAreaCounts("b", 3, 4, 5);
    s.setDetectAreaCounts("missing", 1, 1, 1);
    EXPECT_EQ(1, inbound.size());
    EXPECT_EQ(4, b->outbound());
    EXPECT_EQ(5, b->num());
}

// applyRttSettings returns whether the set of counters changed, by id or name, and not whether
// their figures did. New figures reach the user through counterLabelChanged alone.
TEST(AiDetectArea, CounterLabelAndSettingChanges)
{
    QAiDetectArea a;
    QSignalSpy label(&a, &QAiDetectArea::counterLabelChanged);
    const QJsonArray one = QJsonDocument::fromJson(R"([{"setting_id":"s1","name":"Today","summary":6},
        {"setting_id":"","name":"Ghost","summary":1},
        {"setting_id":"s2","name":"Week","summary":40}])").array();
    EXPECT_TRUE(a.applyRttSettings(one)) << "the first set after creation";
    EXPECT_EQ("Today: 6\nWeek: 40", a.counterLabel().toStdString()) << "rows without an id are skipped";
    QJsonArray edited = one;
    // toObject() returns a copy, so the edited object has to be written back into the array; the
    // array "one" keeps its old values.
    QJsonObject first = edited[0].toObject();
    first["summary"] = 7;
    edited[0] = first;
    EXPECT_FALSE(a.applyRttSettings(edited)) << "same counters, other figures";
    EXPECT_EQ("Today: 7\nWeek: 40", a.counterLabel().toStdString());
    EXPECT_FALSE(a.applyRttSettings(edited));
    EXPECT_EQ(2, label.size()) << "an unchanged label is not signalled";
    first["name"] = "Heute";
    edited[0] = first;
    EXPECT_TRUE(a.applyRttSettings(edited)) << "a renamed counter";
    EXPECT_FALSE(a.applyRttSettings(QJsonDocument::fromJson(R"([{"setting_id":"s1","name":"Heute"},
        {"setting_id":"s2","name":"Week","summary":40}])").array()))
        << "a missing summary reads as 0";
    EXPECT_EQ("Heute: 0\nWeek: 40", a.counterLabel().toStdString());
    // The row has a name but no setting_id, so it is skipped. Going from two counters to none is a
    // change of the set, hence true.
    EXPECT_TRUE(a.applyRttSettings(QJsonArray{QJsonObject{{"name", "x"}}}));
    EXPECT_EQ("", a.counterLabel().toStdString()) << "no usable row: empty label";
}

// Segments compare as numbers from the left, so 2.10 is above 2.2.0 because 10 > 2. When one
// version is the start of the other, the longer one is higher, even if the rest is zeros: 2.2 is
// below 2.2.0. The result is exactly -1, 0 or 1.
TEST(AiService, VersionOrder)
{
    struct Row {
        const char* a;
        const char* b;
        int order;
    } rows[] = {
        {"2.2", "2.2.0", -1},   {"2.10", "2.2.0", 1},       {"2.1.9", "2.2.0", -1}, {"2.2.0", "2.2.0", 0},
        {"beta", "2.2.0", -1},  {"2.9.0.1770", "2.9.0.1771", -1}, {"2.9", "2.9.0.1770", -1},
        {"2.9.0.1770.0", "2.9.0.1770", 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.order, QAiService::compareVersions(QAiService::parseVersion(r.a), QAiService::parseVersion(r.b)))
            << r.a << " vs " << r.b;
}

TEST(AiService, MinimumClientVersionAgainstThisBuild)
{
    const QString client = QString::fromLatin1(GlobalData::kAppVersion);
    QStringList parts = client.split('.');
    // Two leading segments are used as a lower minimum below; with fewer than three in the client
    // version that row would merely repeat the client version itself.
    ASSERT_GE(parts.size(), 3) << client.toStdString();
    QStringList above = parts;
    // For a client 2.9.0.1770 this gives 2.9.0.1771, the smallest step that makes the client too
    // old.
    above.last() = QString::number(above.last().toInt() + 1);
    struct Row {
        QString minimum;
        bool tooOld;
    } rows[] = {
        {above.join('.'), true},                  // one above in the last segment
        {client, false},                          // equal
        {parts.mid(0, 2).join('.'), false},       // only the two leading segments
        {QString(), false},                       // no minimum
        {client + QStringLiteral(".0"), true},    // an extra trailing zero orders higher
        {QStringLiteral("  ") + client + QStringLiteral(" "), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.tooOld, QAiService::clientTooOld(client, r.minimum.trimmed())) << r.minimum.toStdString();
}

// The longer side grows by 1.2 and the shorter by 1.5 around the same centre. A box of 200 x 100
// pixels at (400, 400) becomes 240 x 150 at (380, 375). The growth stops at the nearer border for
// both directions: the corner box touches the right and bottom edges, so it does not grow to the
// left or upwards either.
TEST(FacePicture, CropGrowsTheBoxLessAlongItsLongerSideAndNotPastTheBorders)
{
    struct Row {
        QRectF box;
        QSize image;
        QRect crop;
    } rows[] = {
        {{0.4, 0.4, 0.2, 0.1}, {1000, 1000}, {380, 375, 240, 150}}, // wide: 1.2 across, 1.5 down
        {{0.4, 0.4, 0.1, 0.2}, {1000, 1000}, {375, 380, 150, 240}}, // tall
        {{0.0, 0.3, 1.0, 0.2}, {640, 480}, {0, 120, 640, 144}},     // full width: no extra width
        {{0.75, 0.75, 0.25, 0.25}, {640, 480}, {480, 360, 160, 120}}, // in the corner: no room
        // A server's wild numbers give nothing to crop, and no overflow.
        {{-1e300, 0.2, 1e300, 0.2}, {640, 480}, {}},
        {{std::nan(""), 0.2, 0.2, 0.2}, {640, 480}, {}},
    };
    for (const Row& r : rows) {
        const QRect crop = QAiService::faceCropRect(r.box, r.image);
        // A row with {} as its crop stands for a refused box. Any empty rectangle will do there,
        // its position does not matter.
        if (r.crop.isNull())
            EXPECT_TRUE(crop.isEmpty()) << r.box.x() << "," << r.box.y();
        else
            EXPECT_EQ(r.crop, crop) << r.box.x() << "," << r.box.y();
    }
}

TEST(FacePicture, FolderCleanupKeepsTheHundredNewestAndDropsFilesBeforeTheEarliestTime)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    auto make = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Padded to three digits so that the order by name equals the order by age, which the
            // check for f020.jpg relies on.
            QFile f(dir.filePath(QString("f%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            // The byte must be on its way to the file before the time is set; written out later,
            // at close, it would set the modification time back to the present.
            ASSERT_TRUE(f.flush());
            // f000 is the oldest, one minute apart.
            ASSERT_TRUE(f.setFileTime(now.addSecs(-60 * (count - i)), QFileDevice::FileModificationTime));
        }
    };
    make(120);
    // An earliest time of 0 sets no age limit, so just the count applies: 120 files less the 100
    // kept makes 20 removed, f000 to f019.
    EXPECT_EQ(20, QAiService::cleanFaceCacheDir(dir.path(), 0));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(100, left.size());
    EXPECT_EQ("f020.jpg", left.front().toStdString());
    EXPECT_EQ(0, QAiService::cleanFaceCacheDir(dir.path(), 0));
    // Earliest time five minutes ago: what is older than six minutes goes,
    // though fewer than 100 remain.
    EXPECT_EQ(94, QAiService::cleanFaceCacheDir(dir.path(), now.addSecs(-300).toMSecsSinceEpoch()));
    // File i is 120 - i minutes old, so f114 to f119 are left, six to one minutes old.
    EXPECT_EQ(6, QDir(dir.path()).entryList(QDir::Files).size());
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests register themselves before main starts, so the one defined below main runs as well.
    return RUN_ALL_TESTS();
}
// The area's line type and point list are known to the meta-type system by
// name from the start, before any area was made or read.
TEST(AiDetectArea, TypesOfItsPropertiesAreKnownByName)
{
    // An unknown name gives an invalid meta type, which equals no real one, so a missing
    // registration fails here.
    EXPECT_EQ(QMetaType::fromType<QAiDetectArea::LineType>(), QMetaType::fromName("QAiDetectArea::LineType"));
    EXPECT_EQ(QMetaType::fromType<QList<QPointF>>(), QMetaType::fromName("QList<QPointF>"));
}
