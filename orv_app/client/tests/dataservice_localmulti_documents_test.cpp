// The view and e-map documents of the local multi-server mode: written from
// real view and e-map objects (every cell type, every icon type the e-map
// holds), the keys each type writes, read back into the same records
// (written again they give the same document), texts cut to their fields at
// a character boundary, each broken document's log line with nothing handed
// over, the first stored server of a channel, and through the data service:
// an e-map added in the mode is stored in the login profile and comes back
// when the mode is entered again.
#include "dataservice_testsupport.h"

#include "clienttestsupport.h"
#include "discovery/localmultiservercontrol.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using orvtest::waitFor;
using Control = QLocalMultiServerControl;
using View = ArdunAgentData::UserAddedResource::View;
using EMap = ArdunAgentData::UserAddedResource::EMap;

namespace {

// Handed to the runner in main; the tests below do not use it directly.
std::unique_ptr<orvsim::Simulator> g_sim;

// The only channel for which host() knows a server. Cells with this channel should therefore be
// written with kServer as their autonomy_guid.
constexpr char kCamera[] = "CAMERA-0001";
constexpr char kServer[] = "SERVER-GUID-1";

// Fills the fields of all cell types at once, whatever the type asked for. The keys found in the
// document then show what the writer picks for a type, not merely which fields happened to be set.
// The row stays at its default.
std::shared_ptr<View::CellObj> cell(int type, int col, const char* guid)
{
    auto c = std::make_shared<View::CellObj>();
    c->cell_type = type;
    c->col = col;
    c->col_span = c->row_span = 1;
    c->guid = guid;
    c->channel_guid = kCamera;
    c->stream_idx = 1;
    c->camera_source = 2;
    c->keep_aspect_ratio = true;
    c->ai_service_subject = "iva.sub.1";
    c->action_icons = R"([{"id":"snapshot"}])";
    // These four fractions are exact in binary, so writing them as JSON and reading them back
    // cannot round them.
    c->x = 0.25;
    c->y = 0.5;
    c->w = 0.125;
    c->h = 0.0625;
    c->parent_guid = "PARENT-CELL";
    c->parent_cell_guid = "PARENT-CELL";
    c->emap_guid = "EMAP-0001";
    c->fisheye_view_type = 3;
    c->dewarp_method = 2;
    // Each entry differs from the others, the third being {2, 2.5, 1}, so a swapped or repeated
    // entry would be a different list.
    for (size_t i = 0; i < c->ptz_list.size(); ++i)
        c->ptz_list[i] = {double(i), double(i) + 0.5, 1.0};
    c->url = "https://example.com/page";
    c->isCustomizeTitle = true;
    c->customizeTitle = "Board";
    c->zoomFactor = 1.5;
    c->retryCount = 3;
    c->customHeaders = "X-A: 1";
    return c;
}

// One view holding a cell of every type, and a folder.
QVariantMap views(QObject* parent)
{
    // The view names the folder VIEW-0001 as its parent but is put into the map first, which lets
    // the caller check that the document's order comes from the guid and not from insertion.
    auto record = std::make_shared<View::ViewObj>();
    record->guid = "VIEW-0002";
    record->name = "Every cell";
    record->cols = 8;
    record->rows = 1;
    record->create_time = "2026-03-14T09:30:00";
    record->modify_time = "2026-03-14T10:00:00Z";
    record->create_user = "admin";
    record->parent_guid = "VIEW-0001";
    // Event and drop-template cells are not made from records; the reader's
    // side of them is in the field test below.
    const int types[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The column is the index, so type 7 lands in column 6 as CELL-7; the round-trip test relies
    // on that position. Eight cells fill the view's one row of eight columns.
    for (int i = 0; i < int(std::size(types)); ++i)
        record->cell_list.push_back(cell(types[i], i, QStringLiteral("CELL-%1").arg(types[i]).toLatin1().constData()));
    auto folder = std::make_shared<View::ViewObj>();
    folder->guid = "VIEW-0001";
    folder->name = "Folder";
    folder->is_folder = true;
    QVariantMap map;
    // The map carries bare QObject pointers and owns nothing. The views are given the caller's
    // parent, so use the map only while that parent lives.
    for (const auto& r : {record, folder}) {
        auto* v = new QArdunView(r.get(), parent);
        map.insert(v->viewID(), QVariant::fromValue<QObject*>(v));
    }
    return map;
}

QJsonObject parse(const QByteArray& doc)
{
    // Text that is not a JSON object yields an empty object here, so a bad document shows up in
    // the callers as missing keys rather than as a parse error.
    return QJsonDocument::fromJson(doc).object();
}

QJsonArray viewList(const QByteArray& doc)
{
    // A missing level turns into an empty object and finally an empty array, which the size check
    // of the caller then reports.
    return parse(doc)
        .value("server").toObject()
        .value("user_added_resource").toObject()
        .value("view").toObject()
        .value("view_list").toArray();
}

QStringList keys(const QJsonValue& o)
{
    // A value that is not an object gives an empty list. An expected list has to be in sorted
    // order too, either written that way or passed through sorted().
    QStringList k = o.toObject().keys();
    k.sort();
    return k;
}

QStringList sorted(QStringList l)
{
    // Works on its own copy, so the key groups that several cell types share stay as they are.
    l.sort();
    return l;
}

Control::Host host()
{
    // Stands in for the session behind a control: it supplies the server of a channel and the name
    // written as modify_user. An unknown channel gets an empty server.
    Control::Host h;
    h.serverOfChannel = [](const QString& channel) { return channel == kCamera ? QString(kServer) : QString(); };
    h.userName = [] { return QStringLiteral("localUser"); };
    return h;
}

// Rebuilds view objects from read records.
QVariantMap viewsFrom(const View& records, QObject* parent)
{
    // Gives the same kind of map as views(), so that records from the reader can go straight back
    // into viewDocument.
    QVariantMap map;
    for (const auto& r : records.view_list) {
        auto* v = new QArdunView(r.get(), parent);
        map.insert(v->viewID(), QVariant::fromValue<QObject*>(v));
    }
    return map;
}

} // namespace

// Checks the written document key by key, then parses it, rebuilds the views and writes them
// again. The closing comparison of the bytes covers the written fields that have no check of their
// own: one that the reader dropped or changed would alter the second document.
TEST(LocalMultiDocuments, ViewsOfEveryCellTypeRoundTrip)
{
    QObject owner;
    Control c;
    c.setHost(host());
    const QByteArray doc = c.viewDocument(views(&owner));
    // Indented JSON would contain at least one of these: a line break, a space after a key's
    // colon, or a space after a comma before the next key.
    EXPECT_FALSE(doc.contains('\n') || doc.contains("\": ") || doc.contains(", \"")) << "compact";
    const QJsonObject server = parse(doc)["server"].toObject();
    EXPECT_EQ(server["notice_reason"].toObject(),
              (QJsonObject{{"type", 5}, {"action", 5000}, {"command_id", "localMultiServerViewCommand"}}));
    const QJsonArray list = viewList(doc);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["guid"], "VIEW-0001") << "ascending guid";
    const QJsonObject view = list[1].toObject();
    // The record sets no modify_user, so this name can only come from the host. The two times
    // differ in their ending, one with a Z and one without, and both have to pass through
    // unchanged.
    EXPECT_EQ(view["modify_user"], "localUser");
    EXPECT_EQ(view["create_time"], "2026-03-14T09:30:00");
    EXPECT_EQ(view["modify_time"], "2026-03-14T10:00:00Z");
    // The key groups are spelled exactly as in the document, mixed styles included, and are
    // combined per type below. Type 2, for example, has 9 camera keys, 4 rectangle keys and
    // parent_guid, 14 in all.
    const QStringList camera{"action_icons", "aiServiceSubject", "auto_stream", "autonomy_guid", "camera_source",
                             "channel_guid", "keep_aspect_ratio", "show_face_list", "stream_idx"};
    const QStringList web{"customHeaders", "customizeTitle", "displayOnly", "isCustomizeTitle", "keepAspectRatio",
                          "mute", "retryCount", "scaleByRealSize", "url", "zoomFactor"};
    const QStringList fisheye{"fisheye_view_type", "parent_cell_guid", "ptz_list"};
    const QStringList rect{"h", "w", "x", "y"};
    // The comparison is for equality, so an extra key fails as much as a missing one. Type 7 must
    // still have a versatile_prop, but with nothing in it.
    const std::map<int, QStringList> expected{
        {1, camera},
        {2, sorted(camera + rect + QStringList{"parent_guid"})},
        {3, {"emap_guid"}},
        {4, sorted(camera + fisheye)},
        {5, sorted(camera + fisheye + QStringList{"dewarp_method"})},
        {6, sorted(camera + rect)},
        {7, {}},
        {8, web},
    };
    const QJsonArray cells = view["cell_list"].toArray();
    ASSERT_EQ(cells.size(), int(expected.size()));
    for (const QJsonValue& cellValue : cells) {
        const int type = cellValue["cell_type"].toInt();
        SCOPED_TRACE(type);
        // expected.at() would throw on an unknown type and end the test; this records the failure
        // and goes on with the next cell.
        if (!expected.count(type)) {
            ADD_FAILURE() << "unexpected cell type " << type;
            continue;
        }
        EXPECT_EQ(keys(cellValue), (QStringList{"cell_type", "col", "col_span", "guid", "row", "row_span",
                                                "versatile_prop"}));
        const QJsonValue p = cellValue["versatile_prop"];
        EXPECT_EQ(keys(p), sorted(expected.at(type)));
        // The records hold no autonomy_guid. The writer has to get it from the host's
        // serverOfChannel, by the cell's channel.
        if (expected.at(type).contains("autonomy_guid")) {
            EXPECT_EQ(p["autonomy_guid"], kServer);
        }
        if (type == 4 || type == 5) {
            EXPECT_EQ(p["ptz_list"].toArray().size(), 4);
        }
    }

    // Read back and written again: the same document; the records carry
    // retrieve 2, and the channel's server is remembered.
    const auto read = c.parseViewDocument(doc);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->view_list.size(), 2u);
    for (const auto& v : read->view_list)
        EXPECT_EQ(v->retrieve, 2);
    EXPECT_EQ(read->view_list[1]->cell_list.size(), expected.size());
    // Index 6 is the type 7 cell, as the cells keep their order. Its original record did have a
    // channel, but the type does not write it, so it comes back empty.
    const auto& empty = read->view_list[1]->cell_list[6];
    EXPECT_EQ((std::tuple{empty->cell_type, empty->col, empty->guid, empty->channel_guid}),
              (std::tuple{7, 6, std::string("CELL-7"), std::string()}))
        << "position and guid only";
    EXPECT_EQ(read->view_list[1]->cell_list[0]->action_icons, R"([{"id":"snapshot"}])");
    EXPECT_EQ(c.channelServerMap().value(kCamera), kServer);
    // The rebuilt views get an owner of their own, apart from the first set. Equal bytes also
    // require the same order of views and the same modify_user, both of which come out alike when
    // the same control writes again.
    QObject again;
    EXPECT_EQ(c.viewDocument(viewsFrom(*read, &again)), doc);
}

// Writes two e-maps, one made from a full record and one with only a name, checks the keys each
// icon type leaves in the document, then reads the document back and compares the icons with the
// records they came from.
TEST(LocalMultiDocuments, EMapsRoundTripWithTheirIcons)
{
    QObject owner;
    auto record = std::make_shared<EMap::EMapObj>();
    record->guid = "EMAP-0002";
    record->name = "Floor";
    record->description = "Ground floor";
    record->keep_aspect_ratio = true;
    record->create_time = "2026-03-14T09:30:00";
    record->modify_time = "2026-03-14T09:31:00";
    record->image_md5 = "0123abcd";
    const int iconTypes[] = {0, 1, 2, 3};
    // As with the cells, each icon has all its targets set: a channel, an e-map and a view. Only
    // the one that belongs to its type may reach the document. The x positions differ, 0.1 for
    // type 0 up to 0.4 for type 3, so mixed-up icons are noticed.
    for (int t : iconTypes) {
        auto i = std::make_shared<EMap::EMapIconObj>();
        i->icon_type = t;
        i->icon_guid = "ICON-" + std::to_string(t);
        i->x = 0.1 * (t + 1);
        i->y = 0.2;
        i->channel_guid = kCamera;
        i->emap_guid = "EMAP-0001";
        i->view_guid = "VIEW-0001";
        i->rotation = 45;
        i->show_video = true;
        i->video_x = 1, i->video_y = 2, i->video_w = 30, i->video_h = 40;
        i->detect_lines = QByteArray(R"({"lines":[]})").toBase64().toStdString();
        record->icon_list.push_back(i);
    }
    auto* emap = new QArdunEMap(record.get(), &owner);
    // The upper-case ending is deliberate: image_format is expected as png, taken from the source
    // path and put in lower case.
    emap->setSource("/maps/Floor.PNG");
    // This e-map gets its guid from its constructor, so its place in the list is not known
    // beforehand. That is why the floor plan is looked up by guid below and not by index.
    auto* plain = new QArdunEMap(&owner);
    plain->setName("No picture");
    QVariantMap map{{emap->guid(), QVariant::fromValue<QObject*>(emap)},
                    {plain->guid(), QVariant::fromValue<QObject*>(plain)}};
    Control c;
    const QByteArray doc = c.emapDocument(map);
    const QJsonObject server = parse(doc)["server"].toObject();
    // Unlike the view document, this one has no notice_reason.
    EXPECT_FALSE(server.contains("notice_reason"));
    const QJsonArray list =
        server.value("user_added_resource").toObject().value("emap").toObject().value("emap_list").toArray();
    ASSERT_EQ(list.size(), 2);
    QJsonObject floor;
    for (const QJsonValue& e : list)
        if (e["guid"] == "EMAP-0002")
            floor = e.toObject();
    EXPECT_EQ(floor["image_format"], "png");
    EXPECT_EQ(floor["keep_aspect_ratio"], true);
    EXPECT_EQ(floor["image_md5"], "0123abcd");
    // Keyed by icon guid, so the order of the icons plays no part here. The fallback of -1 keeps a
    // missing type from passing as 0, which is the camera type.
    std::map<QString, std::pair<int, QStringList>> icons;
    for (const QJsonValue& i : floor["icon_list"].toArray())
        icons[i["icon_guid"].toString()] = {i["icon_type"].toInt(-1), keys(i["versatile_prop"])};
    // Client types: Camera 0, EMap 1, EmapTree 2, View 3; document: 0, 1, 3, 2.
    EXPECT_EQ(icons["ICON-0"], (std::pair{0, QStringList{"channel_guid", "detect_lines", "rotation", "show_video",
                                                         "video_h", "video_w", "video_x", "video_y"}}));
    EXPECT_EQ(icons["ICON-1"], (std::pair{1, QStringList{"emap_guid"}}));
    // Types 2 and 3 are where the two numberings differ. If they were exchanged on the way out,
    // ICON-2 would carry an emap_guid and ICON-3 a view_guid.
    EXPECT_EQ(icons["ICON-2"], (std::pair{2, QStringList{"view_guid"}}));
    EXPECT_EQ(icons["ICON-3"], (std::pair{3, QStringList{"emap_guid"}}));

    const auto read = Control::parseEmapDocument(doc);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->emap_list.size(), 2u);
    const auto& back = *std::find_if(read->emap_list.begin(), read->emap_list.end(),
                                     [](const auto& e) { return e->guid == "EMAP-0002"; });
    EXPECT_TRUE(back->keep_aspect_ratio);
    EXPECT_EQ(back->retrieve, 2);
    EXPECT_EQ(back->image_format, "png");
    ASSERT_EQ(back->icon_list.size(), 4u);
    // The icons are compared by index, so the reader must also keep the order in which they were
    // added.
    for (size_t n = 0; n < 4; ++n) {
        const auto& want = *record->icon_list[n];
        const auto& got = *back->icon_list[n];
        SCOPED_TRACE(want.icon_type);
        EXPECT_EQ(got.icon_type, want.icon_type) << "the document's numbering kept";
        EXPECT_EQ(got.icon_guid, want.icon_guid);
        EXPECT_DOUBLE_EQ(got.x, want.x);
        // Only fields that the type writes can be compared. The others do not reach the document,
        // so the record read back cannot have them.
        if (want.icon_type == 0)
            EXPECT_EQ((std::tuple{got.channel_guid, got.detect_lines, got.rotation, got.show_video, got.video_w}),
                      (std::tuple{want.channel_guid, want.detect_lines, want.rotation, want.show_video, want.video_w}));
        else
            EXPECT_EQ(want.icon_type == 2 ? got.view_guid : got.emap_guid,
                      want.icon_type == 2 ? want.view_guid : want.emap_guid);
    }
}

// Texts longer than their field: at most N - 1 bytes, never half a
// character; icons without a type and cells without a type or properties
// are skipped; the first stored server of a channel is kept.
TEST(LocalMultiDocuments, FieldsAreCutWholeAndTheFirstServerOfAChannelWins)
{
    // The lengths count UTF-8 bytes, not QString units: the last character of the url is two units
    // but four bytes. Each text ends in a multi-byte character that straddles or passes the end of
    // its field, so a plain byte cut would leave a broken character.
    const QString channel = QString(125, QLatin1Char('c')) + QStringLiteral("\u00e9\u00e9"); // 125 + 2 + 2 bytes
    const QString emapId = QString(38, QLatin1Char('e')) + QStringLiteral("\u20ac");           // 38 + 3 bytes
    const QString url = QString(510, QLatin1Char('u')) + QStringLiteral("\U0001F600");        // 510 + 4 bytes
    // This cell and the next share a channel but name different servers. S1 stands first in the
    // array and has to win over S2.
    const QJsonObject cellA{{"cell_type", 1}, {"guid", "A"},
                            {"versatile_prop", QJsonObject{{"channel_guid", channel}, {"autonomy_guid", "S1"}}}};
    const QJsonObject cellB{{"cell_type", 1}, {"guid", "B"},
                            {"versatile_prop", QJsonObject{{"channel_guid", channel}, {"autonomy_guid", "S2"}}}};
    const QJsonObject emapCell{{"cell_type", 3}, {"guid", "C"}, {"versatile_prop", QJsonObject{{"emap_guid", emapId}}}};
    const QJsonObject webCell{{"cell_type", 8}, {"guid", "D"}, {"versatile_prop", QJsonObject{{"url", url}}}};
    // The event cell has a channel and a server in its properties, yet neither may be taken over:
    // the record stays without a channel, and S3 does not enter the server map.
    const QJsonObject eventCell{{"cell_type", 20}, {"guid", "E"}, {"col", 2}, {"row", 1},
                                {"versatile_prop", QJsonObject{{"channel_guid", "X"}, {"autonomy_guid", "S3"}}}};
    // Of these seven cells the last two are dropped, one for want of properties and one for want
    // of a type. The remaining five keep their order, which the indices below depend on.
    const QJsonArray cells{cellA, cellB, emapCell, webCell, eventCell, QJsonObject{{"cell_type", 1}, {"guid", "no props"}},
                           QJsonObject{{"guid", "no type"}, {"versatile_prop", QJsonObject{}}}};
    const QJsonObject doc{
        {"server",
         QJsonObject{{"user_added_resource",
                      QJsonObject{{"view", QJsonObject{{"view_list", QJsonArray{QJsonObject{{"guid", "V"},
                                                                                            {"cell_list", cells}}}}}}}}}}};
    Control c;
    const auto read = c.parseViewDocument(QJsonDocument(doc).toJson());
    ASSERT_TRUE(read);
    const auto& list = read->view_list.at(0)->cell_list;
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ((std::tuple{list[4]->cell_type, list[4]->col, list[4]->row, list[4]->guid, list[4]->channel_guid}),
              (std::tuple{20, 2, 1, std::string("E"), std::string()}))
        << "an event cell: position and guid only";
    // The kept text is 125 + 2 = 127 bytes; the second two-byte character would have brought it to
    // 129.
    EXPECT_EQ(list[0]->channel_guid, (QString(125, QLatin1Char('c')) + QStringLiteral("\u00e9")).toStdString())
        << "127 bytes would split the second character";
    // 38 + 3 = 41 bytes do not fit, so the whole three-byte character goes and 38 bytes remain.
    EXPECT_EQ(list[2]->emap_guid, std::string(38, 'e'));
    EXPECT_EQ(list[3]->url, std::string(510, 'u'));
    // The lookup uses the full channel of 129 bytes. The server map is therefore keyed by the
    // uncut text, although the record holds the cut one.
    EXPECT_EQ(c.channelServerMap().value(channel), "S1");
    EXPECT_EQ(c.channelServerMap().size(), 1);

    const QJsonObject emaps{
        {"server",
         QJsonObject{{"user_added_resource",
                      QJsonObject{{"emap",
                                   QJsonObject{{"emap_list",
                                                QJsonArray{QJsonObject{
                                                    {"guid", "E"},
                                                    {"icon_list",
                                                     QJsonArray{QJsonObject{{"icon_guid", "untyped"}},
                                                                QJsonObject{{"icon_type", 1},
                                                                            {"versatile_prop",
                                                                             QJsonObject{{"emap_guid", emapId}}}}}}}}}}}}}}}};
    const auto e = Control::parseEmapDocument(QJsonDocument(emaps).toJson());
    ASSERT_TRUE(e);
    // The untyped icon comes first in the document and is skipped, so the typed one moves to index
    // 0.
    ASSERT_EQ(e->emap_list.at(0)->icon_list.size(), 1u);
    EXPECT_EQ(e->emap_list[0]->icon_list[0]->emap_guid, std::string(38, 'e'));
}

// Each unusable document logs its own line and hands nothing over; the
// session's records stay as they were.
TEST(LocalMultiDocuments, BrokenDocumentsLogTheirLine)
{
    // One text serves both readers, with the line expected from each. From the empty object on,
    // each case goes one level deeper, so a reader must stop at the first level it misses. A valid
    // JSON array counts as a parse error, because the top level has to be an object.
    struct Case {
        const char* doc;
        const char* viewLine;
        const char* emapLine;
    } cases[] = {
        {"", "local multi server view data is empty", "local multi server emap data is empty"},
        {"not json", "parser local multi server view data error", "parser local multi server emap data error"},
        {"[1]", "parser local multi server view data error", "parser local multi server emap data error"},
        {"{}", "parser local multi server view data not found server", "parser local multi server emap data not found server"},
        {R"({"server":{}})", "parser local multi server view data not found user_added_resource",
         "parser local multi server emap data not found user_added_resource"},
        {R"({"server":{"user_added_resource":{}}})", "parser local multi server view data not found view",
         "parser local multi server emap data not found emap"},
        {R"({"server":{"user_added_resource":{"view":{},"emap":{}}}})",
         "parser local multi server view data not found view_list",
         "parser local multi server emap data not found emap_list"},
        {R"({"server":{"user_added_resource":{"view":{"view_list":[]},"emap":{"emap_list":[]}}}})",
         "parser local multi server view_list is empty", "parser local multi server emap_list is empty"},
    };
    GlobalData* gd = GlobalData::instance();
    const QString profile = gd->createGUID();
    ASSERT_TRUE(gd->loginProfiles().updateLoginProfile(profile, "Broken", true));
    Control c;
    Control::Host h;
    // Counts over all the cases and both kinds of record; a single call of either setter makes the
    // final check fail.
    int handed = 0;
    h.loginProfileGUID = [&] { return profile; };
    h.setViews = [&](auto) { ++handed; };
    h.setEMaps = [&](auto) { ++handed; };
    c.setHost(h);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.doc);
        // Both columns of the same profile are overwritten for each case. The load commands find
        // the profile through the host's loginProfileGUID.
        for (const char* column : {"viewData", "emapData"})
            gd->updateColumnValue("loginProfileInfoTable", "profileGUID", profile, column, QString::fromUtf8(k.doc));
        // A new capture for each case, so a count of 1 cannot include a line logged by an earlier
        // one.
        orvtest::LogCapture log;
        c.loadViewCommand();
        c.loadEmapCommand();
        EXPECT_EQ(log.count(k.viewLine), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.count(k.emapLine), 1) << log.lines().join('\n').toStdString();
    }
    EXPECT_EQ(handed, 0);
}

// In the mode, an e-map the operator adds is stored in the login profile by
// the data service's call; entering the mode again reads it back into the
// session together with the views.
TEST(LocalMultiDocuments, EMapsAndViewsAreKeptInTheProfileAcrossAnEntry)
{
    ZoltDataService* s = ZoltDataService::instance();
    auto* c = qobject_cast<Control*>(s->localMultiServerControl());
    ASSERT_TRUE(c);
    GlobalData* gd = GlobalData::instance();
    const QString profile = gd->createGUID();
    ASSERT_TRUE(gd->loginProfiles().updateLoginProfile(profile, "Kept", true));
    s->setLoginProfileGUID(profile);
    orvtest::LogCapture log;
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    // A true result from the entry does not mean it is finished. The e-map is added only once the
    // entry is over and the e-map data is ready.
    ASSERT_TRUE(waitFor([&] { return !c->entering() && s->emapDataReady(); }, 10000));
    const QString site = s->addOsmEMap("Site plan", "outside");
    ASSERT_FALSE(site.isEmpty());
    // The capture began before the entry, so this covers the entry as well as the adding of the
    // e-map.
    EXPECT_EQ(log.count("no control takes them"), 0);
    // The column is read without waiting, so the e-map has to be in the profile by the time
    // addOsmEMap returns. The view below is written through an explicit saveView.
    const QString stored = gd->readColumnValue("loginProfileInfoTable", "profileGUID", profile, "emapData", QString());
    EXPECT_TRUE(stored.contains(site)) << stored.toStdString();
    const QString viewId = s->addEmptyView("Kept view");
    ASSERT_FALSE(viewId.isEmpty());
    s->saveView(viewId);
    ASSERT_TRUE(gd->readColumnValue("loginProfileInfoTable", "profileGUID", profile, "viewData", QString())
                    .contains(viewId));

    s->logout();
    // The session must have forgotten the e-map here. If it were still in the table, finding it
    // after the second entry would not prove that it was read from the profile.
    EXPECT_FALSE(s->emapTable().contains(site));
    s->setLoginProfileGUID(profile);
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    // Both have to be there in the same check, as the wait covers e-maps and views together.
    EXPECT_TRUE(waitFor([&] { return s->emapTable().contains(site) && s->viewTable().contains(viewId); }, 10000));
    // The wait above is not fatal when it times out, so the pointer is tested before use; the
    // view's name below falls back to an empty string for the same reason.
    if (QArdunEMap* e = s->emapTable().value(site)) {
        EXPECT_EQ(e->name(), "Site plan");
    }
    EXPECT_EQ(s->viewTable().value(viewId) ? s->viewTable().value(viewId)->viewName() : QString(), "Kept view");
    // The data service is one instance for the whole program, so the test logs out and does not
    // leave its session to whatever runs next.
    s->logout();
}

int main(int argc, char** argv)
{
    // The shared runner gets the name of the simulator scenario and the global that holds the
    // simulator; its result becomes the exit code.
    return orvtest::runDataServiceTests(argc, argv, "profile", g_sim);
}
