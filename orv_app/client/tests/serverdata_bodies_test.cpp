// Request bodies: notice requests byte for byte, view, e-map and bookmark
// bodies read back with RapidJSON and compared field by field, and the notice
// numbering.
#include "ardunagentdata.h"
#include "serverdata_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ArdunAgentData;
using namespace ArdunAgentData::UserAddedResource;

namespace {

// A text that does not parse is reported together with the body, but the test goes on, since
// gtest's fatal ASSERT macros cannot be used in a function that returns a value. The document
// returned then goes to Member, which copes with a value that is not an object.
JsonDocument ReadBack(const std::string& body)
{
    JsonDocument doc;
    EXPECT_TRUE(JsonParseText(body.c_str(), doc)) << body;
    return doc;
}

// Looks up a member so that a missing key becomes a test failure naming the key. The result is a
// reference into obj, so the document must outlive it. When the key is missing the shared static
// null is returned, which lets nested calls such as Member(Member(doc, "server"), "notice_reason")
// run on and report the inner key as well.
const JsonValue& Member(const JsonValue& obj, const char* key)
{
    static const JsonValue null;
    EXPECT_TRUE(obj.IsObject() && obj.HasMember(key)) << "missing " << key;
    return (obj.IsObject() && obj.HasMember(key)) ? obj[key] : null;
}

// Copies by length rather than up to the first zero byte, so text with an embedded zero is
// compared whole. The marker text keeps a value of the wrong kind apart from an empty string.
std::string Str(const JsonValue& v)
{
    return v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : std::string("<not a string>");
}

// Returns the keys in document order, so comparing the result with a list checks the order of
// writing as well as the set of keys. The caller must pass an object.
std::vector<std::string> Keys(const JsonValue& obj)
{
    std::vector<std::string> keys;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it)
        keys.emplace_back(it->name.GetString());
    return keys;
}

// Fills the header with the same values that kHead spells out, so the two have to change together.
// It writes into the record it is given and returns the same record as a base pointer, which lets
// one table hold different kinds.
template <class T>
std::shared_ptr<NoticeReason::NoticeReasonBase> Header(std::shared_ptr<T> r, int32_t type, int32_t action)
{
    r->type = type;
    r->action = action;
    r->command_id = "cmd-1";
    r->sid = "S";
    r->token = "K";
    r->zsauth_type = 3;
    r->client_ip = "127.0.0.1";
    return r;
}

// The text stops inside notice_reason with three braces still open, for notice_reason, server and
// the root. That is why a case without input ends in "}}}", while one with input first closes the
// input object and so ends in four.
const std::string kHead =
    R"({"server":{"notice_reason":{"action":%A,"type":%T,"command_id":"cmd-1","sid":"S","token":"K","zsauth_type":3,"client_ip":"127.0.0.1")";

// Takes type before action, the reverse of their order in the text. Head(19, 19001) starts with
// {"server":{"notice_reason":{"action":19001,"type":19.
std::string Head(int type, int action)
{
    std::string h = kHead;
    // Both placeholders are two characters long, hence the 2. They must stay in kHead: if find
    // came back with npos, replace would throw.
    h.replace(h.find("%A"), 2, std::to_string(action));
    h.replace(h.find("%T"), 2, std::to_string(type));
    return h;
}

} // namespace

// The comparison is on whole strings, so it fixes the member order, the blank after the comma
// before "input", and the quotes around 64-bit times, none of which a JSON comparison would
// notice.
TEST(ServerDataNoticeRequest, BodiesByKindTable)
{
    using namespace NoticeReason;
    // The end time is 2^64 - 1, the largest value the field can hold. It goes out as quoted text,
    // where a JSON reader that turns numbers into doubles cannot round it. The field input_type is
    // sent under the key "type".
    auto range = std::make_shared<NoticeReason19001>();
    range->stream_id = 255;
    range->channel_guid = "CH";
    range->start_time = 1700000000000ULL;
    range->end_time = 18446744073709551615ULL;
    range->input_type = 5;

    // One record differing only in time_diff, to show how that value selects the time members: -1
    // sends no time at all, 0 sends start_time and end_time, and 300000 sends time_diff alone.
    // Start and end are set in each case, so their absence comes from time_diff. The keyword holds
    // quotes and a backslash to check escaping.
    auto meta = [](int64_t diff) {
        auto m = std::make_shared<NoticeReason6000>();
        m->zudav_id = {"Z1", "Z2"};
        m->keyword_list = {"say \"hi\"\\"};
        m->start_time = 1;
        m->end_time = 2;
        m->time_diff = diff;
        m->start = 100;
        return m;
    };
    // Here autonomy_sn is filled but must not appear in the request, while event_id is left empty
    // and must still appear as [].
    auto logs = std::make_shared<NoticeReason15001>();
    logs->log_type = 3;
    logs->max_results = 50;
    logs->channel_index = {1, 2};
    logs->start_time = 10;
    logs->end_time = 20;
    logs->autonomy_sn = "not sent";
    // Two separate records are needed because Header writes type and action into the record
    // itself; with a shared one the second case would overwrite the first. Action 18000 sends even
    // an empty list, and action 18001 sends no input although its list has an entry.
    auto fish = std::make_shared<NoticeReason18000>();
    auto fishOther = std::make_shared<NoticeReason18000>();
    fishOther->umsid_list = {"u"};
    // The record is of the timeline kind but gets type 3, so no input is written: the numbers in
    // the header decide about the input, not the C++ type of the record.
    auto channels = std::make_shared<NoticeReason19001>();
    channels->channel_guid = "ignored";

    struct Case {
        std::shared_ptr<NoticeReasonBase> record;
        std::string expected;
    };
    const Case cases[] = {
        {Header(std::make_shared<NoticeReasonBase>(), 21, 0), Head(21, 0) + "}}}"},
        {Header(range, 19, 19001),
         Head(19, 19001) +
             R"(, "input": {"stream_id":255,"channel_guid":"CH","start_time":"1700000000000","end_time":"18446744073709551615","type":5}}}})"},
        {Header(meta(-1), 6, 6000),
         Head(6, 6000) +
             R"(, "input": {"zudav_id":["Z1","Z2"],"guid":[],"keyword_list":["say \"hi\"\\"],"start":100,"limit":100}}}})"},
        {Header(meta(0), 6, 6000),
         Head(6, 6000) +
             R"(, "input": {"zudav_id":["Z1","Z2"],"guid":[],"keyword_list":["say \"hi\"\\"],"start_time":"1","end_time":"2","start":100,"limit":100}}}})"},
        {Header(meta(300000), 6, 6000),
         Head(6, 6000) +
             R"(, "input": {"zudav_id":["Z1","Z2"],"guid":[],"keyword_list":["say \"hi\"\\"],"time_diff":"300000","start":100,"limit":100}}}})"},
        {Header(logs, 15, 15001),
         Head(15, 15001) +
             R"(, "input": {"log_type":3,"max_results":50,"channel_index":[1,2],"event_id":[],"start_time":"10","end_time":"20"}}}})"},
        {Header(fish, 18, 18000), Head(18, 18000) + R"(, "input": {"umsid_list":[]}}}})"},
        {Header(fishOther, 18, 18001), Head(18, 18001) + "}}}"},
        {Header(channels, 3, 0), Head(3, 0) + "}}}"},
    };
    for (const auto& c : cases) {
        std::string out;
        // A result of 0 is success. The fatal check ends the test here if a request is refused,
        // since the text in out would then mean nothing.
        ASSERT_EQ(BuildNoticeRequest(c.record, out), 0u);
        EXPECT_EQ(out, c.expected);
        JsonDocument doc;
        EXPECT_TRUE(JsonParseText(out.c_str(), doc)) << out; // every request is valid JSON
    }
}

TEST(ServerDataNoticeRequest, EscapingAndRefusals)
{
    using namespace NoticeReason;
    auto r = std::make_shared<NoticeReasonBase>();
    // The quote would end the JSON string early and add a second "sid" if it were copied as it
    // stands. The newline and the 0x01 byte are control characters, which JSON allows in a string
    // only in escaped form.
    r->command_id = "a\",\"sid\":\"evil\n\x01";
    std::string out;
    ASSERT_EQ(BuildNoticeRequest(r, out), 0u);
    auto doc = ReadBack(out);
    const JsonValue& nr = Member(Member(doc, "server"), "notice_reason");
    EXPECT_EQ(Str(Member(nr, "command_id")), r->command_id);
    // The record's sid is empty, so an empty value here shows that the text in command_id stayed
    // inside its own string.
    EXPECT_EQ(Str(Member(nr, "sid")), "");
    // Reading the request back with the header reader gives the same header.
    NoticeReasonBase back;
    ASSERT_EQ(ParseNoticeReason(out.c_str(), back), 0u);
    EXPECT_EQ(back.command_id, r->command_id);

    // One string is passed to three refused calls and checked once at the end, so a call that
    // writes before it refuses is caught.
    std::string untouched = "keep";
    EXPECT_EQ(BuildNoticeRequest(nullptr, untouched), 0xD2017101u);
    // A bare header cannot carry a timeline request: its input fields do not exist.
    auto bare = std::make_shared<NoticeReasonBase>();
    // Type 19 with a bare header is refused, whereas type 21 with a bare header is accepted in
    // BodiesByKindTable. A null record has a code of its own, ending in 101 instead of 100.
    bare->type = 19;
    EXPECT_EQ(BuildNoticeRequest(bare, untouched), 0xD2017100u);
    auto wrongKind = std::make_shared<NoticeReason15001>();
    wrongKind->type = 6;
    EXPECT_EQ(BuildNoticeRequest(wrongKind, untouched), 0xD2017100u);
    EXPECT_EQ(untouched, "keep");
}

// Follows one view through reading, editing and writing. Values the record holds are written from
// the record, and keys found only in the received text are merged back from raw_json.
TEST(ServerDataViewBody, ReadEditWriteKeepsWhatTheClientDoesNotModel)
{
    const std::string text = LoadServerDataFixture("view_list.json");
    std::shared_ptr<View> views;
    ASSERT_EQ(ParseViewListNotice(text.c_str(), views), 0u);
    // This pointer shares the view with the list, so the edits below change the object inside
    // views too.
    auto view = views->view_list[0];
    view->name = "Renamed";
    // The folder data travels in a view-property cell, not in the view's own members. The checks
    // below therefore find the new value in the last cell and the received value "TOP" at the top
    // level.
    view->parent_guid = "NEW-FOLDER";
    view->is_folder = true;

    std::string body;
    ASSERT_EQ(BuildViewListJson(body, view), 0u);
    auto doc = ReadBack(body);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"view_list"}));
    const JsonValue& list = Member(doc, "view_list");
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.Size(), 1u);
    const JsonValue& v = list[0];
    EXPECT_EQ(Str(Member(v, "guid")), "V1");
    EXPECT_EQ(Str(Member(v, "name")), "Renamed");
    EXPECT_TRUE(Member(v, "lock").IsTrue());
    EXPECT_EQ(Member(v, "rows").GetInt(), 2);
    EXPECT_EQ(Str(Member(v, "create_time")), "2024-01-02T03:04:05Z"); // merged back from raw_json
    EXPECT_EQ(Str(Member(v, "parent_guid")), "TOP");                  // the stale top-level key comes back
    EXPECT_EQ(Member(Member(v, "server_extra"), "keep").GetInt(), 1);
    // The record has a retrieve field, but the writer leaves it out of the body.
    EXPECT_FALSE(v.HasMember("retrieve"));

    const JsonValue& cells = Member(v, "cell_list");
    ASSERT_EQ(cells.Size(), 5u); // four kept cells and one view-property cell
    const JsonValue& cam = cells[0];
    EXPECT_EQ(Keys(cam),
              (std::vector<std::string>{"guid", "cell_type", "col", "col_span", "row", "row_span", "versatile_prop"}));
    const JsonValue& vp = Member(cam, "versatile_prop");
    EXPECT_EQ(Str(Member(vp, "channel_guid")), "CH-0001");
    EXPECT_TRUE(Member(vp, "auto_stream").IsTrue());
    EXPECT_DOUBLE_EQ(Member(vp, "fov").GetDouble(), 90.0);
    EXPECT_EQ(Member(vp, "action_icons")[0]["id"].GetInt(), 1);
    EXPECT_EQ(Str(Member(vp, "unknown_vp")), "kept");
    // The body carries four entries for the fisheye cell, the number the record holds, and the pan
    // of the last one comes back as 8.
    const JsonValue& fishPtz = Member(Member(cells[1], "versatile_prop"), "ptz_list");
    ASSERT_EQ(fishPtz.Size(), 4u);
    EXPECT_DOUBLE_EQ(fishPtz[3]["pan"].GetDouble(), 8.0);
    EXPECT_EQ(Str(Member(Member(cells[2], "versatile_prop"), "url")), "http://example.org/?q=\xc3\xbc");
    // The property cell follows the kept cells, so with four of them it stands at index 4. It
    // carries the two edited folder values.
    const JsonValue& prop = cells[4];
    EXPECT_EQ(Member(prop, "cell_type").GetInt(), 9);
    EXPECT_EQ(Str(Member(Member(prop, "versatile_prop"), "parent_guid")), "NEW-FOLDER");
    EXPECT_TRUE(Member(Member(prop, "versatile_prop"), "is_folder").IsTrue());

    // Reading the body back gives the edited view.
    const std::string notice = R"({"server":{"user_added_resource":{"view":)" + body + "}}}";
    std::shared_ptr<View> again;
    ASSERT_EQ(ParseViewListNotice(notice.c_str(), again), 0u);
    ASSERT_EQ(again->view_list.size(), 1u);
    // The reader prefers the property cell to the stale top-level "TOP", so the edit survives the
    // round trip. That cell is turned into fields of the view, which is why four cells are counted
    // here and five in the body.
    EXPECT_EQ(again->view_list[0]->parent_guid, "NEW-FOLDER");
    EXPECT_TRUE(again->view_list[0]->is_folder);
    EXPECT_EQ(again->view_list[0]->cell_list.size(), 4u);

    std::string patch;
    ASSERT_EQ(BuildViewListPatchJson(patch, view), 0u);
    EXPECT_EQ(patch, body);
    // For a missing view both builders return the same code, unlike the unwritable number in
    // UnwritableRealIsReportedNotSent, where each has its own.
    EXPECT_EQ(BuildViewListJson(patch, nullptr), 0xD2103101u);
    EXPECT_EQ(BuildViewListPatchJson(patch, nullptr), 0xD2103101u);
}

TEST(ServerDataViewBody, LongTextSurvivesTheRoundTrip)
{
    auto view = std::make_shared<View::ViewObj>();
    view->guid = "V";
    auto cell = std::make_shared<View::CellObj>();
    cell->guid = "W";
    cell->cell_type = View::WebBrowser;
    // A long value with a multi-byte character at the old cut position.
    cell->url = std::string(510, 'u') + "\xe2\x82\xac" + "tail";
    cell->customHeaders = std::string(5000, 'h');
    view->cell_list.push_back(cell);
    std::string body;
    ASSERT_EQ(BuildViewListJson(body, view), 0u);
    auto doc = ReadBack(body);
    const JsonValue& vp = doc["view_list"][0]["cell_list"][0]["versatile_prop"];
    EXPECT_EQ(Str(Member(vp, "url")), cell->url);
    EXPECT_EQ(Str(Member(vp, "customHeaders")).size(), 5000u);
}

TEST(ServerDataViewBody, UnwritableRealIsReportedNotSent)
{
    auto view = std::make_shared<View::ViewObj>();
    auto cell = std::make_shared<View::CellObj>();
    cell->guid = "C";
    cell->cell_type = View::Normal;
    // JSON has no form for NaN, so the builder has to give up on the whole view. Both builders
    // must leave the caller's string as it was, which the last line checks after both calls.
    cell->yaw = std::numeric_limits<double>::quiet_NaN();
    view->cell_list.push_back(cell);
    std::string body = "unchanged";
    EXPECT_EQ(BuildViewListJson(body, view), 0xD2102102u);
    EXPECT_EQ(BuildViewListPatchJson(body, view), 0xD2103102u);
    EXPECT_EQ(body, "unchanged");
}

TEST(ServerDataEmapBody, FieldsAndGeoTextReadBack)
{
    auto emap = std::make_shared<EMap::EMapObj>();
    emap->guid = "E";
    emap->name = "Map \"1\"";
    emap->image_format = "osm";
    // This value is itself JSON text. It must arrive as a quoted string, not as a nested object,
    // so its inner quotes need escaping.
    emap->image_md5 = R"({"center_lat":1.5,"center_lon":2.5,"zoom_level":15})";
    emap->keep_aspect_ratio = true;
    // Set only to show that it is not sent: "retrieve" is missing from the expected key list
    // below.
    emap->retrieve = 1;
    auto camera = std::make_shared<EMap::EMapIconObj>();
    camera->icon_guid = "I1";
    camera->icon_type = EMap::CameraIcon;
    camera->x = 0.1;
    // Small enough for the text form to switch to an exponent: geo_lat is written as "1e-07", and
    // the reader must turn that back into the same number.
    camera->y = 0.0000001;
    camera->channel_guid = "CH";
    camera->show_video = true;
    camera->video_w = 320;
    camera->detect_lines = "ZGw=";
    auto link = std::make_shared<EMap::EMapIconObj>();
    link->icon_guid = "I2";
    link->icon_type = EMap::ViewLinkIcon;
    link->view_guid = "V";
    // The text form keeps 15 significant digits, three before the point and twelve after it, so
    // this value is written as "121.123456789012".
    link->x = 121.123456789012345;
    // The null entry in the middle must be skipped without leaving a gap, so three entries give
    // two icons and the link moves to index 1.
    emap->icon_list = {camera, nullptr, link};

    std::string body;
    ASSERT_EQ(BuildEmapListJson(body, emap), 0u);
    auto doc = ReadBack(body);
    const JsonValue& m = doc["emap_list"][0];
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"image_md5", "image_format", "name", "description", "guid",
                                                 "create_time", "create_user", "modify_time", "modify_user",
                                                 "keep_aspect_ratio", "icon_list"}));
    EXPECT_EQ(Str(Member(m, "name")), "Map \"1\"");
    EXPECT_EQ(Str(Member(m, "image_md5")), emap->image_md5);
    const JsonValue& icons = Member(m, "icon_list");
    ASSERT_EQ(icons.Size(), 2u);
    EXPECT_DOUBLE_EQ(icons[0]["x"].GetDouble(), 0.1);
    const JsonValue& vp = icons[0]["versatile_prop"];
    EXPECT_EQ(Keys(vp), (std::vector<std::string>{"channel_guid", "rotation", "show_video", "video_h", "video_w",
                                                  "video_x", "video_y", "detect_lines", "calibration_json",
                                                  "ai_service_json", "geo_lon", "geo_lat"}));
    EXPECT_EQ(Str(vp["geo_lon"]), "0.1");
    EXPECT_EQ(Str(vp["geo_lat"]), "1e-07");
    EXPECT_EQ(Member(vp, "video_w").GetInt(), 320);
    // The icon type selects the members: a view link carries its target and the position, and none
    // of the camera's video or detection members.
    EXPECT_EQ(Keys(icons[1]["versatile_prop"]), (std::vector<std::string>{"view_guid", "geo_lon", "geo_lat"}));
    EXPECT_EQ(Str(icons[1]["versatile_prop"]["geo_lon"]), "121.123456789012");

    // The writer's text reads back to the same icons.
    const std::string notice = R"({"server":{"user_added_resource":{"emap":)" + body + "}}}";
    std::shared_ptr<EMap> again;
    ASSERT_EQ(ParseEmapListNotice(notice.c_str(), again), 0u);
    ASSERT_EQ(again->emap_list[0]->icon_list.size(), 2u);
    EXPECT_EQ(again->emap_list[0]->icon_list[0]->detect_lines, "ZGw=");
    EXPECT_DOUBLE_EQ(again->emap_list[0]->icon_list[0]->y, 1e-7);
    EXPECT_EQ(BuildEmapListJson(body, nullptr), 0xD2106101u);
}

TEST(ServerDataBookmarkBody, EventObjectsAndMissingTime)
{
    auto entry = std::make_shared<MetaData::MetaDataObj>();
    entry->utc_time = 1700000000;
    entry->timezone = "Europe/Paris";
    entry->Name = "Door";
    entry->Description = "line1\nline2";
    // Both oid and type are filled, yet the expected key lists contain neither, so they are not
    // part of this body.
    entry->oid = "O";
    entry->type = "BOOKMARK";
    auto channel = std::make_shared<MetaData::MetaDataObj::MetaDataChannelObj>();
    channel->channel_index = 2;
    channel->guid = "CH";
    channel->channel_name = "Gate";
    entry->channel_guid_list.push_back(channel);

    std::string body;
    ASSERT_EQ(BuildEventObjectsJson(body, entry), 0u);
    auto doc = ReadBack(body);
    const JsonValue& e = doc["eventObjects"][0];
    EXPECT_EQ(Keys(e), (std::vector<std::string>{"utc_time", "timezone", "channel_guid_list", "metadata"}));
    // The time is a number in the record and quoted text in the body.
    EXPECT_EQ(Str(e["utc_time"]), "1700000000");
    EXPECT_EQ(Str(e["timezone"]), "Europe/Paris");
    EXPECT_EQ(e["channel_guid_list"][0]["channel_index"].GetInt(), 2);
    EXPECT_EQ(Str(e["channel_guid_list"][0]["channel_name"]), "Gate");
    EXPECT_EQ(Keys(e["metadata"]), (std::vector<std::string>{"GUID", "Name", "Description"}));
    EXPECT_EQ(Str(e["metadata"]["Description"]), "line1\nline2");

    // A fresh record has no time set, and the builder refuses it rather than sending a made-up
    // one. The code differs from that for a null record.
    auto noTime = std::make_shared<MetaData::MetaDataObj>();
    std::string kept = "keep";
    EXPECT_EQ(BuildEventObjectsJson(kept, noTime), 0xD2123100u);
    EXPECT_EQ(BuildEventObjectsJson(kept, nullptr), 0xD2123101u);
    EXPECT_EQ(kept, "keep");
}

TEST(ServerDataNoticeType, NumberingAndNames)
{
    struct Row {
        int32_t value;
        const char* name;
    };
    // The numbers have gaps at 27, 28 and 31, and jump from 32 to 1025. Each row must stay tied to
    // its number; inserting a row does not shift the others.
    const Row table[] = {
        {-1, "Error_Occured"},
        {0, "Notice_Capability_List"},
        {1, "Yearn_List"},
        {2, "Quick_Data"},
        {3, "Channel_List"},
        {4, "Mobile_List"},
        {5, "View_Layout"},
        {6, "Bookmark"},
        {7, "EMap"},
        {8, "IVA_Agent"},
        {9, "Channel_Group"},
        {10, "Access_Right"},
        {11, "Failover"},
        {12, "Server_Info"},
        {13, "Network_Info"},
        {14, "Storage_Info"},
        {15, "Log_List"},
        {16, "Proxy_Info"},
        {17, "Time_Information"},
        {18, "Fisheye_Support"},
        {19, "Timeline_List"},
        {20, "Ptz_List"},
        {21, "Channel_Status_List"},
        {22, "Calendar_list"},
        {23, "Autonomy_list"},
        {24, "Removed_Channel_List"},
        {25, "Client_Osd_Data"},
        {26, "Projection_Support"},
        {29, "SIP_Info"},
        {30, "Watermark_Info"},
        {32, "Event_Rule"},
        {1025, "Center_User_Disabled"},
    };
    for (const auto& row : table) {
        const char* name = NoticeTypeName(row.value);
        // This check must come first and must be fatal, because an unknown number gives a null
        // name.
        ASSERT_NE(name, nullptr) << row.value;
        EXPECT_STREQ(name, row.name);
    }
    // NoticeTypeName takes plain numbers, so the table above does not touch the enum. These casts
    // tie the enum to the same numbers.
    EXPECT_EQ(static_cast<int32_t>(NoticeType::Center_User_Disabled), 1025);
    EXPECT_EQ(static_cast<int32_t>(NoticeType::SIP_Info), 29);
    EXPECT_EQ(static_cast<int32_t>(NoticeType::Error_Occured), -1);
    // Covers the three gaps, the neighbours of the known ranges (33 and 1024) and a value below
    // the error number.
    for (int32_t unused : {27, 28, 31, 33, 1024, -2})
        EXPECT_EQ(NoticeTypeName(unused), nullptr) << unused;
}
