#pragma once

// One decoded finder reply. A plain record: the searcher creates it, hands it
// out by pointer (hence the metatype) and the receiver owns it. Fields that
// nothing in the client reads are still decoded and kept, named after the
// reply tag that fills them.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace Zcommon {

// The kind of a found server as the searcher hands it out (always 0 today).
using ServerType = qint32;

// A 124-byte interface record, kept as the reply carried it.
struct InterfaceRecord {
    static constexpr int kSize = 124;
    static constexpr int kAddressOffset = 35;
    static constexpr int kFlagsOffset = 48;
    static constexpr int kTypeOffset = 70;
    static constexpr int kFlagByteOffset = 102;
    std::array<uint8_t, kSize> bytes{};

    // The IPv4 address at offset 35 (network order on the wire) in host order.
    uint32_t address() const;
    uint32_t flags() const;
    void setFlags(uint32_t flags);
    // A NUL-terminated text starting at `offset`, bounded by the record.
    QString textAt(int offset) const;
};

using Record123 = std::array<uint8_t, 123>;

class ServerProfile : public QObject {
    Q_OBJECT
public:
    explicit ServerProfile(QObject* parent = nullptr) : QObject(parent) {}

    std::array<uint8_t, 6> rawMac{};
    QString macText;
    QString serverName;
    QString tag40Text;
    QString tag41Text;
    QString modelName;
    QString tag552Text;
    QString tag554Text;
    QString tag629Text;
    QString firmwareVersion;
    QString buildText;
    QString wlanAddressText;
    QString wlanMacText;
    QStringList macList;
    std::array<InterfaceRecord, 32> interfaceRecords{};
    std::array<Record123, 32> tag893Records{};
    quint16 port = 0;
    quint32 address = 0;
    quint32 modeAddress = 0;
    qint32 versionCode = 0;
    qint32 buildNumber = 0;
    qint32 firmwareCode = 0;
    qint32 tag72Value = 0;
    qint32 tag261Value = 0;
    qint32 tag262Value = 0;
    qint32 securePort = 0;
    qint32 tag264Value = 0;
    qint32 tag893Count = 0;
    qint32 secondInterfaceCount = 0;
    std::array<InterfaceRecord, 8> secondInterfaceRecords{};
    qint32 tag934Count = 0;
    std::array<Record123, 16> tag934Records{};
    uint8_t tag32Byte = 1;
    uint8_t tag551Byte = 1;
    uint8_t tag563Byte = 1;
    uint8_t tag562Byte = 0;
    uint8_t tag256Byte = 0;
    uint8_t tag257Byte = 0;
    uint8_t tag258Byte = 0;
    uint8_t tag259Byte = 0;
    uint8_t useSsl = 0;
    uint8_t tag260Byte = 0;
    uint8_t tag555Flag = 0;
    uint8_t tag597Byte = 0;
    uint8_t availabilityFlag = 0;
    qint32 tag13Value = 0;
    qint32 interfaceCount = 0;
    qint32 tag585Value = 0;
    qint32 tag586Value = 0;
    qint32 tag587Value = 0;
    std::array<uint8_t, 96> tag588Block{};
    qint32 tag768Value = 0;
    qint32 tag593Value = 0;
    qint32 tag594Value = 0;
    qint32 tag595Value = 0;
    qint32 tag634Value = 0;
    qint32 tag632Value = 0;
    qint32 tag766Value = 0;
    QString tag14Text;
    qint32 tag14Digit = 0;
    qint32 tag761Value = 0;
    qint32 tag561Value = 0;
    qint32 tag596Value = 0;
    qint32 discoveredAt = 0;
    qint32 tag591Value = 0;
    qint32 tag592Value = 0;
    qint32 tag616Char = 0;
    qint32 tag623Value = 0;
    qint32 tag625Value = 0;
    uint8_t tag620Flag = 1;
    QString tag627Text;
    QString tag619Text;
    QString tag620Text;
    QString tag626Text;
    QString tag633Text;
    qint32 versionFlags = 0;
    qint32 replyMode = 0;
    qint64 modeTimestampMs = 0;
    uint8_t tag617Present = 0;
    quint32 tag617Value = 0;
    QString addressText;
    qint32 availability = 0;
    // Set by the searcher when it hands the record out.
    ServerType serverType = 0;
    QString hostMacAddress;
};

} // namespace Zcommon

Q_DECLARE_METATYPE(Zcommon::ServerProfile*)
