#include "ardunserverinfo.h"
#include "serverdataresult.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

namespace {
void ReadChannelInformationRow(const JsonValue* v, ChannelInformation& field)
{
    ReadChannelInformation(v, field);
}
void ReadFederationRow(const JsonValue* v, std::vector<std::shared_ptr<FederationObj>>& field)
{
    ReadFederationList(v, field);
}
void ReadNoticeReasonRow(const JsonValue* v, NoticeReason::NoticeReasonBase& field)
{
    NoticeReason::ReadNoticeReasonObject(v, field);
}
void ReadSystemInformationRow(const JsonValue* v, SystemInformationObj& field)
{
    SystemInformation::ReadSystemInformation(v, &field);
}
} // namespace

JSON_TABLE(ArdunServerInfo,
           JSON_ROW("channel_information", &ArdunServerInfo::channel_information, ReadChannelInformationRow),
           JSON_ROW("federation_list", &ArdunServerInfo::federation_list, ReadFederationRow),
           JSON_ROW("notice_reason", &ArdunServerInfo::notice_reason, ReadNoticeReasonRow),
           JSON_ROW("system_information", &ArdunServerInfo::system_information, ReadSystemInformationRow));

uint32_t ParseQuickDataNotice(const char* text, ArdunServerInfo& info)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kQuickDataBad;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server)
        return kQuickDataBad;
    const JsonValue* si = JsonObjGetNoCase(server, "system_information");
    if (!server->IsObject() || !si)
        return kQuickDataNoSystemInformation;
    if (si->IsObject() && JsonObjGetNoCase(si, "autonomy_information")) {
        // Receivers of a local server list tell the per-server channel form by this mark.
        info.notice_reason.token = "chList";
        // The per-server list sits inside "system_information"; reading only the
        // notice's top level (where a channel notice keeps it) would drop every
        // channel of a Center's quick data.
        if (JsonObjGetNoCase(server, "autonomy_information"))
            ReadAutonomyChannelList(server, info.channel_information.channel_list);
        else
            ReadAutonomyChannelList(si, info.channel_information.channel_list);
    }
    JsonReadRecord(si, info);
    return 0;
}

} // namespace ArdunAgentData
