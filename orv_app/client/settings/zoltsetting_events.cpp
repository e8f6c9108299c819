// Which server events the live event list shows: the operator's per-profile
// event settings document and the rules read from it.

#include "settings/zoltsetting.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kEventSettingTable = QStringLiteral("eventSetting");
// Differs from the constant above by one letter: the MultiCh pair uses this one, the EventSetting
// pair the other, so a swap would compile and read the wrong table.
const QString kEventsSettingTable = QStringLiteral("setting");

QString storedDocument(const QString& table, const QString& key)
{
    GlobalData* gd = GlobalData::instance();
    const QString value = gd && gd->isLocalDatabaseOpen() ? gd->readKeyValue(table, key) : QString();
    // A closed database, an absent key and an empty value all come back as "{}", which
    // setEventEnabledRule accepts as an object without rules.
    return value.isEmpty() ? QStringLiteral("{}") : value;
}

void storeDocument(const QString& table, const QString& key, const QString& value)
{
    if (GlobalData* gd = GlobalData::instance())
        gd->writeKeyValue(table, key, value);
}
} // namespace

QString ZoltSetting::loadEventSettingJSON(const QString& key)
{
    return storedDocument(kEventSettingTable, key);
}

void ZoltSetting::saveEventSettingJSON(const QString& key, const QString& value)
{
    storeDocument(kEventSettingTable, key, value);
}

QString ZoltSetting::loadMultiChSettingJSON(const QString& key)
{
    return storedDocument(kEventsSettingTable, key);
}

void ZoltSetting::saveMultiChSettingJSON(const QString& key, const QString& value)
{
    storeDocument(kEventsSettingTable, key, value);
}

void ZoltSetting::setEventEnabledRule(const QString& map)
{
    const QJsonDocument doc = QJsonDocument::fromJson(map.toUtf8());
    // Returning here keeps the rules already in force, since the member is replaced only after the
    // whole document has been read.
    if (!doc.isObject()) {
        qWarning() << "invalid json format for event setting!";
        return;
    }
    QMap<QString, QMap<QString, bool>> rules;
    const QJsonObject classes = doc.object();
    for (auto c = classes.begin(); c != classes.end(); ++c) {
        QMap<QString, bool>& channels = rules[c.key()];
        const QJsonObject entries = c.value().toObject();
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            const QJsonObject entry = e.value().toObject();
            // An empty entry makes no rule, so the channel falls back to "all"; a non-empty one
            // without a boolean "display" hides the event.
            if (entry.isEmpty())
                continue;
            channels.insert(e.key(), entry.value(QStringLiteral("display")).toBool(false));
        }
    }
    m_eventEnabledRules = rules;
}

bool ZoltSetting::isEventEnabled(int eventType, const QString& channelId) const
{
    // The upper 16 bits, as lowercase hex without padding, must match the document's key:
    // 0x001A0003 gives "1a".
    const QString eventClass = QString::number(eventType >> 16, 16);
    const auto rule = m_eventEnabledRules.constFind(eventClass);
    if (rule == m_eventEnabledRules.cend())
        return true;
    // The channel's own rule wins over "all", and an event with neither is shown.
    const auto own = rule->constFind(channelId);
    if (own != rule->cend())
        return *own;
    return rule->value(QStringLiteral("all"), true);
}
