// The finder wire: the request bytes, the TLV lookup, the reply table of the
// decoder (forms, truncation, versions, reply modes, address choice, record
// limits, text rules) and a fixed-seed mutation run of those replies through
// ParseDatagram (run under ASan/UBSan by the sanitizer build).
#include "discovery_finderpacket.h"
#include "finder/serverpacketparser.h"
#include "finder/serverprofile.h"
#include "finder/tlv.h"
#include "zcommonlogger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

using findertest::interfaceRecord;
using findertest::ipv4;
using findertest::Reply;
using Zcommon::ServerPacketParser;
using Zcommon::ServerProfile;

namespace {

// ParseDatagram hands back a raw pointer that the caller owns, or null for a rejected datagram.
// The unique_ptr frees the profile at the end of each test step, which keeps the long mutation run
// from accumulating them.
std::unique_ptr<ServerProfile> parse(const QByteArray& datagram, uint32_t sender = ipv4(192, 168, 1, 20))
{
    return std::unique_ptr<ServerProfile>(ServerPacketParser::ParseDatagram(sender, datagram));
}

// Builds a value from a byte list, so zeros inside it survive. A QByteArray made from a plain C
// string would stop at the first zero.
QByteArray bytes(std::initializer_list<uint8_t> list)
{
    QByteArray b;
    for (uint8_t c : list)
        b.append(char(c));
    return b;
}

// The smallest reply the decoder accepts: the default header plus a name in tag 1. text() returns
// an lvalue reference to the temporary, so std::move lets its buffer be moved into the result
// instead of copied.
Reply named() { return std::move(Reply().text(1, "nas1")); }

} // namespace

TEST(FinderWire, RequestIsTheSixteenFixedBytes)
{
    // Bytes 6 and 7 (0x43, 0x6C) set a request apart from a reply, because Reply writes zeros
    // there while both carry 1 in byte 10. The decoding table relies on this to refuse the request
    // when it comes back.
    const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0x43, 0x6C, 0, 0, 1, 0, 0, 0, 0x25, 0x04};
    ASSERT_EQ(Zcommon::finder::kRequest.size(), 16u);
    EXPECT_EQ(0, memcmp(Zcommon::finder::kRequest.data(), expected, 16));
    const uint8_t mac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    EXPECT_EQ(Zcommon::finder::macToText(mac), "0A-1B-2C-3D-4E-5F");
}

TEST(FinderWire, LookupFormsAndTruncation)
{
    // An extended item is 202, a length byte, four tag bytes with the low byte first, a value
    // length byte and the value. For "xyz" the outer length is 4 + 1 + 3 = 8. In the row with tag
    // 202 in short form, the bytes up to the end number six, fewer than the seven an extended
    // header takes, so the name behind it is not found.
    struct Case {
        const char* what;
        QByteArray datagram;
        uint32_t tag;
        size_t capacity;
        QByteArray expected; // empty: absent
    } cases[] = {
        {"short form", Reply().text(1, "abc"), 1, 128, "abc"},
        {"extended form of a short tag", Reply().raw(bytes({0xCA, 0x08, 0x01, 0, 0, 0, 0x03, 'x', 'y', 'z'})), 1, 128,
         "xyz"},
        {"extended-only tag", Reply().text(628, "\x04"), 628, 4, "\x04"},
        {"first match wins", Reply().text(1, "one").text(1, "two"), 1, 128, "one"},
        {"value cut to capacity", Reply().text(73, "abcdef"), 73, 3, "abc"},
        {"short tag 202 is never short", Reply().raw(bytes({202, 0x01, 0x00})).text(1, "n"), 1, 128, ""},
        {"truncated value ends the scan", Reply().raw(bytes({0x05, 0x09, 1, 2})), 5, 128, ""},
        {"truncated item before the tag", Reply().raw(bytes({0x05, 0x09, 1, 2})).text(1, "n"), 1, 128, ""},
        {"truncated extended header", Reply().raw(bytes({0xCA, 0x08, 0x01, 0x00})), 1, 128, ""},
        {"extended value past the end", Reply().raw(bytes({0xCA, 0x08, 0x01, 0, 0, 0, 0x09, 'a'})), 1, 128, ""},
        {"step by the length byte", Reply().raw(bytes({0xCA, 0x06, 0x07, 0, 0, 0, 0x01, 'q'})).text(1, "ok"), 1, 128,
         "ok"},
        {"large tag not matched by its low byte", Reply().text(1 + 256, "big"), 1, 128, ""},
    };
    for (const Case& c : cases) {
        // 256 bytes is more than the largest capacity in the table, 128, so a lookup that respects
        // its capacity cannot leave the buffer.
        char out[256] = {};
        // The whole datagram goes in, header included, so the lookup itself has to start at offset
        // 16. Read as items, the header's 0x0A, 0x1B would be a tag 10 of 27 bytes and would hide
        // the real ones.
        const size_t n = Zcommon::finder::findTlv(reinterpret_cast<const uint8_t*>(c.datagram.constData()),
                                                  size_t(c.datagram.size()), c.tag, out, c.capacity);
        // The text is built from the returned count, not from a terminator. A count of 0 gives an
        // empty array, so an absent tag and a value of no bytes look the same here.
        EXPECT_EQ(QByteArray(out, int(n)), c.expected) << c.what;
    }
}

TEST(FinderReply, DecodingTable)
{
    // The two records spell the type in different case, and each puts its address where the
    // address choice rows can match it against the sender.
    const QByteArray record10 = interfaceRecord("eth0", {10, 0, 0, 5}, 0, "ethernet");
    const QByteArray record192 = interfaceRecord("eth1", {192, 168, 1, 20}, 0, "Ethernet");
    using Check = std::function<void(const ServerProfile&)>;
    // The sender is in the byte order of ipv4(), first octet on top. Rejected rows leave check
    // empty, since there is no profile to look at.
    struct Case {
        const char* what;
        QByteArray datagram;
        uint32_t sender;
        bool accepted;
        Check check;
    } cases[] = {
        {"15 bytes dropped", Reply().bytes().left(15), 0, false, {}},
        {"16 bytes without a name", Reply(), 0, false, {}},
        {"own request comes back", QByteArray(reinterpret_cast<const char*>(Zcommon::finder::kRequest.data()), 16)
                                       + bytes({1, 1, 'x'}),
         0, false, {}},
        {"command 5", Reply({1, 2, 3, 4, 5, 6}, 5).text(1, "n"), 0, false, {}},
        {"command 7", Reply({1, 2, 3, 4, 5, 6}, 7).text(1, "n"), 0, false, {}},
        {"zero MAC", Reply({0, 0, 0, 0, 0, 0}).text(1, "n"), 0, false, {}},
        {"empty name", Reply().text(1, ""), 0, false, {}},
        {"name after a NUL is empty", Reply().item(1, QByteArray("\0abc", 4)), 0, false, {}},
        {"extended name", Reply().raw(bytes({0xCA, 0x08, 0x01, 0, 0, 0, 0x03, 'a', 'b', 'c'})), ipv4(1, 2, 3, 4), true,
         [](const ServerProfile& p) {
             // Only a name is sent here, so the expectations below it also fix the defaults for
             // absent tags: "--" for the version, "NAS" for tag 40, 1 for several flags and the
             // header MAC as the sole list entry.
             EXPECT_EQ(p.serverName, "abc");
             EXPECT_EQ(p.macText, "0A-1B-2C-3D-4E-5F");
             EXPECT_EQ(p.macList, QStringList{"0A-1B-2C-3D-4E-5F"});
             EXPECT_EQ(p.addressText, "1.2.3.4");
             EXPECT_EQ(p.firmwareVersion, "--");
             EXPECT_EQ(p.tag40Text, "NAS");
             EXPECT_EQ(p.tag32Byte, 1);
             EXPECT_EQ(p.tag551Byte, 1);
             EXPECT_EQ(p.tag563Byte, 1);
             EXPECT_EQ(p.tag620Flag, 1);
             // The default is -1, not 0. The row that sends tag 585 = 1 and tag 586 = 5 gets 5 in
             // this field.
             EXPECT_EQ(p.tag586Value, -1);
             EXPECT_EQ(p.interfaceCount, 1);
         }},
        {"truncated name item", Reply().raw(bytes({0x01, 0x05, 'a', 'b'})), 0, false, {}},
        {"availability 1 rejects", named().int32(628, 1), 0, false, {}},
        {"availability 2 rejects", named().int32(628, 2), 0, false, {}},
        {"availability 4 keeps", named().int32(628, 4), 0, true,
         [](const ServerProfile& p) {
             // Tag 628 decides acceptance as well as being stored: 1 and 2 drop the whole reply,
             // while 4 is kept and sets the flag.
             EXPECT_EQ(p.availability, 4);
             EXPECT_EQ(p.availabilityFlag, 1);
         }},
        {"version 4.2.2", named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})), 0, true,
         [](const ServerProfile& p) {
             // The first byte holds two digits, one in each half: 0x42 gives "4.2". With 254 as
             // the second byte, the text that follows becomes the third part, here 0x32, the
             // character '2'.
             EXPECT_EQ(p.firmwareVersion, "4.2.2");
             // The code joins the three digits as 4 * 100 + 2 * 10 + 2 = 422. The mode rows
             // further down depend on this number.
             EXPECT_EQ(p.versionCode, 422);
         }},
        {"version with w prefix", Reply({1, 2, 3, 4, 5, 6}, 1, 1).text(1, "n").item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})),
         0, true, [](const ServerProfile& p) { EXPECT_EQ(p.firmwareVersion, "w4.2.2"); }},
        {"version 8 bytes without 254", named().item(2, bytes({0x43, 0x05, 'b', 'e', 0, 0, 0, 0})), 0, true,
         [](const ServerProfile& p) {
             // A second byte other than 254 is printed as a number straight after the first pair,
             // so 0x43, 0x05 gives "4.35". The text "be" follows without a dot, and the version
             // code stays 0.
             EXPECT_EQ(p.firmwareVersion, "4.35be");
             EXPECT_EQ(p.versionCode, 0);
         }},
        {"version 4.35", named().item(2, bytes({0x43, 0x05})), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.firmwareVersion, "4.35"); }},
        {"version 4.3", named().item(2, bytes({0x43, 0xFE})), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.firmwareVersion, "4.3"); }},
        {"one-byte version", named().item(2, bytes({0x43})), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.firmwareVersion, "4.3"); }},
        {"build date", named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})).text(45, "20160622"), 0, true,
         [](const ServerProfile& p) {
             // The date from tag 45 is added in brackets, but a suffix from tag 622 takes its
             // place, as the row with "beta" shows.
             EXPECT_EQ(p.firmwareVersion, "4.2.2 (20160622)");
             EXPECT_EQ(p.buildText, "20160622");
         }},
        {"build date and number",
         named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})).text(45, "20160622").text(610, "3"), 0, true,
         [](const ServerProfile& p) {
             // The build number comes last, after a dot, and follows the bracketed date when there
             // is one.
             EXPECT_EQ(p.firmwareVersion, "4.2.2 (20160622).3");
             EXPECT_EQ(p.buildNumber, 3);
         }},
        {"suffix wins over build date",
         named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})).text(45, "20160622").text(622, "beta"), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.firmwareVersion, "4.2.2.beta"); }},
        {"no version, build number", named().text(610, "7").text(45, "20160622").text(622, "x"), 0, true,
         [](const ServerProfile& p) {
             // Without tag 2 the date and the suffix are both ignored, and buildText stays empty
             // even though tag 45 was sent. The build number is still appended, to the "--"
             // placeholder.
             EXPECT_EQ(p.firmwareVersion, "--.7");
             EXPECT_EQ(p.buildText, "");
         }},
        {"build number not a number", named().text(610, "7a"), 0, true,
         [](const ServerProfile& p) {
             // "7a" counts as no number at all; its leading 7 is not used.
             EXPECT_EQ(p.firmwareVersion, "--");
             EXPECT_EQ(p.buildNumber, 0);
         }},
        {"mode 16, 422 with late build",
         named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})).text(45, "20160622").int32(613, 16).item(5, bytes({10, 0, 0, 9})),
         ipv4(172, 16, 0, 9), true,
         [](const ServerProfile& p) {
             // Bit 0 depends on version and build date together. Code 422 needs a date of 20160622
             // or later, and the next row shows 20160621 leaving it clear; code 423 sets it with
             // no date.
             EXPECT_EQ(p.versionFlags & 1, 1);
             EXPECT_EQ(p.address, 0u);
             EXPECT_EQ(p.modeAddress, ipv4(172, 16, 0, 9));
             EXPECT_GT(p.modeTimestampMs, 0);
             EXPECT_EQ(p.addressText, "10.0.0.9");
         }},
        {"mode 16, 422 with early build",
         named().item(2, bytes({0x42, 0xFE, 0x32, 0, 0, 0, 0, 0})).text(45, "20160621").int32(613, 16), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.versionFlags & 1, 0); }},
        {"mode 16, 423 without build", named().item(2, bytes({0x42, 0xFE, 0x33, 0, 0, 0, 0, 0})).int32(613, 16), 0,
         true, [](const ServerProfile& p) { EXPECT_EQ(p.versionFlags & 1, 1); }},
        {"mode 2 without tag 32 stops early", named().int32(613, 2).text(14, "0x1A2B3").int32(766, 9), ipv4(1, 1, 1, 1),
         true,
         [](const ServerProfile& p) {
             // Mode 2 without tag 32 ends decoding early but still returns a profile. Tags 14 and
             // 766 are in the datagram, yet their fields keep their defaults, and the sender is
             // the shown address.
             EXPECT_EQ(p.modeAddress, 0u);
             EXPECT_EQ(p.modeTimestampMs, 0);
             EXPECT_EQ(p.tag14Text, "");
             EXPECT_EQ(p.tag766Value, 0);
             EXPECT_EQ(p.addressText, "1.1.1.1");
         }},
        {"mode 2 with tag 32 = 0 goes on", named().int32(613, 2).byte(32, 0).text(14, "0x1A2B3").int32(766, 9),
         ipv4(1, 1, 1, 1), true,
         [](const ServerProfile& p) {
             // Tag 32 sent as 0 differs from tag 32 missing: the mode is now handled, the sender
             // is moved to modeAddress, and the later tags are read.
             EXPECT_EQ(p.modeAddress, ipv4(1, 1, 1, 1));
             EXPECT_GT(p.modeTimestampMs, 0);
             // The last character of tag 14 is split off as a digit of its own: "0x1A2B3" becomes
             // "0x1A2B" and 3.
             EXPECT_EQ(p.tag14Text, "0x1A2B");
             EXPECT_EQ(p.tag14Digit, 3);
             EXPECT_EQ(p.tag766Value, 9);
             // Tag 551 is not sent, and a plain reply gets 1 here, so the 0 comes from the path
             // this row takes.
             EXPECT_EQ(p.tag551Byte, 0);
             EXPECT_EQ(p.address, 0u);
             EXPECT_EQ(p.addressText, "0.0.0.0");
         }},
        {"mode 0x20 blocks",
         named()
             .item(2, bytes({0x43, 0xFE, 0x34, 0, 0, 0, 0, 0}))
             .int32(613, 0x28)
             .item(620, QByteArray("relay\0\0\0\0\0\0\0\0\0\0\0\0\x01\x0a\x00\x00\x07", 22))
             .item(626, QByteArray(17, 'z') + "cloud")
             .text(619, "t619")
             .text(627, "t627"),
         ipv4(5, 5, 5, 5), true,
         [](const ServerProfile& p) {
             // 0x43, 254 and '4' give 434, and with this mode bit 1 of the flags is set. The mode
             // value 0x28 is 0x20 with 0x08 added, so the 0x20 test has to be on the bit and not
             // on the whole number.
             EXPECT_EQ(p.versionCode, 434);
             EXPECT_EQ(p.versionFlags & 2, 2);
             EXPECT_EQ(p.modeAddress, ipv4(10, 0, 0, 7));
             EXPECT_EQ(p.tag620Flag, 1);
             EXPECT_EQ(p.tag620Text, "relay");
             // The first 17 bytes of tag 626, filled with 'z' here, are skipped; the text starts
             // behind them.
             EXPECT_EQ(p.tag626Text, "cloud");
             EXPECT_EQ(p.tag619Text, "t619");
             EXPECT_EQ(p.tag627Text, "t627");
             EXPECT_EQ(p.addressText, "0.0.0.0");
         }},
        {"sender listed stays", named().int32(400, 1).int32(401, 2).item(402, record10).item(403, record192),
         ipv4(192, 168, 1, 20), true, [](const ServerProfile& p) { EXPECT_EQ(p.addressText, "192.168.1.20"); }},
        {"sender not listed takes the first", named().int32(400, 1).int32(401, 2).item(402, record10).item(403, record192),
         ipv4(172, 16, 0, 9), true, [](const ServerProfile& p) { EXPECT_EQ(p.addressText, "10.0.0.5"); }},
        {"all records zero keep the sender",
         named().int32(400, 1).int32(401, 2).item(402, interfaceRecord("eth0", {0, 0, 0, 0})), ipv4(172, 16, 0, 9), true,
         [](const ServerProfile& p) { EXPECT_EQ(p.addressText, "172.16.0.9"); }},
        {"second interfaces choose",
         named()
             .int32(201, 0x04040345)
             .int32(400, 1)
             .int32(401, 1)
             .int32(951, 1)
             .item(926, interfaceRecord("bond", {10, 9, 9, 9})),
         ipv4(172, 16, 0, 9), true,
         [](const ServerProfile& p) {
             // No record of the first list is sent although tag 401 announces one, so the address
             // can only come from the second list, whose records start at tag 926.
             EXPECT_EQ(p.secondInterfaceCount, 1);
             EXPECT_EQ(p.addressText, "10.9.9.9");
         }},
        {"interface flags by type",
         named()
             .int32(400, 1)
             .int32(401, 4)
             .item(402, interfaceRecord("eth0", {10, 0, 0, 1}, 0x1, "ETHERNET"))
             .item(403, interfaceRecord("wl0", {10, 0, 0, 2}, 0x1, "wireless"))
             .item(404, interfaceRecord("wl1", {10, 0, 0, 3}, 0x40, "wireless", 1))
             .item(405, interfaceRecord("", {10, 0, 0, 4}, 0x1, "wireless")),
         ipv4(10, 0, 0, 1), true,
         [](const ServerProfile& p) {
             // Type names are matched without regard to case, so "ETHERNET" adds no bit.
             // "wireless" adds 0x40000000, and the third record, with flag 0x40 and byte 102 set
             // to 1, gains 0x80000000 as well: 0x40 becomes 0xC0000040.
             EXPECT_EQ(p.interfaceRecords[0].flags(), 0x1u);
             EXPECT_EQ(p.interfaceRecords[1].flags(), 0x40000001u);
             EXPECT_EQ(p.interfaceRecords[2].flags(), 0xC0000040u);
             EXPECT_EQ(p.interfaceRecords[3].address(), 0u) << "a record without a name stays zeroed";
         }},
        {"tag 401 = 40 keeps 32", [&] {
             // The forty records need a loop, so a lambda called on the spot builds the datagram.
             // With this value of tag 201 the records sit at 861 + i, not at 402 + i as in the
             // rows without it.
             Reply r = named();
             r.int32(201, 0x04030336).int32(400, 1).int32(401, 40);
             for (int i = 0; i < 40; ++i)
                 r.item(861 + i, interfaceRecord("e", {10, 1, 0, uint8_t(i + 1)}));
             return r.bytes();
         }(),
         ipv4(10, 1, 0, 40), true,
         [](const ServerProfile& p) {
             // The last kept record is index 31, address 10.1.0.32. The sender equals the one at
             // index 39, beyond the limit, so it counts as not listed and the first record is
             // taken.
             EXPECT_EQ(p.interfaceRecords[31].address(), ipv4(10, 1, 0, 32));
             EXPECT_EQ(p.addressText, "10.1.0.1") << "record 40 was never read";
         }},
        {"tag 951 = 12 keeps 8", [&] {
             Reply r = named();
             r.int32(201, 0x04040345).int32(400, 1).int32(401, 0).int32(951, 12);
             for (int i = 0; i < 8; ++i)
                 r.item(926 + i, interfaceRecord("b", {10, 2, 0, uint8_t(i + 1)}));
             return r.bytes();
         }(),
         ipv4(10, 2, 0, 8), true,
         [](const ServerProfile& p) {
             EXPECT_EQ(p.secondInterfaceCount, 8);
             EXPECT_EQ(p.secondInterfaceRecords[7].address(), ipv4(10, 2, 0, 8));
             EXPECT_EQ(p.addressText, "10.2.0.8");
         }},
        {"tag 14 not hex", named().text(14, "abc"), 0, true,
         [](const ServerProfile& p) {
             // Text without the "0x" prefix is dropped as a whole, digit included.
             EXPECT_EQ(p.tag14Text, "");
             EXPECT_EQ(p.tag14Digit, 0);
         }},
        {"tag 14 cut to 19", named().text(14, "0x123456789012345678901"), 0, true,
         [](const ServerProfile& p) {
             // 19 characters are "0x" and 17 digits, ending in 7. The cut comes before the split,
             // so the digit is that 7 and not the final 1 of the value sent.
             EXPECT_EQ(p.tag14Text, "0x1234567890123456");
             EXPECT_EQ(p.tag14Digit, 7);
         }},
        {"tag 555 mail", named().text(555, "mail"), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.tag555Flag, 0); }},
        {"tag 555 smtp", named().text(555, "smtp"), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.tag555Flag, 1); }},
        {"ports, TLS, texts and MACs",
         named()
             .u16(53, 8080)
             .int32(263, 8443)
             .byte(621, 1)
             .text(73, "TS-X")
             .text(40, "DIZ")
             .item(12, bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}))
             .item(27, bytes({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}))
             .int32(70, 4)
             .item(191, bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x03}))
             .item(192, bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x04}))
             .int32(617, 0x0100000A)
             .int32(585, 1)
             .int32(586, 5),
         0, true,
         [](const ServerProfile& p) {
             EXPECT_EQ(p.port, 8080);
             EXPECT_EQ(p.securePort, 8443);
             EXPECT_EQ(p.useSsl, 1);
             EXPECT_EQ(p.modelName, "TS-X");
             EXPECT_EQ(p.tag40Text, "DIZ");
             // The MACs follow tag order, and the header MAC, equal to tag 27 here, adds no second
             // entry. It is listed by itself only when no tag supplies one, as in the row with the
             // extended name.
             EXPECT_EQ(p.macList, (QStringList{"AA-BB-CC-DD-EE-01", "0A-1B-2C-3D-4E-5F", "AA-BB-CC-DD-EE-03"}))
                 << "tag 192 is past interfaceCount; the header MAC is already listed";
             EXPECT_EQ(p.tag617Present, 1);
             // int32 writes the low byte first, so 0x0100000A travels as 0A 00 00 01 and reads
             // back as 10.0.0.1.
             EXPECT_EQ(p.tag617Value, ipv4(10, 0, 0, 1));
             EXPECT_EQ(p.tag586Value, 5);
             EXPECT_EQ(p.tag587Value, 0);
         }},
        {"WLAN record", named().int32(77, 1).item(156, bytes({10, 3, 0, 1})).item(196, bytes({1, 2, 3, 4, 5, 6})), 0,
         true,
         [](const ServerProfile& p) {
             EXPECT_EQ(p.wlanAddressText, "10.3.0.1");
             EXPECT_EQ(p.wlanMacText, "01-02-03-04-05-06");
             // The WLAN interface is added to the default count of 1, so its record is built at
             // index 1 from tags 156 and 196 and not read from an interface item.
             EXPECT_EQ(p.interfaceCount, 2);
             EXPECT_EQ(p.interfaceRecords[1].textAt(0), "WLAN");
             EXPECT_EQ(p.interfaceRecords[1].address(), ipv4(10, 3, 0, 1));
             // The MAC lies in the record from offset 17 on: byte 17 is its first byte, 1, and
             // byte 20 its fourth, 4.
             EXPECT_EQ(p.interfaceRecords[1].bytes[17], 1);
             EXPECT_EQ(p.interfaceRecords[1].bytes[20], 4);
         }},
        {"firmware code from tag 255", named().byte(255, 0), 0, true,
         [](const ServerProfile& p) { EXPECT_EQ(p.firmwareCode, 0x02000000); }},
    };
    for (const Case& c : cases) {
        auto p = parse(c.datagram, c.sender);
        // A wrong verdict stops the table here, while a failed field check inside a row lets the
        // remaining rows run.
        ASSERT_EQ(p != nullptr, c.accepted) << c.what;
        // Calling an empty std::function throws, so both the profile and the check are tested
        // first.
        if (p && c.check) {
            // The lambdas do not know their row, so the trace adds its name to each failure they
            // report.
            SCOPED_TRACE(c.what);
            c.check(*p);
        }
    }
}

// Both replies carry the same MAC and name. The decoder does not merge them: each call yields its
// own profile, told apart by the sender.
TEST(FinderReply, SameServerTwoSendersTwoRecords)
{
    auto a = parse(named(), ipv4(10, 0, 0, 1));
    auto b = parse(named(), ipv4(10, 0, 0, 2));
    ASSERT_TRUE(a && b);
    // Both profiles are still alive here, so different pointers do prove two objects; a freed one
    // could have had its address reused.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->addressText, "10.0.0.1");
    EXPECT_EQ(b->addressText, "10.0.0.2");
}

// Each seed datagram mutated by byte flips, length and tag changes, cuts and
// splices; the decoder must neither read outside the datagram nor misbehave
// (the sanitizer build runs this).
TEST(FinderReply, FixedSeedMutationRun)
{
    // The seeds lead into different branches, so that small edits reach code which random bytes
    // would rarely get to. Each one must hold at least the 16-byte header, because the splice
    // below computes its offset from that.
    std::vector<QByteArray> seeds;
    Reply full = named();
    full.int32(201, 0x04040345).int32(400, 1).int32(401, 3).int32(951, 2).int32(950, 2).int32(925, 2).int32(613, 0x28);
    full.item(861, interfaceRecord("eth0", {10, 0, 0, 5}, 0x40, "wifi", 1)).item(926, interfaceRecord("b", {10, 0, 0, 6}));
    // Tags 893 and 934 come right after the last slots of the two record lists, 861 + 31 and 926 +
    // 7. Their values are 123 bytes long, one less than an interface record.
    full.item(893, QByteArray(123, 'r')).item(934, QByteArray(123, 's')).item(620, QByteArray(47, '\x07'));
    full.item(626, QByteArray(122, 'c')).item(2, bytes({0x43, 0xFE, '1', '2', '3', '4', '5', '6'})).text(45, "20170306");
    full.int32(77, 1).item(156, bytes({1, 2, 3, 4})).item(196, bytes({1, 2, 3, 4, 5, 6})).text(14, "0x12");
    // Tag 70 announces 40 interfaces while a single MAC item is present, so the count is far above
    // what the datagram holds.
    full.int32(70, 40).item(190, bytes({1, 1, 1, 1, 1, 1})).int32(585, 2).item(588, QByteArray(96, 'q'));
    seeds.push_back(full);
    // Short and long values where others are usual: a version of one byte, and 100 bytes in tag 5,
    // which the table sends as a four-byte address.
    seeds.push_back(named().item(2, bytes({0x42})).int32(613, 16).item(5, QByteArray(100, '\x0b')));
    // Tag 32 = 0 keeps mode 2 from stopping early, so the later tags are reached. Tag 616 holds
    // 0xFF, which is not valid UTF-8.
    seeds.push_back(named().int32(613, 2).byte(32, 0).text(610, "12").text(616, "\xff"));
    seeds.push_back(Reply().raw(bytes({0xCA, 0x08, 0x01, 0, 0, 0, 0x03, 'a', 'b', 'c'})).int32(628, 4));

    // The fixed seed makes the engine repeat the same values, so a failing iteration can be run
    // again. Using the values with % avoids the standard distributions, whose results differ
    // between libraries.
    std::mt19937 rng(20261230);
    int accepted = 0;
    for (int i = 0; i < 100000; ++i) {
        // A copy, so the edits never change the seed. One to six edits are stacked on it, and a
        // later one may find the datagram already cut to nothing.
        QByteArray d = seeds[size_t(i) % seeds.size()];
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 6) {
            case 0: // flip a byte
                // An empty datagram would make this a modulo by zero.
                if (!d.isEmpty())
                    d[int(rng() % uint32_t(d.size()))] = char(rng());
                break;
            case 1: // cut the tail
                // The + 1 allows the full length as a result, meaning no cut, and keeps the
                // divisor above zero for an empty datagram.
                d.truncate(int(rng() % uint32_t(d.size() + 1)));
                break;
            case 2: // splice another seed's tail
            {
                const QByteArray& other = seeds[rng() % seeds.size()];
                // The start runs from 16 to the size of the other seed, so its header is never
                // copied and the tail may be empty. With 40 bytes the divisor is 25 and the start
                // lies between 16 and 40.
                d.append(other.mid(16 + int(rng() % uint32_t(other.size() - 15))));
                break;
            }
            case 3: // a length byte of an item at 16 or later
                // Offset 17 is the length byte of the first item, and the index may fall on it or
                // on any byte after it. The new value is 248 to 255, which, when read as a length,
                // reaches far beyond most items.
                if (d.size() > 17)
                    d[16 + 1 + int(rng() % uint32_t(d.size() - 17))] = char(0xFF - (rng() % 8));
                break;
            case 4: // an extended item with a random tag and length
                // Both low tag bytes are 0 to 3, so the tag can be 1 (the name), 2 (the version)
                // or 256 * 3 + 3 = 771 at most. No value is appended, so the random value length
                // covers what later edits add or runs past the end.
                d.append(char(202)).append(char(rng())).append(char(rng() % 4)).append(char(rng() % 4));
                d.append('\0').append('\0').append(char(rng()));
                break;
            default: // random bytes
                // The count, 0 to 23, is drawn once when the loop starts.
                for (int k = int(rng() % 24); k > 0; --k)
                    d.append(char(rng()));
            }
        }
        // The sender is random too, so the address choice varies along with the datagram.
        if (auto p = parse(d, rng())) {
            ++accepted;
            // These hold for every accepted reply, however damaged: a name, at least one MAC, and
            // no more second interfaces than the eight records kept.
            EXPECT_FALSE(p->serverName.isEmpty());
            EXPECT_LE(p->secondInterfaceCount, 8);
            EXPECT_FALSE(p->macList.isEmpty());
        }
    }
    // The run exercises the decoder past its first checks, not just rejections.
    EXPECT_GT(accepted, 10000);
    // Writes the count to the test report, where a drop towards the limit of 10000 shows before
    // the check fails.
    RecordProperty("accepted", accepted);
}

int main(int argc, char** argv)
{
    // The application object keeps references to argc and argv and has to outlive the tests, so it
    // is created first and lives until main returns.
    QCoreApplication app(argc, argv);
    // The debug lines are formatted too, so the mutation run covers them;
    // a hundred thousand of them are not printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Zcommon::Logger::instance()->setEnabledLevels(Zcommon::Logger::All);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
