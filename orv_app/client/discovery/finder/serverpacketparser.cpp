#include "serverpacketparser.h"

#include "serverprofile.h"
#include "tlv.h"

#include "zcommonlogger.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace Zcommon {

using finder::findTlv;

namespace {

// The ordinary text tags hold at most this many bytes.
constexpr size_t kTextCapacity = 128;
constexpr size_t kWholeText = 255;

bool debugEnabled()
{
    return Logger::instance()->isEnabled(Logger::Debug);
}

uint32_t hostOrder(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

QString dotted(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// Leading decimal digits as a number (0 when none); stops before overflow.
long long leadingNumber(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000000000000LL)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The whole text as a positive decimal number within int32, else 0.
qint32 strictNumber(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value > 0x7FFFFFFF ? 0 : qint32(value);
}

// One reply's lookups, with the value conventions of its fields.
class Reader {
public:
    Reader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}

    size_t raw(uint32_t tag, void* destination, size_t capacity) const
    {
        return findTlv(m_data, m_length, tag, destination, capacity);
    }
    // Integer of at most `width` bytes, little-endian; `present` tells
    // whether a non-empty value was found. Absent leaves `fallback`.
    int64_t integer(uint32_t tag, size_t width, int64_t fallback, bool* present = nullptr) const
    {
        uint8_t bytes[8] = {};
        const size_t n = raw(tag, bytes, width);
        if (present)
            *present = n > 0;
        if (n == 0)
            return fallback;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t(bytes[i]) << (8 * i);
        if (width == 4)
            return int32_t(uint32_t(value));
        return int64_t(value);
    }
    void int32(uint32_t tag, qint32& field) const { field = qint32(integer(tag, 4, field)); }
    void byte(uint32_t tag, uint8_t& field) const { field = uint8_t(integer(tag, 1, field)); }
    // Text up to its first NUL, cut to `capacity`; nothing when absent.
    bool text(uint32_t tag, std::string& out, size_t capacity = kTextCapacity) const
    {
        char buffer[256];
        const size_t n = raw(tag, buffer, std::min(capacity, sizeof buffer));
        if (n == 0)
            return false;
        out.assign(buffer, strnlen(buffer, n));
        return true;
    }
    void qtext(uint32_t tag, QString& field, size_t capacity = kTextCapacity) const
    {
        std::string t;
        if (text(tag, t, capacity))
            field = QString::fromStdString(t);
    }
    // A six-byte MAC as text; empty when absent.
    std::string mac(uint32_t tag) const
    {
        uint8_t bytes[6] = {};
        if (raw(tag, bytes, 6) == 0)
            return {};
        return finder::macToText(bytes);
    }

private:
    const uint8_t* m_data;
    size_t m_length;
};

QString recordText(const uint8_t* bytes, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(strnlen(reinterpret_cast<const char*>(bytes), size)));
}

void appendOnce(QStringList& list, const QString& text)
{
    if (!text.isEmpty() && !list.contains(text))
        list.append(text);
}

} // namespace

uint32_t InterfaceRecord::address() const
{
    return hostOrder(bytes.data() + kAddressOffset);
}

uint32_t InterfaceRecord::flags() const
{
    const uint8_t* b = bytes.data() + kFlagsOffset;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void InterfaceRecord::setFlags(uint32_t flags)
{
    for (int i = 0; i < 4; ++i)
        bytes[kFlagsOffset + i] = uint8_t(flags >> (8 * i));
}

QString InterfaceRecord::textAt(int offset) const
{
    if (offset < 0 || offset >= kSize)
        return {};
    return recordText(bytes.data() + offset, size_t(kSize - offset));
}

bool ServerPacketParser::ParseAcquireServerData(const QString& macText, uint32_t sender, const uint8_t* datagram,
                                                size_t length, ServerProfile* p)
{
    if (!p || !datagram || length < finder::kHeaderSize)
        return false;
    const Reader r(datagram, length);

    // 1
    std::copy(datagram, datagram + 6, p->rawMac.begin());
    p->macText = macText;

    // 2
    bool present = false;
    const qint32 availability = qint32(r.integer(628, 4, 0, &present));
    p->availability = availability;
    if (present) {
        if (availability & 0x3) {
            if (debugEnabled())
                Logger::instance()->printMessage(Logger::Debug,
                                                 "[ServerPacketParser] ParseAcquireServerData NAS_AVAILABLILITY %d",
                                                 availability);
            return false;
        }
        p->availabilityFlag = (availability & 0xC) ? 1 : 0;
    }

    // 3
    const qint32 firmwareCode = qint32(r.integer(201, 4, 0, &present));
    if (present) {
        p->firmwareCode = firmwareCode;
    } else {
        r.integer(255, 1, 0, &present);
        if (present)
            p->firmwareCode = 0x02000000;
    }

    // 4
    const bool tableForm = r.integer(400, 4, 0) == 1;
    int n = 0;
    if (tableForm) {
        n = int(std::clamp<int64_t>(r.integer(401, 4, 0), 0, 32));
        const uint32_t start = p->firmwareCode >= 0x04030336 ? 861 : 402;
        for (int i = 0; i < n; ++i) {
            InterfaceRecord record;
            r.raw(start + uint32_t(i), record.bytes.data(), InterfaceRecord::kSize);
            if (record.bytes[InterfaceRecord::kAddressOffset] == 0 || record.bytes[0] == 0)
                continue;
            const QString type = record.textAt(InterfaceRecord::kTypeOffset);
            if (!type.isEmpty() && !type.contains(QLatin1String("ethernet"), Qt::CaseInsensitive)) {
                const uint32_t flags = record.flags();
                if ((flags & 0x40) && record.bytes[InterfaceRecord::kFlagByteOffset] != 0)
                    record.setFlags(flags | 0xC0000000u);
                else
                    record.setFlags(flags | 0x40000000u);
            }
            p->interfaceRecords[size_t(i)] = record;
        }
        if (p->firmwareCode >= 0x04030336) {
            r.int32(925, p->tag893Count);
            for (int i = 0; i < p->tag893Count && i < 32; ++i) {
                p->tag893Records[size_t(i)].fill(0);
                if (r.raw(893 + uint32_t(i), p->tag893Records[size_t(i)].data(), 123) == 0)
                    break;
            }
        }
        if (p->firmwareCode >= 0x04040345) {
            r.int32(951, p->secondInterfaceCount);
            p->secondInterfaceCount = std::clamp(p->secondInterfaceCount, 0, 8);
            for (int i = 0; i < p->secondInterfaceCount; ++i) {
                p->secondInterfaceRecords[size_t(i)] = InterfaceRecord();
                if (r.raw(926 + uint32_t(i), p->secondInterfaceRecords[size_t(i)].bytes.data(), InterfaceRecord::kSize) == 0)
                    break;
            }
            r.int32(950, p->tag934Count);
            for (int i = 0; i < p->tag934Count && i < 16; ++i) {
                p->tag934Records[size_t(i)].fill(0);
                if (r.raw(934 + uint32_t(i), p->tag934Records[size_t(i)].data(), 123) == 0)
                    break;
            }
        }
    } else {
        InterfaceRecord record;
        r.raw(5, record.bytes.data() + InterfaceRecord::kAddressOffset,
              InterfaceRecord::kSize - InterfaceRecord::kAddressOffset);
        p->interfaceRecords[0] = record;
        p->interfaceCount = 1;
        n = 1;
    }

    // 5
    p->replyMode = qint32(r.integer(613, 4, 0));

    // 6: keep the sender's address when the server lists it, else prefer
    // an address the server announces.
    uint32_t candidate = sender;
    if (p->replyMode == 0 && tableForm) {
        bool matched = false;
        bool anyNonZero = false;
        for (int i = 0; i < n && !matched; ++i) {
            const uint32_t a = p->interfaceRecords[size_t(i)].address();
            matched = a == sender;
            anyNonZero |= a != 0;
        }
        for (int i = 0; i < p->secondInterfaceCount && !matched; ++i) {
            const uint32_t a = p->secondInterfaceRecords[size_t(i)].address();
            matched = a == sender;
            anyNonZero |= a != 0;
        }
        if (!matched && anyNonZero) {
            auto firstNonZero = [](const auto& records, int count) -> uint32_t {
                for (int i = 0; i < count; ++i)
                    if (const uint32_t a = records[size_t(i)].address())
                        return a;
                return 0;
            };
            candidate = firstNonZero(p->interfaceRecords, n);
            if (candidate == 0)
                candidate = firstNonZero(p->secondInterfaceRecords, p->secondInterfaceCount);
        }
    }
    p->address = candidate;

    // 7
    std::string name;
    r.text(1, name);
    p->serverName = QString::fromStdString(name);
    if (p->serverName.isEmpty()) {
        if (debugEnabled())
            Logger::instance()->printMessage(Logger::Debug,
                                             "[ServerPacketParser] ParseAcquireServerData TAG_SERVER_NAME len: %d, "
                                             "server name: %s",
                                             int(name.size()), name.c_str());
        return false;
    }

    // 8
    r.qtext(40, p->tag40Text);
    r.qtext(41, p->tag41Text);
    r.qtext(73, p->modelName);
    r.qtext(552, p->tag552Text);
    r.qtext(629, p->tag629Text);
    r.qtext(554, p->tag554Text);

    // 9
    uint8_t v[8] = {};
    const size_t b = r.raw(2, v, sizeof v);
    if (b >= 1) {
        const int major = v[0] >> 4;
        const int minor = v[0] & 15;
        const int c = v[1];
        QString version;
        if (b == 1) {
            // No third digit was sent.
            version = QString::asprintf("%d.%d", major, minor);
        } else if (b == 8) {
            const std::string s(reinterpret_cast<const char*>(v + 2), strnlen(reinterpret_cast<const char*>(v + 2), 6));
            const QString prefix = finder::wordAt(datagram, 14) == 1 ? QStringLiteral("w") : QString();
            if (c == 254) {
                version = prefix + QString::asprintf("%d.%d.%s", major, minor, s.c_str());
                p->versionCode = qint32(std::min<long long>(leadingNumber(s), 1000000) + 10 * minor + 100 * major);
            } else {
                version = prefix + QString::asprintf("%d.%d%d%s", major, minor, c, s.c_str());
            }
        } else {
            version = c == 254 ? QString::asprintf("%d.%d", major, minor) : QString::asprintf("%d.%d%d", major, minor, c);
        }
        p->firmwareVersion = version;
        r.qtext(45, p->buildText, kWholeText);
        std::string suffix;
        r.text(622, suffix, kWholeText);
        if (!suffix.empty())
            p->firmwareVersion += QLatin1Char('.') + QString::fromStdString(suffix);
        else if (!p->buildText.isEmpty())
            p->firmwareVersion += QStringLiteral(" (") + p->buildText + QLatin1Char(')');
    }

    // 10
    r.int32(634, p->tag634Value);
    r.int32(632, p->tag632Value);
    r.byte(32, p->tag32Byte);
    p->tag551Byte = uint8_t(r.integer(551, 1, p->tag32Byte));

    // 11
    r.int32(13, p->tag13Value);
    r.int32(70, p->interfaceCount);

    // 12
    appendOnce(p->macList, QString::fromStdString(r.mac(12)));
    appendOnce(p->macList, QString::fromStdString(r.mac(27)));
    for (int i = 2; i < std::min(p->interfaceCount, 32); ++i)
        appendOnce(p->macList, QString::fromStdString(r.mac(188 + uint32_t(i))));

    // 13
    const qint32 gate = qint32(r.integer(585, 4, p->tag585Value, &present));
    p->tag585Value = gate;
    if (present && gate >= 0 && gate <= 2) {
        r.int32(586, p->tag586Value);
        r.int32(587, p->tag587Value);
        r.raw(588, p->tag588Block.data(), p->tag588Block.size());
        r.int32(593, p->tag593Value);
        r.int32(594, p->tag594Value);
        r.int32(595, p->tag595Value);
    } else {
        p->tag586Value = -1;
        p->tag587Value = -1;
    }
    r.int32(591, p->tag591Value);
    r.int32(592, p->tag592Value);

    // 14
    if (p->tag40Text.isEmpty())
        p->tag40Text = QStringLiteral("NAS");
    if (p->firmwareVersion.isEmpty())
        p->firmwareVersion = QStringLiteral("--");

    // 15
    p->port = quint16(r.integer(53, 2, p->port));
    r.int32(72, p->tag72Value);
    r.int32(261, p->tag261Value);
    r.int32(262, p->tag262Value);
    r.int32(263, p->securePort);
    r.int32(264, p->tag264Value);
    r.byte(256, p->tag256Byte);
    r.byte(257, p->tag257Byte);
    r.byte(258, p->tag258Byte);
    r.byte(259, p->tag259Byte);
    r.byte(621, p->useSsl);
    r.byte(260, p->tag260Byte);
    r.int32(561, p->tag561Value);
    r.byte(562, p->tag562Byte);
    r.byte(563, p->tag563Byte);

    // 16
    std::string mailText;
    p->tag555Flag = (r.text(555, mailText) && !mailText.empty() && mailText != "mail") ? 1 : 0;

    // 17
    std::string build;
    if (r.text(610, build))
        p->buildNumber = strictNumber(build);
    if (p->buildNumber > 0)
        p->firmwareVersion += QLatin1Char('.') + QString::number(p->buildNumber);

    // 18
    if (r.integer(77, 4, 0) != 0) {
        uint8_t wlan[4] = {};
        r.raw(156, wlan, 4);
        p->wlanAddressText = dotted(hostOrder(wlan));
        InterfaceRecord record;
        std::memcpy(record.bytes.data(), "WLAN", 4);
        std::memcpy(record.bytes.data() + InterfaceRecord::kAddressOffset, wlan, 4);
        uint8_t mac[6] = {};
        if (r.raw(196, mac, 6) > 0) {
            p->wlanMacText = QString::fromStdString(finder::macToText(mac));
            if (n < 32)
                std::memcpy(record.bytes.data() + 17, mac, 4);
        }
        if (n < 32) {
            p->interfaceRecords[size_t(n)] = record;
            ++p->interfaceCount;
        }
    }

    // 19
    r.byte(597, p->tag597Byte);
    r.int32(596, p->tag596Value);

    // 20
    p->discoveredAt = qint32(std::time(nullptr));

    // 21
    std::string t616;
    if (r.text(616, t616) && !t616.empty())
        p->tag616Char = qint32(int8_t(t616[0]));
    std::string t619;
    r.text(619, t619);

    // 22
    const long long buildDate = p->buildText.isEmpty() ? 0 : leadingNumber(p->buildText.toStdString());
    if (p->replyMode == 16) {
        if (p->versionCode > 422 || (p->versionCode == 422 && !p->buildText.isEmpty() && buildDate > 20160621))
            p->versionFlags |= 1;
        p->modeAddress = p->address;
        p->modeTimestampMs = QDateTime::currentMSecsSinceEpoch();
    } else if (p->replyMode == 2) {
        if (p->tag32Byte != 0)
            return true;
        p->modeAddress = p->address;
        p->modeTimestampMs = QDateTime::currentMSecsSinceEpoch();
    } else if (p->replyMode & 0x20) {
        if (p->versionCode > 433
            || ((p->versionCode == 432 || p->versionCode == 433) && !p->buildText.isEmpty() && buildDate > 20170305))
            p->versionFlags |= 2;
        uint8_t block626[122] = {};
        uint8_t block620[47] = {};
        r.raw(626, block626, sizeof block626);
        r.raw(620, block620, sizeof block620);
        r.int32(623, p->tag623Value);
        r.qtext(627, p->tag627Text);
        r.int32(625, p->tag625Value);
        p->modeAddress = hostOrder(block620 + 18);
        p->modeTimestampMs = QDateTime::currentMSecsSinceEpoch();
        p->tag620Flag = block620[17] != 0 ? 1 : 0;
        p->tag619Text = QString::fromStdString(t619);
        p->tag620Text = recordText(block620, sizeof block620);
        p->tag626Text = recordText(block626 + 17, sizeof block626 - 17);
        if (p->replyMode & 8)
            p->address = 0;
    }

    // 23
    std::string t14;
    if (!r.text(14, t14, 19) || t14.empty()) {
        p->tag14Text.clear();
        p->tag14Digit = 0;
    } else if (t14.rfind("0x", 0) == 0) {
        const char last = t14.back();
        p->tag14Text = QString::fromStdString(t14.substr(0, t14.size() - 1));
        p->tag14Digit = (last >= '0' && last <= '9') ? last - '0' : 0;
    }

    // 24
    std::string t633;
    if (r.text(633, t633, kWholeText) && !t633.empty())
        p->tag633Text = QString::fromStdString(t633);

    // 25
    r.int32(766, p->tag766Value);
    r.int32(761, p->tag761Value);
    r.int32(768, p->tag768Value);
    uint8_t v617[4] = {};
    if (r.raw(617, v617, 4) > 0) {
        p->tag617Value = hostOrder(v617);
        p->tag617Present = 1;
    }
    return true;
}

ServerProfile* ServerPacketParser::ParseDatagram(uint32_t sender, const QByteArray& datagram)
{
    Logger* logger = Logger::instance();
    const bool debug = debugEnabled();
    auto parseError = [&] {
        if (debug)
            logger->printMessage(Logger::Debug, "[ServerSearcher] ParseDatagram : ParseServerData error");
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.constData());
    const size_t length = size_t(datagram.size());
    if (length < finder::kHeaderSize) {
        if (debug)
            logger->printMessage(Logger::Debug, "ParseDatagram : Packet at least longer than FINDER_CMD_HEADER");
        parseError();
        return nullptr;
    }
    if (bytes[6] == 'C' && bytes[7] == 'l') {
        if (debug)
            logger->printMessage(Logger::Debug, "[ServerSearcher] invalid preamble: %s", datagram.constData());
        return nullptr;
    }
    const std::string mac = finder::macToText(bytes);
    const uint16_t command = finder::wordAt(bytes, 10);
    if (command != 1 && command != 5) {
        qDebug().noquote() << "------> skipped packet: " + QString::fromStdString(mac) + ", command:" << command;
        if (debug)
            logger->printMessage(Logger::Debug, "[ServerSearcher] ------> skipped packet: %s, command: %d", mac.c_str(),
                                 int(command));
        return nullptr;
    }
    if (command == 5)
        return nullptr;
    if (mac == "00-00-00-00-00-00") {
        if (debug)
            logger->printMessage(Logger::Debug,
                                 "[ServerSearcher] ParseDatagram : Mac address should not be 00-00-00-00-00-00");
        parseError();
        return nullptr;
    }
    const QString macText = QString::fromStdString(mac);
    auto* profile = new ServerProfile;
    if (!ParseAcquireServerData(macText, sender, bytes, length, profile)) {
        parseError();
        delete profile;
        return nullptr;
    }
    // 27
    appendOnce(profile->macList, macText);
    // 28
    const qint32 mode = profile->replyMode;
    if ((mode == 16 || mode == 2 || (mode & 0x20)) && profile->address == profile->modeAddress) {
        profile->address = 0;
        profile->addressText = dotted(profile->interfaceRecords[0].address());
    } else {
        profile->addressText = dotted(profile->address);
    }
    return profile;
}

} // namespace Zcommon
