/*
 * Runs the client's licence-plate, metadata and bookmark searches and holds the manager that owns
 * one control per kind of search. A query saves its parameters in the shared base, resolves the
 * chosen cameras, views or maps to channel ids, and goes out as query text to servers or as a
 * record to the session box. Replies become items in a tree model, with an index by guid beside
 * it. The received count is the offset of the next page, so a new search must start from cleared
 * results. Metadata pages are stored under a mutex and turned into items later.
 */
#include "search/qardunsearchcontrols.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunvendrametadata.h"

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

#include <algorithm>

namespace {

// Empties a result list; its items go a second later, once the views that
// showed them have let go.
void dropResultsLater(QObject* owner, TreeModel* model, const QList<QArdunMetaDataItem*>& items)
{
    // The list is captured by value because the callers clear their index right after this call.
    // With the owner as context, nothing fires once the owner is gone; the items are its children
    // and go with it.
    QTimer::singleShot(1000, owner, [items] {
        for (QArdunMetaDataItem* i : items)
            i->deleteLater();
    });
    model->removeAllRows();
}

} // namespace

// ---- result item ----

namespace {
QArdunMetaDataItem::Clock& itemClock()
{
    static QArdunMetaDataItem::Clock clock;
    return clock;
}
} // namespace

QArdunMetaDataItem::QArdunMetaDataItem(const QString& guid, const QString& channelID, const QString& deviceName,
                                       const QString& deviceType, const QString& content, qlonglong timestamp,
                                       const QString& description, QObject* parent)
    : QObject(parent), m_guid(guid), m_channelID(channelID), m_timestamp(timestamp), m_deviceName(deviceName),
      m_deviceType(deviceType), m_content(content), m_description(description)
{
}

// Replaces the time source of all items at once; an empty clock brings back the system time. No
// signal goes out, so a text already shown changes only when it is read again.
void QArdunMetaDataItem::setClock(Clock clock)
{
    itemClock() = std::move(clock);
}

void QArdunMetaDataItem::setChannelID(const QString& id)
{
    if (m_channelID == id)
        return;
    m_channelID = id;
    emit channelIDChanged();
}

// Words the age of the result, worked out at each read from the clock and m_timestamp, both in
// milliseconds. The limits are whole seconds: 599 s gives "Just now", 600 s "10mins ago", 7300 s
// "2hrs ago", and 86400 s up to 172799 s the time of day after "Yesterday". A timestamp ahead of
// the clock gives a negative age and so also "Just now".
QString QArdunMetaDataItem::timetext() const
{
    const Clock& clock = itemClock();
    const qint64 now = clock ? clock() : QDateTime::currentMSecsSinceEpoch();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(m_timestamp);
    const qint64 s = (now - m_timestamp) / 1000;
    if (s < 600)
        return tr("Just now");
    if (s < 3600)
        return tr("%1mins ago").arg(s / 60);
    if (s < 86400)
        return tr("%1hrs ago").arg(s / 3600);
    if (s < 172800)
        return tr("Yesterday %1").arg(t.toString(QStringLiteral("hh:mm:ss")));
    return t.toString(QStringLiteral("yyyy/MM hh:mm:ss"));
}

// Updates the item in place, so its row and the pointers held by views stay valid. Each field
// signals only on a real change, the timestamp through the text derived from it. The guid is left
// out because the controls index the item by it.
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
    set(m_timestamp, timestamp, &QArdunMetaDataItem::timetextChanged);
    set(m_description, description, &QArdunMetaDataItem::descriptionChanged);
}

// ---- scope tree entry ----

namespace {
// Shared body of the setters below. The member is written before the signal, so a slot that reads
// the property back sees the new value. T is deduced from member and value alike, so both must
// have the same type.
template <typename T>
void assign(QArdunMetaDataResource* self, T& member, const T& value, void (QArdunMetaDataResource::*signal)())
{
    if (member == value)
        return;
    member = value;
    emit(self->*signal)();
}
} // namespace

void QArdunMetaDataResource::setResourceType(const QString& v)
{
    assign(this, m_resourceType, v, &QArdunMetaDataResource::resourceTypeChanged);
}
void QArdunMetaDataResource::setResourceID(const QString& v)
{
    assign(this, m_resourceID, v, &QArdunMetaDataResource::resourceIDChanged);
}
void QArdunMetaDataResource::setResourceName(const QString& v)
{
    assign(this, m_resourceName, v, &QArdunMetaDataResource::resourceNameChanged);
}
void QArdunMetaDataResource::setChecked(bool v)
{
    assign(this, m_checked, v, &QArdunMetaDataResource::checkedChanged);
}
void QArdunMetaDataResource::setExpanded(bool v)
{
    assign(this, m_expanded, v, &QArdunMetaDataResource::expandedChanged);
}

// ---- base ----

void QArdunSearchBaseControl::setSearchStatus(SearchStatus s)
{
    // Listeners hear of changes only. A search that ends at once therefore passes through
    // Searching first, so that even a control already Finished gives a signal.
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

// Puts the parameters back to their defaults, with 0 as the start and end meaning no time limit.
// Results and counts stay untouched here; the plate and metadata controls remove those first in
// their overrides.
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

// Resets counts and timing but not the parameters. The received count matters most: as the offset
// of the next page, a leftover value would make a new search skip its first results.
void QArdunSearchBaseControl::removeAllSearchResult()
{
    setSmartSearchTotalCount(0);
    m_smartSearchReceivedCount = 0;
    setSearchStatus(NotStart);
    m_smartSearchBeginSecs = 0;
    setSmartSearchQueryTime(0);
}

QByteArray QArdunSearchBaseControl::createSearchCommandID()
{
    m_searchCommandID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return m_searchCommandID.toUtf8();
}

// Only the status changes; the command id, the counts and the results so far stay as they are.
void QArdunSearchBaseControl::userCancelSearch()
{
    setSearchStatus(Finished);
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

// The index is read before it is cleared, because its values are the items to delete; clearing
// first would leave them alive until the control itself goes.
void QArdunLicensePlateControl::removeAllSearchResult()
{
    dropResultsLater(this, m_model, m_index.values());
    m_index.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

// The guid is the identity: a known one updates its item where it stands, a new one goes in at row
// 0, so the latest arrival is on top. Model and index must hold the same items, since removal
// finds the item in the index and then its row by value.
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

// Turns the chosen scope into channel ids in the order first met, dropping empty and repeated
// ones. Camera entries already are channel ids; a view gives the channels of its normal and
// vendor-fisheye cells, a map those of its icons. Without the data service, views and maps add
// nothing.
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

// Adds each optional field only when it has a value. The second page for plate "AB&1" from a
// single server, with no scope or time range, reads
// "?order_by=detect_time&license_plate=AB%261&limit=99&offset=99". A time range goes in only if it
// was specified and ends after it starts. Federate mode sends no offset: the received count there
// adds up several servers' answers and is no position in any one of them.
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

// Saves the arguments as the search's parameters, then sends the query text to each server
// concerned. The received count is not touched: queryNextMetaData relies on that to get the
// following page through this same method, and a new search needs the count cleared beforehand.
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
    // Tells whether a server can take the plate query. Null counts as no, since a channel's server
    // may not be found. The method is called by name, and yes keeps its false when that call
    // cannot be made.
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
        // Cameras can share a server, so candidates can repeat. Each server is asked once; a
        // second answer would be added to the federate total again.
        for (QObject* a : candidates)
            if (offers(a) && !targets.contains(a))
                targets.append(a);
    } else if (QObject* a = ds->getAutonomy(QString())) {
        targets.append(a);
    }
    for (QObject* a : targets)
        QMetaObject::invokeMethod(a, "queryALPR", Q_ARG(QString, q));
}

// Asks for the page after the results received so far; federate mode has no such paging. With 250
// in total and 99 received, the query carries offset=99, the next one offset=198, and that last
// page brings the remaining 52.
void QArdunLicensePlateControl::queryNextMetaData()
{
    ZoltDataService* ds = ZoltDataService::instance();
    if ((ds && ds->isFederate()) || m_smartSearchReceivedCount >= m_smartSearchTotalCount)
        return;
    setSearchStatus(Searching);
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchQueryTime(0);
    // A stored 0 is passed as an invalid QDateTime, which queryMetaData turns back into 0, so no
    // limit stays no limit.
    queryMetaData(m_smartSearchKeyWord,
                  m_smartSearchStartTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchStartTime) : QDateTime(),
                  m_smartSearchEndTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchEndTime) : QDateTime(),
                  m_smartSearchTimeDiff, m_smartSearchSpecifyTime, m_resourceType, m_resourceList);
}

// Takes one result out of the list, with no request to a server. It leaves the index at once, so a
// later reply with this guid makes a fresh item instead of updating one about to be deleted.
void QArdunLicensePlateControl::removeMetaData(QString guid)
{
    qDebug() << "remove alpr guid:" << guid;
    QArdunMetaDataItem* item = m_index.take(guid);
    if (!item)
        return;
    m_model->removeRowByData(QVariant::fromValue<QObject*>(item));
    QTimer::singleShot(3000, item, &QObject::deleteLater);
}

// Repeats the search from its first page with the saved parameters and scope, unless one is
// running. The received count must be 0 before the query, or queryText would send the old count as
// the offset.
void QArdunLicensePlateControl::requeryMetaData()
{
    if (m_searchStatus == Searching)
        return;
    dropResultsLater(this, m_model, m_index.values());
    m_index.clear();
    setSearchStatus(Searching);
    setSmartSearchTotalCount(0);
    m_smartSearchReceivedCount = 0;
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    setSmartSearchQueryTime(0);
    queryMetaData(m_smartSearchKeyWord,
                  m_smartSearchStartTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchStartTime) : QDateTime(),
                  m_smartSearchEndTime > 0 ? QDateTime::fromMSecsSinceEpoch(m_smartSearchEndTime) : QDateTime(),
                  m_smartSearchTimeDiff, m_smartSearchSpecifyTime, m_resourceType, m_resourceList);
}

// Takes in one server reply: times it, adds up the counts, and adds or updates an item for each
// record. The status becomes Finished on every path, parse errors and reported failures included,
// since requeryMetaData refuses to run while it is Searching.
void QArdunLicensePlateControl::onReceiveMetaData(QByteArray body)
{
    // The first reply after a reset sets the time and later ones leave it. A reply within the same
    // second gives 0, so the next one measures again.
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
            // In federate mode each server reports its own total, so they are summed: 30 and 12
            // make 42. From a single server the value is taken as it is, since summing would count
            // the same total again with every page.
            if (center) {
                if (total != 0)
                    setSmartSearchTotalCount(m_smartSearchTotalCount + total);
            } else {
                setSmartSearchTotalCount(total);
            }
            const QJsonArray content = o.value(QLatin1String("content")).toArray();
            for (const QJsonValue& v : content) {
                const QJsonObject r = v.toObject();
                // Reads a string or number field as text. Numbers go through qint64, so 17 reads
                // "17" with no decimals; a missing field gives an empty string.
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
                // The key joins the record's oid with its guid, so equal oids under different
                // guids stay apart: oid 17 with guid c1 becomes "17c1". A record that arrives
                // twice gives the same key and only updates its item.
                addMetaData(s("oid") + s("guid"), s("guid"), s("source_camera"), QStringLiteral("ALPR"),
                            s("license_plate"), qint64(r.value(QLatin1String("detect_time")).toDouble()), detail);
            }
        }
    }
    setSearchStatus(Finished);
}

// ---- metadata and bookmark search ----

namespace {
using NoticeRecord = ArdunAgentData::NoticeReason::NoticeReason6000;

bool localMultiServer()
{
    ZoltDataService* ds = ZoltDataService::instance();
    return ds && ds->inLocalMultiServerMode();
}

// A search request (type 6, action 6000, marked as a client search).
std::shared_ptr<NoticeRecord> newSearchRecord()
{
    auto r = std::make_shared<NoticeRecord>();
    r->type = 6;
    r->action = 6000;
    r->query_kind = 1; // a search: answered as its own pages, under the box's time-out
    return r;
}

void fillList(std::vector<std::string>& out, const QStringList& in)
{
    for (const QString& s : in)
        out.push_back(s.toStdString());
}

// Backslashes doubled, then each double quote preceded by three backslashes:
// the server embeds the keyword in a quoted expression.
QString escapeKeyword(QString keyword)
{
    // Backslashes must come first, because the quote step adds some that must not be doubled
    // again. The keyword a\b becomes a\\b, and 5"x becomes 5\\\"x.
    keyword.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    keyword.replace(QLatin1String("\""), QLatin1String("\\\\\\\""));
    return keyword;
}
} // namespace

QArdunMetaDataControl::QArdunMetaDataControl(bool bookmarkMode, QObject* parent)
    : QArdunSearchBaseControl(parent), m_bookmarkMode(bookmarkMode),
      m_model(new TreeModel(QStringList{QStringLiteral("Name")}, this)),
      m_metaDataResourceModel(new TreeModel(QStringList{QStringLiteral("Name")}, this)),
      m_metaDataStore(std::make_shared<ArdunAgentData::UserAddedResource::MetaData>())
{
    QQmlEngine::setObjectOwnership(m_metaDataResourceModel, QQmlEngine::CppOwnership);
    // With the default connection type, an emit from another thread is queued to the thread this
    // object lives in, so the slot changes the models there and not on the emitting thread.
    connect(this, &QArdunMetaDataControl::notifyMetaData, this, &QArdunMetaDataControl::onNotifyMetaData);
}

// The metadata types have no parent and belong to these lists alone, per server or common. The
// resource tree is cleared while its model, a child object, still exists.
QArdunMetaDataControl::~QArdunMetaDataControl()
{
    clearResourceTree();
    qDeleteAll(m_metaDataTypes);
    for (ServerMetaDataState& state : m_serverMetaData)
        qDeleteAll(state.types);
}

void QArdunMetaDataControl::setCurrentAutonomyGUID(const QString& id)
{
    if (m_currentAutonomyGUID == id)
        return;
    m_currentAutonomyGUID = id;
    emit currentAutonomyGUIDChanged();
}

// Gives one server's store in local multi-server mode, creating its state on first use, otherwise
// the common store. Callers such as storeMetaDataTypes already hold m_mutex when it is locked
// again here, so the mutex has to be recursive. The returned pointer outlives this lock, so the
// contents may be touched only while the caller holds m_mutex.
QArdunMetaDataControl::Store QArdunMetaDataControl::metaDataTypesFor(const QString& serverID)
{
    QMutexLocker lock(&m_mutex);
    if (localMultiServer() && !serverID.isEmpty())
        return m_serverMetaData[serverID].store;
    return m_metaDataStore;
}

// Keeps one page until onNotifyMetaData takes it. Under the current command id the page's count is
// added to the total, so counts of 20 and 5 make 25 after createSearchCommandID has set it to 0;
// under any other id the count replaces the total.
void QArdunMetaDataControl::storeMetaDataTypes(const Page& page, const QString& commandID, const QString& serverID)
{
    if (!page)
        return;
    QMutexLocker lock(&m_mutex);
    const Store store = metaDataTypesFor(serverID);
    // Pages that arrive before the GUI thread takes them in are all kept.
    store->metadata_list.insert(store->metadata_list.end(), page->metadata_list.begin(), page->metadata_list.end());
    if (commandID == m_searchCommandID)
        store->count += page->count;
    else
        store->count = page->count;
}

// Resets the total and issues the id under one lock, so no page can be stored between the two
// steps and be counted towards the wrong request.
QByteArray QArdunMetaDataControl::createSearchCommandID()
{
    QMutexLocker lock(&m_mutex);
    // Every new request, a page request too, restarts the total.
    metaDataTypesFor(m_currentAutonomyGUID)->count = 0;
    return QArdunSearchBaseControl::createSearchCommandID();
}

// The metadata and the bookmark control share this class, and m_bookmarkMode decides which type
// the manager is told. Without a manager as parent nothing is marked.
void QArdunMetaDataControl::markSearchType()
{
    if (auto* manager = qobject_cast<QArdunSearchManager*>(parent()))
        manager->setSearchType(m_bookmarkMode ? QArdunSearchManager::Bookmark : QArdunSearchManager::MetaDataSearch);
}

// Fills a request from the saved parameters and the lists already resolved, with offset as the
// first result wanted. Null means there is no session box, so requeryMetaData also uses it as a
// test.
std::shared_ptr<NoticeRecord> QArdunMetaDataControl::searchRecord(int offset) const
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !ds->federateBoxRef())
        return nullptr;
    auto r = newSearchRecord();
    fillList(r->zudav_id, m_queryZudavList);
    fillList(r->guid, m_queryChannelList);
    // One entry goes in even for an empty keyword; callers that want no keyword clear the list
    // afterwards.
    r->keyword_list.push_back(m_smartSearchKeyWord.toStdString());
    r->time_diff = m_smartSearchTimeDiff;
    // The record's times are unsigned, and a negative value would wrap to a huge one, so it is
    // raised to 0 first.
    r->start_time = uint64_t(std::max<qint64>(0, m_smartSearchStartTime));
    r->end_time = uint64_t(std::max<qint64>(0, m_smartSearchEndTime));
    r->start = offset;
    r->limit = m_smartSearchLimit;
    return r;
}

// The id is issued only once there is a box and a record, because createSearchCommandID also sets
// the stored total to 0; a request that cannot go out leaves the total alone. Each request, next
// pages included, gets an id of its own.
void QArdunMetaDataControl::send(const std::shared_ptr<NoticeRecord>& record)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box || !record)
        return;
    record->command_id = createSearchCommandID().toStdString();
    box->QueryServerData(record);
}

// Empties rows and index but keeps the channel and source lists, which requeryMetaData needs;
// removeAllSearchResult clears those as well.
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

// The empty m_queryChannelList marks the start of a new search: only then does queryMetaData
// resolve the scope again, and requeryMetaData does nothing.
void QArdunMetaDataControl::removeAllSearchResult()
{
    dropAllResults();
    m_queryChannelList.clear();
    m_queryZudavList.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

// An empty guid is replaced by a generated one, so the item can be indexed like the others. A
// known guid is refused, as a second insert would overwrite the index entry and leave a row that
// its guid no longer finds; onNotifyMetaData does the updates.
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

// Passes the removal to the data service and drops the row without waiting for an outcome. If
// onBookmarkRemoved runs for the same guid afterwards, it finds nothing to remove.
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

// Resolves the scope like expandScope of the plate control, except that view and map channels
// known to belong to another server are left out and only a map's camera icons count. Cameras
// chosen directly are not checked, and an empty currentAutonomyID switches the check off.
QStringList QArdunMetaDataControl::scopeChannels(const QString& resourceType, const QStringList& resourceList,
                                                 const QString& currentAutonomyID)
{
    QStringList out;
    ZoltDataService* ds = ZoltDataService::instance();
    auto add = [&](const QString& id, bool checkServer) {
        if (id.isEmpty() || out.contains(id))
            return;
        if (checkServer && !currentAutonomyID.isEmpty() && ds) {
            // A channel of another server of the view or map stays out; one
            // whose server is unknown stays in.
            if (QObject* server = ds->getAutonomyByChannelID(id))
                if (server->property("guid").toString() != currentAutonomyID)
                    return;
        }
        out.append(id);
    };
    for (const QString& entry : resourceList) {
        if (resourceType == QLatin1String("Camera")) {
            add(entry, false);
        } else if (resourceType == QLatin1String("View") && ds) {
            if (QArdunView* view = ds->getViewById(entry))
                for (QArdunLayoutCell* cell : view->cells())
                    if (cell && (cell->cellType() == QArdunLayoutCell::Normal ||
                                 cell->cellType() == QArdunLayoutCell::VendorFisheye))
                        add(cell->property("channelID").toString(), true);
        } else if (resourceType == QLatin1String("E-map") && ds) {
            if (QArdunEMap* map = ds->getEMapById(entry))
                for (QArdunEMapIcon* icon : map->icons())
                    if (icon && icon->iconType() == QArdunEMapIcon::Camera)
                        add(icon->property("channelID").toString(), true);
        }
    }
    return out;
}

// Resolves the scope only while m_queryChannelList is empty; otherwise the earlier channels are
// used and the resource arguments ignored. A changed scope thus takes effect only after
// removeAllSearchResult or clearSearchParam. The request starts at the received count, which the
// same reset returns to 0.
void QArdunMetaDataControl::queryMetaData(QString keyword, QDateTime start, QDateTime end, qlonglong timeDiff,
                                          QString sourceType, QString source, bool specifyTime,
                                          QString resourceType, QStringList resourceList, QString currentAutonomyID)
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !ds->federateBoxRef())
        return;
    if (m_queryChannelList.isEmpty()) {
        m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
        m_queryChannelList = scopeChannels(resourceType, resourceList, currentAutonomyID);
    }
    // Searching is set before the empty scope is checked, so listeners see the change to Finished
    // even if the control was Finished already.
    setSearchStatus(Searching);
    if (m_queryChannelList.isEmpty()) {
        setSearchStatus(Finished);
        return;
    }
    m_smartSearchLimit = 20;
    // The escaped form is stored, and searchRecord copies it for later pages and repeats; escaping
    // it a second time would double the backslashes again.
    const QString escaped = escapeKeyword(keyword);
    setSmartSearchKeyWord(escaped);
    m_smartSearchTimeDiff = timeDiff;
    m_smartSearchStartTime = start.isValid() ? start.toMSecsSinceEpoch() : 0;
    // The chosen end second is searched whole.
    m_smartSearchEndTime = end.isValid() ? end.toMSecsSinceEpoch() + 1000 : 0;
    m_smartSearchSpecifyTime = specifyTime;
    {
        QMutexLocker lock(&m_mutex);
        m_queryZudavList.clear();
        // Any source other than "All" is itself the id to search. "All" gathers the ids of every
        // known type, from the current server's own state if it has one; contains is asked first
        // because the index operator would create an empty state.
        if (source != QLatin1String("All")) {
            m_queryZudavList.append(source);
        } else {
            const bool perServer = localMultiServer() && m_serverMetaData.contains(m_currentAutonomyGUID);
            const QMap<QString, QStringList>& byType =
                perServer ? m_serverMetaData[m_currentAutonomyGUID].zudavIDsByType : m_zudavIDsByType;
            for (const QStringList& ids : byType)
                m_queryZudavList.append(ids);
        }
    }
    auto r = searchRecord(m_smartSearchReceivedCount);
    if (!r) {
        setSearchStatus(Finished);
        return;
    }
    qDebug() << "queryMetaData keyword:" << escaped << "sourceType:" << sourceType << "source:" << source
             << "resourceType:" << resourceType << "ttStartTime:" << m_smartSearchStartTime << start
             << "ttEndTime:" << m_smartSearchEndTime << end << "timeDiff:" << timeDiff
             << "start:" << m_smartSearchReceivedCount << "limit:" << m_smartSearchLimit;
    for (const QString& c : std::as_const(m_queryChannelList))
        qDebug() << "queryMetaData channel:" << c;
    for (const QString& z : std::as_const(m_queryZudavList))
        qDebug() << "queryMetaData valutID:" << z;
    if (!qobject_cast<QArdunSearchManager*>(parent())) {
        setSearchStatus(Finished);
        return;
    }
    markSearchType();
    send(r);
}

// Sends the saved search with the received count as the offset: with 45 in total and 20 received
// it asks from position 20, and at 45 it sends nothing. The shown total keeps its value until the
// reply, although send sets the stored one to 0.
void QArdunMetaDataControl::queryNextMetaData()
{
    if (m_smartSearchReceivedCount >= m_smartSearchTotalCount)
        return;
    // The same sources as the first page: an empty list would widen the
    // search to every source of the server.
    auto r = searchRecord(m_smartSearchReceivedCount);
    if (!r)
        return;
    qDebug() << "queryNextMetaData" << m_smartSearchReceivedCount << "~"
             << m_smartSearchReceivedCount + m_smartSearchLimit;
    send(r);
}

// Repeats the last search from the first result with the channels and sources already resolved.
// The checks come before anything is dropped, so a refused repeat leaves the results on screen.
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
    // A window relative to the first search moves up to now (an instant,
    // whatever the zone); a specified one stays; none stays none.
    if (!m_smartSearchSpecifyTime && (m_smartSearchStartTime != 0 || m_smartSearchEndTime != 0)) {
        // The window keeps its length and now ends at the present: 10:00 to 11:00 repeated at
        // 12:30 becomes 11:30 to 12:30. The shifted times are stored, so following pages use the
        // same window.
        const qint64 span = m_smartSearchEndTime - m_smartSearchStartTime;
        m_smartSearchEndTime = QDateTime::currentMSecsSinceEpoch();
        m_smartSearchStartTime = m_smartSearchEndTime - span;
    }
    auto r = searchRecord(0);
    if (m_smartSearchKeyWord.isEmpty())
        r->keyword_list.clear();
    markSearchType();
    qDebug() << "requeryMetaData keyword:" << m_smartSearchKeyWord << "ttStartTime:" << m_smartSearchStartTime
             << "ttEndTime:" << m_smartSearchEndTime << "timeDiff:" << m_smartSearchTimeDiff << "start:" << 0
             << "limit:" << m_smartSearchLimit << "m_smartSearchSpecifyTime:" << m_smartSearchSpecifyTime;
    for (const QString& c : std::as_const(m_queryChannelList))
        qDebug() << "requeryMetaData channel:" << c;
    for (const QString& z : std::as_const(m_queryZudavList))
        qDebug() << "requeryMetaData zudavID:" << z;
    send(r);
}

// Fetches up to 50 bookmarks from all cameras the user has the video right for, with no keyword
// and no time limit, since clearSearchParam has set the times to 0. Without a session box or any
// log-management right it only reports Finished. The channel list it leaves behind lets
// requeryMetaData repeat it.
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
    TreeModel* cameras = ds->cameraModel();
    for (int row = 0; cameras && row < cameras->rowCount(); ++row) {
        auto* ch = qobject_cast<QArdunChannel*>(cameras->data(row).value<QObject*>());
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
    r->keyword_list.clear();
    qDebug() << "queryLatestBookmarkInMetaData keyword:" << "" << "ttStartTime:" << 0 << "ttEndTime:" << 0
             << "timeDiff:" << 0 << "start:" << 0 << "limit:" << 50 << "specifyTime:" << false;
    for (const QString& c : std::as_const(m_queryChannelList))
        qDebug() << "queryLatestBookmarkInMetaData channel:" << c;
    qDebug() << "queryLatestBookmarkInMetaData zudavID:" << kBookmarkZudavId;
    send(r);
}

// Turns the pages kept by storeMetaDataTypes into items. The record's retrive value decides
// between keeping and removing, and the index by oid decides between adding and updating.
void QArdunMetaDataControl::onNotifyMetaData()
{
    using MetaDataObj = ArdunAgentData::UserAddedResource::MetaData::MetaDataObj;
    std::vector<std::shared_ptr<MetaDataObj>> records;
    int count = 0;
    {
        QMutexLocker lock(&m_mutex);
        const Store store = metaDataTypesFor(m_currentAutonomyGUID);
        // The swap takes the records and empties the store in one short step, so the box thread
        // does not wait while items are built and no record is handled twice.
        records.swap(store->metadata_list);
        count = store->count;
    }
    // An empty store can mean no matches, or that an earlier run already took these pages; either
    // way there is nothing left to add.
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
    // Null records and removals count too, because this number is the offset from which the next
    // page is asked.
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
        // The channels of one record share its oid, so the first adds the item and further ones
        // update that same item. A record without channels gives no row.
        for (const auto& ch : rec->channel_guid_list) {
            if (!ch)
                continue;
            const QString channel = QString::fromStdString(ch->guid);
            // The values 0, 2 and -1 add or update, and 1 removes; a record with any other value
            // changes nothing.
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

QList<QArdunMetaDataType*> QArdunMetaDataControl::metaDataSourceList() const
{
    // constFind only looks, where the index operator would create a state for an unknown server. A
    // server without a state gets the common list. The returned list is a copy, but its items
    // still belong to the control.
    QMutexLocker lock(&m_mutex);
    const auto it = m_serverMetaData.constFind(m_currentAutonomyGUID);
    return it != m_serverMetaData.cend() ? it->types : m_metaDataTypes;
}

QList<QObject*> QArdunMetaDataControl::metaDataSourceObjects() const
{
    QList<QObject*> out;
    for (QArdunMetaDataType* t : metaDataSourceList())
        out.append(t);
    return out;
}

QStringList QArdunMetaDataControl::getMetaDataTypeList() const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_serverMetaData.constFind(m_currentAutonomyGUID);
    return it != m_serverMetaData.cend() ? it->typeNames : m_metaDataTypeNames;
}

void QArdunMetaDataControl::setMetaDataTypeReady(bool on)
{
    if (m_metaDataTypeReady == on)
        return;
    m_metaDataTypeReady = on;
    emit metaDataTypeReadyChanged();
}

// Asks the session box for the metadata types; onNotifyMetaDataType sets ready again. Ready is
// dropped before the checks, so it stays false when nothing can be asked, as in federate mode.
void QArdunMetaDataControl::queryMetaDataType(QString autonomySn)
{
    setMetaDataTypeReady(false);
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || ds->isFederate())
        return;
    const FederateBoxRef box = ds->federateBoxRef();
    if (!box)
        return;
    auto r = std::make_shared<NoticeRecord>();
    r->type = 6;
    r->action = 6001;
    // An id of its own: issuing a search id here would restart the total of
    // a search whose pages are still arriving.
    r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The box this session has serves one server; the id matters only for the log.
    qDebug() << "queryMetaDataType" << autonomySn;
    box->QueryServerData(r);
}

// Rebuilds three matching lists from the store: the type objects, their distinct names after
// "All", and the ids by type name, which queryMetaData uses for the source "All". Entries of type
// A with ids z1 and z2 and of type B with z3 give the names All, A, B, and z1 and z2 under A.
void QArdunMetaDataControl::onNotifyMetaDataType(QString autonomyID)
{
    QMutexLocker lock(&m_mutex);
    const bool perServer = localMultiServer() && !autonomyID.isEmpty();
    QList<QArdunMetaDataType*>& types = perServer ? m_serverMetaData[autonomyID].types : m_metaDataTypes;
    QStringList& names = perServer ? m_serverMetaData[autonomyID].typeNames : m_metaDataTypeNames;
    QMap<QString, QStringList>& byType = perServer ? m_serverMetaData[autonomyID].zudavIDsByType : m_zudavIDsByType;
    // QML may still hold the old list until the change below is signalled.
    for (QArdunMetaDataType* t : std::as_const(types))
        t->deleteLater();
    types.clear();
    names = QStringList{QStringLiteral("All")};
    byType.clear();
    const Store store = metaDataTypesFor(autonomyID);
    for (const auto& entry : store->zudav_list) {
        if (!entry)
            continue;
        auto* t = new QArdunMetaDataType(*entry);
        QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
        types.append(t);
        if (!names.contains(t->dataType()))
            names.append(t->dataType());
        byType[t->dataType()].append(t->zudavID());
    }
    // Unlocked before the signals, so the box thread is not kept waiting while slots run.
    lock.unlock();
    if (perServer)
        qDebug() << "onNotifyMetaDataType" << autonomyID;
    else
        qDebug() << "onNotifyMetaDataType";
    setMetaDataTypeReady(true);
    emit metaDataSourceListChanged();
}

// Forgets the chosen server, the scope tree and all type lists; search results are not touched.
// The id is emptied first, so the getters turn to the common lists. Types go through deleteLater
// because QML may hold them until metaDataSourceListChanged, which is sent after the lock is
// released.
void QArdunMetaDataControl::resetData()
{
    setCurrentAutonomyGUID(QString());
    clearResourceTree();
    emit metaDataModelChanged();
    {
        QMutexLocker lock(&m_mutex);
        for (ServerMetaDataState& state : m_serverMetaData)
            for (QArdunMetaDataType* t : std::as_const(state.types))
                t->deleteLater();
        m_serverMetaData.clear();
        for (QArdunMetaDataType* t : std::as_const(m_metaDataTypes))
            t->deleteLater();
        m_metaDataTypes.clear();
        m_metaDataTypeNames.clear();
        m_zudavIDsByType.clear();
    }
    emit metaDataSourceListChanged();
}

// ---- scope tree ----

QMap<QString, bool> QArdunMetaDataControl::collectCheckedStates() const
{
    // Records the tick of each entry below a group by its resource id. The groups are left out,
    // since getMetaDataResource works out their state from the entries.
    QMap<QString, bool> out;
    for (int row = 0; row < m_metaDataResourceModel->rowCount(); ++row) {
        const QModelIndex group = m_metaDataResourceModel->index(row, 0);
        for (int child = 0; child < m_metaDataResourceModel->rowCount(group); ++child)
            if (auto* r = qobject_cast<QArdunMetaDataResource*>(
                    m_metaDataResourceModel->data(child, Qt::DisplayRole, group).value<QObject*>()))
                out.insert(r->resourceID(), r->checked());
    }
    return out;
}

// The rows hold plain pointers, so they must go before the objects they point to.
void QArdunMetaDataControl::clearResourceTree()
{
    m_metaDataResourceModel->removeAllRows();
    qDeleteAll(m_metaDataResourceList);
    m_metaDataResourceList.clear();
}

// Appends an entry as the last row, at the top level for a negative parentRow, otherwise under the
// group in that row. m_metaDataResourceList must record each one, because clearResourceTree
// deletes from that list and not from the model.
QArdunMetaDataResource* QArdunMetaDataControl::appendResourceEntry(const QString& type, const QString& id,
                                                                  const QString& name, int parentRow, bool checked)
{
    auto* r = new QArdunMetaDataResource(this);
    r->setResourceType(type);
    r->setResourceID(id);
    r->setResourceName(name);
    r->setChecked(checked);
    r->setExpanded(false);
    m_metaDataResourceList.append(r);
    QQmlEngine::setObjectOwnership(r, QQmlEngine::CppOwnership);
    const QVariant value = QVariant::fromValue<QObject*>(r);
    if (parentRow < 0) {
        m_metaDataResourceModel->insertRow(m_metaDataResourceModel->rowCount(), value);
    } else {
        const QModelIndex parent = m_metaDataResourceModel->index(parentRow, 0);
        m_metaDataResourceModel->insertRow(m_metaDataResourceModel->rowCount(parent), value, parent);
    }
    return r;
}

// Builds the scope tree anew from the views, cameras and maps the user has rights to. Ticks are
// carried over by id, and an entry not seen before starts ticked. Without access rights it returns
// null and the old tree stays.
TreeModel* QArdunMetaDataControl::getMetaDataResource()
{
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunAccessRight* rights = ds ? ds->accessright() : nullptr;
    if (!m_metaDataResourceModel || !rights)
        return nullptr;
    // Must come before the clearing, which deletes the entries the ticks are read from.
    const QMap<QString, bool> remembered = collectCheckedStates();
    clearResourceTree();
    struct Entry {
        QString type, id, name;
    };
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::vector<Entry> views, cameras, maps;
    if (TreeModel* m = ds->viewModel())
        for (int row = 0; row < m->rowCount(); ++row)
            if (auto* v = qobject_cast<QArdunView*>(m->data(row).value<QObject*>()))
                if (!v->isLocal() && rights->viewShowRight(v->viewID()))
                    views.push_back({QStringLiteral("view"), v->viewID(), v->viewName()});
    // Names compare by character code, so capitals come before small letters, and equal names keep
    // their model order. Cameras are not sorted: they stay in model order with a number in front,
    // so index 0 named Gate shows as "1.Gate".
    std::stable_sort(views.begin(), views.end(), byName);
    if (TreeModel* m = ds->cameraModel())
        for (int row = 0; row < m->rowCount(); ++row)
            if (auto* ch = qobject_cast<QArdunChannel*>(m->data(row).value<QObject*>()))
                if (!ch->isRemoved())
                    if (QArdunChannelRight* right = rights->getArdunChannelRight(ch->channelID());
                        right && right->videoRight())
                        cameras.push_back({QStringLiteral("camera"), ch->channelID(),
                                           QStringLiteral("%1.%2").arg(ch->channelIndex() + 1).arg(ch->channelName())});
    if (TreeModel* m = ds->emapModel())
        for (int row = 0; row < m->rowCount(); ++row)
            if (auto* e = qobject_cast<QArdunEMap*>(m->data(row).value<QObject*>()))
                if (rights->emapShowRight(e->guid()))
                    maps.push_back({QStringLiteral("emap"), e->guid(), e->name()});
    std::stable_sort(maps.begin(), maps.end(), byName);
    const std::pair<const char*, const std::vector<Entry>*> groups[] = {
        {QT_TR_NOOP("View"), &views}, {QT_TR_NOOP("Camera"), &cameras}, {QT_TR_NOOP("E-map"), &maps}};
    // The tree was just emptied and each group is appended at the end, so this count is the row
    // that the group's entries go under.
    int groupRow = 0;
    for (const auto& [groupId, entries] : groups) {
        QArdunMetaDataResource* group = appendResourceEntry(QStringLiteral("resourceRoot"), QString::fromLatin1(groupId),
                                                            tr(groupId), -1, true);
        bool all = true;
        for (const Entry& e : *entries) {
            const bool checked = remembered.value(e.id, true);
            all = all && checked;
            appendResourceEntry(e.type, e.id, e.name, groupRow, checked);
        }
        // A group is ticked only if all its entries are; an empty group keeps its tick.
        group->setChecked(all);
        ++groupRow;
    }
    return m_metaDataResourceModel;
}

// ---- manager ----

QArdunSearchManager::QArdunSearchManager(QObject* parent)
    : QObject(parent), m_metaData(new QArdunMetaDataControl(false, this)), m_face(new QArdunFaceSearchControl(this)),
      m_bookmark(new QArdunMetaDataControl(true, this)), m_vd(new QArdunVendraMetaDataControl(this)),
      m_plate(new QArdunLicensePlateControl(this))
{
    // The controls are children of the manager, which frees them and which markSearchType finds
    // through parent(). C++ ownership keeps the QML engine from collecting them.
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

// The call is virtual, so each control also clears what its own class keeps. The null check is
// needed because the setters below accept null.
void QArdunSearchManager::clearSearchParam()
{
    for (QArdunSearchBaseControl* c : {static_cast<QArdunSearchBaseControl*>(m_metaData),
                                       static_cast<QArdunSearchBaseControl*>(m_face),
                                       static_cast<QArdunSearchBaseControl*>(m_bookmark),
                                       static_cast<QArdunSearchBaseControl*>(m_vd)})
        if (c)
            c->clearSearchParam();
}

namespace {
// A control written from QML: kept when it is of the right class, signalled on change.
template <typename T>
void replaceControl(QArdunSearchManager* self, T*& member, QObject* value, void (QArdunSearchManager::*signal)())
{
    // A null value is accepted and empties the member; an object of another class is refused,
    // since the cast gives null for a value that is not null. The replaced control is not deleted
    // here.
    T* c = qobject_cast<T*>(value);
    if (member == c || (value && !c))
        return;
    member = c;
    emit(self->*signal)();
}
} // namespace

void QArdunSearchManager::setMetaDataControlObject(QObject* c)
{
    replaceControl(this, m_metaData, c, &QArdunSearchManager::metaDataControlChanged);
}
QObject* QArdunSearchManager::faceSearchControlObject() const
{
    // The conversion to QObject needs the complete class from qardunfacesearchcontrol.h, and that
    // header itself includes qardunsearchcontrols.h, so the getter is defined here.
    return m_face;
}
void QArdunSearchManager::setFaceSearchControlObject(QObject* c)
{
    replaceControl(this, m_face, c, &QArdunSearchManager::faceSearchControlChanged);
}
void QArdunSearchManager::setBookmarkControlObject(QObject* c)
{
    replaceControl(this, m_bookmark, c, &QArdunSearchManager::bookmarkControlChanged);
}
QObject* QArdunSearchManager::vdMetaDataControlObject() const
{
    return m_vd;
}
void QArdunSearchManager::setVdMetaDataControlObject(QObject* c)
{
    replaceControl(this, m_vd, c, &QArdunSearchManager::vdMetaDataControlChanged);
}
void QArdunSearchManager::setLicensePlateControlObject(QObject* c)
{
    replaceControl(this, m_plate, c, &QArdunSearchManager::licensePlateControlChanged);
}
