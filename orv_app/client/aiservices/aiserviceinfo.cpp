#include "aiserviceinfo.h"

AiServiceInfo AiServiceInfo::fromJson(const QJsonObject& element, QJsonObject& data)
{
    AiServiceInfo info;
    info.subject = element.value(QLatin1String("subj_name")).toString();
    info.type = element.value(QLatin1String("type")).toString();
    info.channelID = element.value(QLatin1String("channel_guid")).toString();
    info.isArea = info.type != QLatin1String("CrossLineDetection");
    data = element.value(QLatin1String("data")).toObject();
    if (data.isEmpty()) {
        return info;
    }
    info.taskID = data.value(QLatin1String("optional_identifier")).toString();
    info.name = data.value(QLatin1String("ai_service_name")).toString();
    info.hw = data.value(QLatin1String("hardware_info")).toString();
    info.appName = data.value(QLatin1String("app_display_name")).toString();
    info.address = data.value(QLatin1String("address")).toString();
    info.version = data.value(QLatin1String("version")).toString().trimmed();
    info.status = data.contains(QLatin1String("status")) ? data.value(QLatin1String("status")).toString()
                                                         : QStringLiteral("enable");
    const QJsonValue task = data.value(QLatin1String("task_status"));
    if (task.isString())
        info.taskStatus = task.toString();
    const QJsonValue code = data.value(QLatin1String("status_code"));
    if (code.isDouble())
        info.statusCode = code.toInt();
    // One pass, so a '%' inside a value is never read as a placeholder.
    info.provider = QStringLiteral("%1 (%2@%3)").arg(info.appName, info.hw, info.address);
    return info;
}
