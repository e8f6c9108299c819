/*
 * Turns the two line-oriented replies into channel and status records, keeping no state between
 * calls. ParseInitInfo reads four header lines, then a pair of scrambled lines per camera through
 * DecodeHexXorLine, and finally stamps identifiers made from system.mac_address, so the caller
 * must have filled in that address first. The two quick-status readers share readStatusLine and
 * match entries to the caller's list purely by position, so that list must already hold the
 * cameras in server order. Numbers go through LeadingInt, which clamps instead of overflowing.
 */
#include "legacytextreplies.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace LegacyAgent {

namespace {

using ChannelObj = ArdunAgentData::ChannelInformation::ChannelObj;

// Lines end with LF; one LF in front of the first line is skipped.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text)
    {
        if (!m_text.empty() && m_text.front() == '\n')
            m_pos = 1;
    }
    // The next line without its LF; false when nothing is left. A last line
    // without LF counts only when wantUnterminated is set.
    bool next(std::string_view& line, bool wantUnterminated = true)
    {
        if (m_pos >= m_text.size())
            return false;
        const size_t lf = m_text.find('\n', m_pos);
        if (lf == std::string_view::npos) {
            if (!wantUnterminated)
                return false;
            line = m_text.substr(m_pos);
            m_pos = m_text.size();
            return true;
        }
        line = m_text.substr(m_pos, lf - m_pos);
        m_pos = lf + 1;
        return true;
    }
    size_t pos() const { return m_pos; }
    // A position past the end (a marker that ends the text) is the end.
    void seek(size_t pos) { m_pos = std::min(pos, m_text.size()); }
    // Relies on m_pos never passing the end of the text, because substr throws for a start beyond
    // it; seek clamps for that reason.
    bool startsWith(std::string_view marker) const { return m_text.substr(m_pos, marker.size()) == marker; }
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    // Only a view: the reply text must outlive the reader and every line taken from it.
    std::string_view m_text;
    size_t m_pos = 0;
};

std::string_view withoutTrailingCr(std::string_view v)
{
    if (!v.empty() && v.back() == '\r')
        v.remove_suffix(1);
    return v;
}

// The first white-space-delimited token of a field, at most max characters.
std::string firstToken(std::string_view field, size_t max)
{
    size_t i = 0;
    // The cast matters for bytes above 127: isspace is undefined for negative values, which a
    // plain char can give.
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])))
        ++i;
    size_t j = i;
    while (j < field.size() && j - i < max && field[j] != '\0' && !std::isspace(static_cast<unsigned char>(field[j])))
        ++j;
    return std::string(field.substr(i, j - i));
}

// A right-aligned credential field: empty when its last character is blank.
std::string credentialField(const char* buffer, size_t offset)
{
    const std::string_view field(buffer + offset, 32);
    // DecodeHexXorLine ends short output with a NUL and leaves spaces behind it. With 10 decoded
    // characters the field at 0 holds the NUL and the field at 32 is all spaces, so both come out
    // empty.
    if (field.find('\0') != std::string_view::npos || field.back() == ' ')
        return {};
    return firstToken(field, 32);
}

// Checks the status line of a quick-status reply and gives its count N.
uint32_t readStatusLine(const char* text, std::string_view& status, std::vector<std::string_view>* names)
{
    const std::string_view all(text);
    LineReader lines(all);
    std::string_view line;
    // The first line of the reply is read only to step over it; the status line is the second.
    lines.next(line);
    if (!lines.next(line))
        return kQuickStatusLine;
    line = withoutTrailingCr(line);
    // The count takes the first three characters, so N is at most 999. For "004" the whole line
    // must be 4 * 5 + 3 = 23 characters long, which lets callers index the N characters after the
    // count without a further check.
    const int32_t n = line.size() >= 3 ? LeadingInt(line.substr(0, 3)) : 0;
    if (n <= 0 || line.size() != size_t(n) * 5 + 3)
        return kQuickStatusLine;
    status = line;
    if (names) {
        // A reply may end before N names were read; the vector is then shorter than N and no error
        // is given.
        for (int32_t k = 0; k < n && lines.next(line); ++k)
            names->push_back(line);
    }
    return 0;
}

} // namespace

// Drops the success flag, so an unreadable text and a real 0 look the same to the caller.
int32_t LeadingInt(std::string_view text)
{
    int32_t v = 0;
    CheckedLeadingInt(text, v);
    return v;
}

bool CheckedLeadingInt(std::string_view text, int32_t& out)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    bool digits = false, fits = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Stops accumulating once the value has left the 32-bit range, while the loop still
        // consumes digits. The value therefore stays below about 2.2e10, and no length of input
        // can overflow the long long.
        if (value <= INT32_MAX)
            value = value * 10 + (text[i] - '0');
    }
    // The sign is applied before the range check so that "-2147483648" passes: its magnitude is
    // one above INT32_MAX, but the negated value fits.
    if (negative)
        value = -value;
    if (value > INT32_MAX) {
        value = INT32_MAX;
        fits = false;
    } else if (value < INT32_MIN) {
        value = INT32_MIN;
        fits = false;
    }
    out = digits ? int32_t(value) : 0;
    return digits && fits;
}

// The low byte of the first group is the key, and each later group gives one character as its low
// byte XOR that key. With key group 0000005A, the group 0000001B gives 1B ^ 5A = 41, the letter A.
// Up to seven characters left over after the last full group are ignored.
int DecodeHexXorLine(const std::string& line, char (&buffer)[kHexXorBufferSize])
{
    if (line.size() < 8 || line.size() >= 16392)
        return -1;
    std::memset(buffer, ' ', sizeof(buffer));
    auto group = [&](size_t at) -> uint32_t {
        uint32_t v = 0;
        for (size_t i = at; i < at + 8; ++i) {
            const int d = HexDigitValue(line[i]);
            if (d < 0)
                break; // as a hex scan stops at the first other character
            v = v * 16 + uint32_t(d);
        }
        return v;
    };
    const uint8_t key = uint8_t(group(0) & 0xFF);
    size_t out = 0;
    // Stopping one short of the buffer size keeps room for the NUL. The longest accepted line has
    // 2048 groups: the key and 2047 characters.
    for (size_t at = 8; at + 8 <= line.size() && out < kHexXorBufferSize - 1; at += 8)
        buffer[out++] = char(uint8_t(group(at) & 0xFF) ^ key);
    buffer[out] = '\0';
    return 0;
}

// A 12-digit address doubles to 24 characters and gets eight 'F'; an empty address gives 32 'F',
// so servers without one would share an id.
std::string MakeLegacyServerId(const std::string& macAddress)
{
    std::string id;
    for (char c : macAddress)
        if (c != '-')
            id.push_back(c);
    id += id;
    if (id.size() < 32)
        id.append(32 - id.size(), 'F');
    return id;
}

std::string MakeLegacyChannelGuid(const std::string& serverId, int32_t channelIndex)
{
    char hex[8] = "0000";
    // As unsigned, a negative index becomes a huge number, so the single comparison below refuses
    // it together with 4096 and above. Index 10 gives "000A".
    const uint32_t index = uint32_t(channelIndex);
    if (index < 0x1000)
        std::snprintf(hex, sizeof(hex), "%04X", index);
    return serverId.substr(0, 28) + hex;
}

uint32_t ParseInitInfo(const char* text, LegacySystemInformation& system, ChannelList& channels)
{
    if (!text)
        return kInitInfoNoText;
    channels.clear();
    const std::string_view all(text);
    if (all.size() < 2)
        return kInitInfoNoText;
    LineReader lines(all);
    static constexpr const char* keys[4] = {"server name=", "version=", "build=", "channel number="};
    std::string_view values[4];
    for (int i = 0; i < 4; ++i) {
        std::string_view line;
        if (!lines.next(line))
            return kInitInfoBadHeader;
        // Each key must be on its own line in this order, though other text may stand in front of
        // it.
        const size_t at = line.find(keys[i]);
        if (at == std::string_view::npos)
            return kInitInfoBadHeader;
        values[i] = withoutTrailingCr(line.substr(at + std::strlen(keys[i])));
    }
    const int32_t n = LeadingInt(values[3]);
    // No cameras is a success: the list was cleared above and system stays as it was.
    if (n <= 0)
        return 0;
    const size_t marker = all.find("//----------");
    if (marker == std::string_view::npos)
        return kInitInfoBadHeader;
    // The marker has 12 characters; the 13th skipped is the LF that ends its line.
    lines.seek(marker + 13);
    static constexpr std::string_view endMarker = "----------//";
    char buffer[kHexXorBufferSize];
    for (int32_t block = 0; block < n; ++block) {
        std::string_view line;
        // A line without its LF counts as cut off and is not decoded. Cameras read up to there are
        // kept, and the result is still 0.
        if (lines.startsWith(endMarker) || !lines.next(line, false))
            break;
        // A line that cannot be decoded leaves the buffer untouched; the NUL then makes sscanf
        // find nothing instead of the previous block's text.
        buffer[0] = '\0';
        DecodeHexXorLine(std::string(line), buffer);
        int index = 0;
        char umsid[17] = "", lan[64] = "", wan[64] = "";
        std::sscanf(buffer, "%03d%16s%63s%63s", &index, umsid, lan, wan);
        if (umsid[0] == '\0')
            continue;
        // The channel is created only after its second line was read, so a block cut in half adds
        // no camera.
        if (lines.startsWith(endMarker) || lines.atEnd() || !lines.next(line, false))
            break;
        // Zeroed so that a failed decode yields empty credentials and ports of 0.
        std::memset(buffer, 0, sizeof(buffer));
        DecodeHexXorLine(std::string(line), buffer);
        auto channel = std::make_shared<ChannelObj>();
        channel->login_auth.username = credentialField(buffer, 0);
        channel->login_auth.password = credentialField(buffer, 32);
        int lanPort = 0, wanPort = 0;
        // The ports start at offset 64, behind two 32-character credentials; a shorter text keeps
        // both at 0.
        if (std::strlen(buffer) > 64)
            std::sscanf(buffer + 64, "%6d%6d", &lanPort, &wanPort);
        channel->channel_index = index;
        channel->manufacturer.umsid = umsid;
        channel->network_setting.lan_addr = lan;
        channel->network_setting.wan_addr = wan;
        channel->network_setting.lan_port = lanPort;
        channel->network_setting.wan_port = wanPort;
        channel->video_setting_support = false;
        channel->manufacturer.camera_brand.clear();
        channel->manufacturer.camera_model.clear();
        channel->login_auth.admin_password.clear();
        channel->login_auth.guest_password.clear();
        channels.push_back(std::move(channel));
    }
    // This is the announced number, which may be larger than the number of channels read.
    system.channel_number = n;
    const std::string serverId = MakeLegacyServerId(system.mac_address);
    for (auto& channel : channels) {
        channel->federation_id = serverId;
        channel->channel_guid = MakeLegacyChannelGuid(serverId, channel->channel_index);
    }
    return 0;
}

uint32_t ParseQuickStatusNames(const char* text, ChannelList& channels)
{
    if (!text || channels.empty() || std::strlen(text) < 2)
        return kQuickStatusCount;
    std::string_view status;
    std::vector<std::string_view> names;
    if (const uint32_t r = readStatusLine(text, status, &names))
        return r;
    const size_t n = size_t(LeadingInt(status.substr(0, 3)));
    // Bounded by the names read, the count and the list. Names are stored even when the count
    // differs, so the error result can come with a partly renamed list.
    for (size_t k = 0; k < names.size() && k < n && k < channels.size(); ++k)
        channels[k]->channel_name = std::string(names[k]);
    return n == channels.size() ? 0 : kQuickStatusCount;
}

uint32_t ParseQuickStatusRecording(const char* text, ChannelStatusList& statuses)
{
    if (!text || statuses.empty() || std::strlen(text) < 2)
        return kQuickStatusCount;
    std::string_view status;
    if (const uint32_t r = readStatusLine(text, status, nullptr))
        return r;
    const size_t n = size_t(LeadingInt(status.substr(0, 3)));
    // Checked before anything is written, so a differing count leaves every status unchanged.
    if (n != statuses.size())
        return kQuickStatusCount;
    for (size_t k = 0; k < n; ++k) {
        const char c = status[3 + k];
        // Each character is a hex digit of four flags: 'A' is 10 = 2 + 8 and sets pre-recording
        // and manual recording. Any other character clears all four.
        const int bits = HexDigitValue(c) < 0 ? 0 : HexDigitValue(c);
        auto& rec = statuses[k]->recording_status;
        rec.alarm_rec_in_process = bits & 1;
        rec.pre_rec_in_process = bits & 2;
        rec.schedule_rec_in_process = bits & 4;
        rec.manual_rec_in_process = bits & 8;
    }
    return 0;
}

} // namespace LegacyAgent
