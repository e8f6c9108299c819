#pragma once
// One entry of a recording server's AI service list, as the server object
// reads it before it creates or refreshes the channel's service object.

#include <QJsonObject>
#include <QString>

struct AiServiceInfo {
    QString subject;      // "subj_name"
    QString type;         // "type"
    QString channelID;    // "channel_guid"
    QString taskID;       // "data"."optional_identifier"
    QString name;         // "data"."ai_service_name"
    QString hw;           // "data"."hardware_info"
    QString appName;      // "data"."app_display_name"
    QString address;      // "data"."address"
    QString provider;     // "<app> (<hw>@<address>)", empty without "data"
    QString version;      // "data"."version", trimmed
    QString status;       // "data"."status"; "enable" when the member is absent
    QString taskStatus;   // "data"."task_status" when it is text
    int statusCode = 0;   // "data"."status_code" when it is a number
    bool isArea = true;   // false only for "CrossLineDetection"

    // Never fails: missing members keep the defaults above. `data` receives
    // the entry's "data" object (empty when absent or not an object).
    static AiServiceInfo fromJson(const QJsonObject& element, QJsonObject& data);
};
