#include "autonomyentry.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int32_t ServerTypeOfMode(const std::string& mode)
{
    static const struct {
        const char* mode;
        int32_t code;
    } table[] = {
        {"orv_pro", 0},          {"orv_pro_centralized", 1},          {"orv_vodiz", 2},  {"orv_vodiz_centralized", 3},
        {"orv_surveillance", 4}, {"orv_surveillance_centralized", 5}, {"orv_center", 7}, {"orv_51", 9},
        {"orv_ss", 10}};
    for (const auto& row : table) {
        if (mode == row.mode)
            return row.code;
    }
    return 0;
}

void RuledAutonomyParam::EntityStatus(int32_t healthStatus, int32_t* status)
{
    if (!status)
        return;
    int32_t s = 18;
    switch (healthStatus) {
    case 0: s = 0; break;
    case 1:
    case 2: s = 9; break;
    case 3: s = 4; break;
    case 4:
    case 27: s = 10; break;
    case 5: s = 11; break;
    case 6:
    case 9: s = 5; break;
    case 7: s = 1; break;
    case 8: s = 6; break;
    case 10: s = 7; break;
    case 13: s = 20; break;
    case 15: s = 21; break;
    case 16: s = 22; break;
    case 17: s = 23; break;
    case 19: s = 24; break;
    case 20: s = 25; break;
    case 21: s = 26; break;
    case 22: s = 27; break;
    case 23: s = 28; break;
    case 24: s = 29; break;
    case 25: s = 30; break;
    case 26: s = 31; break;
    case 28: s = 32; break;
    case 29: s = 33; break;
    case 31: s = 19; break;
    default: s = 18; break;
    }
    *status = s;
}

RuledAutonomyParam ToAutonomyListObj(const ArdunAgentData::AutonomyList::AutonomyListObj& entry)
{
    RuledAutonomyParam p;
    const QString address = QString::fromStdString(entry.autonomy_address);
    const QUrl url(address);
    p.host = url.host(QUrl::FullyDecoded).toStdString();
    p.port = url.port(-1);
    p.https = address.size() >= 8 && address.contains(QLatin1String("https://"));
    p.password =
        QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(entry.autonomy_password))).toStdString();
    p.serverType = ServerTypeOfMode(entry.autonomy_mode);
    p.authData = entry.auth_data;
    p.user = entry.autonomy_username;
    if (p.serverType == 9 || p.serverType == 10)
        DecodeCredentialText(entry.auth_data, p.user, p.password);
    p.osType = entry.os_type;
    if (p.serverType == 1 || p.serverType == 3 || p.serverType == 5) {
        p.tokenKind = 1;
        p.token = entry.autonomy_token;
        p.tokenKey = "autonomy_token";
    } else if (p.osType.rfind("daros", 0) == 0 || !entry.daros_token.empty()) {
        p.tokenKind = 3;
        if (!entry.daros_token.empty()) {
            p.token = entry.daros_token;
            p.tokenKey = "daros_token";
        } else {
            p.token = entry.autonomy_sid;
            p.tokenKey = "autonomy_sid";
        }
    } else {
        p.tokenKind = 0;
        p.token = entry.autonomy_sid;
        p.tokenKey = "autonomy_sid";
    }
    p.serial = entry.autonomy_lid;
    p.id = entry.autonomy_id;
    p.name = entry.autonomy_lname;
    p.machineName = entry.machine_name;
    p.machineModel = entry.machine_model;
    p.machineInternalModel = entry.machine_internal_model;
    p.machineVersion = entry.machine_version;
    p.firmware = entry.autonomy_firmware;
    p.firmwareDate = entry.autonomy_firmware_date;
    p.healthStatus = entry.autonomy_health_status;
    p.deviceId = entry.device_id;
    p.cloudDeviceName = entry.cloud_device_name;
    p.zidUserId = entry.zid_user_id;
    p.zidAccessToken = entry.zid_access_token;
    p.memberGuid = entry.member_guid;
    p.systemHealth = entry.sys_health;
    return p;
}

namespace {

uint32_t readGroup(const std::string& text, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
        const char c = text[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return 0; // a group that is not hexadecimal counts as 0
        v = (v << 4) | d;
    }
    return v;
}

} // namespace

bool DecodeCredentialText(const std::string& text, std::string& user, std::string& password)
{
    if (text.empty() || text.size() > 1023)
        return false;
    const std::size_t groups = text.size() / 8;
    if (groups > 1024 || groups < 2)
        return false;
    const uint8_t key = uint8_t(readGroup(text, 0) & 0xFF);
    std::string decoded;
    decoded.reserve(groups - 1);
    for (std::size_t i = 1; i < groups; ++i)
        decoded.push_back(char(uint8_t(readGroup(text, i * 8) & 0xFF) ^ key));
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

std::string EncodeCredentialText(const std::string& user, const std::string& password, uint8_t key)
{
    char group[9];
    std::snprintf(group, sizeof group, "%08x", unsigned(key));
    std::string out = group;
    for (const char c : user + ":" + password) {
        std::snprintf(group, sizeof group, "%08x", unsigned(uint8_t(c) ^ key));
        out += group;
    }
    return out;
}
