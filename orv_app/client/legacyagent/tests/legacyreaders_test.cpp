// Readers of the legacy replies, without a peer: the text replies, the XML
// search rules and the JSON frames, one table per reader where cases repeat.
#include "ifederatebox.h"
#include "legacyparsers.h"
#include "legacytextreplies.h"
#include "cnotifyprocess.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace LegacyAgent;

namespace {

// One scrambled line as a legacy server writes it: a key group, then one
// group per character with noise above the low byte.
std::string scramble(const std::string& plain, uint8_t key = 0x5A)
{
    std::string out;
    char group[9];
    std::snprintf(group, sizeof(group), "%08X", 0x77770000u | key);
    // With the default key this first group is "7777005A": only its low byte, 5A, is the key, and
    // the 7777 above it is noise that a reader has to drop. Each group is eight hex digits, so the
    // buffer of nine leaves room for the terminating NUL.
    out += group;
    unsigned salt = 0x1200;
    for (unsigned char c : plain) {
        // For 'a' (0x61) the low byte is 0x61 ^ 0x5A = 0x3B and the first salt is 0x1200, which
        // gives "0012003B"; 'b' then gives "00120138". Both operands of the XOR fit in eight bits,
        // so the result cannot spill into the salt. The salt grows per character, so equal
        // characters still give different groups.
        std::snprintf(group, sizeof(group), "%08X", ((salt++) << 8) | unsigned(c ^ key));
        out += group;
    }
    return out;
}

// Builds the fixed-width second line of a channel block: two fields of 32 characters and two ports
// of 6, 76 in total. The reader works by column, so alignment matters. printf widths are minimums:
// a name longer than 32 characters would push the later columns to the right.
std::string credentialLine(const std::string& user, const std::string& pwd, int lanPort, int wanPort,
                           bool leftAlignUser = false)
{
    char buf[128];
    if (leftAlignUser)
        std::snprintf(buf, sizeof(buf), "%-32s%32s%6d%6d", user.c_str(), pwd.c_str(), lanPort, wanPort);
    else
        std::snprintf(buf, sizeof(buf), "%32s%32s%6d%6d", user.c_str(), pwd.c_str(), lanPort, wanPort);
    return buf;
}

// Wraps ready-made block lines in the header and the two markers. The end of line passed in
// applies to the four header lines only; the markers and blocks keep a plain LF, so a CRLF run
// tests a reply with mixed line ends. The announced number n is independent of how many blocks
// follow.
std::string initInfo(int n, const std::string& blocks, const std::string& eol = "\n")
{
    return "server name=ss" + eol + "version=5.1" + eol + "build=1" + eol + "channel number=" + std::to_string(n) +
           eol + "//----------\n" + blocks + "----------//\n";
}

// Placeholder channels with the ids G0, G1 and so on. A test can tell from the id whether a reader
// kept the channel it was given or replaced it.
ChannelList channels(size_t n)
{
    ChannelList list;
    for (size_t i = 0; i < n; ++i) {
        auto c = std::make_shared<ChannelObj>();
        c->channel_guid = "G" + std::to_string(i);
        list.push_back(c);
    }
    return list;
}

std::string b64(const std::string& s)
{
    std::string out;
    ArdunAgentData::Base64Encode(s, out);
    return out;
}

} // namespace

TEST(LegacyTextReplies, HexXorLinesDecodeGroupByGroup)
{
    // scramble("abc") is four groups, 32 characters, and the CR makes 33, so one character is left
    // over after the last whole group. The text ends with a NUL at index 3, and the blank expected
    // at index 4 shows that the rest of the buffer is filled with spaces instead of being left as
    // it was.
    char buf[kHexXorBufferSize];
    ASSERT_EQ(DecodeHexXorLine(scramble("abc") + "\r", buf), 0); // a trailing partial group is ignored
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], ' ');
    char untouched[kHexXorBufferSize] = "keep";
    // Seven digits are less than the one group needed for the key. The next case is too long:
    // 16392 digits are 2049 groups, a key and 2048 characters. Both are refused before anything is
    // written, which is why the buffer still reads "keep".
    EXPECT_EQ(DecodeHexXorLine("1234567", untouched), -1);
    EXPECT_EQ(DecodeHexXorLine(std::string(16392, '0'), untouched), -1);
    EXPECT_STREQ(untouched, "keep");
}

TEST(LegacyTextReplies, IdentifiersFromTheMacAddress)
{
    // Without its dashes the address is 12 digits; twice that is 24, and eight F bring the id to
    // 32. The colon form is expected at 34, which is the full 17 characters twice with no F added,
    // so colons are not removed.
    const std::string id = MakeLegacyServerId("00-11-22-AA-BB-CC");
    EXPECT_EQ(id, "001122AABBCC001122AABBCCFFFFFFFF");
    EXPECT_EQ(MakeLegacyServerId("00:11:22:AA:BB:CC").size(), 34u);
    // The channel id keeps the first 28 characters of the server id and replaces the last four
    // with the index in upper-case hex: 26 becomes 001A. The rows place the upper limit at 4095
    // (0FFF); 4096 and negative indexes both end in 0000, so such channels share one id.
    const struct { int32_t index; const char* end; } rows[] = {
        {1, "0001"}, {10, "000A"}, {26, "001A"}, {4095, "0FFF"}, {4096, "0000"}, {-1, "0000"}};
    for (const auto& row : rows)
        EXPECT_EQ(MakeLegacyChannelGuid(id, row.index), id.substr(0, 28) + row.end) << row.index;
}

TEST(LegacyTextReplies, InitInfoReadsBlocksCredentialsAndIds)
{
    // Three blocks are announced and present, but only two become channels. A block is normally
    // two lines, an address line and a credential line; the one for 002 is a single line, so a
    // reader that stepped by two would take the address line of 010 for credentials.
    const std::string blocks = scramble("001 CAM0001 10.0.0.11 198.51.100.11") + "\n" +
                               scramble(credentialLine("camadmin", "Cam-Pass-One", 80, 8001)) + "\n" +
                               // an empty identifier: no channel, the next line starts the next block
                               scramble("002") + "\n" + scramble("010 CAM0010 10.0.0.20 198.51.100.20") + "\n" +
                               scramble(credentialLine("lefty", "pw", 81, 8010, true)) + "\n";
    // Four runs over the same blocks: LF or CRLF in the header, with and without an empty line
    // before it. All of them must give the same channels.
    for (const std::string& eol : {std::string("\n"), std::string("\r\n")}) {
        for (const std::string& lead : {std::string(), std::string("\n")}) {
            LegacySystemInformation sys;
            // The address has to be in place before the call, since the init text does not carry
            // it and both the federation id and the channel ids are built from it.
            sys.mac_address = "00-11-22-AA-BB-CC";
            // Five placeholders go in and two channels come out, so the reader replaces the list
            // and does not append to it.
            ChannelList list = channels(5);
            ASSERT_EQ(ParseInitInfo((lead + initInfo(3, blocks, eol)).c_str(), sys, list), 0u);
            ASSERT_EQ(list.size(), 2u);
            // The count is the number announced in the header, 3, and not the number of channels
            // made. Code that loops over the channels has to use the size of the list.
            EXPECT_EQ(sys.channel_number, 3);
            EXPECT_EQ(list[0]->channel_index, 1);
            EXPECT_EQ(list[0]->manufacturer.umsid, "CAM0001");
            EXPECT_EQ(list[0]->network_setting.wan_addr, "198.51.100.11");
            EXPECT_EQ(list[0]->login_auth.username, "camadmin");
            EXPECT_EQ(list[0]->login_auth.password, "Cam-Pass-One");
            EXPECT_EQ(list[0]->network_setting.lan_port, 80);
            EXPECT_EQ(list[0]->network_setting.wan_port, 8001);
            EXPECT_EQ(list[0]->federation_id, "001122AABBCC001122AABBCCFFFFFFFF");
            // Block number 10 gives the ending 000A although the channel is second in the list:
            // the id follows the number in the text, not the position.
            EXPECT_EQ(list[1]->channel_guid, "001122AABBCC001122AABBCCFFFF000A");
            EXPECT_EQ(list[1]->login_auth.username, ""); // left-aligned: its 32nd character is blank
            EXPECT_EQ(list[1]->login_auth.password, "pw");
        }
    }
}

TEST(LegacyTextReplies, InitInfoFailures)
{
    LegacySystemInformation sys;
    sys.channel_number = 7;
    ChannelList list = channels(2);
    // A null text leaves the list alone, while the unreadable "x" returns the same code and
    // empties it. The code alone therefore does not tell a caller whether its old channels are
    // still there.
    EXPECT_EQ(ParseInitInfo(nullptr, sys, list), kInitInfoNoText);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(ParseInitInfo("x", sys, list), kInitInfoNoText);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ParseInitInfo(initInfo(0, "").c_str(), sys, list), 0u);
    EXPECT_EQ(sys.channel_number, 7); // no channels announced: the count stays
    // The fourth header line must be labelled "channel number"; "channel" alone is refused even
    // though a usable number follows.
    EXPECT_EQ(ParseInitInfo("server name=a\nversion=b\nbuild=c\nchannel=1\n", sys, list), kInitInfoBadHeader);
    // A reply that ends right at the block marker (cut short, or a NUL after
    // it) has no blocks; reading on past its end once threw out of the reader.
    list.clear();
    const std::string announced = initInfo(1, "");
    // The marker is 12 characters long, so the cut text ends on its last dash, without even a line
    // end. That counts as a reply with no channels and succeeds. The last case, where the marker
    // is missing altogether, is a header error.
    EXPECT_EQ(ParseInitInfo(announced.substr(0, announced.find("//----------") + 12).c_str(), sys, list), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ParseInitInfo("server name=a\nversion=b\nbuild=c\nchannel number=1\n", sys, list), kInitInfoBadHeader);
}

TEST(LegacyTextReplies, QuickStatusNamesAndRecordingBits)
{
    // After the three-digit count 004 come one hex digit per channel for recording and then four
    // more digits per channel: 3 + 4 + 16 = 23 characters. The channel names follow, one per line.
    // The literal is split so that each field can be seen.
    const std::string reply = "OK\n004" "9" "0" "F" "4" "1111" "1111" "1111" "1111" "\nGate\nYard\nHall\nDock\n";
    ChannelList list = channels(4);
    EXPECT_EQ(ParseQuickStatusNames(reply.c_str(), list), 0u);
    EXPECT_EQ(list[3]->channel_name, "Dock");
    ChannelList three = channels(3);
    // Four channels are announced but only three are held. The reader fills the three it has and
    // then reports the mismatch, so an error here does not mean the names are unchanged.
    EXPECT_EQ(ParseQuickStatusNames(reply.c_str(), three), kQuickStatusCount);
    EXPECT_EQ(three[2]->channel_name, "Hall"); // names set even when the count differs

    ChannelStatusList statuses;
    for (int i = 0; i < 4; ++i)
        statuses.push_back(std::make_shared<ArdunAgentData::RealtimeEvent::ChannelStatusObj>());
    // Set beforehand to show that the reader also clears flags. The first digit is 9, binary 1001,
    // which turns on alarm and manual recording and leaves the pre-recording and schedule flags
    // off. The third digit, F, turns on pre-recording, and the fourth, 4, turns on schedule
    // recording.
    statuses[0]->recording_status.pre_rec_in_process = true;
    ASSERT_EQ(ParseQuickStatusRecording(reply.c_str(), statuses), 0u);
    const auto& r0 = statuses[0]->recording_status;
    EXPECT_TRUE(r0.alarm_rec_in_process && r0.manual_rec_in_process);
    EXPECT_FALSE(r0.pre_rec_in_process || r0.schedule_rec_in_process);
    EXPECT_TRUE(statuses[2]->recording_status.pre_rec_in_process);
    EXPECT_TRUE(statuses[3]->recording_status.schedule_rec_in_process);

    // With 19 digits after the count the line has 22 characters, one short of the 23 that four
    // channels need. The length is checked before any name is set, so the first name stays empty,
    // and both readers return the same code.
    const std::string shortLine = "OK\n004" + std::string(19, '1') + "\nA\nB\nC\nD\n";
    ChannelList named = channels(4);
    EXPECT_EQ(ParseQuickStatusNames(shortLine.c_str(), named), kQuickStatusLine);
    EXPECT_EQ(named[0]->channel_name, "");
    EXPECT_EQ(ParseQuickStatusRecording(shortLine.c_str(), statuses), kQuickStatusLine);
    EXPECT_EQ(ParseQuickStatusNames("OK\n000\n", named), kQuickStatusLine);
    ChannelList none;
    EXPECT_EQ(ParseQuickStatusNames(reply.c_str(), none), kQuickStatusCount);
}

TEST(LegacyXmlReaders, SystemParamOrderBiasesAndServerType)
{
    // The order of the elements is part of this test. Each search carries on from the element
    // found before, so one that stands earlier than the reader expects is missed without an error.
    // Do not sort or regroup these elements.
    const std::string xml = "<s><return>0</return><tz>Asia/Taipei</tz><ntp_enabled>1</ntp_enabled>"
                            "<ntp_server>ntp.example</ntp_server><server_name>NAS</server_name>"
                            "<nas_system_version>4.3</nas_system_version><system_version>5.0</system_version>"
                            "<model_name>TS-1</model_name><build_number>20260101</build_number>"
                            "<mac_address>00-11-22-AA-BB-CC</mac_address><system_type>1</system_type>"
                            "<zpkg_version>5.1.3</zpkg_version><zpkg_build_date>20260202</zpkg_build_date>"
                            "<timezone_bias>-300</timezone_bias><dst_bias>60</dst_bias></s>";
    AutonomyConnectInfo connect;
    LegacySystemInformation sys;
    ASSERT_EQ(ParseSystemParam(xml.c_str(), connect, sys), 0u);
    EXPECT_EQ(sys.info.time_information.time_zone, "Asia/Taipei");
    EXPECT_EQ(sys.info.time_information.ntp_server, "ntp.example");
    EXPECT_FALSE(sys.info.time_information.ntp_enabled); // placed before ntp_server: not seen
    EXPECT_EQ(sys.info.server.meros_server_name, "NAS");
    EXPECT_EQ(sys.info.server.internal_name, "NAS");
    // When the reply has both versions, zpkg_version (5.1.3) is taken and system_version (5.0) is
    // not. The two build dates are kept apart: build_number goes to meros_build_date and
    // zpkg_build_date to build_date.
    EXPECT_EQ(sys.info.server.version, "5.1.3");
    EXPECT_EQ(sys.info.server.meros_build_date, "20260101");
    EXPECT_EQ(sys.info.server.build_date, "20260202");
    EXPECT_EQ(sys.mac_address, "00-11-22-AA-BB-CC");
    // system_type 1 becomes server type 10, and the second reply below shows 0 becoming 9. The
    // biases arrive in minutes and are stored in seconds: -300 * 60 = -18000 and 60 * 60 = 3600.
    EXPECT_EQ(connect.serverType, 10);
    EXPECT_EQ(sys.timezone_bias, -18000);
    EXPECT_EQ(sys.dst_bias, 3600);

    AutonomyConnectInfo other;
    LegacySystemInformation kept;
    // A value from before the call, to tell "skipped" from "set to zero". 99999999999 does not fit
    // in 32 bits, so the field keeps its 5 while the reply as a whole still succeeds. This reply
    // also has no return element, which is accepted; a return of 1 is not.
    kept.dst_bias = 5;
    EXPECT_EQ(ParseSystemParam("<s><system_type>0</system_type><dst_bias>99999999999</dst_bias></s>", other, kept),
              0u);
    EXPECT_EQ(other.serverType, 9);
    EXPECT_EQ(kept.dst_bias, 5); // out of range: skipped
    EXPECT_EQ(ParseSystemParam(nullptr, other, kept), uint32_t(kSystemNoText));
    EXPECT_EQ(ParseSystemParam("not xml", other, kept), uint32_t(kSystemUnreadable));
    EXPECT_EQ(ParseSystemParam("<s><return>1</return></s>", other, kept), uint32_t(kSystemUnreadable));
}

TEST(LegacyXmlReaders, ChannelSettingsStatusAndStreams)
{
    // ch1 stands before ch0 on purpose: channels are found by element name, so their order in the
    // reply does not matter. Inside a channel the order does matter, as the alarm flag of ch0
    // shows.
    const std::string status = "<r><return>0</return>"
                               "<ch1><umsid_undefined>1</umsid_undefined><schedule_rec_enabled>1</schedule_rec_enabled>"
                               "<manual_rec_enabled>0</manual_rec_enabled><alarm_rec_enabled>1</alarm_rec_enabled>"
                               "<connection_status>2</connection_status><current_fps>25</current_fps>"
                               "<current_bitrate>4096</current_bitrate></ch1>"
                               "<ch0><umsid_undefined>0</umsid_undefined><alarm_rec_enabled>1</alarm_rec_enabled>"
                               "<manual_rec_enabled>1</manual_rec_enabled></ch0></r>";
    ChannelList list = channels(2);
    EXPECT_EQ(ParseChannelRecordSettings(status.c_str(), list), 0u);
    EXPECT_EQ(list[1]->manufacturer.umsid_undefined, 1);
    EXPECT_TRUE(list[1]->recording_status.schedule_rec_enabled && list[1]->recording_status.alarm_rec_enabled);
    EXPECT_TRUE(list[0]->recording_status.manual_rec_enabled);
    EXPECT_FALSE(list[0]->recording_status.alarm_rec_enabled); // placed before manual_rec_enabled: not seen

    // Set again so that the refused reply has something to clear. Although the call returns an
    // error, the flags of the listed channels are reset first, so a caller cannot count on the old
    // settings after a failure.
    list[1]->recording_status.alarm_rec_enabled = true;
    EXPECT_EQ(ParseChannelRecordSettings("<r><return>1</return><ch0/><ch1/></r>", list), kQuickStatusCount);
    EXPECT_FALSE(list[1]->recording_status.alarm_rec_enabled);
    EXPECT_EQ(list[1]->manufacturer.umsid_undefined, 0);
    ChannelList none;
    // The text is fine here; it is the empty channel list that gives the same code as a missing
    // text.
    EXPECT_EQ(ParseChannelRecordSettings(status.c_str(), none), uint32_t(kRecordNoText));

    ChannelStatusList statuses;
    EXPECT_EQ(ParseChannelStatus(status.c_str(), list, statuses), 0u);
    ASSERT_EQ(statuses.size(), 2u);
    // The reader makes one status per channel and takes the id from the list, not from the reply.
    // The list must therefore be filled, and in channel order, before this call.
    EXPECT_EQ(statuses[1]->channel_guid, "G1");
    EXPECT_EQ(statuses[1]->living_status.at(0)->connection_status, 2);
    EXPECT_DOUBLE_EQ(statuses[1]->living_status.at(0)->current_bitrate, 4096.0);
    // Text that is not XML still counts as success here, unlike in the system reader; only a null
    // text is an error.
    EXPECT_EQ(ParseChannelStatus("junk", list, statuses), 0u);
    EXPECT_EQ(ParseChannelStatus(nullptr, list, statuses), uint32_t(kStatusNoText));

    // ch0 announces three streams but has no stream1, and ch1 announces 2147483647 with a single
    // one. The number is only an upper limit: a gap is passed over, and the walk has to end with
    // the elements present instead of counting to the limit.
    const std::string streams = "<m><return>0</return><ch0><stream_no>3</stream_no>"
                                "<stream0><id>0</id><fcc>H264</fcc><resolution>6</resolution></stream0>"
                                "<stream2><id>2</id><fcc>H265</fcc></stream2></ch0>"
                                "<ch1><stream_no>2147483647</stream_no><stream0><fcc>MJPG</fcc></stream0></ch1></m>";
    ASSERT_EQ(ParseMultiStreamInfo(streams.c_str(), list), 0u);
    ASSERT_EQ(list[0]->stream_info.multi_stream_list.size(), 2u); // the absent stream1 adds nothing
    // The second entry is stream2, because the gap closes up. A position in the list is therefore
    // not a stream number; use the stream id, which is -1 when the element is absent, as is the
    // resolution.
    EXPECT_EQ(list[0]->stream_info.multi_stream_list[1]->video_fcc, "H265");
    EXPECT_EQ(list[0]->stream_info.multi_stream_list[1]->video_resolution, -1);
    ASSERT_EQ(list[1]->stream_info.multi_stream_list.size(), 1u); // a huge count ends at the children
    EXPECT_EQ(list[1]->stream_info.multi_stream_list[0]->stream_id, -1);
    ChannelList three = channels(3);
    EXPECT_EQ(ParseMultiStreamInfo(streams.c_str(), three), uint32_t(kStreamNoText));
    EXPECT_EQ(three[1]->stream_info.multi_stream_list.size(), 1u); // filled before the count check
    EXPECT_EQ(ParseMultiStreamInfo("<m><return>1</return></m>", list), uint32_t(kStreamUnreadable));
}

TEST(LegacyXmlReaders, CapabilitiesAndPresets)
{
    const std::string caps = "<c><return>0</return>"
                             "<ch0><audio>1</audio><audio_out>1</audio_out><fisheye_type>2</fisheye_type>"
                             "<ptz>1</ptz><ptz_capability>31 \n\t</ptz_capability><ptz_preset>012xx</ptz_preset>"
                             "<ptz_preset_cap>1</ptz_preset_cap></ch0>"
                             "<ch1><audio>0</audio><ptz>0</ptz></ch1></c>";
    ChannelList list = channels(2);
    // True beforehand, and the reply carries audio_out 1, yet the flag ends up false: the reader
    // resets it and does not take it from that element.
    list[0]->audio.audio_out_support = true;
    ASSERT_EQ(ParseCameraCapability(caps.c_str(), list), 0u);
    EXPECT_TRUE(list[0]->audio.audio_recording_support);
    EXPECT_FALSE(list[0]->audio.audio_out_support);
    EXPECT_EQ(list[0]->fisheye.fisheye_type, 2);
    EXPECT_EQ(list[0]->fisheye.display_mode, -1);
    EXPECT_EQ(list[1]->fisheye.fisheye_type, -1);

    PtzList ptz;
    ASSERT_EQ(ParsePtzCapability(caps.c_str(), list, ptz), 0u);
    ASSERT_EQ(ptz.size(), 2u);
    EXPECT_EQ(ptz[0]->channel_guid, "G0");
    // The capability text ends in a space, a line feed and a tab, which must not spoil the number.
    EXPECT_EQ(ptz[0]->ptz_capability, 31);
    // The text 012xx holds no preset names, yet ten come out, the tenth reading Preset10 in
    // Base64. Number and list length agree here, which is not so for a list that is cut short, as
    // tested below.
    EXPECT_EQ(ptz[0]->ptz_preset_info.preset_number, 10);
    ASSERT_EQ(ptz[0]->ptz_preset_info.preset_name_list.size(), 10u);
    EXPECT_EQ(ptz[0]->ptz_preset_info.preset_name_list[9], b64("Preset10"));
    // The entry exists but its id is empty, so the positions still match the channel list. Code
    // that looks up an entry by id has to expect blank ones.
    EXPECT_EQ(ptz[1]->channel_guid, ""); // no ptz_preset element
    ChannelList one = channels(1);
    EXPECT_EQ(ParsePtzCapability(caps.c_str(), one, ptz), uint32_t(kCapabilityCount));
    EXPECT_EQ(ParseCameraCapability("<c><return>3</return></c>", list), uint32_t(kCapabilityUnreadable));

    ArdunAgentData::LongResponseData::PTZInfoObj::PresetInfo presets;
    // The text is a three-digit count, then per preset a two-digit length and the name in hex.
    // Here the count is 2; "-?" is no length and gives an empty name; 03 is followed by 41 42 43,
    // which is ABC, stored in Base64.
    EXPECT_TRUE(ParsePresetList("002-?03414243", presets));
    ASSERT_EQ(presets.preset_name_list.size(), 2u);
    EXPECT_EQ(presets.preset_name_list[0], "");
    EXPECT_EQ(presets.preset_name_list[1], b64("ABC"));
    // The same object is used again, and its list goes from two names to one, so the reader clears
    // it first. The number keeps the announced 5 although one name was found; loops have to go by
    // the list. Two digits, as in the last case, are too few for a count and fail.
    EXPECT_TRUE(ParsePresetList("005" "0141", presets)); // the text runs out after one name
    EXPECT_EQ(presets.preset_number, 5);
    EXPECT_EQ(presets.preset_name_list.size(), 1u);
    EXPECT_FALSE(ParsePresetList("01", presets));
}

TEST(LegacyXmlReaders, CruisingAndLensTables)
{
    ChannelObj::AutoCruisingInfo cruising;
    // The number is too large for 32 bits, and the reader still returns the two entries present.
    // The second lacks an interval and gets -1, so a missing value can be told from a zero.
    const std::string xml = "<a><return>0</return><enabled>1</enabled><list><number>99999999999</number>"
                            "<entry_0><pset>3</pset><interval>10</interval><do_snapshot>1</do_snapshot></entry_0>"
                            "<entry_1><pset>4</pset></entry_1></list></a>";
    ASSERT_EQ(ParseAutoCruising(xml.c_str(), cruising), 0u);
    EXPECT_TRUE(cruising.enabled);
    ASSERT_EQ(cruising.auto_cruising_list.size(), 2u);
    EXPECT_EQ(cruising.auto_cruising_list[0]->preset_index, 3);
    EXPECT_TRUE(cruising.auto_cruising_list[0]->snapshot_support);
    EXPECT_EQ(cruising.auto_cruising_list[1]->interval, -1);
    EXPECT_EQ(ParseAutoCruising("<a><return>1</return></a>", cruising), uint32_t(kCruisingUnreadable));
    // A refused reply empties the list filled by the call before, so the old tour does not survive
    // the error.
    EXPECT_TRUE(cruising.auto_cruising_list.empty());
    EXPECT_EQ(ParseAutoCruising(nullptr, cruising), uint32_t(kCruisingNoText));

    std::string lens = "<T><Brand Name=\"A\" ID=\"1\">";
    // One brand with two models of three sizes each. Only the middle size of each model has no
    // Latitude, so the check on index 1 would show a value carried over from the size before it:
    // 90 instead of 0. V is absent from every size and reads as 0.
    for (int m = 0; m < 2; ++m) {
        lens += "<Model Name=\"M" + std::to_string(m) + "\" ID=\"1" + std::to_string(m) + "\">";
        for (int s = 0; s < 3; ++s)
            lens += "<Size W=\"1920\" H=\"1080\"><X>960.5</X><Y>540</Y>" +
                    std::string(s == 1 ? "" : "<Latitude>90</Latitude>") + "<Ratio>0.75</Ratio></Size>";
        lens += "</Model>";
    }
    lens += "</Brand></T>";
    LensList table;
    ASSERT_EQ(ParseLensTable(lens.c_str(), table), 0u);
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0]->model_list.size(), 2u);
    ASSERT_EQ(table[0]->model_list[1].size_list.size(), 3u);
    const auto& size = table[0]->model_list[1].size_list[1];
    EXPECT_EQ(size.w, 1920);
    EXPECT_EQ(size.v, 0);
    EXPECT_DOUBLE_EQ(size.x, 960.5);
    EXPECT_DOUBLE_EQ(size.latitude, 0.0);
    EXPECT_DOUBLE_EQ(size.ratio, 0.75);
    EXPECT_EQ(ParseLensTable(lens.c_str(), table), 0u);
    // A caller that wants a fresh table has to empty it first: reading the same text twice gives
    // the brand twice.
    EXPECT_EQ(table.size(), 2u); // appended, never cleared
    EXPECT_EQ(ParseLensTable("<", table), uint32_t(kLensUnreadable));
}

TEST(LegacyXmlReaders, ExternalEntitiesAreNotRead)
{
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<s><return>0</return><tz>&x;</tz></s>";
    AutonomyConnectInfo connect;
    LegacySystemInformation sys;
    // The result is not checked, since refusing the document and leaving the entity out are both
    // acceptable. What counts is that no text of the named file reaches the time zone.
    ParseSystemParam(xml.c_str(), connect, sys);
    EXPECT_EQ(sys.info.time_information.time_zone.find("root:"), std::string::npos);
}

TEST(LegacyJsonReaders, DewarpDatesAndIntervals)
{
    // Each row starts from mount 5 and pan 7, so the expected numbers tell three outcomes apart:
    // -1 for reset, 5 and 7 for untouched, and anything else for read from the text. The word
    // "true" in quotes is not the boolean and counts as no success; a missing pan keeps its 7;
    // 45.9 is cut to 45, not rounded.
    struct DewarpRow {
        const char* text;
        uint32_t result;
        int32_t mount, pan;
    } dewarp[] = {
        {R"({"success": false})", 0, -1, -1},
        {R"({"success": "true", "data": {"mount_type": 2}})", 0, -1, -1},
        {R"({"success": true, "data": {"mount_type": 2}})", 0, 2, 7},
        {R"({"success": true, "data": {"mount_type": 3, "pan": 45.9}})", 0, 3, 45},
        {"{", kDewarpNotJson, 5, 7},
    };
    for (const auto& row : dewarp) {
        ChannelObj::FisheyeInfo fisheye;
        fisheye.mount_type = 5;
        fisheye.panorama_pan = 7;
        EXPECT_EQ(ParseDewarpSetting(row.text, fisheye), row.result) << row.text;
        EXPECT_EQ(fisheye.mount_type, row.mount) << row.text;
        EXPECT_EQ(fisheye.panorama_pan, row.pan) << row.text;
    }

    // This server writes its numbers as strings: a return of plain 0 is refused where "0" is
    // accepted. A date that is not a string is passed over, so three entries give two days, while
    // a missing count or a list that is an object fails the whole reply.
    struct DateRow {
        const char* text;
        uint32_t result;
        size_t days;
    } dates[] = {
        {R"({"return":"0","count":"2","list":[{"date":"20261217"},{"date":5},{"date":"20261218"}]})", 0, 2},
        {R"({"return":0,"count":"1","list":[]})", kDatesUnreadable, 0},
        {R"({"return":"0","list":[]})", kDatesUnreadable, 0},
        {R"({"return":"0","count":"0","list":{}})", kDatesUnreadable, 0},
    };
    for (const auto& row : dates) {
        CalendarList calendars;
        EXPECT_EQ(ParseRecordingDates(row.text, calendars), row.result) << row.text;
        if (row.result == 0) {
            ASSERT_EQ(calendars.size(), 1u);
            ASSERT_EQ(calendars[0]->rec_list.size(), row.days);
            EXPECT_EQ(calendars[0]->rec_list[1].type, 4);
        }
    }

    IntervalList intervals;
    // With a count of "0" the list may be absent; with "1" it may not.
    EXPECT_EQ(ParseRecordingIntervals(R"({"return":"0","count":"0"})", intervals), 0u);
    EXPECT_TRUE(intervals.empty());
    EXPECT_EQ(ParseRecordingIntervals(R"({"return":"0","count":"1"})", intervals), uint32_t(kIntervalsUnreadable));
    // The type is a number and the times are strings of milliseconds. The two are 3600000 apart,
    // one hour, and both are far beyond 32 bits. The reply names no stream, which gives -1.
    ASSERT_EQ(ParseRecordingIntervals(
                  R"({"return":"0","count":"1","list":[{"rec_type":2,"start_time":"1797580800000","end_time":"1797584400000"}]})",
                  intervals),
              0u);
    ASSERT_EQ(intervals.size(), 1u);
    EXPECT_EQ(intervals[0]->type, 2);
    EXPECT_EQ(intervals[0]->end_time, 1797584400000u);
    EXPECT_EQ(intervals[0]->stream_id, -1);
    EXPECT_EQ(ParseRecordingIntervals(nullptr, intervals), uint32_t(kIntervalsNoText));
}

TEST(LegacyCompositeReaders, ServerInfoGrantsEveryChannel)
{
    const std::string blocks = scramble("001 CAM1 a b") + "\n" + scramble(credentialLine("u", "p", 1, 2)) + "\n" +
                               scramble("002 CAM2 a b") + "\n" + scramble(credentialLine("u", "p", 1, 2)) + "\n";
    const std::string system = "<s><return>0</return><mac_address>00-11-22-AA-BB-CC</mac_address></s>";
    AutonomyConnectInfo connect;
    LegacySystemInformation sys;
    sys.info.server.client_version = "old";
    ChannelList list;
    ArdunAgentData::AccessRightObj rights;
    // The system text supplies the MAC address from which the channel ids of the init text are
    // made, so it has to be read first. If it is refused, its own error is returned, as the last
    // case shows with an empty init text.
    ASSERT_EQ(ParseServerInfo(system.c_str(), initInfo(2, blocks).c_str(), connect, sys, list, rights), 0u);
    EXPECT_EQ(sys.info.server.ardun_version, "5.1.1.1111");
    // The old client version is cleared, so one from an earlier connection does not linger.
    EXPECT_EQ(sys.info.server.client_version, "");
    ASSERT_EQ(rights.channel_right_list.size(), 2u);
    EXPECT_EQ(rights.channel_right_list[1].channel_guid, list[1]->channel_guid);
    EXPECT_TRUE(rights.channel_right_list[1].ptz && rights.channel_right_list[1].playback);
    EXPECT_EQ(ParseServerInfo("<s><return>2</return></s>", "", connect, sys, list, rights),
              uint32_t(kSystemUnreadable));
}

TEST(LegacyNotifyStream, FramerCutsNoticesAcrossWrites)
{
    // Writes are the pieces as they come from the network, notices what has to come out. A line
    // keeps its LF, while an object ends at its closing brace and needs none. In the fourth row a
    // brace inside a string and an escaped quote must not end the object, even with the cut
    // between two writes.
    struct Row {
        std::vector<std::string> writes;
        std::vector<std::string> notices;
    } rows[] = {
        {{"1\n2\n6\n"}, {"1\n", "2\n", "6\n"}},
        {{"6"}, {}}, // no LF yet: not a notice
        {{"{\"group\":\"a\"}{\"group\":\"b\"}"}, {"{\"group\":\"a\"}", "{\"group\":\"b\"}"}},
        {{"{\"group\":\"a\",\"x\":\"}", "{\\\"\"}\n"}, {"{\"group\":\"a\",\"x\":\"}{\\\"\"}"}},
        {{"hello\n1\n"}, {"hello\n", "1\n"}},
    };
    for (const auto& row : rows) {
        // A framer holds the unfinished part of a notice between writes, so each row needs its
        // own.
        NotifyFramer framer;
        std::vector<std::string> got;
        for (const auto& w : row.writes)
            for (auto& n : framer.Feed(w.data(), w.size()))
                got.push_back(n);
        EXPECT_EQ(got, row.notices) << row.writes[0];
    }
    // An object past the cap is dropped; the next line reads again.
    NotifyFramer framer;
    // The opening brace and key plus ten characters more than the cap, with no end in sight. The
    // rest closes the object and ends its line; that tail must vanish with it instead of coming
    // out as a notice, leaving only "2\n".
    const std::string huge = "{\"group\":\"" + std::string(NotifyFramer::kMaxNotice + 10, 'x');
    EXPECT_TRUE(framer.Feed(huge.data(), huge.size()).empty());
    const std::string rest = "\"}\n2\n";
    EXPECT_EQ(framer.Feed(rest.data(), rest.size()), std::vector<std::string>{"2\n"});
}

TEST(LegacyNotifyStream, KindsAndEvents)
{
    EXPECT_EQ(CNotifyProcess::ClassifyNotice("1\n"), CNotifyProcess::kChange1);
    EXPECT_EQ(CNotifyProcess::ClassifyNotice("6\n"), CNotifyProcess::kChange6);
    // The LF is part of the notice, so a bare digit is not a change. For objects the presence of a
    // group key is enough, whatever its value; ParseNotifyEvent decides later whether it really is
    // an event.
    EXPECT_EQ(CNotifyProcess::ClassifyNotice("6"), CNotifyProcess::kIgnored);
    EXPECT_EQ(CNotifyProcess::ClassifyNotice("{\"group\":1}"), CNotifyProcess::kEvent);
    EXPECT_EQ(CNotifyProcess::ClassifyNotice("{\"x\":1}"), CNotifyProcess::kIgnored);
    // Parsed, then made into the event-log record.
    const struct {
        const char* text;
        int32_t eventId, level, channel;
        const char* message;
        const char* time; // expected local time, or null for none
    } events[] = {
        {R"({"group":"suvlog","data":{"eventID":3,"level":2,"ch":4}})", 3, 1, 3, "", nullptr},
        {R"({"group":"suvlog","data":{"eventID":7,"type":5,"level":1,"ch":2,"msg":"disk","time":"2024-03-05 06:07:08"}})",
         7, 2, 1, "disk", "2024-03-05 06:07:08"},
        {R"({"GROUP":"suvlog","DATA":{"level":4,"ch":1}})", 0, 0, 0, "", nullptr}, // keys in any case
        {R"({"group":"suvlog","data":{"level":9}})", 0, -1, 0, "", nullptr},
        {R"({"group":"suvlog","data":{"time":"yesterday"}})", 0, -1, 0, "", nullptr},
    };
    for (const auto& row : events) {
        CNotifyProcess::NotifyEvent parsed;
        ASSERT_EQ(CNotifyProcess::ParseNotifyEvent(row.text, parsed), 0u) << row.text;
        ArdunAgentData::RealtimeEvent::LogObj e;
        CNotifyProcess::ToLogObj(parsed, e);
        EXPECT_EQ(e.event_id, row.eventId) << row.text;
        EXPECT_EQ(e.level, row.level) << row.text;
        EXPECT_EQ(e.channel_number, row.channel) << row.text;
        EXPECT_EQ(e.message, row.message) << row.text;
        EXPECT_EQ(e.source_kind, 0) << row.text;
        // Both sides read the text as local time, so the test holds in any time zone. A missing or
        // unreadable time gives 0.
        const uint64_t expected =
            row.time ? uint64_t(QDateTime::fromString(row.time, "yyyy-MM-dd hh:mm:ss").toMSecsSinceEpoch()) : 0;
        EXPECT_EQ(e.date_time, expected) << row.text;
    }
    CNotifyProcess::NotifyEvent e;
    // Being JSON with a group is not enough: the group must be one that carries events, and there
    // must be data. These cases have their own code, apart from broken JSON and a null text.
    EXPECT_EQ(CNotifyProcess::ParseNotifyEvent(R"({"group":"ivacfg"})", e), CNotifyProcess::kNotAnEvent);
    EXPECT_EQ(CNotifyProcess::ParseNotifyEvent(R"({"group":"other","data":{}})", e), CNotifyProcess::kNotAnEvent);
    EXPECT_EQ(CNotifyProcess::ParseNotifyEvent(R"({"group":"suvlog"})", e), CNotifyProcess::kNotAnEvent);
    EXPECT_EQ(CNotifyProcess::ParseNotifyEvent("{", e), CNotifyProcess::kNotJson);
    EXPECT_EQ(CNotifyProcess::ParseNotifyEvent(nullptr, e), CNotifyProcess::kNoText);
}
