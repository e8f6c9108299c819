#include "search/qardunsearchcontrols.h"

#include "dataservice/zoltdataservice.h"
#include "serverdata/noticereason.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "serverautonomy/qardunautonomy.h"
#include "sessionbox/ifederatebox.h"
#include "settings/treemodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

// Empties a result list; its items go a second later, once the views that
// showed them have let go.
void dropResultsLater(QObject* owner, TreeModel* model, const QList<QArdunMetaDataItem*>& items)
{
    QTimer::singleShot(1000, owner, [items] {
        for (QArdunMetaDataItem* i : items)
            i->deleteLater();
    });
    model->removeAllRows();
}

} // namespace

// ---- result item ----

QArdunMetaDataItem::QArdunMetaDataItem(const QString& guid, const QString& channelID, const QString& deviceName,
                                       const QString& deviceType, const QString& content, qlonglong timestamp,
                                       const QString& description, QObject* parent)
    : QObject(parent), m_guid(guid), m_channelID(channelID), m_timestamp(timestamp), m_deviceName(deviceName),
      m_deviceType(deviceType), m_content(content), m_description(description)
{
}

void QArdunMetaDataItem::updateData(const QString& channelID, const QString& deviceName, const QString& deviceType,
                                    const QString& content, qlonglong timestamp, const QString& description)
{
    auto set = [this](auto& member, const auto& value, void (QArdunMetaDataItem::*signal)()) {
        if (member == value)
            return;
        member = value;
        emit(this->*signal)();
    };
    set(m_channelID, channelID, &QArdunMetaDataItem::channelIDChanged);
    set(m_deviceName, deviceName, &QArdunMetaDataItem::deviceNameChanged);
    set(m_deviceType, deviceType, &QArdunMetaDataItem::deviceTypeChanged);
    set(m_content, content, &QArdunMetaDataItem::contentChanged);
    set(m_timestamp, timestamp, &QArdunMetaDataItem::timestampChanged);
    set(m_description, description, &QArdunMetaDataItem::descriptionChanged);
}

// ---- base ----

void QArdunSearchBaseControl::setSearchStatus(SearchStatus s)
{
    if (m_searchStatus == s)
        return;
    m_searchStatus = s;
    emit searchStatusChanged();
}

void QArdunSearchBaseControl::setSmartSearchTotalCount(int n)
{
    if (m_smartSearchTotalCount == n)
        return;
    m_smartSearchTotalCount = n;
    emit smartSearchTotalCountChanged();
}

void QArdunSearchBaseControl::setSmartSearchQueryTime(qint64 secs)
{
    if (m_smartSearchQueryTime == secs)
        return;
    m_smartSearchQueryTime = secs;
    emit smartSearchQueryTimeChanged();
}

void QArdunSearchBaseControl::setSmartSearchKeyWord(const QString& text)
{
    if (m_smartSearchKeyWord == text)
        return;
    m_smartSearchKeyWord = text;
    emit smartSearchKeyWordChanged();
}

void QArdunSearchBaseControl::clearSearchParam()
{
    setSmartSearchKeyWord(QString());
    m_smartSearchLimit = 50;
    m_smartSearchTimeDiff = 0;
    m_smartSearchStartTime = 0;
    m_smartSearchEndTime = 0;
    m_smartSearchSpecifyTime = false;
    m_searchCommandID.clear();
}

void QArdunSearchBaseControl::removeAllSearchResult()
{
    setSmartSearchTotalCount(0);
    m_smartSearchReceivedCount = 0;
    m_smartSearchBeginSecs = 0;
    setSmartSearchQueryTime(0);
    setSearchStatus(NotStart);
}

// ---- licence-plate search ----

QArdunLicensePlateControl::QArdunLicensePlateControl(QObject* parent) : QArdunSearchBaseControl(parent)
{
    m_model = new TreeModel(QStringList{QStringLiteral("Name")}, this);
}

void QArdunLicensePlateControl::setIsSupported(bool on)
{
    if (m_isSupported == on)
        return;
    m_isSupported = on;
    emit isSupportedChanged();
}

int QArdunLicensePlateControl::resultCount() const
{
    return m_model->rowCount();
}

void QArdunLicensePlateControl::clearSearchParam()
{
    removeAllSearchResult();
    QArdunSearchBaseControl::clearSearchParam();
}

void QArdunLicensePlateControl::removeAllSearchResult()
{
    dropResultsLater(this, m_model, m_index.values());
    m_index.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

void QArdunLicensePlateControl::addMetaData(QString guid, QString channelID, QString deviceName, QString deviceType,
                                            QString content, qlonglong timestamp, QString description)
{
    if (QArdunMetaDataItem* known = m_index.value(guid)) {
        known->updateData(channelID, deviceName, deviceType, content, timestamp, description);
        return;
    }
    auto* item = new QArdunMetaDataItem(guid, channelID, deviceName, deviceType, content, timestamp, description, this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_model->insertRow(0, QVariant::fromValue<QObject*>(item));
    m_index.insert(guid, item);
}

QStringList QArdunLicensePlateControl::expandScope() const
{
    QStringList out;
    auto add = [&out](const QString& id) {
        if (!id.isEmpty() && !out.contains(id))
            out.append(id);
    };
    ZoltDataService* ds = ZoltDataService::instance();
    for (const QString& entry : m_resourceList) {
        if (m_resourceType == QLatin1String("Camera")) {
            add(entry);
        } else if (m_resourceType == QLatin1String("View") && ds) {
            if (QArdunView* view = ds->getViewById(entry))
                for (QArdunLayoutCell* cell : view->cells())
                    if (cell && (cell->cellType() == QArdunLayoutCell::Normal ||
                                 cell->cellType() == QArdunLayoutCell::VendorFisheye))
                        add(cell->property("channelID").toString());
        } else if (m_resourceType == QLatin1String("E-map") && ds) {
            if (QArdunEMap* map = ds->getEMapById(entry))
                for (QObject* icon : map->icons())
                    if (icon)
                        add(icon->property("channelID").toString());
        }
    }
    return out;
}

QString QArdunLicensePlateControl::queryText(const QStringList& channels) const
{
    ZoltDataService* ds = ZoltDataService::instance();
    const bool center = ds && ds->isFederate();
    QString q = QStringLiteral("?order_by=detect_time");
    if (!m_smartSearchKeyWord.isEmpty())
        // Typed by the operator: percent-encoded, so that a "&", "#" or "="
        // in it stays part of the plate instead of starting another field.
        q += QStringLiteral("&license_plate=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(m_smartSearchKeyWord)));
    if (!channels.isEmpty() && !m_resourceType.isEmpty())
        q += QStringLiteral("&guid=%1").arg(channels.join(QLatin1Char(',')));
    if (m_smartSearchSpecifyTime && m_smartSearchStartTime > 0 && m_smartSearchEndTime > m_smartSearchStartTime)
        q += QStringLiteral("&date_from=%1&date_to=%2").arg(m_smartSearchStartTime).arg(m_smartSearchEndTime);
    q += QStringLiteral("&limit=%1").arg(m_smartSearchLimit);
    if (!center && m_smartSearchReceivedCount != 0)
        q += QStringLiteral("&offset=%1").arg(m_smartSearchReceivedCount);
    return q;
}

void QArdunLicensePlateControl::queryMetaData(QString licensePlate, QDateTime start, QDateTime end,
                                              qlonglong timeDiff, bool specifyTime, QString resourceType,
                                              QStringList resourceList)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const bool center = ds && ds->isFederate();
    m_smartSearchTimeDiff = timeDiff;
    m_smartSearchSpecifyTime = specifyTime;
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchKeyWord(licensePlate);
    m_smartSearchStartTime = start.isValid() ? start.toMSecsSinceEpoch() : 0;
    m_smartSearchEndTime = end.isValid() ? end.toMSecsSinceEpoch() : 0;
    m_smartSearchLimit = center ? 20 : 99;
    m_resourceType = resourceType;
    m_resourceList = resourceList;
    const QStringList channels = expandScope();
    setSearchStatus(Searching);
    const QString q = queryText(channels);
    if (!ds)
        return;
    auto offers = [](QObject* a) {
        bool yes = false;
        if (!a || a->property("type").toInt() >= 9)
            return false;
        QMetaObject::invokeMethod(a, "isServiceSupported", Q_RETURN_ARG(bool, yes),
                                  Q_ARG(QString, QStringLiteral("license_plate_verifier")),
                                  Q_ARG(QString, QStringLiteral("license_plate_verifier")),
                                  Q_ARG(QString, QStringLiteral("query_metadata")));
        return yes;
    };
    QList<QObject*> targets;
    if (center) {
        QList<QObject*> candidates;
        if (resourceType.isEmpty()) {
            for (QObject* a : ds->autonomyObjects())
                candidates.append(a);
        } else {
            for (const QString& c : channels)
                candidates.append(ds->getAutonomyByChannelID(c));
        }
        for (QObject* a : candidates)
            if (offers(a) && !targets.contains(a))
                targets.append(a);
    } else if (QObject* a = ds->getAutonomy(QString())) {
        targets.append(a);
    }
    for (QObject* a : targets)
        QMetaObject::invokeMethod(a, "queryALPR", Q_ARG(QString, q));
}

void QArdunLicensePlateControl::queryNextMetaData()
{
    ZoltDataService* ds = ZoltDataService::instance();
    if ((ds && ds->isFederate()) || m_smartSearchReceivedCount >= m_smartSearchTotalCount)
        return;
    setSearchStatus(Searching);
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchQueryTime(0);
    queryMetaData(m_smartSearchKeyWord,
                  m_smartSearchStartTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchStartTime) : QDateTime(),
                  m_smartSearchEndTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchEndTime) : QDateTime(),
                  m_smartSearchTimeDiff, m_smartSearchSpecifyTime, m_resourceType, m_resourceList);
}

void QArdunLicensePlateControl::onReceiveMetaData(QByteArray body)
{
    if (m_smartSearchQueryTime <= 0)
        setSmartSearchQueryTime(QDateTime::currentSecsSinceEpoch() - m_smartSearchBeginSecs);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "alpr parse error at" << error.offset << ":" << error.errorString();
        qDebug().noquote() << body;
        setSearchStatus(Finished);
        return;
    }
    const QJsonObject o = doc.object();
    if (!o.isEmpty()) {
        if (!o.value(QLatin1String("success")).toBool(false)) {
            qDebug().noquote() << "ALPR return error" << o.value(QLatin1String("error_hex")).toString()
                               << o.value(QLatin1String("error_message")).toString();
        } else {
            ZoltDataService* ds = ZoltDataService::instance();
            const bool center = ds && ds->isFederate();
            m_smartSearchReceivedCount += o.value(QLatin1String("content_size")).toInt(0);
            const int total = o.value(QLatin1String("content_unlimited_size")).toInt(0);
            if (center) {
                if (total != 0)
                    setSmartSearchTotalCount(m_smartSearchTotalCount + total);
            } else {
                setSmartSearchTotalCount(total);
            }
            const QJsonArray content = o.value(QLatin1String("content")).toArray();
            for (const QJsonValue& v : content) {
                const QJsonObject r = v.toObject();
                auto s = [&r](const char* key) {
                    const QJsonValue x = r.value(QLatin1String(key));
                    return x.isDouble() ? QString::number(qint64(x.toDouble())) : x.toString();
                };
                QString detail;
                const std::pair<const char*, const char*> labels[] = {{"access", QT_TR_NOOP("Access")},
                                                                      {"detect_area", QT_TR_NOOP("Detect Area")},
                                                                      {"vehicle_direction",
                                                                       QT_TR_NOOP("Vehicle Direction")},
                                                                      {"license_plate_region", QT_TR_NOOP("Region")}};
                for (const auto& [key, label] : labels)
                    if (!s(key).isEmpty())
                        detail += tr(label) + QStringLiteral(": ") + s(key) + QStringLiteral("\r\n");
                detail += s("camera_brand") + QLatin1Char(' ') + s("source_camera");
                addMetaData(s("oid") + s("guid"), s("guid"), s("source_camera"), QStringLiteral("ALPR"),
                            s("license_plate"), qint64(r.value(QLatin1String("detect_time")).toDouble()), detail);
            }
        }
    }
    setSearchStatus(Finished);
}

// ---- metadata and bookmark search ----

QArdunMetaDataControl::QArdunMetaDataControl(bool bookmarkMode, QObject* parent)
    : QArdunSearchBaseControl(parent), m_bookmarkMode(bookmarkMode),
      m_model(new TreeModel(QStringList{QStringLiteral("Name")}, this)),
      m_store(std::make_shared<ArdunAgentData::UserAddedResource::MetaData>())
{
}

void QArdunMetaDataControl::storeMetaDataTypes(const Page& page, const QString& commandID)
{
    if (!page)
        return;
    QMutexLocker lock(&m_mutex);
    // Pages that arrive before the GUI thread takes them in are all kept.
    m_store->metadata_list.insert(m_store->metadata_list.end(), page->metadata_list.begin(),
                                  page->metadata_list.end());
    if (commandID == m_searchCommandID)
        m_store->count += page->count;
    else
        m_store->count = page->count;
}

QString QArdunMetaDataControl::createSearchCommandID()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&m_mutex);
    // Every new request, a page request too, restarts the total.
    m_store->count = 0;
    m_searchCommandID = id;
    return id;
}

void QArdunMetaDataControl::markSearchType()
{
    if (auto* manager = qobject_cast<QArdunSearchManager*>(parent()))
        manager->setSearchType(m_bookmarkMode ? QArdunSearchManager::Bookmark : QArdunSearchManager::MetaDataSearch);
}

std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000> QArdunMetaDataControl::searchRecord(int offset) const
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !ds->federateBoxRef())
        return nullptr;
    auto r = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason6000>();
    r->type = 6;
    r->action = 6000;
    r->query_kind = 1; // a search: answered as its own pages, under the box's time-out
    for (const QString& id : m_queryZudavList)
        r->zudav_id.push_back(id.toStdString());
    for (const QString& id : m_queryChannelList)
        r->guid.push_back(id.toStdString());
    if (!m_smartSearchKeyWord.isEmpty())
        r->keyword_list.push_back(m_smartSearchKeyWord.toStdString());
    r->time_diff = m_smartSearchTimeDiff;
    r->start_time = uint64_t(std::max<qint64>(0, m_smartSearchStartTime));
    r->end_time = uint64_t(std::max<qint64>(0, m_smartSearchEndTime));
    r->start = offset;
    r->limit = m_smartSearchLimit;
    return r;
}

void QArdunMetaDataControl::send(const std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason6000>& record)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box || !record)
        return;
    record->command_id = createSearchCommandID().toStdString();
    box->QueryServerData(record);
}

void QArdunMetaDataControl::dropAllResults()
{
    dropResultsLater(this, m_model, m_metaDataItemMap.values());
    m_metaDataItemMap.clear();
}

void QArdunMetaDataControl::clearSearchParam()
{
    removeAllSearchResult();
    // The command id is read by the box thread's storeMetaDataTypes.
    QMutexLocker lock(&m_mutex);
    QArdunSearchBaseControl::clearSearchParam();
}

void QArdunMetaDataControl::removeAllSearchResult()
{
    dropAllResults();
    m_queryChannelList.clear();
    m_queryZudavList.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

void QArdunMetaDataControl::addMetaData(QString guid, QString channelID, QString deviceName, QString deviceType,
                                        QString content, qlonglong timestamp, QString description)
{
    if (guid.isEmpty())
        guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_metaDataItemMap.contains(guid)) {
        qDebug() << "addMetaData error guid repeat" << guid;
        return;
    }
    auto* item = new QArdunMetaDataItem(guid, channelID, deviceName, deviceType, content, timestamp, description, this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_model->insertRow(0, QVariant::fromValue<QObject*>(item));
    m_metaDataItemMap.insert(guid, item);
}

bool QArdunMetaDataControl::removeResultByGuid(const QString& guid)
{
    QArdunMetaDataItem* item = m_metaDataItemMap.take(guid);
    if (!item)
        return false;
    m_model->removeRowByData(QVariant::fromValue<QObject*>(item));
    QTimer::singleShot(3000, item, &QObject::deleteLater);
    return true;
}

void QArdunMetaDataControl::removeMetaData(QString guid, QString channelId)
{
    qDebug() << "removeMetaData guid:" << guid;
    if (guid.isEmpty())
        return;
    if (ZoltDataService* service = ZoltDataService::instance())
        service->removeBookmark(guid, channelId);
    removeResultByGuid(guid);
}

void QArdunMetaDataControl::onBookmarkRemoved(QString channelID, QString guid)
{
    Q_UNUSED(channelID);
    if (removeResultByGuid(guid))
        qDebug() << "drop removed bookmark from search result" << guid;
}

void QArdunMetaDataControl::queryNextMetaData()
{
    if (m_smartSearchReceivedCount >= m_smartSearchTotalCount)
        return;
    auto r = searchRecord(m_smartSearchReceivedCount);
    if (!r)
        return;
    qDebug() << "queryNextMetaData" << m_smartSearchReceivedCount << "~"
             << m_smartSearchReceivedCount + m_smartSearchLimit;
    send(r);
}

void QArdunMetaDataControl::requeryMetaData()
{
    // Nothing searched yet (or cleared): nothing to repeat. A record without
    // cameras would ask the server for every camera's entries.
    if (!qobject_cast<QArdunSearchManager*>(parent()) || m_queryChannelList.isEmpty() || !searchRecord(0))
        return;
    dropAllResults();
    setSearchStatus(Searching);
    setSmartSearchTotalCount(0);
    m_smartSearchReceivedCount = 0;
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchQueryTime(0);
    // A window relative to the first search moves up to now; a specified
    // one stays; none stays none.
    if (!m_smartSearchSpecifyTime && (m_smartSearchStartTime != 0 || m_smartSearchEndTime != 0)) {
        const qint64 span = m_smartSearchEndTime - m_smartSearchStartTime;
        m_smartSearchEndTime = QDateTime::currentMSecsSinceEpoch();
        m_smartSearchStartTime = m_smartSearchEndTime - span;
    }
    auto r = searchRecord(0);
    markSearchType();
    qDebug() << "requeryMetaData keyword:" << m_smartSearchKeyWord << "ttStartTime:" << m_smartSearchStartTime
             << "ttEndTime:" << m_smartSearchEndTime << "timeDiff:" << m_smartSearchTimeDiff << "start:" << 0
             << "limit:" << m_smartSearchLimit << "m_smartSearchSpecifyTime:" << m_smartSearchSpecifyTime;
    send(r);
}

void QArdunMetaDataControl::queryLatestBookmarkInMetaData()
{
    clearSearchParam();
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunAccessRight* rights = ds ? ds->accessright() : nullptr;
    if (!ds || !ds->federateBoxRef() || !rights || !rights->hasAnyLogManagementRight()) {
        setSearchStatus(Finished);
        return;
    }
    m_queryChannelList.clear();
    m_queryZudavList.clear();
    for (QArdunChannel* ch : ds->channelTable()) {
        if (!ch || ch->isRemoved())
            continue;
        QArdunChannelRight* right = rights->getArdunChannelRight(ch->channelID());
        if (right && right->videoRight() && !m_queryChannelList.contains(ch->channelID()))
            m_queryChannelList.append(ch->channelID());
    }
    setSearchStatus(Searching);
    if (m_queryChannelList.isEmpty()) {
        setSearchStatus(Finished);
        return;
    }
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchQueryTime(0);
    m_smartSearchLimit = 50;
    m_queryZudavList = {QString::fromLatin1(kBookmarkZudavId)};
    auto r = searchRecord(0);
    if (!r) {
        setSearchStatus(Finished);
        return;
    }
    qDebug() << "queryLatestBookmarkInMetaData channels:" << m_queryChannelList.size() << "limit:" << 50;
    send(r);
}

void QArdunMetaDataControl::onNotifyMetaData()
{
    using MetaDataObj = ArdunAgentData::UserAddedResource::MetaData::MetaDataObj;
    std::vector<std::shared_ptr<MetaDataObj>> records;
    int count = 0;
    {
        QMutexLocker lock(&m_mutex);
        records.swap(m_store->metadata_list);
        count = m_store->count;
    }
    if (records.empty()) {
        setSearchStatus(Finished);
        return;
    }
    if (!records.front()) {
        qDebug() << "onNotifyMetaData error first data is null";
        return;
    }
    if (m_smartSearchQueryTime <= 0)
        setSmartSearchQueryTime(QDateTime::currentSecsSinceEpoch() - m_smartSearchBeginSecs);
    m_smartSearchReceivedCount += int(records.size());
    setSearchStatus(Finished);
    for (const auto& rec : records) {
        if (!rec)
            continue;
        const bool bookmark = rec->type == "BOOKMARK";
        const QString content = QString::fromStdString(bookmark ? rec->Name : rec->Description);
        const QString description = bookmark ? QString::fromStdString(rec->Description) : QString();
        const QString oid = QString::fromStdString(rec->oid);
        // Server times are seconds; the results hold milliseconds.
        const qint64 ms = rec->utc_time == MetaDataObj::kNoTime ? 0 : qint64(rec->utc_time) * 1000;
        for (const auto& ch : rec->channel_guid_list) {
            if (!ch)
                continue;
            const QString channel = QString::fromStdString(ch->guid);
            if (rec->retrive == 0 || rec->retrive == 2 || rec->retrive == -1) {
                if (QArdunMetaDataItem* known = m_metaDataItemMap.value(oid))
                    known->updateData(channel, QString::fromStdString(rec->zudav_name),
                                      QString::fromStdString(rec->type), content, ms, description);
                else
                    addMetaData(oid, channel, QString::fromStdString(rec->zudav_name),
                                QString::fromStdString(rec->type), content, ms, description);
            } else if (rec->retrive == 1) {
                if (QArdunMetaDataItem* known = m_metaDataItemMap.take(oid)) {
                    m_model->removeRowByData(QVariant::fromValue<QObject*>(known));
                    known->deleteLater();
                }
            }
        }
    }
    setSmartSearchTotalCount(count);
    qDebug() << "onNotifyMetaData" << m_smartSearchReceivedCount << "/" << m_smartSearchTotalCount;
}

// ---- metadata types ----

QList<QArdunMetaDataType*> QArdunMetaDataControl::metaDataTypes(const QString& autonomyID) const
{
    return m_types.value(autonomyID);
}

QStringList QArdunMetaDataControl::getMetaDataTypeList(QString autonomyID) const
{
    QStringList names;
    for (QArdunMetaDataType* t : m_types.value(autonomyID))
        names.append(t->zudavName());
    return names;
}

void QArdunMetaDataControl::setMetaDataTypeReady(bool on)
{
    if (m_metaDataTypeReady == on)
        return;
    m_metaDataTypeReady = on;
    emit metaDataTypeReadyChanged();
}

void QArdunMetaDataControl::storeMetaDataTypes(const QString& autonomyID, const QVariantList& types)
{
    QMutexLocker lock(&m_mutex);
    m_storedTypes.insert(autonomyID, types);
}

void QArdunMetaDataControl::queryMetaDataType(QString autonomySn)
{
    setMetaDataTypeReady(false);
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || ds->isFederate())
        return;
    const FederateBoxRef box = ds->federateBoxRef();
    if (!box)
        return;
    auto r = std::make_shared<ArdunAgentData::NoticeReason::NoticeReason6000>();
    r->type = 6;
    r->action = 6001;
    r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The server id travels with the request only where the box serves several servers.
    Q_UNUSED(autonomySn);
    box->QueryServerData(r);
}

void QArdunMetaDataControl::onNotifyMetaDataType(QString autonomyID)
{
    QVariantList types;
    {
        QMutexLocker lock(&m_mutex);
        types = m_storedTypes.take(autonomyID);
    }
    QList<QArdunMetaDataType*>& list = m_types[autonomyID];
    for (QArdunMetaDataType* t : std::as_const(list))
        t->deleteLater();
    list.clear();
    for (const QVariant& v : types) {
        const QVariantMap m = v.toMap();
        auto* t = new QArdunMetaDataType(m.value(QStringLiteral("type")).toString(),
                                         m.value(QStringLiteral("zudav_id")).toString(),
                                         m.value(QStringLiteral("zudav_name")).toString(), this);
        QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
        list.append(t);
    }
    emit metaDataSourceListChanged();
    setMetaDataTypeReady(true);
}

void QArdunVendraMetaDataControl::queryMetaDataColumn(QString autonomySn)
{
    qDebug().noquote() << "queryMetaDataColumn" << autonomySn;
    m_asked.append(autonomySn);
}

// ---- manager ----

QArdunSearchManager::QArdunSearchManager(QObject* parent)
    : QObject(parent), m_metaData(new QArdunMetaDataControl(false, this)),
      m_bookmark(new QArdunMetaDataControl(true, this)), m_face(new QArdunFaceSearchControl(this)),
      m_vd(new QArdunVendraMetaDataControl(this)), m_plate(new QArdunLicensePlateControl(this))
{
    for (QObject* c : {static_cast<QObject*>(m_metaData), static_cast<QObject*>(m_bookmark),
                       static_cast<QObject*>(m_face), static_cast<QObject*>(m_vd), static_cast<QObject*>(m_plate)})
        QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
}

void QArdunSearchManager::init()
{
    m_metaData->queryMetaDataType(QString());
    ZoltDataService* ds = ZoltDataService::instance();
    if (ds && ds->isServiceSupported(QStringLiteral("vendra"), QStringLiteral("vendra"), QStringLiteral("logistics")))
        m_vd->queryMetaDataColumn(QString());
}

void QArdunSearchManager::setSearchType(SearchType t)
{
    if (m_searchType == t)
        return;
    m_searchType = t;
    emit searchTypeChanged();
}
