// The agent's PTZ, manual-recording, AI, failover, user, audit, watermark and
// server-log operations: their request bodies byte for byte, every operation
// against the simulator over HTTP and HTTPS (method, path, query, header and
// body as the server received them), the reply forms and their results, the
// server-log download into memory and into a file, and the log switch.
#include "serveragent_testsupport.h"

#include "agentbodies.h"
#include "ardunagentresult.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <memory_resource>
#include <filesystem>

using namespace agenttest;
using namespace ArdunAgentResult;
using namespace ArdunAgentData;
using J = nlohmann::json;

namespace {

using Preset = ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset;

// Builds one tour stop from the three values that the cruising body carries; snapshot_support goes
// out under the shorter key "snapshot". It returns a shared pointer because AutoCruisingPresetList
// holds pointers, which is also why a list can contain a null entry.
std::shared_ptr<Preset> preset(int interval, int index, bool snapshot)
{
    auto p = std::make_shared<Preset>();
    p->interval = interval;
    p->preset_index = index;
    p->snapshot_support = snapshot;
    return p;
}

} // namespace

// ---- request bodies ----

TEST(AgentBodies, AutoCruisingBody)
{
    // The key order in these bodies is fixed and differs from the argument order: stop_when_ptzing
    // comes first although it is passed last. A null entry is skipped without leaving an empty
    // element or a second comma, so three pointers with a null in the middle give two objects. A
    // record with nothing set goes out as -1, -1 and false.
    const struct {
        const char* name;
        bool enable;
        AutoCruisingPresetList presets;
        bool stop;
        const char* body;
    } rows[] = {
        {"empty", false, {}, false, R"({"stop_when_ptzing":false,"enable":false,"preset_list":[]})"},
        {"null between two", true, {preset(5, 1, true), nullptr, preset(10, 2, false)}, true,
         R"({"stop_when_ptzing":true,"enable":true,"preset_list":[{"interval":5,"preset_index":1,"snapshot":true},)"
         R"({"interval":10,"preset_index":2,"snapshot":false}]})"},
        {"record defaults", true, {std::make_shared<Preset>()}, false,
         R"({"stop_when_ptzing":false,"enable":true,"preset_list":[{"interval":-1,"preset_index":-1,"snapshot":false}]})"},
    };
    for (const auto& row : rows) {
        // The string starts with other text, so a builder that appended to its output instead of
        // replacing it would fail the comparison.
        std::string body = "before";
        EXPECT_EQ(0u, BuildPtzAutoCruisingJson(body, row.enable, row.presets, row.stop)) << row.name;
        // Comparing with a whole std::string also counts a trailing zero byte as a difference, so
        // the builder itself must not add one. The request sent by SetPtzAutoCruising does end
        // with such a byte, as its row in EveryOperationSendsItsRequest shows.
        EXPECT_EQ(row.body, body) << row.name;
    }
}

// These bodies are compared as text, not as parsed JSON, so spacing counts: the watermark bodies
// have a space after the colon of GUID, text and content but none after that of image.
// Reformatting a builder breaks this test even when the JSON stays equivalent.
TEST(AgentBodies, SmallBodiesEscapeTheirTexts)
{
    EXPECT_EQ(R"({"preset_index":3,"preset_name":"Gate"})", AgentBodies::PtzPreset(3, "Gate"));
    // A negative index is written as it is, with no range check in the builder. The quote, the
    // backslash and the line feed in the name each become a two-character JSON escape.
    EXPECT_EQ(R"({"preset_index":-2,"preset_name":"a\"b\\c\n"})", AgentBodies::PtzPreset(-2, "a\"b\\c\n"));

    WatermarkData w;
    w.watermark_id = "G-1";
    w.text = "say \"hi\"";
    w.content = "c\x01";
    w.image = "i\t";
    EXPECT_EQ(R"({"text": "say \"hi\"","content": "c\u0001","image":"i\t"})", AgentBodies::WatermarkInsert(w));
    EXPECT_EQ(R"({"GUID": "G-1","text": "say \"hi\"","content": "c\u0001","image":"i\t"})",
              AgentBodies::WatermarkUpdate(w));
    // The text comparison alone would accept a wrong expectation, so the spaced form is also run
    // through a JSON parser to show that the escaping leaves a valid document.
    EXPECT_TRUE(J::accept(AgentBodies::WatermarkUpdate(w)));

    AiAskNameRequestData ask;
    ask.command_id = "c1";
    // The data_length expected below is 4, the number of characters in this text as it stands in
    // the request, not the size of anything decoded from it.
    ask.photo = "QUJD";
    std::string body;
    ASSERT_EQ(AgentBodies::AskNameBody::Written, AgentBodies::AskName(ask, body));
    EXPECT_EQ(R"({"command_id":"c1","data_length":4,"photo":"QUJD"})", body);
    // Setting this flag adds "type":"both" as the last key; without it the key is left out
    // altogether. The same body string is used again, so AskName must replace what the previous
    // call wrote.
    ask.include_unregistered = true;
    ASSERT_EQ(AgentBodies::AskNameBody::Written, AgentBodies::AskName(ask, body));
    EXPECT_EQ(R"({"command_id":"c1","data_length":4,"photo":"QUJD","type":"both"})", body);

    ArdunAgentData::UserActionLog entry;
    // With just the event id set, user, source_ip and source_name are still written as empty
    // texts, while time, resource_id and args are left out. The second half of the test sets them
    // and fixes their places: time directly after event_id, resource_id and args at the end.
    entry.event_id = 7;
    ASSERT_TRUE(AgentBodies::UserActionLog(entry, body));
    EXPECT_EQ(R"({"event_id":7,"user":"","source_ip":"","source_name":""})", body);
    entry.time = 1700000000;
    entry.user = "u\"";
    entry.source_ip = "10.0.0.1";
    entry.source_name = "desk";
    entry.resource_id = "cam";
    entry.args = {"a", "b"};
    ASSERT_TRUE(AgentBodies::UserActionLog(entry, body));
    EXPECT_EQ(R"({"event_id":7,"time":1700000000,"user":"u\"","source_ip":"10.0.0.1","source_name":"desk",)"
              R"("resource_id":"cam","args":["a","b"]})",
              body);
}

TEST(AgentBodies, AiMetadataBody)
{
    // The starting record for the rows. The word "empty" in time_diff means that no time key is
    // written at all, which is not the same as an empty string. The confidences are set here but
    // appear in a body just when registered is true, so the "bare" row expects none.
    auto base = [] {
        AiQueryData q;
        q.function_name = "person";
        q.start = 10;
        q.limit = 20;
        q.time_diff = "empty";
        q.start_confidence = 60;
        q.end_confidence = 90;
        return q;
    };
    // The part shared by the rows without lists. The record's start value goes out under the key
    // "skip", so start = 10 becomes "skip":10.
    const std::string head = R"({"metadata":{"function_name":"person","skip":10,"limit":20,)";
    const struct {
        const char* name;
        // Applied to a new base record for its row. The time_diff edits cover three cases: an
        // empty text writes both stamps as empty strings, "3600" is written as time_diff, and
        // "emptyx" is written too, because the special word has to match as a whole and not as a
        // beginning.
        std::function<void(AiQueryData&)> edit;
        // In this form an age band becomes a range in years: band 0 gives 0 to 12, band 2 gives 20
        // to 45 and band 4 gives 65 to 999. Bands 5 and -1 lie outside the table and write no age
        // key, rather than an error or a clamped range.
        std::string person; // metadata form
        // The face form differs from the person form in the age rows alone: it sends the band
        // number itself in a list, so band 2 becomes "age":[2]. Numbers outside the bands are left
        // out here as well.
        std::string face;   // face form
    } rows[] = {
        {"bare", [](AiQueryData&) {}, head + R"("registered":false}})", head + R"("registered":false}})"},
        {"registered", [](AiQueryData& q) { q.registered = true; },
         head + R"("start_confidence":60.0,"end_confidence":90.0,"registered":true}})",
         head + R"("start_confidence":60.0,"end_confidence":90.0,"registered":true}})"},
        {"empty text: both stamps", [](AiQueryData& q) { q.time_diff.clear(); },
         head + R"("start_time_stamp":"","end_time_stamp":"","registered":false}})",
         head + R"("start_time_stamp":"","end_time_stamp":"","registered":false}})"},
        {"time difference", [](AiQueryData& q) { q.time_diff = "3600"; },
         head + R"("time_diff":"3600","registered":false}})", head + R"("time_diff":"3600","registered":false}})"},
        {"begins with empty", [](AiQueryData& q) { q.time_diff = "emptyx"; },
         head + R"("time_diff":"emptyx","registered":false}})", head + R"("time_diff":"emptyx","registered":false}})"},
        {"age 0", [](AiQueryData& q) { q.age_band = 0; }, head + R"("start_age":0,"end_age":12,"registered":false}})",
         head + R"("age":[0],"registered":false}})"},
        {"age 2", [](AiQueryData& q) { q.age_band = 2; }, head + R"("start_age":20,"end_age":45,"registered":false}})",
         head + R"("age":[2],"registered":false}})"},
        {"age 4", [](AiQueryData& q) { q.age_band = 4; },
         head + R"("start_age":65,"end_age":999,"registered":false}})", head + R"("age":[4],"registered":false}})"},
        {"age 5", [](AiQueryData& q) { q.age_band = 5; }, head + R"("registered":false}})",
         head + R"("registered":false}})"},
        {"age -1", [](AiQueryData& q) { q.age_band = -1; }, head + R"("registered":false}})",
         head + R"("registered":false}})"},
        {"lists and gender",
         [](AiQueryData& q) {
             // Names and keys are written before "skip", so this row spells out its whole body
             // instead of using head. Empty lists and an empty gender add no key, as the other
             // rows show.
             q.person_name = {"Ann \"A\""};
             q.person_key = {"k1", "k2"};
             q.gender = "female";
             q.channel_guid_list = {"c1"};
         },
         R"({"metadata":{"function_name":"person","person_name":["Ann \"A\""],"person_key":["k1","k2"],)"
         R"("skip":10,"limit":20,"gender":"female","registered":false,"channel_guid_list":["c1"]}})",
         R"({"metadata":{"function_name":"person","person_name":["Ann \"A\""],"person_key":["k1","k2"],)"
         R"("skip":10,"limit":20,"gender":"female","registered":false,"channel_guid_list":["c1"]}})"},
    };
    for (const auto& row : rows) {
        // A new record for each row keeps an edit such as registered = true from carrying over
        // into the rows after it.
        AiQueryData q = base();
        row.edit(q);
        std::string person, face;
        // The flag selects the form: false writes the age range, true the band list. Both are
        // built from the same record, so building the first must not change it.
        ASSERT_TRUE(AgentBodies::AiMetadata(q, false, person)) << row.name;
        ASSERT_TRUE(AgentBodies::AiMetadata(q, true, face)) << row.name;
        EXPECT_EQ(row.person, person) << row.name;
        EXPECT_EQ(row.face, face) << row.name;
    }
}

TEST(AgentBodies, ServerLogFileNameStaysInsideItsFolder)
{
    // The name comes from the server, so just its last part may be used: everything up to the last
    // slash or backslash is dropped, and "../../etc/passwd" becomes "passwd". If what remains is
    // empty or "..", as with "dir/" and "a/..", the default name is taken. The same happens when
    // no filename is given or its line has no end. Quotes around the name are removed, and the
    // filename is found whichever header carries it.
    const struct {
        const char* headers;
        const char* name;
    } rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=log_2024.tgz\r\n\r\n", "log_2024.tgz"},
        {"HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"q.zip\"\r\n\r\n", "q.zip"},
        {"HTTP/1.1 200 OK\r\nContent-Type: x\r\n\r\n", "ORVProServer_AllLog.tgz"},
        {"HTTP/1.1 200 OK\r\nX: filename=../../etc/passwd\r\n\r\n", "passwd"},
        {"HTTP/1.1 200 OK\r\nX: filename=..\\..\\boot.ini\r\n\r\n", "boot.ini"},
        {"HTTP/1.1 200 OK\r\nX: filename=a/..\r\n\r\n", "ORVProServer_AllLog.tgz"},
        {"HTTP/1.1 200 OK\r\nX: filename=dir/\r\n\r\n", "ORVProServer_AllLog.tgz"},
        {"HTTP/1.1 200 OK\r\nX: filename=no-line-end", "ORVProServer_AllLog.tgz"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.name, CArdunAgent::ServerLogFileName(row.headers)) << row.headers;
}

// ---- operations against the simulator ----

namespace {

// Runs each test once per transport; the parameter is true for HTTPS. The simulator keeps faults,
// recorded requests and operation state between calls, so the tests depend on the clearing done
// here and would otherwise see each other's presets, watermarks or archive settings.
class FeaturesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        clearFaults();
        clearRequests();
        sim().control("DELETE", "/agent-ops");
    }
    // GoogleTest also runs this after a failed ASSERT, so a fault or a large log archive set by a
    // test that stopped early does not reach the next one.
    void TearDown() override
    {
        clearFaults();
        sim().control("DELETE", "/agent-ops");
    }
    bool tls() const { return GetParam(); }

    // Returns an agent that has logged in, with the login's own requests already removed from the
    // record, so a test can count from zero. The login is checked with EXPECT because ASSERT needs
    // a function returning void; after a failed login the agent is still returned and the later
    // checks fail as well.
    AgentPtr signedIn(int type = 0)
    {
        auto a = makeAgent(tls(), "admin", "admin", type);
        auto rec = std::make_shared<AuthLoginData>();
        EXPECT_EQ(0u, a->Login(1, true, rec));
        clearRequests();
        return a;
    }
};

// Holds characters with a meaning of their own in a URL. Left unencoded, the ampersand would start
// a new key, the hash would end the query and the percent sign would be read as the start of an
// escape.
const std::string kOdd = "a/?&#% b"; // must arrive as one value

// Returns the query exactly as it was sent, still encoded and in its original order, or an empty
// string when the target has no question mark. The record's "query" member holds decoded values,
// which cannot show the order or the encoding.
std::string rawQuery(const J& req)
{
    const std::string target = req["target"];
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Reads back what the simulator stored, which shows that a request was understood and not merely
// received. A reply that is not JSON makes parse throw, and GoogleTest reports that as a failure.
J opsState()
{
    return J::parse(sim().control("GET", "/agent-ops"));
}

} // namespace

// Each row makes one call and compares the single request it caused with the expected method,
// path, query, header and body. The rows run in order against one server state, so some of them
// need what an earlier row did: preset 3 is added, visited and then removed, and the watermark is
// inserted before it is read, updated and deleted.
TEST_P(FeaturesTest, EveryOperationSendsItsRequest)
{
    auto a = signedIn();
    // Session, auth query and path prefix are read after the login, since the expected requests
    // are put together from them.
    const std::string sid = a->Session();
    const std::string auth = a->MakeAuthQuery();
    const std::string prefix = a->PathPrefix();
    // The channel "ch 1" is a path segment, so its space must arrive as %20. The recorded path is
    // compared in its encoded form.
    const std::string ch = "/ptz/v1/channel_list/ch%201/ptz";

    auto query = std::make_shared<AiQueryData>();
    query->function_name = "person";
    query->time_diff = "empty";
    auto resultPhoto = std::make_shared<AiAskResultPhotoRequestData>();
    resultPhoto->result_id = kOdd;
    resultPhoto->provider_id = "p1";
    auto strangerPhoto = std::make_shared<AiAskStrangerPhotoRequestData>();
    strangerPhoto->stranger_id = "s1";
    strangerPhoto->provider_id = "p1";
    auto profilePhoto = std::make_shared<AiAskPhotoRequestData>();
    profilePhoto->profile_name = "Ann";
    // Name and key are both set to show which one wins: the request carries is_key=1 and name=key
    // 1, and the profile name "Ann" is not sent.
    profilePhoto->profile_key = "key 1";
    profilePhoto->provider_id = "p1";
    auto askName = std::make_shared<AiAskNameRequestData>();
    askName->command_id = "cmd-1";
    askName->photo = "QUJD";
    auto entry = std::make_shared<ArdunAgentData::UserActionLog>();
    entry->event_id = 3;
    entry->user = "admin";
    entry->source_ip = "127.0.0.1";
    entry->source_name = "desk";
    // One record serves insert, update and delete. Its watermark_id is empty at first and is
    // filled by the insert, so the later rows address the watermark that the server has just
    // created.
    auto mark = std::make_shared<WatermarkData>();
    mark->request_id = kOdd;
    mark->text = "T\"";
    mark->content = "C 1";
    mark->image = "I";
    auto param = std::make_shared<WatermarkParamData>();
    auto logistics = std::make_shared<AiVendraQueryData>();
    // The picking window is sent just when all_time is false and time_diff is 0, so both are set
    // here. The start of -5 checks that the sign survives, and the end of 4102444800 is above
    // 2147483647, the largest signed 32-bit number, so a narrower type on the way would change it.
    logistics->all_time = false;
    logistics->time_diff = 0;
    logistics->picking_start_time = -5;
    logistics->picking_end_time = 4102444800;
    logistics->goods_id = "A 1";
    logistics->branch_id = kOdd;
    std::string bodyNone;

    enum Header { Session, None };
    const struct {
        const char* name;
        // The lambdas capture by reference and run in the loop, not while the table is being
        // built. They therefore see changes that earlier rows made to the shared records.
        std::function<uint32_t()> call;
        const char* method;
        // Two markers steer the comparison: a leading '!' means the path is taken without the
        // agent's prefix, and a trailing slash means that just the beginning is compared.
        std::string path;                           // below the prefix ('!' first: at the server root)
        std::vector<std::pair<std::string, std::string>> keys; // query keys after the auth query, in order
        Header header;
        // The cruising row appends '\0' to a std::string because the request carries one zero byte
        // after the JSON; written inside a plain literal, that byte would end the conversion to a
        // string and be lost.
        std::string body; // exact; "*" any non-empty
    } rows[] = {
        {"PtzAction", [&] { return a->PtzAction(2, "ch 1", 12); }, "PUT", ch + "/action_list/home/invoke", {}, Session,
         ""},
        {"PtzStartMove", [&] { return a->PtzStartMove(2, "ch 1", 8); }, "PUT", ch + "/action_list/start_move/invoke",
         {{"direction", "zoom_in"}}, Session, ""},
        {"PtzStopMove", [&] { return a->PtzStopMove(2, "ch 1", 8); }, "PUT", ch + "/action_list/stop_move/invoke",
         {{"direction", "zoom_in"}}, Session, ""},
        {"PtzSetPosition", [&] { return a->PtzSetPosition(2, "ch 1", -15, 20); }, "PUT",
         ch + "/action_list/set_pos/invoke", {{"x_axis", "-15"}, {"y_axis", "20"}}, Session, ""},
        {"AddPtzPreset", [&] { return a->AddPtzPreset(2, "ch 1", 3, "Door 1"); }, "POST", ch + "/preset_list", {},
         Session, R"({"preset_index":3,"preset_name":"Door 1"})"},
        {"GotoPtzPreset", [&] { return a->GotoPtzPreset(2, "ch 1", 3); }, "PUT",
         ch + "/preset_list/3/action_list/goto/invoke", {}, Session, ""},
        {"RemovePtzPreset", [&] { return a->RemovePtzPreset(2, "ch 1", 3, "Door 1"); }, "DELETE",
         ch + "/preset_list/3", {{"preset_name", "Door 1"}}, Session, ""},
        {"PtzAutoCruisingAction", [&] { return a->PtzAutoCruisingAction(2, "ch 1", false); }, "PUT",
         ch + "/auto_cruising/action_list/false/invoke", {}, Session, ""},
        {"SetPtzAutoCruising", [&] { return a->SetPtzAutoCruising(2, "ch 1", true, {preset(5, 3, true)}, false); },
         "PUT", ch + "/auto_cruising/preset_list", {}, Session,
         std::string(R"({"stop_when_ptzing":false,"enable":true,"preset_list":[{"interval":5,"preset_index":3,)"
                     R"("snapshot":true}]})") +
             '\0'},
        {"ManualRecording", [&] { return a->ManualRecording(2, kOdd, true); }, "PUT", "/apis/mrec.cgi",
         {{"ch", kOdd}, {"act", "1"}}, Session, ""},
        {"QueryAiMetadata",
         [&] { return a->QueryAiMetadata(2, query, std::make_shared<AiQueryResponseData>()); }, "POST",
         "/orvip/Metadata/Query_ai", {{"start", "0"}, {"limit", "100"}}, Session, "*"},
        {"QueryFacePersonNameGroupList",
         [&] {
             return a->QueryFacePersonNameGroupList(2, query, std::make_shared<AiQueryPresonNameListResponseData>());
         },
         "POST", "/orvip/Metadata/query_face_person_name_group_list", {{"start", "0"}, {"limit", "100"}}, Session,
         "*"},
        {"GetAiServices", [&] { return a->GetAiServices(2, std::make_shared<AiAskPoivderListResponseData>()); },
         "GET", "/open_ai/orv_ai_cgi/services", {}, Session, ""},
        {"AskResultPhoto",
         [&] { return a->AskResultPhoto(2, resultPhoto, std::make_shared<AiAskResultPhotoResponseData>()); }, "GET",
         "/open_ai/orv_ai_cgi/search/photo", {{"result_id", kOdd}, {"provider_id", "p1"}}, Session, ""},
        {"AskStrangerPhoto",
         [&] { return a->AskStrangerPhoto(2, strangerPhoto, std::make_shared<AiAskStrangerPhotoResponseData>()); },
         "GET", "/open_ai/orv_ai_cgi/search/photo", {{"stranger_id", "s1"}, {"provider_id", "p1"}}, Session, ""},
        {"AskPhoto", [&] { return a->AskPhoto(2, profilePhoto, std::make_shared<AiAskPhotoResponseData>()); }, "GET",
         "/open_ai/orv_ai_cgi/search/photo", {{"is_key", "1"}, {"name", "key 1"}, {"provider_id", "p1"}}, Session,
         ""},
        {"AskName", [&] { return a->AskName(2, askName, std::make_shared<AiAskNameResponseData>()); }, "POST",
         "/open_ai/orv_ai_cgi/search/name", {}, Session, R"({"command_id":"cmd-1","data_length":4,"photo":"QUJD"})"},
        {"QueryLogisticsMetadata",
         [&] { return a->QueryLogisticsMetadata(2, logistics, std::make_shared<AiVendraResponseData>()); }, "GET",
         "!/orvproprojects/vendralogis/metadata",
         {{"start", "0"}, {"max_results", "100"}, {"picking_start_time", "-5"}, {"picking_end_time", "4102444800"},
          {"logisbox_no", ""}, {"goods_id", "A 1"}, {"branch_id", kOdd}},
         Session, ""},
        {"GetLogisticsColumns",
         [&] { return a->GetLogisticsColumns(2, std::make_shared<AiVendraColumnResponseData>()); }, "GET",
         "!/orvproprojects/vendralogis/metadata", {{"act", "getdisplayname"}}, Session, ""},
        {"GetFailoverStatus", [&] { return a->GetFailoverStatus(2, std::make_shared<FailOverGroup>()); }, "GET",
         "/failover/get_status", {}, Session, ""},
        {"GetFailoverHistory",
         [&] { return a->GetFailoverHistory(2, kOdd, -5, 20, std::make_shared<FailoverHistroyData>()); }, "GET",
         "/failover/get_history", {{"autonomy_id", kOdd}, {"start_time", "-5"}, {"end_time", "20"}}, Session, ""},
        {"PostUserActionLog", [&] { return a->PostUserActionLog(2, entry); }, "POST",
         "/logs/surveillanceSystemClient", {}, Session,
         R"({"event_id":3,"user":"admin","source_ip":"127.0.0.1","source_name":"desk"})"},
        {"WatermarkInsert", [&] { return a->WatermarkInsert(2, mark, param); }, "PUT", "/management/watermark/insert",
         {{"request_id", kOdd}}, Session, R"({"text": "T\"","content": "C 1","image":"I"})"},
        {"WatermarkList", [&] { return a->WatermarkList(2, std::make_shared<WatermarkListData>()); }, "GET",
         "/management/watermark/list", {}, Session, ""},
        {"WatermarkGet",
         [&] {
             // The id is copied when the row runs. Copied while the table was being built, it
             // would still be empty, because the insert a few rows earlier fills it.
             auto p = std::make_shared<WatermarkParamData>();
             p->watermark_id = mark->watermark_id;
             return a->WatermarkGet(2, p, std::make_shared<WatermarkData>());
         },
         "GET", "/management/watermark/", {}, Session, ""},
        {"WatermarkUpdate", [&] { return a->WatermarkUpdate(2, mark, std::make_shared<WatermarkParamData>()); },
         "PUT", "/management/watermark/update", {{"request_id", kOdd}}, Session, "*"},
        {"WatermarkDelete", [&] { return a->WatermarkDelete(2, mark, std::make_shared<WatermarkParamData>()); },
         "DELETE", "/management/watermark/", {{"text", "C 1"}, {"request_id", kOdd}}, Session, ""},
        {"DownloadServerLog", [&] { return a->DownloadServerLog(2, std::make_shared<ServerLogDownloadData>()); },
         "GET", "/apis/diagnosis.cgi", {{"nvr_ddb", "download"}}, Session, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearRequests();
        EXPECT_EQ(0u, row.call());
        const auto log = requests();
        // Exactly one request per call, so a retry or an extra request fails here. ASSERT ends the
        // test at this point because the lines below read log[0].
        ASSERT_EQ(1u, log.size());
        const auto& req = log[0];
        EXPECT_EQ(row.method, req["method"]);
        const std::string path = req["path"];
        // Removes the '!' from a root path such as the logistics one and puts the prefix before
        // the others.
        const std::string want = row.path.starts_with("!") ? row.path.substr(1) : prefix + row.path;
        // The watermark paths end with an id that the server chose during this run, so just the
        // part before it can be known in advance.
        if (row.path.ends_with("/"))
            EXPECT_TRUE(path.starts_with(want)) << path;
        else
            EXPECT_EQ(want, path);
        const std::string q = rawQuery(req);
        EXPECT_TRUE(q.starts_with(auth)) << q;
        // The added keys in order, each one value, after the auth query.
        std::string expected = auth;
        for (const auto& [k, v] : row.keys) {
            // Rebuilds the complete query with the agent's own encoder. The line below checks the
            // decoded value as the server saw it, so an encoder that is wrong in the same way on
            // both sides would still be noticed.
            expected += "&" + k + "=" + CRestTXRX::UrlEncode(v);
            EXPECT_EQ(v, req["query"][k]) << k;
        }
        // Comparing the complete text also finds keys in the wrong order and keys that no row
        // asked for, such as a profile name sent beside the key.
        EXPECT_EQ(expected, q);
        EXPECT_EQ(row.header == Session ? sid : std::string(), headerOf(req, "Authorization"));
        const std::string body = req["body"];
        // The starred bodies are just checked for being present. The metadata and watermark
        // builders have their exact text compared in the AgentBodies tests, and the update body
        // here contains the id given by the server.
        if (row.body == "*")
            EXPECT_FALSE(body.empty());
        else
            EXPECT_EQ(row.body, body);
    }
    // Finished calls must have taken themselves off the list of running requests; a count above
    // zero would mean that one of the rows left its entry behind.
    EXPECT_EQ(0u, a->RunningRequestCount());
    // The server kept what it was sent.
    const J st = opsState();
    EXPECT_TRUE(st["presets"]["ch 1"].empty()) << st.dump(); // added, then removed
    // Switching the tour off and storing its presets are separate states on the server: the switch
    // stays false although the tour stored afterwards was sent with enable set to true.
    EXPECT_EQ(false, st["cruising"]["ch 1"]);
    EXPECT_EQ(5, st["tours"]["ch 1"]["preset_list"][0]["interval"]);
    // The state is looked up under the unencoded text, so the channel with all its special
    // characters reached the server as one value.
    EXPECT_EQ(true, st["recording"][kOdd]);
    EXPECT_EQ("desk", st["audit"][0]["source_name"]);
    EXPECT_TRUE(st["watermarks"].empty()); // inserted, then deleted
    // The insert writes the new id into the caller's watermark as well as into the parameter
    // record. The last check compares pointers: the parameter record refers to the same watermark
    // object, not to a copy.
    EXPECT_FALSE(mark->watermark_id.empty());
    EXPECT_EQ(mark->watermark_id, param->watermark_id);
    EXPECT_EQ(mark, param->watermark);
}

TEST_P(FeaturesTest, UserQueryAndCenterPaths)
{
    auto a = signedIn();
    // The argument is one value even though it looks like two. The raw query must contain
    // get%26x%3D1, which the server decodes back to "get&x=1"; unencoded, it would have added a
    // key x of its own.
    EXPECT_EQ(0u, a->UserQuery(2, "get&x=1"));
    auto log = requests();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(a->PathPrefix() + "/apis/user.cgi", log[0]["path"]);
    EXPECT_EQ("sid=" + CRestTXRX::UrlEncode(a->Session()) + "&act=get%26x%3D1", rawQuery(log[0]));
    EXPECT_EQ("get&x=1", log[0]["query"]["act"]);

    addFault({{"kind", "status"}, {"status", 302}, {"path_prefix", a->PathPrefix() + "/apis/user.cgi"},
              {"headers", J::array({J::array({"Location", "/x"})})}});
    EXPECT_EQ(kRedirected, a->UserQuery(2, "get"));
    // Both faults match the same path, so the redirect is removed before the 500 is added;
    // otherwise it could still be the one that answers.
    clearFaults();
    addFault({{"kind", "status"}, {"status", 500}, {"path_prefix", a->PathPrefix() + "/apis/user.cgi"}});
    EXPECT_EQ(kUserQueryFailed, a->UserQuery(2, "get"));

    // A recording server answers its own failover settings at the root.
    auto settings = std::make_shared<FailOverGroup>();
    EXPECT_EQ(0u, a->GetFailoverStatus(3, settings));
    EXPECT_TRUE(settings->success);
    EXPECT_EQ("normal", settings->info.status);
    EXPECT_EQ("active", settings->info.server_type);
    EXPECT_EQ(0, settings->info.ui_status);
    EXPECT_EQ(4, settings->info.channel_num);
    EXPECT_TRUE(settings->info.has_group_enabled);

    // Failover of a server type without a failover reply: sent, not read.
    // Token authentication: a form the recording server takes from any agent type.
    auto other = makeAgent(tls(), "admin", "admin", 1, 0, a->Session(), 3);
    // The other agent works with the session of the first one instead of logging in. Its agent
    // type has no known failover reply, so the call returns its own result code although one
    // request did go out, and error_code stays negative instead of showing a success.
    auto group = std::make_shared<FailOverGroup>();
    clearRequests();
    EXPECT_EQ(kFailoverUnknownType, other->GetFailoverStatus(2, group));
    EXPECT_EQ(1u, requests().size());
    EXPECT_EQ(-1, group->error_code);
}

// Goes through the ways an operation can fail and the number each must return. Some rows let the
// simulator refuse the request by itself; the others install a fault that replaces the answer for
// one path, which also reaches reply forms that the simulator would not produce by itself.
TEST_P(FeaturesTest, RefusalsAndFailuresAreReportedAsFailures)
{
    auto a = signedIn();
    const std::string p = a->PathPrefix();
    const std::string ptz = p + "/ptz/v1/channel_list/1/ptz";
    auto entry = std::make_shared<ArdunAgentData::UserActionLog>();
    auto mark = std::make_shared<WatermarkData>();
    // The delete request puts this id at the end of its path, so its fault below matches by path
    // prefix and not by an exact path.
    mark->watermark_id = "w";
    auto param = std::make_shared<WatermarkParamData>();
    auto photo = std::make_shared<AiAskResultPhotoResponseData>();
    auto services = std::make_shared<AiAskPoivderListResponseData>();
    auto query = std::make_shared<AiQueryData>();
    query->time_diff = "empty";
    auto metadata = std::make_shared<AiQueryResponseData>();
    auto resultReq = std::make_shared<AiAskResultPhotoRequestData>();
    const J redirect = J::array({J::array({"Location", "/x"})});
    const std::string kLogis = "/orvproprojects/vendralogis/metadata";
    auto logisQuery = std::make_shared<AiVendraQueryData>();
    auto logisReply = std::make_shared<AiVendraResponseData>();
    const struct {
        const char* name;
        // A fault with status 200 and a body tests the reading of replies. The marker row puts
        // "xx" in front of the JSON and still expects 0, so the metadata reader has to find the
        // start of the object and not insist on it being the first byte.
        J fault; // null: the simulator's own answer
        std::function<uint32_t()> call;
        // A code in the reply body goes before the operation's general failure, even with an HTTP
        // error status: a 401 whose error_code is the text "5" gives 5, and a 500 with the integer
        // code 9 gives 9. Without such a body the agent's own constant is returned. A readable PTZ
        // or photo reply that lacks its code gives 0xFFFFFFFF, which is -1 as an unsigned number.
        uint32_t result;
    } rows[] = {
        // The server's own refusal of what it was sent.
        {"unknown preset", nullptr, [&] { return a->GotoPtzPreset(2, "1", 77); }, 404u},
        {"preset name mismatch",
         nullptr,
         [&] {
             // Preset 4 has to exist under the name "Gate" first, so that the refusal with 22 is
             // about the differing name and not about an unknown preset, which gives 404 in the
             // row above.
             a->AddPtzPreset(2, "1", 4, "Gate");
             return a->RemovePtzPreset(2, "1", 4, "Other");
         },
         22u},
        {"no action word", nullptr, [&] { return a->PtzAction(2, "1", 14); }, kPtzNoActionWord},
        {"negative action", nullptr, [&] { return a->PtzStartMove(2, "1", -1); }, kPtzNoActionWord},
        {"empty channel recording", nullptr, [&] { return a->ManualRecording(2, "", true); }, 22u},
        {"audit with empty texts", nullptr, [&] { return a->PostUserActionLog(2, entry); }, 0u},
        // Reply forms.
        {"ptz 500 without body", {{"kind", "status"}, {"status", 500}, {"path_prefix", ptz}},
         [&] { return a->PtzAction(2, "1", 0); }, kPtzRequestFailed},
        {"ptz 302", {{"kind", "status"}, {"status", 302}, {"path_prefix", ptz}, {"headers", redirect}},
         [&] { return a->PtzAction(2, "1", 0); }, kPtzRequestFailed},
        {"ptz 401 with the server's code",
         {{"kind", "server_error"}, {"status", 401}, {"field", "error_code"}, {"value", "5"}, {"path_prefix", ptz}},
         [&] { return a->PtzAction(2, "1", 0); }, 5u},
        {"ptz reply without error_code",
         {{"kind", "status"}, {"status", 200}, {"body", "{}"}, {"path_prefix", ptz}},
         [&] { return a->PtzAction(2, "1", 0); }, 0xFFFFFFFFu},
        {"ptz reply not JSON", {{"kind", "status"}, {"status", 200}, {"body", "<html>"}, {"path_prefix", ptz}},
         [&] { return a->PtzAction(2, "1", 0); }, 0xD2202100u},
        {"ptz dropped", {{"kind", "close"}, {"path_prefix", ptz}}, [&] { return a->PtzAction(2, "1", 0); },
         kPtzRequestFailed},
        {"recording 404", {{"kind", "status"}, {"status", 404}, {"path", p + "/apis/mrec.cgi"}},
         [&] { return a->ManualRecording(2, "1", true); }, kRecordingRequestFailed},
        {"audit 500 with integer code",
         {{"kind", "server_error"}, {"status", 500}, {"field", "code"}, {"value", 9},
          {"path", p + "/logs/surveillanceSystemClient"}},
         [&] { return a->PostUserActionLog(2, entry); }, 9u},
        {"audit 404", {{"kind", "status"}, {"status", 404}, {"path", p + "/logs/surveillanceSystemClient"}},
         [&] { return a->PostUserActionLog(2, entry); }, kAuditFailed},
        {"audit reply code 7",
         {{"kind", "status"}, {"status", 200}, {"body", R"({"code":7,"mesg":"no"})"},
          {"path", p + "/logs/surveillanceSystemClient"}},
         [&] { return a->PostUserActionLog(2, entry); }, 7u},
        {"failover 500", {{"kind", "status"}, {"status", 500}, {"path", p + "/failover/get_status"}},
         [&] { return a->GetFailoverStatus(2, std::make_shared<FailOverGroup>()); }, kFailoverFailed},
        {"watermark list 404", {{"kind", "status"}, {"status", 404}, {"path", p + "/management/watermark/list"}},
         [&] { return a->WatermarkList(2, std::make_shared<WatermarkListData>()); }, kWatermarkFailed},
        {"watermark delete 500 with ret_code",
         {{"kind", "server_error"}, {"status", 500}, {"field", "ret_code"}, {"value", 12},
          {"path_prefix", p + "/management/watermark/"}},
         [&] { return a->WatermarkDelete(2, mark, param); }, 12u},
        {"photo 401", {{"kind", "status"}, {"status", 401}, {"path", p + "/open_ai/orv_ai_cgi/search/photo"}},
         [&] { return a->AskResultPhoto(2, resultReq, photo); }, kAiNoConnection},
        {"photo without ret_code",
         {{"kind", "status"}, {"status", 200}, {"body", "{}"}, {"path", p + "/open_ai/orv_ai_cgi/search/photo"}},
         [&] { return a->AskResultPhoto(2, resultReq, photo); }, 0xFFFFFFFFu},
        {"services ret_code 5",
         {{"kind", "status"}, {"status", 200}, {"body", R"({"ret_code":5,"mesg":"","provider_list":[]})"},
          {"path", p + "/open_ai/orv_ai_cgi/services"}},
         [&] { return a->GetAiServices(2, services); }, 5u},
        {"metadata reply after a marker",
         {{"kind", "status"},
          {"status", 200},
          {"body", R"(xx{"ReturnStatus":{"statusCode":0,"statusString":"","extra":{"count":0,"metadatalist":[]}}})"},
          {"path", p + "/orvip/Metadata/Query_ai"}},
         [&] { return a->QueryAiMetadata(2, query, metadata); }, 0u},
        {"metadata 500", {{"kind", "status"}, {"status", 500}, {"path", p + "/orvip/Metadata/Query_ai"}},
         [&] { return a->QueryAiMetadata(2, query, metadata); }, kAiQueryFailed},
        {"logistics ret_code 9",
         {{"kind", "status"}, {"status", 200}, {"body", R"({"ret_code":9,"mesg":"","data":[]})"}, {"path", kLogis}},
         [&] { return a->QueryLogisticsMetadata(2, logisQuery, logisReply); }, 9u},
        {"logistics without data",
         {{"kind", "status"}, {"status", 200}, {"body", R"({"ret_code":0})"}, {"path", kLogis}},
         [&] { return a->QueryLogisticsMetadata(2, logisQuery, logisReply); }, 0xD2018100u},
        {"logistics 500 with ret_code",
         {{"kind", "server_error"}, {"status", 500}, {"field", "ret_code"}, {"value", 31}, {"path", kLogis}},
         [&] { return a->QueryLogisticsMetadata(2, logisQuery, logisReply); }, 31u},
        {"logistics 302", {{"kind", "status"}, {"status", 302}, {"path", kLogis}, {"headers", redirect}},
         [&] { return a->QueryLogisticsMetadata(2, logisQuery, logisReply); }, kAiNoConnection},
        {"columns 404", {{"kind", "status"}, {"status", 404}, {"path", kLogis}},
         [&] { return a->GetLogisticsColumns(2, std::make_shared<AiVendraColumnResponseData>()); }, kAiNoConnection},
        {"columns root an array", {{"kind", "status"}, {"status", 200}, {"body", "[]"}, {"path", kLogis}},
         [&] { return a->GetLogisticsColumns(2, std::make_shared<AiVendraColumnResponseData>()); }, 0xD2018100u},
        {"log download 404", {{"kind", "status"}, {"status", 404}, {"path", p + "/apis/diagnosis.cgi"}},
         [&] { return a->DownloadServerLog(2, std::make_shared<ServerLogDownloadData>()); }, kServerLogFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the fault of the row before would still be installed and could answer a
        // call that is meant to reach the simulator itself.
        clearFaults();
        if (!row.fault.is_null())
            addFault(row.fault);
        const uint32_t r = row.call();
        EXPECT_EQ(row.result, r) << std::hex << r;
    }
    clearFaults();
    // The audit call also stores its result in the record it was given, so a caller holding just
    // the entry can see the outcome. Here the server's code 9 must arrive there.
    EXPECT_EQ(9, [&] {
        addFault({{"kind", "server_error"}, {"status", 500}, {"field", "code"}, {"value", 9},
                  {"path", p + "/logs/surveillanceSystemClient"}});
        a->PostUserActionLog(2, entry);
        return entry->result_code;
    }());
    clearFaults();
    addFault({{"kind", "status"}, {"status", 404}, {"path", p + "/logs/surveillanceSystemClient"}});
    a->PostUserActionLog(2, entry);
    // result_code is a signed field while the constants are unsigned, hence the cast. With no code
    // from the server, the field receives the same constant that the call returns.
    EXPECT_EQ(static_cast<int32_t>(kAuditFailed), entry->result_code);
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(FeaturesTest, OperationsWithoutConnectionOrRecordSendNothing)
{
    auto a = makeAgent(tls());
    // The agent is taken off its connection on purpose, so the calls below must fail by themselves
    // before anything is sent.
    a->Disconnect();
    // Two kinds of refusal share the table. A missing connection gives the code of the operation
    // concerned, while a null record gives kConnectSetupFailed. The agent is disconnected in the
    // null rows too, so the null check has to come before the connection check.
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t result;
    } rows[] = {
        {"PtzAction", [&] { return a->PtzAction(1, "1", 0); }, kPtzNoConnection},
        {"SetPtzAutoCruising", [&] { return a->SetPtzAutoCruising(1, "1", true, {}, true); }, kPtzNoConnection},
        {"ManualRecording", [&] { return a->ManualRecording(1, "1", true); }, kRecordingNoConnection},
        {"QueryAiMetadata",
         [&] {
             return a->QueryAiMetadata(1, std::make_shared<AiQueryData>(), std::make_shared<AiQueryResponseData>());
         },
         kAiNoConnection},
        {"QueryAiMetadata null", [&] { return a->QueryAiMetadata(1, nullptr, nullptr); }, kConnectSetupFailed},
        {"GetAiServices", [&] { return a->GetAiServices(1, std::make_shared<AiAskPoivderListResponseData>()); },
         kAiServicesFailed},
        {"AskName",
         [&] {
             return a->AskName(1, std::make_shared<AiAskNameRequestData>(), std::make_shared<AiAskNameResponseData>());
         },
         kAskNameNoConnection},
        {"AskName null", [&] { return a->AskName(1, nullptr, std::make_shared<AiAskNameResponseData>()); },
         kConnectSetupFailed},
        {"QueryLogisticsMetadata",
         [&] {
             return a->QueryLogisticsMetadata(1, std::make_shared<AiVendraQueryData>(),
                                              std::make_shared<AiVendraResponseData>());
         },
         kAiNoConnection},
        {"QueryLogisticsMetadata null reply",
         [&] { return a->QueryLogisticsMetadata(1, std::make_shared<AiVendraQueryData>(), nullptr); },
         kConnectSetupFailed},
        {"GetLogisticsColumns",
         [&] { return a->GetLogisticsColumns(1, std::make_shared<AiVendraColumnResponseData>()); }, kAiNoConnection},
        {"GetLogisticsColumns null", [&] { return a->GetLogisticsColumns(1, nullptr); }, kConnectSetupFailed},
        {"GetFailoverStatus", [&] { return a->GetFailoverStatus(1, std::make_shared<FailOverGroup>()); },
         kFailoverFailed},
        {"UserQuery", [&] { return a->UserQuery(1, "x"); }, kUserQueryNoTransfer},
        {"PostUserActionLog",
         [&] { return a->PostUserActionLog(1, std::make_shared<ArdunAgentData::UserActionLog>()); },
         kAuditNoConnection},
        {"DownloadServerLog", [&] { return a->DownloadServerLog(1, std::make_shared<ServerLogDownloadData>()); },
         kServerLogFailed},
        {"WatermarkGet",
         [&] {
             return a->WatermarkGet(1, std::make_shared<WatermarkParamData>(), std::make_shared<WatermarkData>());
         },
         kWatermarkGetFailed},
        {"WatermarkInsert null", [&] { return a->WatermarkInsert(1, nullptr, nullptr); }, kConnectSetupFailed},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.call()) << row.name;
    // Holds for all the calls above together: none of them reached the simulator, which began the
    // test with an empty record.
    EXPECT_TRUE(requests().empty());
}

// A name search whose body cannot be made (no memory for the document) or
// cannot be written (a text that is not UTF-8) fails with its own code and
// sends nothing; the same search with a good body is sent.
TEST_P(FeaturesTest, AskNameWithoutABodySendsNothing)
{
    auto a = signedIn();
    const struct {
        const char* name;
        // In the second row the byte C3 opens a two-byte UTF-8 sequence, but the '(' after it is
        // not a continuation byte. The text is therefore invalid and cannot be written as JSON.
        std::string commandId;
        // The null resource throws on every allocation, which stands for a system without memory
        // for the document. The other rows use the ordinary new and delete resource.
        std::pmr::memory_resource* memory;
        uint32_t result;
        std::size_t sent;
    } rows[] = {
        {"no memory for the document", "cmd-1", std::pmr::null_memory_resource(), kAskNameNoDocument, 0},
        {"command id not UTF-8", "cmd-\xC3(", std::pmr::new_delete_resource(), kAskNameNotWritten, 0},
        {"good body", "cmd-1", std::pmr::new_delete_resource(), 0u, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearRequests();
        auto request = std::make_shared<AiAskNameRequestData>();
        request->command_id = row.commandId;
        request->photo = "QUJD";
        // The default resource belongs to the whole process, so it is replaced for this one call
        // and put back before the checks below run.
        std::pmr::memory_resource* previous = std::pmr::set_default_resource(row.memory);
        const uint32_t r = a->AskName(2, request, std::make_shared<AiAskNameResponseData>());
        std::pmr::set_default_resource(previous);
        EXPECT_EQ(row.result, r) << std::hex << r;
        // Counts just the requests to the name search. A failed body must give 0 and a good one 1,
        // so the agent may not send an empty or partly written body.
        EXPECT_EQ(row.sent, requests(a->PathPrefix() + "/open_ai/orv_ai_cgi/search/name").size());
    }
}

// The logistics search against the simulator's boxes: filters, the picking
// window only when chosen, paging, 64-bit times and the column names.
TEST_P(FeaturesTest, LogisticsSearchFiltersPagesAndNamesColumns)
{
    auto a = signedIn();
    auto q = std::make_shared<AiVendraQueryData>();
    auto r = std::make_shared<AiVendraResponseData>();
    // Reads the reply record at the moment it is called. The same record is passed to each search,
    // so the lists compared below also show that a new reply replaces the old rows instead of
    // adding to them.
    const auto boxes = [&] {
        std::vector<std::string> out;
        for (const auto& b : r->data)
            out.push_back(b.logisbox_no);
        return out;
    };
    using V = std::vector<std::string>;
    // A query with its default values sets no limits and finds all three boxes. The time of the
    // third is above the signed 32-bit range, so it must be kept as a 64-bit number while the
    // reply is read.
    ASSERT_EQ(0u, a->QueryLogisticsMetadata(2, q, r));
    EXPECT_EQ((V{"B100", "B101", "B200"}), boxes());
    EXPECT_EQ(3, r->total_count);
    EXPECT_EQ(4102444800, r->data[2].picking_time_utc);
    ASSERT_EQ(1u, r->data[0].channel_guid_list.size());
    EXPECT_EQ("Dock B100", r->data[0].channel_guid_list[0].second);

    // "B1" matches B100 and B101. Skipping one and taking at most one leaves B101, so total_count
    // is 2, the matches before paging, while query_count is 1, the rows in this reply.
    q->logisbox_no = "B1";
    q->start = 1;
    q->max_results = 1;
    ASSERT_EQ(0u, a->QueryLogisticsMetadata(2, q, r));
    EXPECT_EQ((V{"B101"}), boxes());
    EXPECT_EQ(2, r->total_count);
    EXPECT_EQ(1, r->query_count);

    // A window: sent only when not all time and no time difference.
    *q = AiVendraQueryData();
    q->picking_start_time = 1700000000;
    q->picking_end_time = 1700000001;
    q->all_time = false;
    // With a time difference of 3600 the window is left out of the request, so all three boxes
    // come back. Setting it to 0 below sends the window from 1700000000 to 1700000001, and just
    // B100 falls inside it.
    q->time_diff = 3600;
    ASSERT_EQ(0u, a->QueryLogisticsMetadata(2, q, r));
    EXPECT_EQ(3u, r->data.size());
    q->time_diff = 0;
    ASSERT_EQ(0u, a->QueryLogisticsMetadata(2, q, r));
    EXPECT_EQ((V{"B100"}), boxes());

    *q = AiVendraQueryData();
    q->goods_id = "G1";
    q->branch_id = "8";
    ASSERT_EQ(0u, a->QueryLogisticsMetadata(2, q, r));
    EXPECT_EQ((V{"B200"}), boxes());

    auto columns = std::make_shared<AiVendraColumnResponseData>();
    ASSERT_EQ(0u, a->GetLogisticsColumns(2, columns));
    // The size is checked before the lookup because operator[] adds an empty entry for a missing
    // name and would change the count.
    EXPECT_EQ(3u, columns->columns.size());
    EXPECT_EQ("Goods", columns->columns["goods_name"]);
    EXPECT_EQ(0u, a->RunningRequestCount());
}

// ---- the server-log archive ----

TEST_P(FeaturesTest, ServerLogIntoMemoryAndIntoAFile)
{
    auto a = signedIn();
    // With no target folder set, the archive is returned in the record's content, and file_name
    // still carries the name given by the server.
    auto inMemory = std::make_shared<ServerLogDownloadData>();
    ASSERT_EQ(0u, a->DownloadServerLog(2, inMemory));
    EXPECT_EQ("server_log.zip", inMemory->file_name);
    // An empty ZIP archive consists of just its 22-byte end record, which begins with PK, 5 and 6.
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // beginning and not for the bytes appearing somewhere.
    EXPECT_EQ(22u, inMemory->content.size());
    EXPECT_EQ(0u, inMemory->content.rfind("PK\x05\x06", 0));

    QTemporaryDir dir;
    // The server offers a name that climbs out of the folder, then none at all, then just "..".
    // The first is cut down to its last part; the other two fall back to the default name and are
    // therefore saved to the same path.
    const struct {
        J filename;
        const char* saved;
    } rows[] = {{"../../escape.tgz", "escape.tgz"}, {nullptr, "ORVProServer_AllLog.tgz"}, {"..", "ORVProServer_AllLog.tgz"}};
    for (const auto& row : rows) {
        sim().control("POST", "/agent-ops", J{{"log_archive", {{"size", 3 << 20}, {"filename", row.filename}}}}.dump());
        auto rec = std::make_shared<ServerLogDownloadData>();
        rec->target_folder = dir.path().toStdString();
        ASSERT_EQ(0u, a->DownloadServerLog(2, rec)) << row.saved;
        EXPECT_EQ(row.saved, rec->file_name);
        // An archive saved to a file is not also held in memory: content stays empty and
        // saved_path tells the caller where the file is.
        EXPECT_TRUE(rec->content.empty());
        EXPECT_EQ(dir.filePath(row.saved).toStdString(), rec->saved_path);
        EXPECT_EQ(qint64(3 << 20), QFileInfo(dir.filePath(row.saved)).size());
    }
    // Nothing left outside the folder, no temporary files inside it.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath("../../escape.tgz")));
    // Three downloads leave two files, because the second and third share the default name and the
    // later one replaces the earlier. Hidden files are listed too, so a leftover temporary file
    // with a leading dot would be counted.
    EXPECT_EQ(2, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size());

    // A folder that does not exist is noticed before the request is made, so the server is not
    // asked for an archive that could not be stored.
    auto missing = std::make_shared<ServerLogDownloadData>();
    missing->target_folder = dir.filePath("no-such-folder").toStdString();
    clearRequests();
    EXPECT_EQ(kServerLogFailed, a->DownloadServerLog(2, missing));
    EXPECT_TRUE(requests().empty());
}

// Without a target folder the archive comes into memory: more than the 8 MiB
// of an ordinary reply fits, an archive announced beyond 512 MiB is refused
// before any of it is held.
TEST_P(FeaturesTest, ServerLogInMemoryIsCappedAt512MiB)
{
    auto a = signedIn();
    const struct {
        const char* name;
        std::size_t size;
        uint32_t result;
    } rows[] = {
        {"9 MiB", std::size_t(9) << 20, 0u},
        {"512 MiB and one byte", (std::size_t(512) << 20) + 1, kServerLogFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The simulator is told how large an archive to serve. The second size is 536870913 bytes,
        // one more than the limit, so an error of one in the comparison would show.
        sim().control("POST", "/agent-ops", J{{"log_archive", {{"size", row.size}}}}.dump());
        auto rec = std::make_shared<ServerLogDownloadData>();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(row.result, a->DownloadServerLog(2, rec));
        // After a refusal the record must hold no partial archive; after a success it holds the
        // full size.
        EXPECT_EQ(row.result ? 0u : row.size, rec->content.size());
        if (row.result) {
            // The short time shows that the refusal comes from the announced length. Receiving the
            // data first and counting it would take longer and use the memory that the limit is
            // there to spare.
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        }
    }
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(FeaturesTest, CancelledDownloadLeavesNoFile)
{
    auto a = signedIn();
    // A slow archive: 64 chunks of 1 MiB, 100 ms apart.
    sim().control("POST", "/agent-ops", J{{"log_archive", {{"size", 64 << 20}, {"delay", 0.1}}}}.dump());
    QTemporaryDir dir;
    auto rec = std::make_shared<ServerLogDownloadData>();
    rec->target_folder = dir.path().toStdString();
    // Atomic because the download thread writes it. It is read after the join, when the download
    // is known to have ended.
    std::atomic<uint32_t> result{1};
    const auto t0 = std::chrono::steady_clock::now();
    // The download blocks its caller, so it runs in a thread of its own. Its first argument, 9, is
    // the number that CancelRequest uses below to find it.
    std::thread t([&] { result = a->DownloadServerLog(9, rec); });
    // Cancel while the archive is arriving (the whole of it takes 6.4 s; the
    // temporary file has no name in the folder until it is complete).
    const bool asked = waitFor([&] { return !requests(a->PathPrefix() + "/apis/diagnosis.cgi").empty(); });
    // Must not be an ASSERT: leaving the test here would destroy a thread that has not been
    // joined, and that ends the whole program.
    EXPECT_TRUE(asked);
    // At 100 ms per chunk, about five of the 64 have been sent by then, so the cancel falls in the
    // middle of the body and not before the first data.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0u, a->CancelRequest(9));
    t.join();
    // Five seconds is less than the 6.4 the whole archive needs, so the thread ended because of
    // the cancel and not because the download had finished.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(kServerLogFailed, result.load());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(0u, a->RunningRequestCount());
}

// ---- the log switch ----

TEST_P(FeaturesTest, DisabledLogWritesNothingAndCanBeEnabledAgain)
{
    QTemporaryDir dir;
    auto a = signedIn();
    ASSERT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false));
    // The test keeps its own reference to the log, so that it can still flush the file after the
    // agent has given it up in DisableLog.
    auto firstLog = a->HttpLog();
    ASSERT_TRUE(firstLog);
    a->WriteLog("first line");
    EXPECT_EQ(0u, a->DisableLog()); // no notification source: only the HTTP log to take back
    EXPECT_FALSE(a->HttpLog());
    a->WriteLog("after disable");
    // A request made while the log is off. If it were still logged, its path would appear in the
    // file, and the search for "/ptz/v1/" below looks for exactly that.
    a->PtzAction(2, "1", 0);
    const auto files = QDir(dir.path()).entryInfoList(QDir::Files);
    ASSERT_EQ(1, files.size());
    const std::string firstFile = files[0].filePath().toStdString();
    firstLog->flush();
    EXPECT_TRUE(waitFor([&] { return readAll(firstFile).find("first line") != std::string::npos; }));
    firstLog.reset(); // the agent let it go: the file closes with its last holder

    // Enabled again: a new file, written again. The writers share one queue,
    // so once the new line is in its file every earlier line has been written.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // file names carry the second
    ASSERT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false));
    auto secondLog = a->HttpLog();
    ASSERT_TRUE(secondLog);
    a->WriteLog("second life");
    secondLog->flush();
    ASSERT_EQ(2, QDir(dir.path()).entryInfoList(QDir::Files).size());
    std::string second;
    // The order of the directory listing does not tell which file is new, so the second log is
    // found as the one whose path is not that of the first.
    for (const auto& f : QDir(dir.path()).entryInfoList(QDir::Files))
        if (f.filePath().toStdString() != firstFile)
            second = f.filePath().toStdString();
    EXPECT_TRUE(waitFor([&] { return readAll(second).find("second life") != std::string::npos; }));
    const std::string first = readAll(firstFile);
    EXPECT_NE(std::string::npos, first.find("first line"));
    EXPECT_EQ(std::string::npos, first.find("after disable"));
    EXPECT_EQ(std::string::npos, first.find("/ptz/v1/"));
    // The line written while the log was off is gone for good: it must not have been kept back and
    // written once the log was enabled again.
    EXPECT_EQ(std::string::npos, readAll(second).find("after disable"));
}

TEST_P(FeaturesTest, CenterLogNeverHoldsTheSessionInClear)
{
    QTemporaryDir dir;
    // A session whose encoded form differs from the raw one.
    auto a = makeAgent(tls(), "admin", "admin", 7, 0, "s+/=1");
    ASSERT_EQ(0u, a->EnableLog(false, true, dir.path().toStdWString(), false));
    // The result is not checked, because just the log entry of this request matters. The line
    // written next holds both spellings, so free text has to be masked as well as request
    // addresses.
    a->UserQuery(2, "get");
    a->WriteLog("session s+/=1 and s%2B%2F%3D1");
    auto log = a->HttpLog();
    ASSERT_TRUE(log);
    log->flush();
    const auto files = QDir(dir.path()).entryInfoList(QDir::Files);
    ASSERT_EQ(1, files.size());
    EXPECT_TRUE(files[0].fileName().startsWith("center_http_127_0_0_1"));
    const std::string path = files[0].filePath().toStdString();
    // The written line comes last; once it is in the file, so is the request.
    EXPECT_TRUE(waitFor([&] { return readAll(path).find("session ") != std::string::npos; }));
    const std::string text = readAll(path);
    // Finding the request path first gives the two checks below their meaning; in an empty log the
    // session would be missing as well.
    EXPECT_NE(std::string::npos, text.find("/apis/user.cgi"));
    EXPECT_EQ(std::string::npos, text.find("s+/=1"));
    EXPECT_EQ(std::string::npos, text.find("s%2B%2F%3D1"));
}

// Creates each FeaturesTest test twice, first with false for HTTP and then with true for HTTPS.
// The lambda turns the parameter into the ending of the test name, so a failure shows which
// transport it belongs to.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, FeaturesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });
