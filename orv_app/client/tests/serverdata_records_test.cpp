// Readers of notices and replies against fixtures written from the servers'
// key lists: full records, partial and mistyped members, failure codes.
#include "ardunagentdata.h"
#include "serverdata_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ArdunAgentData;

// ---------------------------------------------------------------------------
// Channels

TEST(ServerDataChannels, FullPartialAndMistypedChannelsFromFixture)
{
    // The fixture holds a full channel, a partial one with wrong kinds, and a bare number. All
    // three give a record, so positions in the list match positions in the file.
    const std::string text = LoadServerDataFixture("channel_list_full.json");
    ChannelObjList list;
    ASSERT_EQ(ParseAutonomyChannelList(text.c_str(), list), 0u);
    ASSERT_EQ(list.size(), 3u);

    // A reference into the object owned by the list, so the list must not be cleared or read again
    // while it is in use.
    const auto& c = *list[0];
    EXPECT_EQ(c.audio.audio_out_format, 2);
    EXPECT_TRUE(c.audio.audio_recording_support);
    ASSERT_EQ(c.auto_cruising.auto_cruising_list.size(), 2u);
    EXPECT_TRUE(c.auto_cruising.auto_cruising_list[0]->snapshot_support);
    EXPECT_EQ(c.auto_cruising.auto_cruising_list[1]->preset_index, 2);
    EXPECT_TRUE(c.auto_cruising.enabled);
    EXPECT_EQ(c.channel_guid, "CH-0001");
    // The literal is split in two because a hex escape takes as many hex digits as follow: the "a"
    // of "ast" would otherwise become part of \xa9.
    EXPECT_EQ(c.channel_name, "Gate \xc3\xa9"
                              "ast");
    EXPECT_EQ(c.event_installation.input.input_enabled_list, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(c.event_installation.motion.motion_detection_settings_support);
    EXPECT_EQ(c.fisheye.fisheye_type, 3);
    EXPECT_EQ(c.fisheye.panorama_pan, 45);
    EXPECT_EQ(c.projection.projection_type, 7);
    EXPECT_EQ(c.login_auth.password, "pw1");
    EXPECT_EQ(c.login_auth.admin_password, "pw2");
    EXPECT_EQ(c.login_auth.guest_password, "pw3");
    EXPECT_EQ(c.manufacturer.umsid, "0x12");
    EXPECT_EQ(c.network_setting.rtsp_port_2, 8554);
    EXPECT_EQ(c.network_setting.wan_addr, "1.2.3.4");
    EXPECT_TRUE(c.recording_status.schedule_rec_enabled);
    EXPECT_EQ(c.stream_info.main_stream.video_resolution_str, "1920x1080");
    EXPECT_EQ(c.stream_info.multi_stream_ret, 1);
    ASSERT_EQ(c.stream_info.multi_stream_list.size(), 1u);
    EXPECT_EQ(c.stream_info.multi_stream_list[0]->video_fcc, "H264");
    // Stream 0 is a real stream. A stream without a readable id gets -1, as the second channel
    // shows, so code must not treat 0 as missing.
    EXPECT_EQ(c.stream_info.multi_stream_list[0]->stream_id, 0);
    EXPECT_TRUE(c.video_setting_support);
    EXPECT_EQ(c.federation_id, "F-1");
    ASSERT_EQ(c.virtual_camera_list.size(), 1u);
    EXPECT_EQ(c.virtual_camera_list[0]->width, 640);
    EXPECT_FALSE(c.camera_web_ui_support);
    // The extra flag tells a reported false from a key that was left out: here the value is false
    // and the flag true, while the second channel has the flag false.
    EXPECT_TRUE(c.camera_web_ui_support_exist);
    EXPECT_EQ(c.retrieve, 0);
    EXPECT_EQ(c.channel_index, 0); // only the stream update reads it

    const auto& p = *list[1]; // mixed-case keys, wrong kinds, right-spelled "password"
    EXPECT_EQ(p.channel_guid, "CH-0002");
    EXPECT_EQ(p.channel_name, "Yard");
    // Numbers that are missing or of the wrong kind keep their start value. For many fields that
    // is -1, but for the width of a virtual camera below it is 0, so the two must not be checked
    // alike.
    EXPECT_EQ(p.fisheye.fisheye_type, -1);
    EXPECT_EQ(p.retrieve, -1);
    EXPECT_FALSE(p.camera_web_ui_support_exist);
    // The reader looks for the key as the servers spell it, so a value under "password" is not
    // picked up and the field stays empty.
    EXPECT_TRUE(p.login_auth.password.empty());
    ASSERT_EQ(p.virtual_camera_list.size(), 1u);
    EXPECT_EQ(p.virtual_camera_list[0]->width, 0);
    // The one stream entry is kept even though it brings no usable id; the list counts elements,
    // not valid streams.
    ASSERT_EQ(p.stream_info.multi_stream_list.size(), 1u);
    EXPECT_EQ(p.stream_info.multi_stream_list[0]->stream_id, -1);
    EXPECT_EQ(p.stream_info.main_stream.video_codec_id, -1);

    EXPECT_EQ(list[2]->channel_guid, ""); // a number element gives a default channel
    EXPECT_EQ(list[2]->retrieve, -1);
}

// In this form the channels are grouped by server, and the reader joins the groups into one flat
// list. Each channel carries the server's id in federation_id, as that is all that still ties it
// to its server.
TEST(ServerDataChannels, PerServerFormTagsFederationAndSkipsBadEntries)
{
    // Six entries, of which two give channels. S1 gives a and b, and S5 gives c. The entry with
    // the empty id, the one without channels and the bare text give nothing. S4 is dropped whole,
    // including its channel y, because its list starts with a number.
    const char* text = R"({"server":{"autonomy_information":{"autonomy_list":[
        {"autonomy_lid":"S1","channel_list":[{"channel_guid":"a","federation_id":"own"},{"channel_guid":"b"}]},
        {"autonomy_lid":"","channel_list":[{"channel_guid":"x"}]},
        {"autonomy_lid":"S3","channel_list":[]},
        {"autonomy_lid":"S4","channel_list":[5,{"channel_guid":"y"}]},
        "junk",
        {"autonomy_lid":"S5","channel_list":[{"channel_guid":"c"}]}]}}})";
    ChannelObjList list;
    ASSERT_EQ(ParseAutonomyChannelList(text, list), 0u);
    ASSERT_EQ(list.size(), 3u);
    // The server's id replaces the "own" that the channel brought along.
    EXPECT_EQ(list[0]->federation_id, "S1");
    EXPECT_EQ(list[1]->channel_guid, "b");
    EXPECT_EQ(list[2]->federation_id, "S5");
}

// Runs three readers over the same texts, because they share the channel_information part but do
// not agree on what counts as a failure.
TEST(ServerDataChannels, NoticeCodesTable)
{
    // The three numbers are the codes expected from ParseAutonomyChannelList,
    // ParseChannelInformationNotice and ParseRemovedChannelListNotice, in that order.
    struct Case {
        const char* text;
        uint32_t autonomy;
        uint32_t streamUpdate;
        uint32_t removed;
    };
    // An array as "server" fails for the full list but is 0 for the stream update, and an empty
    // server object is 0 for both. The removed list has a separate code for null text, 101 instead
    // of 100, and accepts a value of the wrong kind under its key.
    const Case cases[] = {
        {nullptr, 0xD2003100, 0xD2003100, 0xD201D101},
        {"nope", 0xD2003100, 0xD2003100, 0xD201D100},
        {R"({"other":1})", 0xD2003100, 0xD2003100, 0xD201D100},
        {R"({"server":[]})", 0xD2003100, 0, 0xD201D100},
        {R"({"server":{}})", 0, 0, 0xD201D100},
        {R"({"server":{"channel_information":"s"}})", 0xD2003100, 0xD2003100, 0xD201D100},
        {R"({"server":{"channel_information":{"channel_list":{}}}})", 0xD2003100, 0xD2003100, 0xD201D100},
        {R"({"server":{"autonomy_information":{"autonomy_list":3}}})", 0xD2003100, 0, 0xD201D100},
        {R"({"server":{"channel_information":{"Removed_Channel_List":5}}})", 0xD2003100, 0xD2003100, 0},
    };
    for (const auto& c : cases) {
        // Fresh lists for each row, so nothing read from one text can affect the next.
        ChannelObjList a, b;
        RemovedChannelList r;
        EXPECT_EQ(ParseAutonomyChannelList(c.text, a), c.autonomy) << (c.text ? c.text : "null");
        EXPECT_EQ(ParseChannelInformationNotice(c.text, b), c.streamUpdate) << (c.text ? c.text : "null");
        EXPECT_EQ(ParseRemovedChannelListNotice(c.text, r), c.removed) << (c.text ? c.text : "null");
    }
}

TEST(ServerDataChannels, StreamUpdateRemovedAndFailoverLists)
{
    // Wrong kinds are handled differently at the two levels: the 7 among the channels is dropped,
    // while the "x" among the streams still gives a stream with start values.
    const char* update = R"({"server":{"channel_information":{"channel_list":[
        {"channel_guid":"a","channel_index":3,"channel_name":"ignored",
         "stream_info":{"multi_stream_list":[{"video_fcc":"H265","stream_id":1,"video_fps":9.9},"x"]}},7]}}})";
    ChannelObjList list;
    ASSERT_EQ(ParseChannelInformationNotice(update, list), 0u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->channel_index, 3);
    // The stream update reads the guid, the index and the streams. The name stays empty although
    // the text has one, so a caller must not copy this record over a full channel.
    EXPECT_TRUE(list[0]->channel_name.empty());
    ASSERT_EQ(list[0]->stream_info.multi_stream_list.size(), 2u);
    // 9.9 becomes 9: the fraction is cut off, not rounded.
    EXPECT_EQ(list[0]->stream_info.multi_stream_list[0]->video_fps, 9);
    EXPECT_EQ(list[0]->stream_info.multi_stream_list[1]->stream_id, -1);

    // One notice carries both lists, and each reader takes its own. The 3 is skipped, and "GUID"
    // is found as "guid" because keys are matched without regard to case.
    const char* removed = R"({"server":{"channel_information":{
        "Removed_Channel_List":[{"guid":"g1","displayname":"one"},3],
        "failover_channel_list":[{"GUID":"g2"}]}}})";
    RemovedChannelList r, f;
    ASSERT_EQ(ParseRemovedChannelListNotice(removed, r), 0u);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->displayname, "one");
    ASSERT_EQ(ParseFailoverChannelListNotice(removed, f), 0u);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]->guid, "g2");
    // The failover list uses the same pair of endings as the removed list, 101 for null text and
    // 100 for a missing list, but with its own number before them.
    EXPECT_EQ(ParseFailoverChannelListNotice(nullptr, f), 0xD201E101u);
    EXPECT_EQ(ParseFailoverChannelListNotice("{}", f), 0xD201E100u);
}

// ---------------------------------------------------------------------------
// Server list and federation

TEST(ServerDataAutonomy, FixtureEntriesCapabilitiesAndChannelCount)
{
    // Reads the server list, where the main difficulty is thirdparty_support_list: it is put
    // together from the packages in the notice and from the client capabilities.
    const std::string text = LoadServerDataFixture("autonomy_list.json");
    AutonomyListObjs list;
    ASSERT_EQ(ParseAutonomyListNotice(text.c_str(), list), 0u);
    ASSERT_EQ(list.size(), 3u); // the string element is skipped

    const auto& a = *list[0];
    EXPECT_EQ(a.autonomy_mode, "orv_pro");
    EXPECT_EQ(a.autonomy_ch_num, 10); // decimal, not octal
    EXPECT_TRUE(a.autonomy_password.empty());
    EXPECT_EQ(a.autonomy_lid, "L1");
    EXPECT_EQ(a.daros_token, "d1");
    EXPECT_TRUE(a.is_admin);
    EXPECT_EQ(a.sys_health, "good");
    EXPECT_EQ(a.retrieve, 0);
    ASSERT_EQ(a.thirdparty_support_list.size(), 3u);
    const auto& pkgA = a.thirdparty_support_list[0];
    EXPECT_EQ(pkgA.name, "pkgA");
    EXPECT_EQ(pkgA.version, "2.0");
    // Two functions come from the package's own list. The third, "cmd", is made by the reader from
    // the bypass_cmd member and goes at the end; the next package has that member false and gets
    // none.
    ASSERT_EQ(pkgA.functions.size(), 3u);
    EXPECT_EQ(pkgA.functions[0].capabilities, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_TRUE(pkgA.functions[1].name.empty()); // a non-object function
    EXPECT_EQ(pkgA.functions[2].name, "cmd");
    EXPECT_EQ(pkgA.functions[2].capabilities,
              (std::vector<std::string>{"bypass_cmd", "snap", "bypass_cmd_v2", "bypass_cmd_smartsearch"}));
    EXPECT_TRUE(a.thirdparty_support_list[1].functions.empty()); // bypass_cmd false: no "cmd"
    // The client capabilities are added as one more package after the real ones. Each enabled
    // capability becomes a function, and the enabled key becomes its only entry in capabilities.
    // If none is enabled the package is left out, as the third server shows.
    const auto& caps = a.thirdparty_support_list[2];
    EXPECT_EQ(caps.name, "client_capability");
    ASSERT_EQ(caps.functions.size(), 1u);
    EXPECT_EQ(caps.functions[0].name, "DBGDL");
    EXPECT_EQ(caps.functions[0].capabilities, (std::vector<std::string>{"CLIENT_ENABLED"}));

    EXPECT_EQ(list[1]->autonomy_ch_num, 12);
    EXPECT_FALSE(list[1]->is_admin);
    EXPECT_EQ(list[1]->sys_health, "bad");
    EXPECT_EQ(list[2]->autonomy_ch_num, 0);                // a number is not read
    EXPECT_TRUE(list[2]->thirdparty_support_list.empty()); // only false capabilities
}

TEST(ServerDataAutonomy, ChannelCountBaseTen)
{
    // The text is read in base ten up to the first character that does not fit. "010" is 10 and
    // not 8, "0x10" stops at the x and gives 0, "12abc" gives 12, a leading blank is skipped and a
    // minus sign is kept.
    const std::pair<const char*, int64_t> cases[] = {{"010", 10}, {"0x10", 0}, {"12abc", 12}, {" 7", 7}, {"-3", -3}};
    for (const auto& [text, expected] : cases) {
        // The value is put between quotes because the reader takes the count from text; a JSON
        // number under this key reads as 0, as the fixture test shows.
        const std::string notice = std::string(R"({"server":{"autonomy_list":[{"autonomy_ch_num":")") + text + "\"}]}}";
        AutonomyListObjs list;
        ASSERT_EQ(ParseAutonomyListNotice(notice.c_str(), list), 0u);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->autonomy_ch_num, expected) << text;
    }
}

TEST(ServerDataAutonomy, TokensAndFailureCodes)
{
    AutonomyListObjs list;
    EXPECT_EQ(ParseAutonomyListNotice(nullptr, list), 0xD2019100u);
    EXPECT_EQ(ParseAutonomyListNotice(R"({"server":{}})", list), 0xD2019100u);
    // A list of the wrong kind is accepted and gives an empty result, whereas a missing list is a
    // failure. A caller cannot take 0 to mean that servers were found.
    EXPECT_EQ(ParseAutonomyListNotice(R"({"server":{"autonomy_list":{}}})", list), 0u);
    EXPECT_TRUE(list.empty());

    std::string token = "keep";
    // The array [5,"x"] fails although a text follows: the first element alone decides. The root
    // array and null text give the same code as a missing list.
    const std::pair<const char*, uint32_t> cases[] = {
        {R"({"server":{"tokens":[]}})", 0xD2020100},
        {R"({"server":{"tokens":[5,"x"]}})", 0xD2020100},
        {R"({"server":{}})", 0xD2020100},
        {"[]", 0xD2020100},
        {nullptr, 0xD2020100},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(ParseTokensNotice(text, token), code);
        // The caller's token must survive each failed reading, so the same string goes through all
        // the rows.
        EXPECT_EQ(token, "keep");
    }
    EXPECT_EQ(ParseTokensNotice(R"({"server":{"tokens":["t1","t2"]}})", token), 0u);
    EXPECT_EQ(token, "t1");
}

// ---------------------------------------------------------------------------
// System information, quick data and notice capabilities

TEST(ServerDataSystemInformation, FixtureFillsEveryGroup)
{
    // One fixture fills the proxy, server, time, fisheye and projection groups, so each group is
    // read independently of what the others contain.
    const std::string text = LoadServerDataFixture("system_information.json");
    SystemInformationObj info;
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(text.c_str(), info), 0u);
    const auto& s = info.server;
    EXPECT_TRUE(info.proxy_information.enabled);
    EXPECT_EQ(info.proxy_information.port, 3128);
    EXPECT_EQ(s.meros_model_name, "TS-1");
    EXPECT_EQ(s.version, "2.1.0.0");
    EXPECT_EQ(s.assistpanel_email, "help@example.org");
    EXPECT_TRUE(s.orv_is_debug_flag_on);
    EXPECT_EQ(s.guard_status, 0);  // not a guard server
    EXPECT_EQ(s.server_status, 2); // "orv_status" NORMAL follows "guard_status"
    EXPECT_FALSE(s.is_protected);  // 1 is not true
    EXPECT_TRUE(s.is_support_failover);
    ASSERT_EQ(s.guard_protected_list.size(), 2u);
    EXPECT_EQ(s.guard_protected_list[0].port, 8080);
    // The first protected server reads as port 8080 without SSL, and the second keeps its own port
    // 9000. The current guard server is held apart from this list, in the cur_guard fields.
    EXPECT_FALSE(s.guard_protected_list[0].ssl_on);
    EXPECT_EQ(s.guard_protected_list[1].port, 9000);
    EXPECT_EQ(s.cur_guard_port, 443);
    EXPECT_TRUE(s.cur_guard_ssl_on);
    ASSERT_EQ(s.passwd_info.size(), 2u);
    EXPECT_EQ(s.passwd_info[0]->timeout_day, 3);
    EXPECT_EQ(s.passwd_info[1]->min_alert_day, -1);
    EXPECT_EQ(s.server_required_lower, "2.0.0");
    EXPECT_EQ(s.server_ver_range_lower, "5.0");
    ASSERT_EQ(s.recv_server_list.size(), 1u);
    EXPECT_EQ(s.recv_server_list[0].port, 81);
    EXPECT_EQ(s.recv_server_list[0].channel_num, 4);

    // A map of maps: the capability's name leads to its keys, and each key to a value with an
    // enabled flag. Three names are held, including OFF, which is disabled.
    ASSERT_EQ(s.client_capability.size(), 3u);
    EXPECT_TRUE(s.client_capability.at("DBGDL").at("CLIENT_ENABLED").enabled);
    EXPECT_EQ(s.client_capability.at("DBGDL").count("Z"), 0u); // a number is skipped
    EXPECT_EQ(s.client_capability.at("OFF").at("CLIENT_ENABLED").value, 0);
    // This list is made from the same data in another shape, the services first and the client
    // capabilities as the last entry. Disabled ones are dropped here, so OFF is in the map above
    // but has no function below.
    ASSERT_EQ(s.services.size(), 3u);
    EXPECT_EQ(s.services[0].name, "FaceRecognition");
    ASSERT_EQ(s.services[0].functions.size(), 2u);
    EXPECT_EQ(s.services[0].functions[0].path, "/ai");
    EXPECT_EQ(s.services[0].functions[1].capabilities, (std::vector<std::string>{"bypass_cmd"})); // version 1
    EXPECT_EQ(s.services[1].name, "Num");
    // A service without usable functions is still listed by name.
    EXPECT_TRUE(s.services[1].functions.empty());
    const auto& cc = s.services[2];
    EXPECT_EQ(cc.name, "client_capability");
    ASSERT_EQ(cc.functions.size(), 2u); // byte order: DBGDL before WATERMARK; OFF dropped
    EXPECT_EQ(cc.functions[0].name, "DBGDL");
    EXPECT_EQ(cc.functions[1].name, "WATERMARK");

    // The load figures are sent as text, so 87.5 is read from text and a plain JSON number is
    // passed over.
    EXPECT_FLOAT_EQ(s.server_loading.idle_pcnt, 87.5f);
    EXPECT_FLOAT_EQ(s.server_loading.iowait_pcnt, 0.0f); // a JSON number is ignored
    EXPECT_FLOAT_EQ(s.server_loading.user_pcnt, 0.0f);
    EXPECT_EQ(s.server_loading.mem_total, 8000000);
    EXPECT_EQ(s.server_loading.mem_free, 12);
    EXPECT_EQ(s.server_loading.cached, 0);
    EXPECT_EQ(s.server_loading.swap_total, 0); // out of range keeps its value

    // The time is held in 64 bits: 4102444800 is above 2147483647, the largest value of a signed
    // 32-bit number.
    const auto& t = info.time_information;
    EXPECT_TRUE(t.ntp_enabled);
    EXPECT_FALSE(t.daylight_saving);
    EXPECT_EQ(t.server_gmt_time, 4102444800LL); // 2100-01-01, past 2038
    EXPECT_EQ(t.dateformatindex, 2);

    ASSERT_EQ(info.fisheye_support.customized_camera_list.size(), 1u);
    const auto& cam = *info.fisheye_support.customized_camera_list[0];
    ASSERT_EQ(cam.model_list.size(), 1u);
    ASSERT_EQ(cam.model_list[0].size_list.size(), 2u);
    EXPECT_EQ(cam.model_list[0].size_list[0].w, 1920);
    // A size without a usable ratio reads 0.0, so code that divides by the ratio has to check for
    // it first.
    EXPECT_DOUBLE_EQ(cam.model_list[0].size_list[0].ratio, 0.0);
    EXPECT_DOUBLE_EQ(cam.model_list[0].size_list[0].x, 10.0);
    EXPECT_EQ(cam.model_list[0].size_list[1].h, std::numeric_limits<int32_t>::max());
    ASSERT_EQ(info.projection_support.projection_camera_list.size(), 1u);
    ASSERT_EQ(info.projection_support.projection_camera_list[0]->projection_list.size(), 1u);
    EXPECT_DOUBLE_EQ(info.projection_support.projection_camera_list[0]->projection_list[0].size_list[0].fov, 190.0);
    // Cameras with dynamic projection are kept in a list of their own, apart from the fixed ones
    // checked just above.
    ASSERT_EQ(info.projection_support.projection_dynamic_camera_list.size(), 1u);
    EXPECT_EQ(info.projection_support.projection_dynamic_camera_list[0]->projection_list.size(), 1u);

    // A second reading replaces the fisheye lists but doubles the projection lists.
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(text.c_str(), info), 0u);
    EXPECT_EQ(info.fisheye_support.customized_camera_list.size(), 1u);
    EXPECT_EQ(info.projection_support.projection_camera_list.size(), 2u);
}

TEST(ServerDataSystemInformation, GuardServerAndCodes)
{
    // The internal name marks this as a guard server, and that decides where the status goes. Here
    // WARNING_NET becomes guard_status 5 and server_status stays 0; in the fixture, which is no
    // guard server, guard_status stays 0 and server_status is set.
    const char* guard = R"({"server":{"system_information":{"server":{"orvpro_server":{
        "internal_name":"ORVGuard","guard_status":"WARNING_NET"}}}}})";
    SystemInformationObj info;
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(guard, info), 0u);
    EXPECT_EQ(info.server.guard_status, 5);
    EXPECT_EQ(info.server.server_status, 0);
    // Neither value is in the notice. They are start values: port 8080, and a server that counts
    // as fully idle until it reports its load.
    EXPECT_EQ(info.server.cur_guard_port, 8080);
    EXPECT_FLOAT_EQ(info.server.server_loading.idle_pcnt, 100.0f);

    EXPECT_EQ(SystemInformation::ParseSystemInformationNotice(nullptr, info), 0xD200C100u);
    EXPECT_EQ(SystemInformation::ParseSystemInformationNotice(R"({"server":{}})", info), 0xD200C100u);
    // A system_information of the wrong kind is not a failure, but a missing one is. The record
    // simply keeps what it had.
    EXPECT_EQ(SystemInformation::ParseSystemInformationNotice(R"({"server":{"system_information":3}})", info), 0u);

    SystemInformation::NoticeCapabilityList caps;
    EXPECT_EQ(SystemInformation::ParseNoticeCapabilityNotice(nullptr, caps), 0xD201B101u);
    EXPECT_EQ(SystemInformation::ParseNoticeCapabilityNotice("{}", caps), 0xD201B100u);
    // Of the three entries the bare 3 is skipped and the one without a type is kept, so two
    // remain. Inside "action" the text "x" is dropped, which leaves 0 and 19001.
    ASSERT_EQ(
        SystemInformation::ParseNoticeCapabilityNotice(
            R"({"server":{"notice_capability_list":[{"type":19,"action":[0,"x",19001]},3,{"action":[]}]}})", caps),
        0u);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0]->type, 19);
    EXPECT_EQ(caps[0]->action, (std::vector<int32_t>{0, 19001}));
}

TEST(ServerDataQuickData, ChannelsFederationHeaderAndSystemInformation)
{
    // The payload sits under an outer "system_information", which holds the channels, the other
    // servers, the header and a second, inner "system_information" with the server's own data. The
    // reader has to descend one level for each of them.
    const char* perServer = R"({"server":{"system_information":{
        "autonomy_information":{"autonomy_list":[{"autonomy_lid":"S1","channel_list":[{"channel_guid":"a"}]}]},
        "federation_list":[{"id":"f","ip":"1.1.1.1","port":80,"ssl_port":443,"username":"u","password":"p"},5],
        "notice_reason":{"type":2,"action":0,"command_id":"q"},
        "system_information":{"server":{"orvpro_server":{"version":"2.0.9.0"}}}}}})";
    ArdunServerInfo info;
    ASSERT_EQ(ParseQuickDataNotice(perServer, info), 0u);
    // The notice has no token, so "chList" is set by the reader. It appears with the per-server
    // form and stays empty with the flat form below.
    EXPECT_EQ(info.notice_reason.token, "chList");
    EXPECT_EQ(info.notice_reason.command_id, "q");
    ASSERT_EQ(info.channel_information.channel_list.size(), 1u);
    EXPECT_EQ(info.channel_information.channel_list[0]->federation_id, "S1");
    // The bare 5 is not skipped but gives an entry with start values, so the list has two entries
    // and the second has an empty address.
    ASSERT_EQ(info.federation_list.size(), 2u);
    EXPECT_EQ(info.federation_list[0]->ssl_port, 443);
    EXPECT_TRUE(info.federation_list[1]->ip.empty());
    EXPECT_EQ(info.system_information.server.version, "2.0.9.0");
    // Both records are untouched by this notice and show their start values, 4 and 2. The readers
    // of those notices write -1 when the field is missing, so a record that was never read can be
    // told from one that was.
    EXPECT_EQ(info.sip_info.status, 4);
    EXPECT_EQ(info.failover_takeover.type, 2);

    // In the flat form the channels stand directly under channel_information, with no server
    // around them, and the mobile list is their neighbour.
    const char* flat = R"({"server":{"system_information":{"channel_information":{"channel_list":[{"channel_guid":"b"}],
        "mobile_list":[{"phone_id":"p1","mobile_channel_id":4}]}}}})";
    ArdunServerInfo flatInfo;
    ASSERT_EQ(ParseQuickDataNotice(flat, flatInfo), 0u);
    EXPECT_TRUE(flatInfo.notice_reason.token.empty());
    ASSERT_EQ(flatInfo.channel_information.channel_list.size(), 1u);
    ASSERT_EQ(flatInfo.channel_information.mobile_list.size(), 1u);
    EXPECT_EQ(flatInfo.channel_information.mobile_list[0]->mobile_channel_id, 4);

    ArdunServerInfo other;
    EXPECT_EQ(ParseQuickDataNotice(nullptr, other), 0xD2002100u);
    EXPECT_EQ(ParseQuickDataNotice("{}", other), 0xD2002100u);
    // Once "server" is there the code changes: a missing system_information gives 0xD20FF101, even
    // if "server" is an array. A system_information of the wrong kind is accepted.
    EXPECT_EQ(ParseQuickDataNotice(R"({"server":{}})", other), 0xD20FF101u);
    EXPECT_EQ(ParseQuickDataNotice(R"({"server":[]})", other), 0xD20FF101u);
    EXPECT_EQ(ParseQuickDataNotice(R"({"server":{"system_information":[]}})", other), 0u);
}

// ---------------------------------------------------------------------------
// Failover

TEST(ServerDataFailover, StatusGroupAndSettings)
{
    // One text with the members of two replies: the group list for ParseFailoverGroupStatusReply,
    // and the flat members for ParseFailoverStatusReply. Each reader must take its own part and
    // ignore the rest.
    const char* reply = R"({"success":false,"error_code":12,"enabled":true,"group_enabled":null,
        "active_server_ipaddr":"10.0.0.1","spare_server_port":8081,"group_id":3,"status":"ok",
        "group_status":[{"group_id":1,"group_enabled":true,"group_name":"G",
            "active_server_list":[{"failover_status":2,"takeover":true,"autonomy_id":"A","spare_autonomy_id":"S",
                                   "spare_server_port":81},1],
            "spare_server_list":[{"autonomy_id":"S","active_autonomy_id":"A","active_server_ipaddr":"10.0.0.1",
                                  "failover_status":9}]},"x"]})";
    FailOverGroup group;
    ASSERT_EQ(ParseFailoverGroupStatusReply(reply, &group), 0u);
    EXPECT_FALSE(group.success);
    EXPECT_EQ(group.error_code, 12);
    ASSERT_EQ(group.group_status.size(), 1u);
    const auto& g = group.group_status[0];
    // The number 1 among the servers gives a second entry with start values, port -1, while the
    // text "x" among the groups is skipped.
    ASSERT_EQ(g.active_server_list.size(), 2u);
    EXPECT_EQ(g.active_server_list[0].failover_status, 2);
    // The peer fields name the other side of the pair. For an active server they come from the
    // keys starting with "spare_", and for a spare server from those starting with "active_".
    EXPECT_EQ(g.active_server_list[0].peer_autonomy_id, "S");
    EXPECT_EQ(g.active_server_list[0].peer_server_port, 81);
    EXPECT_EQ(g.active_server_list[1].server_port, -1);
    ASSERT_EQ(g.spare_server_list.size(), 1u);
    // The 9 in the text is not taken over: for a spare server this field stays at -1.
    EXPECT_EQ(g.spare_server_list[0].failover_status, -1);
    EXPECT_EQ(g.spare_server_list[0].peer_server_ipaddr, "10.0.0.1");

    // Fills group.info in the same record, so one FailOverGroup can collect both replies.
    ASSERT_EQ(ParseFailoverStatusReply(reply, &group), 0u);
    EXPECT_TRUE(group.info.enabled);
    EXPECT_FALSE(group.info.group_enabled);
    // A null is taken as "not given" and clears the flag. If the key is left out the flag stays
    // true, as the bare reply below shows, so the two cases must not be merged.
    EXPECT_FALSE(group.info.has_group_enabled);
    EXPECT_EQ(group.info.spare_server_port, 8081);
    EXPECT_EQ(group.info.ui_status, -1);

    FailOverGroup bare;
    // The same short reply fails for the group reader, which needs the group list, and passes for
    // the status reader.
    EXPECT_EQ(ParseFailoverGroupStatusReply(R"({"success":true})", &bare), 0xD200B100u);
    EXPECT_EQ(ParseFailoverStatusReply(R"({"success":true})", &bare), 0u);
    EXPECT_TRUE(bare.info.has_group_enabled);
    // Null text and a null record share one code, and text that is not JSON has another.
    EXPECT_EQ(ParseFailoverStatusReply(nullptr, &bare), 0xD210A101u);
    EXPECT_EQ(ParseFailoverStatusReply("{}", nullptr), 0xD210A101u);
    EXPECT_EQ(ParseFailoverStatusReply("x", &bare), 0xD200B100u);
}

TEST(ServerDataFailover, HistoryKeepsSixtyFourBitTimesAndStopsAtBadElement)
{
    // The history of all servers goes into one list. The first two records are kept, the third has
    // no address for the spare server and is left out, and the 5 makes the call fail.
    const char* reply = R"({"success":true,"datas":[
        {"active_autonomy_id":"A","failover_history":[
            {"takeover":true,"server_status":"warn_storage","spare_autonomy_id":"S","spare_server_ipaddr":"10.0.0.2",
             "spare_server_port":80,"start_time":4102444800,"end_time":4102448400},
            {"server_status":"WARN_STORAGE","spare_autonomy_id":"S","spare_server_ipaddr":"10.0.0.2"},
            {"spare_autonomy_id":"S"}, 5]},
        {"active_autonomy_id":"B"}]})";
    FailoverHistroyData history;
    // The failure does not empty the result: two records stay in the list, and active_autonomy_id
    // holds the id of the last server, "B".
    EXPECT_EQ(ParseFailoverHistoryReply(reply, &history), 0xD200B102u);
    EXPECT_EQ(history.active_autonomy_id, "B");
    ASSERT_EQ(history.history_list.size(), 2u);
    const auto& e = history.history_list[0];
    // The status text is matched with its case: "warn_storage" is 2, and "WARN_STORAGE" in the
    // second record reads 0.
    EXPECT_EQ(e.server_status, 2);
    // Each record carries the id of the server it was found under. After a reading the id in the
    // history itself belongs to the last server and cannot be used for this.
    EXPECT_EQ(e.active_autonomy_id, "A");
    EXPECT_EQ(e.start_time, 4102444800LL);
    EXPECT_EQ(e.end_time, 4102448400LL);
    EXPECT_EQ(history.history_list[1].server_status, 0);
    EXPECT_EQ(ParseFailoverHistoryReply(R"({"datas":{}})", &history), 0xD200B102u);
}

TEST(ServerDataFailover, NoticesTable)
{
    FailoverTakeoverInfo take;
    ASSERT_EQ(ParseFailoverTakeoverNotice(R"({"server":{"failover_information":{"active_server_port":80}}})", take),
              0u);
    // The notice has no type, so the reader writes -1 over the start value 2. Missing ports become
    // -1 in the same way.
    EXPECT_EQ(take.type, -1);
    EXPECT_EQ(take.active_server_port, 80);
    EXPECT_EQ(take.spare_server_port, -1);
    FailoverTakeoverInfo t2;
    ASSERT_EQ(
        ParseFailoverTakeoverNotice(R"({"server":{"failover_information":{"type":3,"spare_autonomy_id":"S"}}})", t2),
        0u);
    EXPECT_EQ(t2.type, 3);
    EXPECT_EQ(t2.spare_autonomy_id, "S");
    EXPECT_EQ(ParseFailoverTakeoverNotice(R"({"server":{}})", t2), 0xD200B101u);

    FailoverGroupInfo info;
    // The data sits one level deeper here, in "failover_status". An empty failover_information is
    // therefore a failure, whereas the takeover reader takes its members straight from that
    // object.
    EXPECT_EQ(ParseFailoverInformationNotice(R"({"server":{"failover_information":{}}})", info), 0xD200B101u);
    EXPECT_EQ(ParseFailoverInformationNotice(nullptr, info), 0xD210A101u);
    ASSERT_EQ(
        ParseFailoverInformationNotice(
            R"({"server":{"failover_information":{"failover_status":{"enabled":true,"ui_status":4,"center_port":9}}}})",
            info),
        0u);
    EXPECT_TRUE(info.enabled);
    EXPECT_EQ(info.ui_status, 4);
    EXPECT_EQ(info.center_port, 9);
}

// ---------------------------------------------------------------------------
// Calendars, timelines, PTZ

TEST(ServerDataLongResponse, CalendarPtzAndTimelines)
{
    using namespace LongResponseData;
    // Among the recorded days the 5 is skipped, 3000000000 is limited to 2147483647, and 2.9 loses
    // its fraction. The 1 among the calendars is skipped too, so one calendar with three days
    // remains.
    CalendarList calendars;
    ASSERT_EQ(ParseCalendarNotice(R"({"server":{"long_response_data":{"calendar_list":[
        {"channel_guid":"A","rec_list":[{"date":"2024-01-02","type":3},5,{"type":3000000000},{"type":2.9}]},1]}}})",
                                  calendars),
              0u);
    ASSERT_EQ(calendars.size(), 1u);
    ASSERT_EQ(calendars[0]->rec_list.size(), 3u);
    EXPECT_EQ(calendars[0]->rec_list[0].type, 3);
    EXPECT_EQ(calendars[0]->rec_list[1].type, 2147483647);
    EXPECT_EQ(calendars[0]->rec_list[2].type, 2);

    // Unlike the calendar reader, this one turns a bare number into an entry with start values.
    // The channel P is therefore at index 1, not 0.
    PtzInfoList ptz;
    ASSERT_EQ(
        ParsePtzListNotice(R"({"server":{"long_response_data":{"ptz_list":[1,{"channel_guid":"P","ptz_capability":17,
        "ptz_preset_capability":{"max_preset_count":8,"set_name_support":true},
        "ptz_preset_info":{"preset_name_list":["a",7,"b"],"preset_number":3},"ptz_support":true}]}}})",
                           ptz),
        0u);
    ASSERT_EQ(ptz.size(), 2u);
    EXPECT_FALSE(ptz[0]->ptz_support);
    // 17 is 16 + 1, so exactly two capability bits are set.
    EXPECT_EQ(ptz[1]->ptz_capability, PTZ_CAPABILITY_PAN | PTZ_CAPABILITY_PRESET);
    EXPECT_EQ(ptz[1]->ptz_preset_capability.max_preset_count, 8);
    // The 7 becomes an empty name instead of being dropped, so the names after it keep their
    // positions in the list.
    EXPECT_EQ(ptz[1]->ptz_preset_info.preset_name_list, (std::vector<std::string>{"a", "", "b"}));

    // The notice goes through two readers. It has three channels, one of them a bare 9, and three
    // intervals, one of them a bare 3, so the counts show which reader drops wrong kinds.
    const char* timeline = R"({"server":{"long_response_data":{"timeline_info_list":[
        {"channel_guid":"T","hint":0,"interval_list":[
            {"type":1,"start_time":"1700000000000","end_time":"1700000060000","stream_id":0,"fourcc":"H264",
             "width":1920,"height":1080,"audio_type":2,"sample_rate":8000,"bits_per_sample":65552,"audio_channels":1},
            {"start_time":1700000000000}, 3]},
        {"channel_guid":"U"}, 9]}}})";
    TimelineList codec, plain;
    ASSERT_EQ(ParseTimelineNotice(timeline, codec), 0u);
    // The codec form keeps objects only: two of the three channels, and two of the three
    // intervals.
    ASSERT_EQ(codec.size(), 2u);
    ASSERT_EQ(codec[0]->codec_interval_list.size(), 2u);
    const auto& iv = *codec[0]->codec_interval_list[0];
    EXPECT_EQ(iv.start_time, 1700000000000ULL);
    EXPECT_EQ(iv.fourcc, "H264");
    // Only the low 16 bits are kept: 65552 is 65536 + 16, which leaves 16.
    EXPECT_EQ(iv.bits_per_sample, 16);
    // The times are expected as text, so the JSON number in the second interval reads as 0.
    EXPECT_EQ(codec[0]->codec_interval_list[1]->start_time, 0u);
    EXPECT_EQ(codec[1]->hint, -1);

    ASSERT_EQ(ParseTimelineListNotice(timeline, plain), 0u);
    ASSERT_EQ(plain.size(), 3u); // every element gives a record in the plain form
    ASSERT_EQ(plain[0]->interval_list.size(), 3u);
    EXPECT_EQ(plain[0]->interval_list[0]->end_time, 1700000060000ULL);
    // The bare 3 became an interval with start values. A caller of the plain form has to check the
    // type, since a count of three does not mean three usable intervals.
    EXPECT_EQ(plain[0]->interval_list[2]->type, -1);

    // With an object in place of the list the codec form fails, and the plain form reports success
    // with nothing read.
    const char* object = R"({"server":{"long_response_data":{"timeline_info_list":{}}}})";
    TimelineList t;
    EXPECT_EQ(ParseTimelineNotice(object, t), 0xD2013100u);
    EXPECT_EQ(ParseTimelineListNotice(object, t), 0u);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(ParseTimelineNotice(nullptr, t), 0xD2013101u);
    EXPECT_EQ(ParseCalendarNotice(R"({"server":{"long_response_data":[]}})", calendars), 0xD2016100u);
    // Null text ends in 101, and both unreadable text and a missing list end in 100. The number
    // before that ending tells which notice was read.
    EXPECT_EQ(ParsePtzListNotice(nullptr, ptz), 0xD2014101u);
    EXPECT_EQ(ParsePtzListNotice("{", ptz), 0xD2014100u);
    EXPECT_EQ(ParsePtzListNotice(R"({"server":{"long_response_data":{}}})", ptz), 0xD2014100u);
    EXPECT_EQ(ParseTimelineListNotice(nullptr, t), 0xD2013101u);
    EXPECT_EQ(ParseTimelineListNotice(R"({"server":{}})", t), 0xD2013100u);
}

// ---------------------------------------------------------------------------
// Real-time events

TEST(ServerDataRealtime, EventLogBothForms)
{
    using namespace RealtimeEvent;
    // Four elements: an object with the query's own key names, a number, a text and an empty
    // object. Both log readers get this text, and they treat it differently.
    const char* query = R"({"server":{"realtime_event":{"log_list":[
        {"UTC_time_s":"1700000000000","global_channel_id":"A","act_recording_info":{"channel_idx":[2,"a",5]}},1,"x",{}]}}})";
    LogList q, p;
    ASSERT_EQ(ParseEventLogNotice(query, q), 0u);
    // This form gives a record for each element, so the number and the text become records with
    // start values.
    ASSERT_EQ(q.size(), 4u);
    // The query names the time "UTC_time_s" and the channel "global_channel_id". Both end up in
    // the same fields that the pushed form fills from "date_time" and "channel_guid".
    EXPECT_EQ(q[0]->date_time, 1700000000000ULL);
    EXPECT_EQ(q[0]->channel_guid, "A");
    EXPECT_EQ(q[0]->event_id, -1);
    EXPECT_TRUE(q[0]->is_point_event);
    // The "a" becomes 0 here, while ParseSystemLogNotice drops it and gives {2, 5}. The 0 can
    // therefore be either a real index or an unreadable one.
    EXPECT_EQ(q[0]->channel_idx, (std::vector<int32_t>{2, 0, 5}));

    ASSERT_EQ(ParseSystemLogNotice(query, p), 0u);
    // Only the two objects are kept. The query's key names mean nothing to this reader, so the
    // time is 0 and the channel is empty.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]->date_time, 0u);
    EXPECT_TRUE(p[0]->channel_guid.empty());
    EXPECT_EQ(p[0]->channel_idx, (std::vector<int32_t>{2, 5}));

    const char* pushed =
        R"({"server":{"realtime_event":{"log_list":[{"date_time":"12ab","channel_guid":"C","event_id":7,
        "level":1,"is_start_event":true,"args":["x",1],"extra":{"result_id":"r","result_path":"/p","provider_id":"pv"}}]}}})";
    LogList p2;
    ASSERT_EQ(ParseSystemLogNotice(pushed, p2), 0u);
    ASSERT_EQ(p2.size(), 1u);
    // "12ab" is read up to the first character that is not a digit.
    EXPECT_EQ(p2[0]->date_time, 12u);
    EXPECT_EQ(p2[0]->args, (std::vector<std::string>{"x", ""}));
    // The members of "extra" are lifted into the record itself, so callers do not deal with the
    // nested object.
    EXPECT_EQ(p2[0]->result_path, "/p");
    EXPECT_EQ(ParseEventLogNotice(nullptr, q), 0xD2003101u);
    EXPECT_EQ(ParseSystemLogNotice(R"({"server":{"realtime_event":1}})", q), 0xD200F100u);
}

TEST(ServerDataRealtime, ChannelStatusOsdAndSip)
{
    using namespace RealtimeEvent;
    ChannelStatusList both, servers;
    // Both places for the status list are filled. The direct list wins and the servers' lists are
    // not added: the result has one entry, not three.
    ASSERT_EQ(ParseChannelStatusNotice(R"({"server":{"realtime_event":{
        "channel_status_list":[{"channel_guid":"a","living_status":[{"idx":1,"current_fps":29.97}],
            "recording_status":{"manual_rec_in_process":true},"recorded_statistic":{"alarm_rec_days":3}}],
        "autonomy_list":[{"channel_status_list":[{},{}]}]}}})",
                                       both),
              0u);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_DOUBLE_EQ(both[0]->living_status[0]->current_fps, 29.97);
    EXPECT_TRUE(both[0]->recording_status.manual_rec_in_process);
    EXPECT_EQ(both[0]->recorded_statistic.alarm_rec_days, 3);
    // Without a direct list the servers' lists are joined in order, here 2 + 3 = 5 entries, so the
    // last one is "5". If neither list is there the call fails, as the check below shows.
    ASSERT_EQ(ParseChannelStatusNotice(R"({"server":{"realtime_event":{"autonomy_list":[
        {"channel_status_list":[{"channel_guid":"1"},{"channel_guid":"2"}]},
        {"channel_status_list":[{"channel_guid":"3"},{"channel_guid":"4"},{"channel_guid":"5"}]}]}}})",
                                       servers),
              0u);
    ASSERT_EQ(servers.size(), 5u);
    EXPECT_EQ(servers[4]->channel_guid, "5");
    EXPECT_EQ(ParseChannelStatusNotice(R"({"server":{"realtime_event":{}}})", servers), 0xD2015100u);

    std::string longText;
    // The text limit is 3000 bytes. 1001 characters of three bytes are 3003, so exactly the last
    // character goes and the cut falls between two characters.
    for (int i = 0; i < 1001; ++i)
        longText += "\xe2\x82\xac"; // three-byte characters: 3003 bytes
    const std::string osd =
        R"({"server":{"realtime_event":{"client_osd_data":{"type":2,"utc_time":1.7e12,"osd_text":")" + longText +
        R"(","data":{"robot_guid":"R","local_date":"d","position_x":5,"direction":"12.5",
                            "gps_la":"x","robot_status":{"stats":3},"cams":[{"guid":"c1"},{"guid":2},"c3"]}}}}})";
    ClientOsdDataObj r;
    ASSERT_EQ(ParseClientOsdNotice(osd.c_str(), r), 0u);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.osd_text.size(), 3000u);
    EXPECT_EQ(r.osd_text, longText.substr(0, 3000));
    // The time was sent as 1.7e12. A number in real form is accepted and turned into a whole
    // number of the same value.
    EXPECT_EQ(r.utc_time, 1700000000000ULL);
    // The date inside "data" belongs to the robot and gets a field of its own, so local_date stays
    // empty.
    EXPECT_EQ(r.robot_local_date, "d");
    EXPECT_TRUE(r.local_date.empty());
    // These numbers are sent as text: "12.5" is read, and the "x" for the latitude gives 0.0,
    // which is also a valid position.
    EXPECT_DOUBLE_EQ(r.direction, 12.5);
    EXPECT_DOUBLE_EQ(r.gps_la, 0.0);
    EXPECT_EQ(r.stats, 3);
    // Only cameras given as an object with a text guid are kept, so the number and the bare "c3"
    // are dropped.
    EXPECT_EQ(r.robot_cams, (std::vector<std::string>{"c1"}));
    ClientOsdDataObj negative;
    ASSERT_EQ(ParseClientOsdNotice(R"({"server":{"realtime_event":{"client_osd_data":{"type":3,"utc_time":-5,
        "data":{"user_name":"u"}}}}})",
                                   negative),
              0u);
    // A negative time becomes 0. Converted directly to an unsigned type it would turn into a huge
    // time far in the future.
    EXPECT_EQ(negative.utc_time, 0u);
    // For type 3 the user name inside "data" is not taken over.
    EXPECT_TRUE(negative.user_name.empty());

    struct SipCase {
        const char* text;
        uint32_t code;
        int32_t status;
    };
    // If "sipinfo_list" is there, of whatever kind, the reading succeeds and a missing status
    // becomes -1. If the notice has none, the call fails and the start value 4 stays. 7.9 becomes
    // 7.
    const SipCase sips[] = {
        {R"({"server":{"sipinfo_list":{"sip_notify_id":"call-a","channel_guid":"cam-a"}}})", 0, -1},
        {R"({"server":{"sipinfo_list":{"status":7.9}}})", 0, 7},
        {R"({"server":{"sipinfo_list":[]}})", 0, -1},
        {R"({"server":{}})", 0xD2500000, 4},
        {nullptr, 0xD210A101, 4},
    };
    for (const auto& c : sips) {
        SipInfoObj sip;
        EXPECT_EQ(ParseSipInfoNotice(c.text, sip), c.code);
        EXPECT_EQ(sip.status, c.status);
    }
}

// ---------------------------------------------------------------------------
// User rights

TEST(ServerDataAccessRight, TwoReadingsOfChannelFlags)
{
    // The same flag names occur in the channel list at the top and in a server's channel list,
    // with numbers in both. The two places follow different rules, which the checks on video below
    // show.
    const char* notice = R"({"server":{"access_right":{
        "final_updater_info":{"name":"boss","is_domain_user":true},
        "account":{"group":["ops",3],"username":["alice"],"privilege":["viewer"],"role":["administrator-orv"],
                   "is_domain_user":true,"all_permission":1},
        "channel_right_list":[{"channel_guid":"c1","video":0,"ptz":false,"autonomy_lid":"L","autonomy_lname":"N","camera":1},
                              {"channel_guid":"c2","autonomy_lid":"L"}],
        "autonomy_list":[{"autonomy_lid":"L2","is_centralized":0,"liveview_only":true,"permission":2,
                          "channel_right_list":[{"guid":"g","video":0,"export":1},{"guid":"h"}]},
                         {"is_centralized":false,"liveview_only":1,"permission":"yes"}],
        "emap_right_list":[{"guid":"e","permission":"no"},{"guid":"f","permission":0}],
        "view_right_list":[],
        "management_right":{"emap":true,"server":true,"log":1}}}})";
    AccessRightObj r;
    // An entry put in beforehand shows that an empty list in the notice clears the old rights
    // instead of leaving them in force.
    r.view_right_list.push_back({"old", true});
    ASSERT_EQ(ParseAccessRightNotice(notice, &r), 0u);
    // "ops" comes from the account's groups, and the 3 is skipped. "administrators" is not in the
    // text: the reader adds it for the role "administrator-orv".
    EXPECT_EQ(r.group_list, (std::vector<std::string>{"ops", "administrators"}));
    // The account has its own privilege list, so the role list is not used in its place.
    EXPECT_EQ(r.privilege_list, (std::vector<std::string>{"viewer"}));
    EXPECT_TRUE(r.is_domain_user);
    EXPECT_EQ(r.final_updater_name, "boss");
    ASSERT_EQ(r.channel_right_list.size(), 2u);
    EXPECT_TRUE(r.channel_right_list[0].video); // a number does not change a top-level flag
    EXPECT_FALSE(r.channel_right_list[0].ptz);
    ASSERT_EQ(r.autonomy_right_list.size(), 4u); // two channels, then two servers
    EXPECT_TRUE(r.autonomy_right_list[0].permission);
    EXPECT_FALSE(r.autonomy_right_list[1].permission);
    EXPECT_EQ(r.autonomy_right_list[1].autonomy_lid, "L");
    const auto& s = r.autonomy_right_list[2];
    // The 0 leaves this true, and only the false of the second server turns it off. Code that
    // sends 0 to mean "no" would not be understood.
    EXPECT_TRUE(s.is_centralized);
    EXPECT_TRUE(s.liveview_only_given);
    EXPECT_FALSE(s.liveview_only);
    // For a server a number such as 2 grants the permission, and the text "yes" of the second
    // server does not.
    EXPECT_TRUE(s.permission);
    ASSERT_EQ(s.channel_right_list.size(), 2u);
    EXPECT_FALSE(s.channel_right_list[0].video); // in a server's list anything but true clears
    EXPECT_FALSE(s.channel_right_list[0].export_);
    // The second channel has no "video" member and keeps the right. A missing flag allows, while a
    // flag that is present must be exactly true.
    EXPECT_TRUE(s.channel_right_list[1].video);
    EXPECT_FALSE(r.autonomy_right_list[3].is_centralized);
    EXPECT_TRUE(r.autonomy_right_list[3].liveview_only);
    EXPECT_FALSE(r.autonomy_right_list[3].permission);
    ASSERT_EQ(r.emap_right_list.size(), 2u);
    // An e-map follows yet another rule: the text "no" leaves the right granted, and the number 0
    // removes it.
    EXPECT_TRUE(r.emap_right_list[0].permission);
    EXPECT_FALSE(r.emap_right_list[1].permission);
    EXPECT_TRUE(r.view_right_list.empty());
    EXPECT_TRUE(r.emap_management);
    EXPECT_TRUE(r.channel_management);
    // Management rights need a JSON true, so the 1 sent for the log does not grant this one.
    EXPECT_FALSE(r.log_management);
}

TEST(ServerDataAccessRight, AccountRulesAndCodes)
{
    AccessRightObj r;
    // The call fails because the account is missing, but the updater's name was read before that
    // and stays in the record. A failure does not mean that nothing was changed.
    EXPECT_EQ(ParseAccessRightNotice(R"({"server":{"access_right":{"final_updater_info":{"name":"x"}}}})", &r),
              0xD200A102u);
    EXPECT_EQ(r.final_updater_name, "x");
    AccessRightObj n;
    // An account of the wrong kind is no failure, and the lists after it are still read. Only
    // leaving it out stops the reading.
    EXPECT_EQ(
        ParseAccessRightNotice(R"({"server":{"access_right":{"account":5,"emap_right_list":[{"guid":"e"}]}}})", &n),
        0u);
    EXPECT_EQ(n.emap_right_list.size(), 1u);
    AccessRightObj t;
    EXPECT_EQ(ParseAccessRightNotice(R"({"server":{"access_right":{"account":{"all_permission":true,"role":["viewer"],
        "privilege":5}}}})",
                                     &t),
              0u);
    // Neither all_permission nor the role "viewer" adds a group, in contrast to
    // "administrator-orv" in the test above.
    EXPECT_TRUE(t.group_list.empty());
    EXPECT_TRUE(t.privilege_list.empty()); // a non-array privilege is not replaced by role
    EXPECT_EQ(ParseAccessRightNotice(nullptr, &t), 0xD200A101u);
    EXPECT_EQ(ParseAccessRightNotice(R"({"server":{}})", &t), 0xD200A100u);
}

// ---------------------------------------------------------------------------
// AI records

TEST(ServerDataAi, FaceNoticeFullAndFailureOrder)
{
    // "FACE_NUMBER" is found although the reader's key is in lower case. The key "face_postion"
    // has to keep this spelling, because the position is read from it.
    const char* full = R"({"server":{"iva_info":{"error_code":0,"error_message":"","FACE_NUMBER":1,
        "face_postion":{"x":1,"y":2.5,"w":3,"h":4},
        "face_landmark":{"left_eye":[1,2],"right_eye":[3],"nose":[10,"a",12.5],"left_mouth":[],"right_mouth":[9]},
        "profiles":[1,{"score":0.93,"type":"unregistered","stranger_num":2,"photo":"QUJD"}],
        "providers":[{"provider_port":"8080"},{"provider_port":81,"provider_code":0}]}}})";
    IvaInfoObj info;
    ASSERT_EQ(ParseIvaFaceNotice(full, info), 0u);
    EXPECT_EQ(info.face_number, 1);
    EXPECT_DOUBLE_EQ(info.face_y, 2.5);
    // The text in the middle becomes 0.0 rather than being dropped, so the coordinates after it
    // keep their places.
    EXPECT_EQ(info.nose, (std::vector<double>{10.0, 0.0, 12.5}));
    // The bare 1 gives a profile with start values, so the real profile is at index 1 and its
    // score must not be looked for at 0.
    ASSERT_EQ(info.profiles.size(), 2u);
    EXPECT_DOUBLE_EQ(info.profiles[0].score, 0.0);
    EXPECT_EQ(info.profiles[1].stranger_num, 2);
    EXPECT_EQ(info.profiles[1].photo, "QUJD");
    ASSERT_EQ(info.providers.size(), 2u);
    // The port is accepted as a number only, so the text "8080" reads 0. The provider without a
    // code gets -1, which keeps it apart from the real code 0 of the second one.
    EXPECT_EQ(info.providers[0].provider_port, 0);
    EXPECT_EQ(info.providers[0].provider_code, -1);

    // Shows the order of reading. The face number comes before the position, so it is set, and the
    // profiles come after it, so the failure leaves them empty.
    IvaInfoObj bad;
    EXPECT_EQ(ParseIvaFaceNotice(R"({"server":{"iva_info":{"face_number":2,"face_postion":[],"profiles":[{}]}}})", bad),
              0xD2018100u);
    EXPECT_EQ(bad.face_number, 2);
    EXPECT_TRUE(bad.profiles.empty());
    // Four of the five landmarks are given and the missing right mouth corner makes the call fail,
    // yet the profiles and providers are still read. This failure is reported only at the end,
    // unlike that of the position.
    IvaInfoObj noMouth;
    EXPECT_EQ(ParseIvaFaceNotice(R"({"server":{"iva_info":{"face_landmark":{"left_eye":[],"right_eye":[],"nose":[],
        "left_mouth":[]},"profiles":[{}],"providers":[{}]}}})",
                                 noMouth),
              0xD2600000u);
    EXPECT_EQ(noMouth.profiles.size(), 1u);
    EXPECT_EQ(noMouth.providers.size(), 1u);
    IvaInfoObj other;
    // An iva_info of the wrong kind passes with nothing read; a "server" of the wrong kind fails.
    EXPECT_EQ(ParseIvaFaceNotice(R"({"server":{"iva_info":3}})", other), 0u);
    EXPECT_EQ(ParseIvaFaceNotice(R"({"server":[]})", other), 0xD2600000u);
    EXPECT_EQ(ParseIvaFaceNotice(nullptr, other), 0xD210A101u);
}

TEST(ServerDataAi, PhotoRepliesTable)
{
    struct Case {
        const char* text;
        uint32_t code;
        int32_t ret;
    };
    // 3.9 loses its fraction, and 1e12 is limited to the largest 32-bit number. The text "0" is
    // not taken as a number, so it leaves -1 and cannot be mistaken for success. An array as root
    // is valid JSON and gives code 0 with nothing read.
    const Case cases[] = {{R"({"ret_code":3.9,"photo":"UA=="})", 0, 3},
                          {R"({"ret_code":1e12})", 0, 2147483647},
                          {R"({"ret_code":"0"})", 0, -1},
                          {"[]", 0, -1},
                          {"{", 0xD210A100, -1},
                          {nullptr, 0xD210A101, -1}};
    for (const auto& c : cases) {
        // Three reply types share one table because their readers must agree on the codes and on
        // the reading of ret_code.
        auto a = std::make_shared<AiAskPhotoResponseData>();
        auto b = std::make_shared<AiAskResultPhotoResponseData>();
        auto s = std::make_shared<AiAskStrangerPhotoResponseData>();
        EXPECT_EQ(ParseFaceProfilePhotoReply(c.text, a), c.code);
        EXPECT_EQ(ParsePhotoReply(c.text, b), c.code);
        EXPECT_EQ(ParseStrangerPhotoReply(c.text, s), c.code);
        EXPECT_EQ(a->ret_code, c.ret);
        EXPECT_EQ(b->ret_code, c.ret);
        EXPECT_EQ(s->ret_code, c.ret);
    }
    EXPECT_EQ(ParsePhotoReply("{}", nullptr), 0xD210A101u);
}

TEST(ServerDataAi, TaskNoticesQueriesAndServices)
{
    // The notice lists several tasks, but there is one record, and the objects are laid over each
    // other. The name "a" comes from the first, the progress 50 from the last, and the 5 between
    // them is skipped.
    RealtimeEvent::ExportByServerResultObj task;
    ASSERT_EQ(
        ParseIvaTaskNotice(R"({"server":{"iva_info":{"task":[{"file_name":"a","progress":10,"created_time":1.7e12},
        5,{"progress":50}]}}})",
                           task),
        0u);
    EXPECT_EQ(task.file_name, "a");
    EXPECT_EQ(task.progress, 50);
    EXPECT_DOUBLE_EQ(task.created_time, 1.7e12);
    // This number is not in the notice; it identifies the kind of result to whoever receives the
    // record.
    EXPECT_EQ(task.notice_action, 8050);
    EXPECT_EQ(ParseIvaTaskNotice(R"({"server":{"iva_info":{"task":{}}}})", task), 0xD2700000u);

    IvaInfoObj info;
    ASSERT_EQ(ParseIvaTaskResultNotice(R"({"server":{"iva_info":{"task_id":"t","status":"running","progress":40,
        "error_code":5,"error_message":"m"}}})",
                                       info),
              0u);
    // The error of the task goes into fields of its own, although the notice uses the same key
    // names as a face search.
    EXPECT_EQ(info.task_error_code, 5);
    EXPECT_EQ(info.error_code, 0); // the face-search pair stays apart
    EXPECT_EQ(info.progress, 40);
    EXPECT_EQ(ParseIvaTaskResultNotice("{}", info), 0xD2600001u);

    auto meta = std::make_shared<AiQueryResponseData>();
    // The call fails because the list is missing, but the count was read before that and is kept.
    EXPECT_EQ(ParseMetadataQueryReply(R"({"ReturnStatus":{"statusCode":0,"extra":{"count":3}}})", meta), 0xD2018100u);
    EXPECT_EQ(meta->count, 3);
    ASSERT_EQ(ParseMetadataQueryReply(R"({"ReturnStatus":{"statusCode":1,"statusString":"s","extra":{"count":2,
        "metadatalist":[{"group_name":"Uncategorized","registered":1,"age":"30","resultId":"r",
                         "position":[{"x":10,"y":20},5]},{"group_name":"uncategorized","registered":true}, 4]}}})",
                                      meta),
              0u);
    // The bare 4 gives a record with start values, so three records come from two objects.
    ASSERT_EQ(meta->metadata_list.size(), 3u);
    // The group name "Uncategorized" stands for no group and is turned into an empty text. The
    // match is exact, so "uncategorized" in the next record is kept as a real name.
    EXPECT_TRUE(meta->metadata_list[0].group_name.empty());
    EXPECT_FALSE(meta->metadata_list[0].registered);
    // The age is accepted as a number only, so the text "30" leaves it at -1; likewise the 1 for
    // "registered" is not a true.
    EXPECT_EQ(meta->metadata_list[0].age, -1);
    ASSERT_EQ(meta->metadata_list[0].position.size(), 2u);
    EXPECT_EQ(meta->metadata_list[0].position[0].y, 20);
    // The 5 in the position list gives a point at zero and keeps the number of points as it was
    // sent.
    EXPECT_EQ(meta->metadata_list[0].position[1].x, 0);
    EXPECT_EQ(meta->metadata_list[1].group_name, "uncategorized");
    EXPECT_TRUE(meta->metadata_list[1].registered);

    auto names = std::make_shared<AiQueryPresonNameListResponseData>();
    ASSERT_EQ(ParseFacePersonNameReply(R"({"ReturnStatus":{"extra":{"person_name_list":["a1",7,"b2"]}}})", names), 0u);
    // Here the wrong kind is dropped, not replaced by an empty name, so positions in the result
    // may differ from those in the reply.
    EXPECT_EQ(names->person_name_list, (std::vector<std::string>{"a1", "b2"}));

    auto services = std::make_shared<AiAskPoivderListResponseData>();
    // An entry is either the service itself or an object that holds it under "provider". Both
    // forms are kept, and the third, whose "provider" is a number, is skipped.
    ASSERT_EQ(ParseAiServicesReply(R"({"provider_list":[{"provider":{"app_name":"x","server_port":70000}},{"name":"y"},
        {"provider":3}]})",
                                   services),
              0u);
    ASSERT_EQ(services->provider_list.size(), 2u);
    // The port is held in more than 16 bits; cut to 16 it would be 70000 - 65536 = 4464.
    EXPECT_EQ(services->provider_list[0].server_port, 70000);
    auto none = std::make_shared<AiAskPoivderListResponseData>();
    // A reply without a list is accepted. The -1 in ret_code is what shows that the server gave no
    // result code.
    EXPECT_EQ(ParseAiServicesReply("{}", none), 0u);
    EXPECT_EQ(none->ret_code, -1);
}

TEST(ServerDataLogistics, MetadataReplyRecordsTimesAndCodes)
{
    auto r = std::make_shared<AiVendraResponseData>();
    ASSERT_EQ(0u, ParseLogisticsMetadataReply(R"({"ret_code":0,"mesg":"ok","total_count":120,"query_count":2,"data":[
        {"goods_num":"3","picking_time_utc":1700000000000,"logisbox_no":"B1","goods_name":"Tea",
         "channel_guid_list":[{"guid":"a1","name":"b1"},4,{"guid":5,"name":"n"}]},
        7,
        {"goods_num":4,"picking_time_utc":4102444800,"zudav_name":"Z","warehouse_id":"W"}]})",
                                              r));
    EXPECT_EQ("ok", r->mesg);
    EXPECT_EQ(120, r->total_count);
    EXPECT_EQ(2, r->query_count);
    // The 7 keeps its place as a record with start values, so the third record is still found at
    // index 2.
    ASSERT_EQ(3u, r->data.size());
    EXPECT_EQ(0, r->data[0].goods_num); // a string is not a count
    EXPECT_EQ(1700000000000, r->data[0].picking_time_utc); // beyond 32 bits, kept whole
    EXPECT_EQ("B1", r->data[0].logisbox_no);
    EXPECT_EQ("Tea", r->data[0].goods_name);
    using Pair = std::pair<std::string, std::string>;
    // Each pair is the channel's guid and its name. The 4 gives a pair of empty texts, and a guid
    // of the wrong kind is emptied without losing the name beside it.
    EXPECT_EQ((std::vector<Pair>{{"a1", "b1"}, {"", ""}, {"", "n"}}), r->data[0].channel_guid_list);
    EXPECT_EQ(0, r->data[1].picking_time_utc); // not an object: start values
    EXPECT_TRUE(r->data[1].logisbox_no.empty());
    EXPECT_EQ(4, r->data[2].goods_num);
    EXPECT_EQ(4102444800, r->data[2].picking_time_utc); // after 2038
    EXPECT_EQ("W", r->data[2].warehouse_id);
    // A second reading replaces the records of the first.
    ASSERT_EQ(0u, ParseLogisticsMetadataReply(R"({"data":[{"logisbox_no":"B2"}]})", r));
    ASSERT_EQ(1u, r->data.size());
    EXPECT_EQ("B2", r->data[0].logisbox_no);
    EXPECT_EQ(120, r->total_count); // not in the reply: kept

    // The first row shows the order of reading: the counts are taken before the missing "data" is
    // noticed, so total is 120 despite the failure. A "data" of the wrong kind is accepted as an
    // empty list.
    const struct {
        const char* text;
        bool record;
        uint32_t code;
        int32_t total;
    } cases[] = {
        {R"({"ret_code":0,"total_count":120,"query_count":50})", true, 0xD2018100u, 120},
        {R"([{"data":[]}])", true, 0xD2018100u, -1},
        {R"({"data":{}})", true, 0u, -1},
        {"not json", true, 0xD2202100u, -1},
        {nullptr, true, 0xD2202101u, -1},
        {R"({"data":[]})", false, 0xD2202101u, -1},
    };
    for (const auto& c : cases) {
        // A row with record set to false passes a null pointer, which must give the same code as
        // null text. The checks on the record are skipped for that row.
        auto reply = c.record ? std::make_shared<AiVendraResponseData>() : nullptr;
        EXPECT_EQ(c.code, ParseLogisticsMetadataReply(c.text, reply)) << (c.text ? c.text : "null");
        if (reply) {
            EXPECT_EQ(c.total, reply->total_count) << (c.text ? c.text : "null");
            EXPECT_TRUE(reply->data.empty());
        }
    }
}

TEST(ServerDataLogistics, ColumnReplyKeepsTheLastNameOfAKey)
{
    auto r = std::make_shared<AiVendraColumnResponseData>();
    // Set by the caller, not by the reply, and still there after the reading.
    r->server = "s1";
    ASSERT_EQ(0u, ParseMetadataColumnsReply(R"({"ret_code":0,"mesg":"m","columns":[{"key":"k","display_name":"A"},
        {"key":"k","display_name":"B"},{"key":"j"},3]})",
                                            r));
    EXPECT_EQ(0, r->ret_code);
    EXPECT_EQ("m", r->mesg);
    EXPECT_EQ("s1", r->server);
    // The result is a map, so the second "k" replaces the name "A" with "B". The 3 has neither key
    // nor name and ends up under the empty key, and "j" is kept without a name.
    EXPECT_EQ((std::map<std::string, std::string>{{"", ""}, {"j", ""}, {"k", "B"}}), r->columns);
    ASSERT_EQ(0u, ParseMetadataColumnsReply(R"({"columns":[{"key":"x","display_name":"X"}]})", r));
    // The map of the first reading is replaced, so a column that is no longer sent does not
    // linger.
    EXPECT_EQ((std::map<std::string, std::string>{{"x", "X"}}), r->columns);

    // Valid JSON without the column list ends in 0xD2018100, whether the root is an array or an
    // object. Text that is not JSON and null text have separate codes.
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {
        {R"([{"columns":[]}])", 0xD2018100u},
        {R"({"ret_code":3})", 0xD2018100u},
        {"{", 0xD2202100u},
        {nullptr, 0xD2202101u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, ParseMetadataColumnsReply(c.text, std::make_shared<AiVendraColumnResponseData>()))
            << (c.text ? c.text : "null");
    EXPECT_EQ(0xD2202101u, ParseMetadataColumnsReply("{}", nullptr));
}

// ---------------------------------------------------------------------------
// Login, token, command and watermark replies

TEST(ServerDataReplies, LoginXmlTable)
{
    // The sid is the value expected after the call, and "keep" means that the reader left the
    // caller's value alone.
    struct Case {
        const char* xml;
        uint32_t code;
        const char* sid;
    };
    // An authSid element counts as a login even when it is empty. Without one, need_2sv of exactly
    // "1" asks for the second step, and force_2sv changes the code. The text "true" does not
    // count, so that row is decided by authMessageRet: 0 passes and -7 fails. The document with
    // the unclosed root gives the same code as plain text.
    const Case cases[] = {
        {"<QDocRoot><authSid><![CDATA[abc]]></authSid><ztoken>z</ztoken><username>u</username></QDocRoot>", 0, "abc"},
        {"<QDocRoot><authSid></authSid></QDocRoot>", 0, ""},
        {"<QDocRoot><need_2sv>1</need_2sv></QDocRoot>", 0xD2300114, "keep"},
        {"<QDocRoot><need_2sv>1</need_2sv><force_2sv>1</force_2sv></QDocRoot>", 0xD2300118, "keep"},
        {"<QDocRoot><need_2sv>true</need_2sv><authMessageRet>0</authMessageRet></QDocRoot>", 0, "keep"},
        {"<QDocRoot><authMessageRet>-7</authMessageRet></QDocRoot>", 0xD2300106, "keep"},
        {"<QDocRoot><other/></QDocRoot>", 0xD2300107, "keep"},
        {"<QDocRoot><authSid>x</authSid>", 0xD2300100, "keep"},
        {"plain text", 0xD2300100, "keep"},
        {nullptr, 0xD2300101, "keep"},
    };
    for (const auto& c : cases) {
        AuthLoginData login;
        login.auth_sid = "keep";
        login.ztoken = "old";
        EXPECT_EQ(ParseAuthLoginReply(c.xml, login), c.code) << (c.xml ? c.xml : "null");
        EXPECT_EQ(login.auth_sid, c.sid) << (c.xml ? c.xml : "null");
    }
    AuthLoginData login;
    login.ztoken = "old";
    // The name of the root element does not matter. A reply without ztoken clears the old one, so
    // a token from an earlier login is not used with the new session.
    ASSERT_EQ(ParseAuthLoginReply("<r><authSid>s</authSid></r>", login), 0u);
    EXPECT_TRUE(login.ztoken.empty());
}

TEST(ServerDataReplies, TokensCommandsAndWatermarks)
{
    std::string auth, refresh;
    int32_t expires = 0;
    // The error is recognised by its description. This exact sentence means wrong credentials, and
    // another text such as "locked" gives the general code 0xD2300199.
    EXPECT_EQ(ParseOAuthTokenReply(R"({"error_description":"Invalid credentials given."})", auth, refresh, expires),
              0xD2300107u);
    EXPECT_EQ(ParseOAuthTokenReply(R"({"error_description":"locked"})", auth, refresh, expires), 0xD2300199u);
    EXPECT_EQ(ParseOAuthTokenReply(R"({"token_type":"Bearer","access_token":"A","refresh_token":"R","expires_at":99})",
                                   auth, refresh, expires),
              0u);
    // The type and the token are joined with a blank, "Bearer" and "A" here, so callers use the
    // value as a whole and must not add the type again.
    EXPECT_EQ(auth, "Bearer A");
    EXPECT_EQ(refresh, "R");
    EXPECT_EQ(expires, 99);
    std::string empty;
    // JSON without a token and text that is not JSON have different codes, 112 and 113 at the end.
    EXPECT_EQ(ParseOAuthTokenReply("{}", empty, refresh, expires), 0xD2300112u);
    EXPECT_EQ(ParseOAuthTokenReply("x", empty, refresh, expires), 0xD2300113u);

    DarosTokenData daros;
    daros.refresh_token = "stored";
    EXPECT_EQ(ParseDarosTokenReply(R"({"access_token":"a","token_type":"t","expires_in":60})", daros), 0u);
    // A reply may leave out the refresh token, and the stored one then stays valid for the next
    // renewal.
    EXPECT_EQ(daros.refresh_token, "stored");
    EXPECT_EQ(ParseDarosTokenReply(R"({"refresh_token":"r"})", daros), 0xD2300107u);
    // The access token "a" from the first reply is gone: a reply without one fails and also
    // empties the field.
    EXPECT_TRUE(daros.access_token.empty());
    EXPECT_EQ(ParseDarosTokenReply(nullptr, daros), 0xD2300100u);

    struct CmdCase {
        const char* text;
        int32_t reply;  // ParseCommandReply, start -1
        int32_t notice; // ParseCommandResultNotice with the same error_code inside server.error
    };
    // The two readers differ for the same value. A bare 16 is ignored by the reply reader and read
    // by the notice reader. The text "10" is ten for the first and sixteen for the second, which
    // takes it as hexadecimal. "0x10", "-5" and "0" give the same result in both.
    const CmdCase cmds[] = {
        {"\"0x10\"", 16, 16}, {"16", -1, 16}, {"\"10\"", 10, 16}, {"\"-5\"", -5, -5}, {"\"0\"", 0, 0}};
    for (const auto& c : cmds) {
        CommandResult r;
        // The start value of -1 makes a code that was not read visible, since 0 would look like
        // success.
        r.error_code = -1;
        ASSERT_EQ(ParseCommandReply((std::string(R"({"error_code":)") + c.text + "}").c_str(), r), 0u);
        EXPECT_EQ(r.error_code, c.reply) << c.text;
        CommandResult n;
        n.error_code = -1;
        ASSERT_EQ(
            ParseCommandResultNotice(
                (std::string(R"({"server":{"error":{"command_id":"k","error_code":)") + c.text + "}}}").c_str(), n),
            0u);
        EXPECT_EQ(n.error_code, c.notice) << c.text;
        EXPECT_EQ(n.command_id, "k");
    }
    CommandResult e;
    ASSERT_EQ(ParseErrorsReply(R"({"error":{"errors":[{"intra_code":404}],"message":"gone"}})", e), 0u);
    // The number comes from the first element of "errors", and the message from the object around
    // it.
    EXPECT_EQ(e.error_code, 404);
    EXPECT_EQ(e.error_message, "gone");
    EXPECT_EQ(ParseErrorsReply(R"({"error":{}})", e), 0xD2018100u);

    SuccessReplyHead head;
    ASSERT_EQ(ParseSuccessReply(R"({"success":"TRUE","error_code":0})", &head), 0u);
    // Only the text "TRUE" in capitals counts as success; a JSON true and the text "true" do not.
    // The same head is used for all three, so the false results also show that the earlier true is
    // overwritten.
    EXPECT_TRUE(head.success);
    ASSERT_EQ(ParseSuccessReply(R"({"success":true})", &head), 0u);
    EXPECT_FALSE(head.success);
    ASSERT_EQ(ParseSuccessReply(R"({"success":"true"})", &head), 0u);
    EXPECT_FALSE(head.success);

    int32_t code = 0;
    std::string mesg;
    ASSERT_EQ(ParseCodeMesgReply(R"({"code":"0x1f","mesg":"m"})", code, mesg), 0u);
    // The prefix selects base sixteen: 0x1f is 16 + 15 = 31.
    EXPECT_EQ(code, 31);
    // The integer form reads like the text form; a code left out keeps the
    // caller's value.
    const struct {
        const char* reply;
        int32_t code;
    } codeForms[] = {
        {R"({"code":7,"mesg":"m"})", 7},
        {R"({"code":-2})", -2},
        {R"({"code":3525324801})", static_cast<int32_t>(0xD2203001u)},
        {R"({"code":"3525324801"})", static_cast<int32_t>(0xD2203001u)},
        {R"({"code":0})", 0},
        {R"({"code":true})", 99},
        {R"({"mesg":"none"})", 99},
    };
    // Each row starts from 99, so a value that was not read stays 99, as for true and for the
    // missing code. 3525324801 is 0xD2203001 and does not fit a signed 32-bit number; it must keep
    // its bits, which makes it negative, and must not be limited to the maximum.
    for (const auto& c : codeForms) {
        code = 99;
        ASSERT_EQ(ParseCodeMesgReply(c.reply, code, mesg), 0u) << c.reply;
        EXPECT_EQ(code, c.code) << c.reply;
    }

    WatermarkListData wl;
    ASSERT_EQ(ParseWatermarkListReply(R"({"ret_code":"0","errorCode":3,"watermarkList":["a",1,"b"]})", &wl), 0u);
    // The ret_code is there but is text, so it gives -1, and errorCode is not used instead. That
    // happens only when ret_code is left out, as in the next reply, which gives 3.
    EXPECT_EQ(wl.ret_code, -1);
    EXPECT_EQ(wl.watermark_list, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(ParseWatermarkListReply(R"({"errorCode":3,"watermarkList":{}})", &wl), 0u);
    EXPECT_EQ(wl.ret_code, 3);
    // The list is emptied even though the value sent is an object. Leaving the key out altogether
    // is a failure.
    EXPECT_TRUE(wl.watermark_list.empty());
    EXPECT_EQ(ParseWatermarkListReply("{}", &wl), 0xD2018100u);
    WatermarkData wd;
    ASSERT_EQ(ParseWatermarkImageReply(R"({"ret_code":0,"content":"c","image":"i"})", &wd), 0u);
    EXPECT_EQ(wd.image, "i");
    WatermarkParamData wp;
    ASSERT_EQ(ParseWatermarkResultReply(R"({"ret_code":0,"GUID":"w1"})", &wp), 0u);
    // The reply calls the id "GUID", and the record keeps it as watermark_id.
    EXPECT_EQ(wp.watermark_id, "w1");
    EXPECT_EQ(ParseRetCodeReply(nullptr, &wp), 0xD2202101u);
    std::vector<WatermarkChange> changes;
    ASSERT_EQ(ParseWatermarkNotice(R"({"server":{"user_added_resource":{"water_mark":{"watermark_list":[
        {"guid":"g","retrieve":1},{"guid":"h"}]}}}})",
                                   changes),
              0u);
    ASSERT_EQ(changes.size(), 2u);
    // A change without "retrieve" gets -1, so it is not mistaken for one of the kinds of change
    // the server numbers.
    EXPECT_EQ(changes[1].retrieve, -1);
}

// ---------------------------------------------------------------------------
// Views, e-maps and metadata (reading)

TEST(ServerDataViews, FixtureCellsFolderDataAndDrops)
{
    using namespace UserAddedResource;
    // The same fixture feeds the writer test ReadEditWriteKeepsWhatTheClientDoesNotModel, so a
    // change to it has to suit both.
    const std::string text = LoadServerDataFixture("view_list.json");
    std::shared_ptr<View> views;
    ASSERT_EQ(ParseViewListNotice(text.c_str(), views), 0u);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->view_list.size(), 2u);
    const auto& v = *views->view_list[0];
    EXPECT_EQ(v.name, "Lobby \"main\"");
    EXPECT_TRUE(v.lock);
    EXPECT_EQ(v.retrieve, 0);
    EXPECT_EQ(v.parent_guid, "FOLDER-B"); // the last view-property cell wins
    EXPECT_FALSE(v.is_folder);            // ... and it has no "is_folder"
    // The JSON of the winning property cell is kept as text beside the fields read from it.
    EXPECT_EQ(v.prop_cell_raw_json, R"({"parent_guid":"FOLDER-B"})");
    // The cells are taken out of raw_json because they are held as records; left in, they would
    // come back in stale form when the writer merges this text. Keys the client does not know stay
    // in it.
    EXPECT_EQ(v.raw_json.find("cell_list"), std::string::npos);
    EXPECT_NE(v.raw_json.find("\"server_extra\":{\"keep\":1}"), std::string::npos);
    // The property cells are not among these four: they were turned into fields of the view.
    ASSERT_EQ(v.cell_list.size(), 4u);

    const auto& cam = *v.cell_list[0];
    EXPECT_EQ(cam.channel_guid, "CH-0001");
    EXPECT_TRUE(cam.keep_aspect_ratio);
    EXPECT_TRUE(cam.auto_stream);
    EXPECT_TRUE(cam.showMetaDataOSD);
    EXPECT_DOUBLE_EQ(cam.fov, 90.0);
    // The icons are kept as JSON text, not as records, and a caller has to parse them before use.
    EXPECT_EQ(cam.action_icons, R"([{"id":1}])");

    const auto& fish = *v.cell_list[1];
    EXPECT_EQ(fish.fisheye_view_type, 3);
    EXPECT_DOUBLE_EQ(fish.ptz_list[0].zoom, 3.0);
    EXPECT_DOUBLE_EQ(fish.ptz_list[1].pan, 0.0); // a number element leaves its entry
    EXPECT_DOUBLE_EQ(fish.ptz_list[3].pan, 8.0); // entries beyond four are ignored
    EXPECT_DOUBLE_EQ(fish.fov, 90.0);            // a string fov reads 90

    const auto& web = *v.cell_list[2];
    EXPECT_EQ(web.url, "http://example.org/?q=\xc3\xbc");
    EXPECT_TRUE(web.isCustomizeTitle);
    EXPECT_EQ(web.retryCount, 3);
    EXPECT_EQ(web.customHeaders, "X-A: 1");

    const auto& dz = *v.cell_list[3]; // camera cell without versatile_prop keeps the defaults
    EXPECT_FALSE(dz.auto_stream);
    EXPECT_DOUBLE_EQ(dz.fov, 0.0);
    EXPECT_TRUE(views->view_list[1]->cell_list.empty());
}

TEST(ServerDataViews, LongTextsAreKeptWhole)
{
    using namespace UserAddedResource;
    // Lengths well above those of ordinary values, so that a fixed-size buffer on the way would
    // show as a shortened text.
    const std::string guid(200, 'g');
    const std::string headers(3000, 'h');
    const std::string text = R"({"server":{"user_added_resource":{"view":{"view_list":[{"guid":"V","cell_list":[
        {"guid":"C","cell_type":1,"versatile_prop":{"channel_guid":")" +
                             guid + R"("}},
        {"guid":"W","cell_type":8,"versatile_prop":{"customHeaders":")" +
                             headers + R"("}}]}]}}}})";
    std::shared_ptr<View> views;
    ASSERT_EQ(ParseViewListNotice(text.c_str(), views), 0u);
    ASSERT_EQ(views->view_list[0]->cell_list.size(), 2u);
    EXPECT_EQ(views->view_list[0]->cell_list[0]->channel_guid, guid);
    EXPECT_EQ(views->view_list[0]->cell_list[1]->customHeaders, headers);
}

TEST(ServerDataViews, NoticeCodesAndReplacement)
{
    using namespace UserAddedResource;
    struct Case {
        const char* text;
        uint32_t view;
        uint32_t emap;
    };
    // A missing key is a failure, and a value of the wrong kind is not. Both readers follow this
    // rule and differ only in the code.
    const Case cases[] = {
        {"[]", 0xD2005100, 0xD2007100},
        {R"({"server":{"user_added_resource":{}}})", 0xD2005100, 0xD2007100},
        {R"({"server":{"user_added_resource":{"view":"s","emap":"s"}}})", 0, 0},
        {R"({"server":{"user_added_resource":{"view":{},"emap":{}}}})", 0, 0},
        {"bad", 0xD2005100, 0xD2007100},
    };
    for (const auto& c : cases) {
        // Both results start with an old entry. After each row the list must be empty, on failure
        // too, so a caller never goes on showing the views or maps of an earlier notice.
        auto view = std::make_shared<View>();
        view->view_list.push_back(std::make_shared<View::ViewObj>());
        auto emap = std::make_shared<EMap>();
        emap->emap_list.push_back(std::make_shared<EMap::EMapObj>());
        EXPECT_EQ(ParseViewListNotice(c.text, view), c.view) << c.text;
        EXPECT_EQ(ParseEmapListNotice(c.text, emap), c.emap) << c.text;
        ASSERT_TRUE(view);
        ASSERT_TRUE(emap);
        EXPECT_TRUE(view->view_list.empty());
        EXPECT_TRUE(emap->emap_list.empty());
    }
    std::shared_ptr<View> untouched;
    EXPECT_EQ(ParseViewListNotice(nullptr, untouched), 0xD2005101u);
    std::shared_ptr<EMap> untouchedMap;
    EXPECT_EQ(ParseEmapListNotice(nullptr, untouchedMap), 0xD2007101u);
}

TEST(ServerDataEmaps, FixtureIconsAndGeoText)
{
    using namespace UserAddedResource;
    const std::string text = LoadServerDataFixture("emap_list.json");
    std::shared_ptr<EMap> maps;
    ASSERT_EQ(ParseEmapListNotice(text.c_str(), maps), 0u);
    ASSERT_EQ(maps->emap_list.size(), 2u);
    const auto& m = *maps->emap_list[0];
    EXPECT_FALSE(m.keep_aspect_ratio); // absent reads false
    EXPECT_EQ(m.image_md5, "abc123");
    EXPECT_EQ(m.retrieve, 2);
    // The fourth icon has no usable data, yet it is kept with type -1 and position 0, so code that
    // draws icons has to check the type.
    ASSERT_EQ(m.icon_list.size(), 4u);
    const auto& cam = *m.icon_list[0];
    EXPECT_DOUBLE_EQ(cam.x, 121.5); // geo_lon text wins
    EXPECT_DOUBLE_EQ(cam.y, 0.5);   // geo_lat as a number is ignored
    EXPECT_TRUE(cam.show_video);
    EXPECT_EQ(cam.video_w, 200);
    EXPECT_EQ(cam.ai_service_json, "YWk=");
    EXPECT_EQ(m.icon_list[1]->emap_guid, "E2");
    EXPECT_EQ(m.icon_list[2]->view_guid, "V1");
    EXPECT_EQ(m.icon_list[3]->icon_type, -1);
    EXPECT_DOUBLE_EQ(m.icon_list[3]->x, 0.0);
    EXPECT_FALSE(maps->emap_list[1]->keep_aspect_ratio);
    EXPECT_TRUE(maps->emap_list[1]->icon_list.empty());
}

TEST(ServerDataMetadata, FixtureEntriesTypesAndCodes)
{
    using namespace UserAddedResource;
    const std::string text = LoadServerDataFixture("metadata_6000.json");
    std::shared_ptr<MetaData> md;
    ASSERT_EQ(ParseMetadataResourceNotice(text.c_str(), md), 0u);
    // The count is at the upper limit of a signed 32-bit number and says nothing about the length
    // of the list, which has four entries.
    EXPECT_EQ(md->count, 2147483647);
    ASSERT_EQ(md->metadata_list.size(), 4u);
    const auto& b = *md->metadata_list[0];
    EXPECT_EQ(b.type_code, 1);
    EXPECT_EQ(b.utc_time, 1700000000u);
    EXPECT_EQ(b.Name, "Door");
    EXPECT_EQ(b.Description, "opened");
    ASSERT_EQ(b.channel_guid_list.size(), 2u);
    EXPECT_EQ(b.channel_guid_list[0]->channel_index, 2);
    EXPECT_EQ(b.channel_guid_list[1]->channel_index, -1);
    EXPECT_EQ(md->metadata_list[1]->type_code, 1); // "iva" in lower case keeps the default
    // Without a description of its own the entry gets the whole metadata object as text, while the
    // name is still read from that object.
    EXPECT_EQ(md->metadata_list[1]->Description, R"({"Name":"N only"})");
    EXPECT_EQ(md->metadata_list[1]->Name, "N only");
    EXPECT_EQ(md->metadata_list[2]->type_code, 0);
    // Metadata that is plain text is kept in its JSON form, which is why the quotes are part of
    // the value.
    EXPECT_EQ(md->metadata_list[2]->Description, "\"plain\"");
    EXPECT_EQ(md->metadata_list[2]->utc_time, MetaData::MetaDataObj::kNoTime); // "abc" is no time
    EXPECT_EQ(md->metadata_list[3]->retrive, -1);

    std::shared_ptr<MetaData> types;
    ASSERT_EQ(ParseMetadataTypesNotice(R"({"server":{"user_added_resource":{"metadata":{"metadata_type":{"zudav_list":[
        {"type":"BOOKMARK","zudav_id":"Z","zudav_name":"N","brand":"b"},3]}}}}})",
                                       types),
              0u);
    // The 3 gives an entry with start values, as the second of the two.
    ASSERT_EQ(types->zudav_list.size(), 2u);
    EXPECT_EQ(types->zudav_list[0]->zudav_name, "N");
    // An object without "server" gives 0xD2006000, while a "server" of the wrong kind gives
    // 0xD2006500, the same as null text.
    EXPECT_EQ(ParseMetadataTypesNotice("{}", types), 0xD2006000u);
    EXPECT_EQ(ParseMetadataTypesNotice(R"({"server":[]})", types), 0xD2006500u);
    EXPECT_EQ(ParseMetadataTypesNotice(nullptr, types), 0xD2006500u);
    EXPECT_EQ(ParseMetadataResourceNotice(R"({"server":{}})", md), 0xD2006000u);
    // A user_added_resource of the wrong kind is accepted, and a missing one is a failure with the
    // code on the line above.
    EXPECT_EQ(ParseMetadataResourceNotice(R"({"server":{"user_added_resource":3}})", md), 0u);

    ReturnStatus st;
    ASSERT_EQ(ParseReturnStatusReply(R"({"ReturnStatus":{"statusCode":0,"statusString":"ok"}})", st), 0u);
    EXPECT_EQ(st.statusCode, 0);
    ReturnStatus kept;
    // A ReturnStatus that is not an object fails, and the -1 stays, so the caller cannot take the
    // record for status 0.
    EXPECT_EQ(ParseReturnStatusReply(R"({"ReturnStatus":5})", kept), 0xD2202100u);
    EXPECT_EQ(kept.statusCode, -1);
}

// ---------------------------------------------------------------------------
// Notice headers

TEST(ServerDataNoticeReason, HeaderTable)
{
    using namespace NoticeReason;
    // All the expected values are checked after a failure too, where they must be the start values
    // of a fresh header.
    struct Case {
        const char* text;
        uint32_t code;
        int32_t type;
        int32_t action;
        const char* commandId;
        const char* sid;
    };
    // Keys are found whatever their case, as the second row shows. A notice_reason of the wrong
    // kind passes with an empty header, and a "server" of the wrong kind does not. The text "7" is
    // not read as a type, and the action 1.9 becomes 1. Text that is not JSON has a code of its
    // own, ending in 102.
    const Case cases[] = {
        {R"({"server":{"notice_reason":{"type":15,"action":15001,"command_id":"X"}}})", 0, 15, 15001, "X", ""},
        {R"({"Server":{"NOTICE_REASON":{"TYPE":21}}})", 0, 21, 0, "", ""},
        {R"({"server":{"notice_reason":[]}})", 0, 0, 0, "", ""},
        {R"({"server":{"notice_reason":{"sid":"a","token":"b"}}})", 0, 0, 0, "", "b"},
        {R"({"server":{"notice_reason":{"type":"7","action":1.9}}})", 0, 0, 1, "", ""},
        {R"({"server":[]})", 0xD2017100, 0, 0, "", ""},
        {R"({"other":1})", 0xD2017100, 0, 0, "", ""},
        {"not json", 0xD2017102, 0, 0, "", ""},
        {nullptr, 0xD2017101, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        // A new header for each row, so a value left from the row before cannot make a check pass.
        NoticeReasonBase h;
        EXPECT_EQ(ParseNoticeReason(c.text, h), c.code) << (c.text ? c.text : "null");
        EXPECT_EQ(h.type, c.type);
        EXPECT_EQ(h.action, c.action);
        EXPECT_EQ(h.command_id, c.commandId);
        EXPECT_EQ(h.sid, c.sid);
        EXPECT_TRUE(h.token.empty());
    }
}
