// Camera lists by capability: the capability cache turned into the nodes the
// rule editor offers for one event or action type (cameras with their alarm
// inputs and outputs, digital inputs and outputs of no camera), sorted by
// channel number, and the check whether any of several keys lists anything.
// Memory only: nothing here sends a request or fails.
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

QVariantMap capabilityNode(const QString& guid, const QString& name, const QString& type, bool manual = false,
                           const QVariantMap& metadata = {}, const QVariantList& children = {})
{
    return QVariantMap{{"guid", guid},         {"name", name},         {"type", type},
                       {"disabled", false},    {"manual", manual},     {"metadata", metadata},
                       {"children", children}};
}

// A guid entry: a non-empty string, or an object's non-empty member guid.
QString entryGuid(const QJsonValue& e)
{
    if (e.isString())
        return e.toString();
    if (e.isObject())
        return e.toObject().value(QLatin1String("guid")).toString();
    return QString();
}

void collectEntries(const QJsonArray& entries, QSet<QString>& out)
{
    for (const QJsonValue& e : entries) {
        const QString g = entryGuid(e);
        if (!g.isEmpty())
            out.insert(g);
    }
}

// The guids one capability value lists: an object's guids array, or an
// array of entries and of objects carrying a guids array.
QSet<QString> collectGuids(const QJsonValue& value)
{
    QSet<QString> out;
    if (value.isObject()) {
        collectEntries(value.toObject().value(QLatin1String("guids")).toArray(), out);
    } else if (value.isArray()) {
        for (const QJsonValue& e : value.toArray()) {
            if (e.isObject() && e.toObject().contains(QLatin1String("guids")))
                collectEntries(e.toObject().value(QLatin1String("guids")).toArray(), out);
            else
                collectEntries(QJsonArray{e}, out);
        }
    }
    return out;
}

QString hexIndex(int index)
{
    return QString::number(index, 16);
}

QVariantMap alarmInputSubNode(const QString& camera, int m, const QString& status)
{
    QVariantMap metadata{{"index", m}};
    if (!status.isEmpty())
        metadata.insert(QStringLiteral("status"), status);
    return capabilityNode(camera + hexIndex(m), QStringLiteral("Alarm Input %1").arg(m + 1),
                          QStringLiteral("alarm_input"), false, metadata);
}

// An alarm input entry: a guid string, or {guid, status}.
void alarmInputEntry(const QJsonValue& e, QString& guid, QString& status)
{
    guid = entryGuid(e);
    status = e.isObject() ? e.toObject().value(QLatin1String("status")).toString() : QString();
}

} // namespace

QVariantList ZoltDataService::getCamerasByCapability(QString capType)
{
    // The camera name table, afresh on every call.
    QHash<QString, QString> names;
    QStringList cameraIds;
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        names.insert(it.key(), it.value() ? it.value()->displayName() : it.key());
        cameraIds.append(it.key());
    }
    const QJsonObject& cache = m_capabilities.cache;
    if (cache.isEmpty())
        return {};
    auto nameOf = [&names](const QString& guid) { return names.value(guid, guid); };
    auto camera = [&](const QString& guid, bool manual = false, const QVariantMap& metadata = {},
                      const QVariantList& children = {}) {
        return capabilityNode(guid, nameOf(guid), QStringLiteral("camera"), manual, metadata, children);
    };

    QVariantList nodes;
    static const QHash<QString, QString> kDigitalLabels{{QStringLiteral("digital_input"), QStringLiteral("Digital Input")},
                                                        {QStringLiteral("digital_output"), QStringLiteral("Digital Output")},
                                                        {QStringLiteral("relay_output"), QStringLiteral("Relay Output")}};
    if (capType == QLatin1String("event_recording") || capType == QLatin1String("camera_failure")) {
        for (const QString& id : std::as_const(cameraIds))
            nodes.append(camera(id));
    } else if (capType == QLatin1String("alarm_output")) {
        for (const QJsonValue& v : cache.value(capType).toArray()) {
            const QJsonObject e = v.toObject();
            const QJsonArray outputs = e.value(QLatin1String("output_type")).toArray();
            const QString guid = e.value(QLatin1String("guid")).toString();
            if (outputs.isEmpty() || guid.isEmpty())
                continue;
            QVariantList children;
            for (const QJsonValue& o : outputs) {
                const int index = o.toObject().value(QLatin1String("index")).toInt(0);
                const int type = o.toObject().value(QLatin1String("type")).toInt(0);
                children.append(capabilityNode(guid + hexIndex(index), QStringLiteral("Alarm Output %1").arg(index + 1),
                                               QStringLiteral("alarm_output"), false,
                                               QVariantMap{{"outputType", type}, {"index", index}}));
            }
            nodes.append(camera(guid, false, {}, children));
        }
    } else if (capType == QLatin1String("camera_motion")) {
        const QSet<QString> orv = collectGuids(cache.value(QLatin1String("orv_motion")));
        const QSet<QString> all = collectGuids(cache.value(capType)) | orv;
        for (const QString& g : all)
            nodes.append(camera(g, false, QVariantMap{{"orvMotion", orv.contains(g)}}));
    } else if (capType == QLatin1String("cameraControl")) {
        struct Presets {
            bool support = false;
            QVariantList points;
        };
        QHash<QString, Presets> listed;
        const QJsonArray first = cache.value(capType).toArray().at(0).toObject().value(QLatin1String("guids")).toArray();
        for (const QJsonValue& v : first) {
            const QJsonObject e = v.toObject();
            const QString g = e.value(QLatin1String("guid")).toString();
            if (g.isEmpty())
                continue;
            Presets p;
            p.support = e.value(QLatin1String("support_preset_points")).toBool();
            for (const QJsonValue& pv : e.value(QLatin1String("preset_points")).toArray()) {
                const QJsonObject preset = pv.toObject();
                p.points.append(QVariantMap{
                    {"name", preset.value(QLatin1String("name")).toString()},
                    {"token", QString::number(preset.value(QLatin1String("index")).toInt(0))}});
            }
            listed.insert(g, p); // a camera listed twice keeps its last listing
        }
        for (const QString& id : std::as_const(cameraIds)) {
            const auto it = listed.constFind(id);
            const bool support = it != listed.cend() && it->support;
            QVariantMap metadata{{"supportPresetPoints", support}};
            if (support)
                metadata.insert(QStringLiteral("presetPoints"), it->points);
            nodes.append(camera(id, false, metadata));
        }
    } else if (capType == QLatin1String("alarm_input")) {
        QStringList order;
        QHash<QString, QVariantList> children;
        const QJsonArray inputs = cache.value(capType).toArray();
        for (int m = 0; m < inputs.size(); ++m) {
            for (const QJsonValue& e : inputs.at(m).toObject().value(QLatin1String("guids")).toArray()) {
                QString guid, status;
                alarmInputEntry(e, guid, status);
                if (guid.isEmpty())
                    continue;
                if (!children.contains(guid))
                    order.append(guid);
                children[guid].append(alarmInputSubNode(guid, m, status));
            }
        }
        for (const QString& g : std::as_const(order))
            nodes.append(camera(g, false, {}, children.value(g)));
    } else if (capType.startsWith(QLatin1String("alarm_input_"))) {
        bool ok = false;
        int n = capType.mid(int(qstrlen("alarm_input_"))).toInt(&ok, 10);
        if (!ok)
            n = 0;
        const QJsonArray inputs = cache.value(QLatin1String("alarm_input")).toArray();
        if (n >= 0 && n < inputs.size()) {
            for (const QJsonValue& e : inputs.at(n).toObject().value(QLatin1String("guids")).toArray()) {
                QString guid, status;
                alarmInputEntry(e, guid, status);
                if (!guid.isEmpty())
                    nodes.append(camera(guid, false, {}, QVariantList{alarmInputSubNode(guid, n, status)}));
            }
        }
    } else if (kDigitalLabels.contains(capType)) {
        const QString label = kDigitalLabels.value(capType);
        for (const QJsonValue& e : cache.value(capType).toArray()) {
            int n = -1;
            if (e.isObject()) {
                n = e.toObject().value(QLatin1String("index")).toInt(-1);
            } else if (e.isDouble()) {
                n = e.toInt(-1);
            } else if (e.isString()) {
                bool ok = false;
                const int v = e.toString().toInt(&ok, 10);
                n = ok ? v - 1 : -1;
            } else {
                continue;
            }
            if (n < 0)
                continue;
            nodes.append(capabilityNode(QStringLiteral("%1_%2").arg(capType).arg(n),
                                        QStringLiteral("%1 %2").arg(label).arg(n + 1), capType, false,
                                        QVariantMap{{"index", n}}));
        }
    } else {
        const QSet<QString> manual = collectGuids(cache.value(capType + QLatin1String("_manual")));
        const QSet<QString> all = collectGuids(cache.value(capType)) | manual;
        for (const QString& g : all)
            nodes.append(camera(g, manual.contains(g)));
    }

    // Channel numbering first; equal numbers (and nodes of no channel) by guid.
    auto keyOf = [this](const QVariant& node) {
        const QString guid = node.toMap().value(QStringLiteral("guid")).toString();
        const QArdunChannel* ch = m_channelTable.value(guid);
        return std::make_pair(ch ? ch->channelIndex() : INT_MAX, guid);
    };
    std::vector<std::pair<std::pair<int, QString>, QVariant>> keyed;
    keyed.reserve(size_t(nodes.size()));
    for (const QVariant& n : std::as_const(nodes))
        keyed.emplace_back(keyOf(n), n);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList out;
    out.reserve(qsizetype(keyed.size()));
    for (auto& k : keyed)
        out.append(std::move(k.second));
    return out;
}

bool ZoltDataService::hasCapabilityCamera(QString capKeys)
{
    if (capKeys.isEmpty())
        return true;
    const QJsonObject& cache = m_capabilities.cache;
    // Nothing is greyed out while capabilities are not loaded.
    if (cache.isEmpty())
        return true;
    const QStringList parts = capKeys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString key = raw.trimmed();
        const QJsonValue v = cache.value(key);
        if (key == QLatin1String("alarm_input")) {
            if (!v.isArray())
                continue;
            for (const QJsonValue& e : v.toArray())
                if (!e.toObject().value(QLatin1String("guids")).toArray().isEmpty())
                    return true;
            continue;
        }
        if (v.isObject() && !v.toObject().value(QLatin1String("guids")).toArray().isEmpty())
            return true;
        if (v.isArray() && !v.toArray().isEmpty())
            return true;
    }
    return false;
}
