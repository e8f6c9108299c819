#include "search/qardunvendrametadata.h"

#include "dataservice/zoltconcurrentrun.h"
#include "dataservice/zoltdataservice.h"
#include "sessionbox/ifederatebox.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltvideosurface.h"

#include <QDebug>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QPainter>
#include <QQmlEngine>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

using ArdunAgentData::AiVendraColumnResponseData;
using ArdunAgentData::AiVendraDataObj;
using ArdunAgentData::AiVendraQueryData;
using ArdunAgentData::AiVendraResponseData;

namespace {
QString utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
} // namespace

// ---- result item ----

QArdunVdMetaDataItem::QArdunVdMetaDataItem(const QString& guid, const QString& channelID, const AiVendraDataObj& e,
                                           QArdunVendraMetaDataControl* parent)
    : QObject(parent), m_guid(guid), m_channelID(channelID), m_goodsNum(e.goods_num), m_pickingTime(utf8(e.picking_time)),
      m_pickingTimeUtc(qlonglong(e.picking_time_utc) * 1000), m_branchId(utf8(e.branch_id)),
      m_branchName(utf8(e.branch_name)), m_eanNo(utf8(e.ean_no)), m_goodsId(utf8(e.goods_id)),
      m_goodsName(utf8(e.goods_name)), m_itfNo(utf8(e.itf_no)), m_logisboxNo(utf8(e.logisbox_no)),
      m_packBarcode(utf8(e.pack_barcode)), m_staffId(utf8(e.staff_id)), m_staffName(utf8(e.staff_name)),
      m_zudavName(utf8(e.zudav_name)), m_warehouseId(utf8(e.warehouse_id))
{
}

QList<QPair<QString, QString>> QArdunVdMetaDataItem::snapshotRows() const
{
    return {{"goods_id", m_goodsId},       {"itf_no", m_itfNo},
            {"pack_barcode", m_packBarcode}, {"ean_no", m_eanNo},
            {"branch_id", m_branchId},     {"branch_name", m_branchName},
            {"picking_time", m_pickingTime}, {"staff_id", m_staffId},
            {"staff_name", m_staffName},   {"zudav_name", m_zudavName},
            {"goods_name", m_goodsName},   {"goods_num", QString::number(m_goodsNum)},
            {"logisbox_no", m_logisboxNo}};
}

QString QArdunVdMetaDataItem::snapshotTargetPath(const QString& filePath, const QString& format)
{
    if (filePath.isEmpty())
        return QString();
    const QString suffix = QLatin1Char('.') + format.toLower();
    return filePath.endsWith(suffix, Qt::CaseSensitive) ? filePath : filePath + suffix;
}

QImage QArdunVdMetaDataItem::recordPanel(const QList<QPair<QString, QString>>& rows)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPointSize(72);
    const QFontMetrics metrics(font);
    int labelWidth = 0, valueWidth = 0;
    for (const auto& [label, value] : rows) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(value));
    }
    const int line = metrics.height() + 10;
    QImage panel(labelWidth + valueWidth + 50, int(rows.size()) * line, QImage::Format_RGB32);
    panel.fill(QColor(40, 41, 44));
    QPainter p(&panel);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    for (int i = 0; i < rows.size(); ++i) {
        const int baseline = i * line + 95;
        p.drawText(10, baseline, rows[i].first);
        p.drawText(labelWidth + 30, baseline, rows[i].second);
    }
    return panel;
}

QImage QArdunVdMetaDataItem::composite(const QImage& picture, const QImage& panel)
{
    const int height = picture.height();
    const int scaledWidth = panel.height() > 0 ? int(qint64(panel.width()) * height / panel.height()) : 0;
    QImage out(picture.width() + scaledWidth, height, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(QColor(255, 0, 0));
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    p.drawImage(QRect(picture.width(), 0, scaledWidth, height), panel);
    return out;
}

QArdunVendraMetaDataControl* QArdunVdMetaDataItem::labelSource() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    if (auto* searches = ds ? qobject_cast<QArdunSearchManager*>(ds->searchManager()) : nullptr)
        if (searches->vdMetaDataControl())
            return searches->vdMetaDataControl();
    return qobject_cast<QArdunVendraMetaDataControl*>(parent());
}

bool QArdunVdMetaDataItem::doVendraSnapshot(QString serverAliasName, QString cameraName, QString filePath, QImage img,
                                            QString timestamp)
{
    const QString format = ZoltSetting::instance()->snapshotFormat().toLower();
    const QString target = snapshotTargetPath(filePath, format);
    if (target.isEmpty()) {
        qWarning() << "empty snapshot path in vd mart";
        return false;
    }
    qDebug().noquote() << "vd meta snapshot:" << target;
    const QImage captioned = ZoltVideoSurface::saveSnapshotImage(serverAliasName, cameraName, img.copy(), timestamp);
    QArdunVendraMetaDataControl* control = labelSource();
    const QString server = control ? control->property("currentAutonomyGUID").toString() : QString();
    QList<QPair<QString, QString>> rows = snapshotRows();
    for (auto& row : rows)
        row.first = control ? control->getColumnName(server, row.first) : QStringLiteral("Unknown");
    const QImage out = composite(captioned, recordPanel(rows));
    return !out.isNull() && out.save(target, format.toLatin1().constData());
}

// ---- search control ----

QArdunVendraMetaDataControl::QArdunVendraMetaDataControl(QObject* parent)
    : QArdunSearchBaseControl(parent), m_model(new TreeModel(QStringList{QStringLiteral("Name")}, this)),
      m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    // The box's column answers are queued to this thread.
    qRegisterMetaType<ColumnAnswer>("std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>");
    qRegisterMetaType<QArdunVdMetaDataItem*>("QArdunVdMetaDataItem*");
}

QArdunVendraMetaDataControl::~QArdunVendraMetaDataControl()
{
    resetColumns();
}

void QArdunVendraMetaDataControl::setMetaDataModel(TreeModel* model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit metaDataModelChanged();
}

void QArdunVendraMetaDataControl::setCurrentAutonomyGUID(const QString& id)
{
    if (m_currentAutonomyGUID == id)
        return;
    m_currentAutonomyGUID = id;
    emit currentAutonomyGUIDChanged();
}

void QArdunVendraMetaDataControl::setColumnNameReady(bool on)
{
    if (m_columnNameReady == on)
        return;
    m_columnNameReady = on;
    emit columnNameReadyChanged();
}

void QArdunVendraMetaDataControl::clearSearchParam()
{
    removeAllSearchResult();
    QArdunSearchBaseControl::clearSearchParam();
}

void QArdunVendraMetaDataControl::removeAllSearchResult()
{
    const QList<QArdunVdMetaDataItem*> items = m_items.values();
    QTimer::singleShot(1000, this, [items] {
        for (QArdunVdMetaDataItem* i : items)
            i->deleteLater();
    });
    if (m_model)
        m_model->removeAllRows();
    m_items.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

void QArdunVendraMetaDataControl::queryMetaData(QString logisboxNo, QString goodsID, QString itfNo,
                                                QString packBarcode, QString eanNo, QString branchID, QDateTime start,
                                                QDateTime end, qlonglong timeDiff, bool specifyTime, bool allTime,
                                                bool advanceSearch)
{
    // A new query supersedes one still on its way.
    abandonRequest();
    removeAllSearchResult();
    auto q = std::make_shared<AiVendraQueryData>();
    q->start = 0;
    q->max_results = kPageSize;
    q->all_time = allTime;
    q->picking_start_time = start.toSecsSinceEpoch();
    q->picking_end_time = end.toSecsSinceEpoch();
    q->time_diff = timeDiff;
    q->logisbox_no = logisboxNo.toStdString();
    if (advanceSearch) {
        q->goods_id = goodsID.toStdString();
        q->itf_no = itfNo.toStdString();
        q->pack_barcode = packBarcode.toStdString();
        q->ean_no = eanNo.toStdString();
        q->branch_id = branchID.toStdString();
    }
    m_query = std::move(q);
    m_smartSearchTimeDiff = timeDiff;
    m_smartSearchStartTime = m_query->picking_start_time;
    m_smartSearchEndTime = m_query->picking_end_time;
    m_smartSearchSpecifyTime = specifyTime;
    m_smartSearchLimit = kPageSize;
    qDebug().noquote() << "query vd meta data. logisboxNo:" << logisboxNo << "goodsID:" << goodsID
                       << "itfNo:" << itfNo << "packBarcode:" << packBarcode << "eanNo:" << eanNo
                       << "branchID:" << branchID << "start:" << start.toString(Qt::ISODate)
                       << "end:" << end.toString(Qt::ISODate) << "timeDiff:" << timeDiff
                       << "specifyTime:" << specifyTime << "advanceSearch:" << advanceSearch
                       << "max_results:" << kPageSize << "start:" << m_query->start << "allTime:" << allTime;
    if (!startRequest("query vd meta data fail!!!"))
        setSearchStatus(Finished);
}

void QArdunVendraMetaDataControl::queryNextMetaData()
{
    qDebug() << "query next vd meta data";
    if (!m_query) {
        setSearchStatus(Finished);
        qDebug() << "query next vd meta data fail!!! parameter is nullptr.";
        return;
    }
    // Both requests would read the same received count and bring the same
    // page twice.
    if (m_pending) {
        qDebug() << "query next vd meta data refused: a page is on its way";
        return;
    }
    m_query->start = m_smartSearchReceivedCount;
    if (!startRequest("query vd meta data fail!!!"))
        setSearchStatus(Finished);
}

void QArdunVendraMetaDataControl::requeryMetaData()
{
    qDebug() << "requery vd meta data";
    if (!m_query) {
        // Nothing was searched yet: nothing to search again.
        qDebug() << "requery vd meta data fail!!! parameter is nullptr.";
        setSearchStatus(Finished);
        return;
    }
    abandonRequest();
    m_query->start = 0;
    removeAllSearchResult();
    if (!startRequest("requery vd meta data fail!!!"))
        setSearchStatus(Finished);
}

bool QArdunVendraMetaDataControl::startRequest(const char* failLine)
{
    if (!m_query) {
        qDebug() << "query vd meta data fail!!! argument is null!!!!";
        qDebug() << failLine;
        return false;
    }
    ZoltDataService* ds = ZoltDataService::instance();
    FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box) {
        qDebug() << "fail get federate box in vd meta data";
        qDebug() << failLine;
        return false;
    }
    if (!m_loginHook)
        m_loginHook = connect(ds, &ZoltDataService::isLoggedInChanged, this, [this] {
            // After a logout nothing of an answer on its way is used.
            if (!m_pending)
                return;
            qDebug() << "vd meta data request dropped by the login change";
            abandonRequest();
            setSearchStatus(Finished);
        });
    const uint32_t requestId = ds->nextRequestId();
    const quint64 generation = ++m_generation;
    m_pending = true;
    // The task gets its own copy of the record: the next page rewrites the
    // start index of the stored one while a superseded task may still read.
    auto query = std::make_shared<AiVendraQueryData>(*m_query);
    using Reply = std::pair<uint32_t, Answer>;
    auto* watcher = new QFutureWatcher<Reply>(this);
    connect(watcher, &QFutureWatcher<Reply>::finished, this, [this, watcher, generation, failLine] {
        watcher->deleteLater();
        const Reply reply = watcher->result();
        endRequest(generation, true, reply.second, failLine);
    });
    watcher->setFuture(zoltConcurrentRunOnBox(std::move(box), [requestId, query](IFederateBox* b) -> Reply {
        auto answer = std::make_shared<AiVendraResponseData>();
        const uint32_t code = b->AiVendraQuery(requestId, query, answer);
        return {code, std::move(answer)};
    }));
    m_timeout->disconnect();
    connect(m_timeout, &QTimer::timeout, this, [this, generation, failLine] {
        endRequest(generation, false, nullptr, failLine);
    });
    m_timeout->start(m_timeoutMs);
    return true;
}

void QArdunVendraMetaDataControl::endRequest(quint64 generation, bool answered, const Answer& answer,
                                             const char* failLine)
{
    if (generation != m_generation || !m_pending) {
        if (answered)
            qDebug() << "vd meta data answer dropped: the request was superseded or timed out";
        return;
    }
    m_pending = false;
    m_timeout->stop();
    if (!answered) {
        qDebug() << "query vd meta data timed out after" << m_timeoutMs << "ms";
        qDebug() << failLine;
        ++m_generation;
    } else if (answer) {
        prependMetaData(*answer);
    } else {
        qDebug() << failLine;
    }
    setSearchStatus(Finished);
}

void QArdunVendraMetaDataControl::abandonRequest()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_timeout->stop();
    ++m_generation;
}

void QArdunVendraMetaDataControl::prependMetaData(const AiVendraResponseData& answer)
{
    if (answer.ret_code != 0) {
        qDebug().noquote() << "query vd meta data fail!!! code:" << answer.ret_code << utf8(answer.mesg);
        return;
    }
    setSmartSearchTotalCount(answer.total_count);
    m_smartSearchReceivedCount += int(answer.data.size());
    qDebug() << "query vd meta success. total result:" << answer.total_count
             << "current serach result count:" << answer.data.size();
    for (const AiVendraDataObj& entry : answer.data) {
        if (entry.channel_guid_list.empty()) {
            qDebug().noquote() << utf8(entry.zudav_name) << utf8(entry.picking_time) << "channel_guid_list is empty!!!";
            continue;
        }
        for (const auto& channel : entry.channel_guid_list) {
            const QString id = QUuid::createUuid().toString(QUuid::WithBraces);
            auto* item = new QArdunVdMetaDataItem(id, utf8(channel.first), entry, this);
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            m_model->insertRow(0, QVariant::fromValue<QObject*>(item));
            m_items.insert(id, item);
        }
    }
}

bool QArdunVendraMetaDataControl::queryMetaDataColumn(QString autonomySn)
{
    ZoltDataService* ds = ZoltDataService::instance();
    FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box) {
        qDebug() << "fail get federate box in query vd meta data column";
        return false;
    }
    auto* object = dynamic_cast<QObject*>(box.get());
    if (object && object != m_hookedBox) {
        if (m_hookedBox)
            disconnect(m_hookedBox, nullptr, this, nullptr);
        connect(object, SIGNAL(queryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>)),
                this, SLOT(onQueryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>)),
                Qt::QueuedConnection);
        m_hookedBox = object;
    }
    auto answer = std::make_shared<AiVendraColumnResponseData>();
    zoltPoolPost(std::move(box), &IFederateBox::AiVendraColumnQuery, ds->nextRequestId(), autonomySn.toStdString(),
                 answer);
    return true;
}

void QArdunVendraMetaDataControl::onQueryMetaDataColumnCompleted(std::shared_ptr<AiVendraColumnResponseData> spResult)
{
    if (!spResult)
        return;
    qDebug().noquote() << "query vd meta column finished. result:" << spResult->ret_code << utf8(spResult->mesg);
    const QString server = utf8(spResult->server);
    QMap<QString, QString>& names = m_columns[server];
    for (const auto& [k, v] : spResult->columns) {
        const QString key = utf8(k);
        qDebug().noquote() << "vd meta column:" << key << utf8(v) << server;
        if (names.contains(key)) {
            qDebug().noquote() << "vd meta column REPEAT!!! key:" << key << server;
            continue;
        }
        names.insert(key, utf8(v));
    }
    if (names.isEmpty())
        m_columns.remove(server);
    setColumnNameReady(true);
}

QString QArdunVendraMetaDataControl::getColumnName(QString autonomySn, QString key) const
{
    const auto server = m_columns.constFind(autonomySn);
    if (server != m_columns.cend()) {
        const auto name = server->constFind(key);
        if (name != server->cend())
            return *name;
        qDebug().noquote() << "get vd meta column ERROR!!! key:" << key << autonomySn;
        return QStringLiteral("Unknown");
    }
    if (!m_columns.isEmpty()) {
        const QMap<QString, QString>& first = m_columns.cbegin().value();
        const auto name = first.constFind(key);
        if (name != first.cend())
            return *name;
    }
    qDebug().noquote() << "get vd meta column ERROR!!! autonomySn:" << autonomySn << m_columns.size();
    return QStringLiteral("Unknown");
}

void QArdunVendraMetaDataControl::resetColumns()
{
    m_columns.clear();
    setColumnNameReady(false);
    if (m_hookedBox)
        disconnect(m_hookedBox, nullptr, this, nullptr);
    m_hookedBox.clear();
}
