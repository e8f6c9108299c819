#pragma once
// Logistics-box metadata search: the picking records a retail chain's
// logistics system keeps on its recording servers, searched through the
// session box, one result per record and watching channel, and the display
// names each server gives the record's columns.

#include "search/qardunsearchcontrols.h"
#include "serverdata/logisticsmetadata.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

class QArdunVendraMetaDataControl;
class QTimer;

// One picking record as one camera channel saw it. Fixed at construction.
class QArdunVdMetaDataItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(QString channelID READ channelID NOTIFY channelIDChanged)
    Q_PROPERTY(int goods_num READ goods_num NOTIFY goods_numChanged)
    Q_PROPERTY(QString picking_time READ picking_time NOTIFY picking_timeChanged)
    Q_PROPERTY(qlonglong picking_time_utc READ picking_time_utc NOTIFY picking_time_utcChanged)
    Q_PROPERTY(QString branch_id READ branch_id NOTIFY branch_idChanged)
    Q_PROPERTY(QString branch_name READ branch_name NOTIFY branch_nameChanged)
    Q_PROPERTY(QString ean_no READ ean_no NOTIFY ean_noChanged)
    Q_PROPERTY(QString goods_id READ goods_id NOTIFY goods_idChanged)
    Q_PROPERTY(QString goods_name READ goods_name NOTIFY goods_nameChanged)
    Q_PROPERTY(QString itf_no READ itf_no NOTIFY itf_noChanged)
    Q_PROPERTY(QString logisbox_no READ logisbox_no NOTIFY logisbox_noChanged)
    Q_PROPERTY(QString pack_barcode READ pack_barcode NOTIFY pack_barcodeChanged)
    Q_PROPERTY(QString staff_id READ staff_id NOTIFY staff_idChanged)
    Q_PROPERTY(QString staff_name READ staff_name NOTIFY staff_nameChanged)
    Q_PROPERTY(QString zudav_name READ zudav_name NOTIFY zudav_nameChanged)
    Q_PROPERTY(QString warehouse_id READ warehouse_id NOTIFY warehouse_idChanged)
public:
    explicit QArdunVdMetaDataItem(QObject* parent = nullptr) : QObject(parent) {}
    QArdunVdMetaDataItem(const QString& guid, const QString& channelID, const ArdunAgentData::AiVendraDataObj& entry,
                         QArdunVendraMetaDataControl* parent);

    QString guid() const { return m_guid; }
    QString channelID() const { return m_channelID; }
    int goods_num() const { return m_goodsNum; }
    QString picking_time() const { return m_pickingTime; }
    // Milliseconds since the epoch (the record gives seconds).
    qlonglong picking_time_utc() const { return m_pickingTimeUtc; }
    QString branch_id() const { return m_branchId; }
    QString branch_name() const { return m_branchName; }
    QString ean_no() const { return m_eanNo; }
    QString goods_id() const { return m_goodsId; }
    QString goods_name() const { return m_goodsName; }
    QString itf_no() const { return m_itfNo; }
    QString logisbox_no() const { return m_logisboxNo; }
    QString pack_barcode() const { return m_packBarcode; }
    QString staff_id() const { return m_staffId; }
    QString staff_name() const { return m_staffName; }
    QString zudav_name() const { return m_zudavName; }
    QString warehouse_id() const { return m_warehouseId; }

    // The thirteen drawn rows, (column key, value) in drawing order.
    QList<QPair<QString, QString>> snapshotRows() const;
    // The file the snapshot goes to: `filePath` with "." and the lower-case
    // format appended unless it already ends so (case-sensitive); empty for
    // an empty path.
    static QString snapshotTargetPath(const QString& filePath, const QString& format);
    // The record's panel: a label and a value per row, Roboto 72 pt.
    static QImage recordPanel(const QList<QPair<QString, QString>>& labelledRows);
    // The picture with the panel scaled to its height on its right.
    static QImage composite(const QImage& picture, const QImage& panel);

    // Writes the captioned picture with the record beside it; true when the
    // file was written.
    Q_INVOKABLE bool doVendraSnapshot(QString serverAliasName, QString cameraName, QString filePath, QImage img,
                                      QString timestamp);

signals:
    void guidChanged();
    void channelIDChanged();
    void goods_numChanged();
    void picking_timeChanged();
    void picking_time_utcChanged();
    void branch_idChanged();
    void branch_nameChanged();
    void ean_noChanged();
    void goods_idChanged();
    void goods_nameChanged();
    void itf_noChanged();
    void logisbox_noChanged();
    void pack_barcodeChanged();
    void staff_idChanged();
    void staff_nameChanged();
    void zudav_nameChanged();
    void warehouse_idChanged();

private:
    QArdunVendraMetaDataControl* labelSource() const;

    QString m_guid;
    QString m_channelID;
    int m_goodsNum = 0;
    QString m_pickingTime;
    qlonglong m_pickingTimeUtc = 0;
    QString m_branchId;
    QString m_branchName;
    QString m_eanNo;
    QString m_goodsId;
    QString m_goodsName;
    QString m_itfNo;
    QString m_logisboxNo;
    QString m_packBarcode;
    QString m_staffId;
    QString m_staffName;
    QString m_zudavName;
    QString m_warehouseId;
};

// The search. Queries do not block: one box request runs at a time under a
// generation number. A new query or a requery supersedes the running one
// (its late answer is dropped); a next page while a request runs is refused,
// so a scroll cannot fetch the same page twice. A request unanswered after
// the time-out (60 s) fails; its answer, should it still come, is dropped, as
// is every answer after a logout. The status goes NotStart, then Finished.
class QArdunVendraMetaDataControl : public QArdunSearchBaseControl {
    Q_OBJECT
    Q_PROPERTY(TreeModel* metaDataModel READ metaDataModel WRITE setMetaDataModel NOTIFY metaDataModelChanged)
    Q_PROPERTY(bool columnNameReady READ columnNameReady NOTIFY columnNameReadyChanged)
    Q_PROPERTY(QString currentAutonomyGUID READ currentAutonomyGUID WRITE setCurrentAutonomyGUID NOTIFY
                   currentAutonomyGUIDChanged)
public:
    using ColumnAnswer = std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>;
    static constexpr int kPageSize = 50;
    static constexpr int kRequestTimeoutMs = 60000;

    explicit QArdunVendraMetaDataControl(QObject* parent = nullptr);
    ~QArdunVendraMetaDataControl() override;

    TreeModel* metaDataModel() const { return m_model; }
    void setMetaDataModel(TreeModel* model);
    bool columnNameReady() const { return m_columnNameReady; }
    QString currentAutonomyGUID() const { return m_currentAutonomyGUID; }
    void setCurrentAutonomyGUID(const QString& id);
    QArdunVdMetaDataItem* item(const QString& guid) const { return m_items.value(guid); }
    int resultCount() const { return m_items.size(); }
    // A request is on its way to the box.
    bool requestPending() const { return m_pending; }
    // The bound of one request; the default 60000 ms.
    void setRequestTimeoutMs(int ms) { m_timeoutMs = ms; }

    Q_INVOKABLE void clearSearchParam() override;
    Q_INVOKABLE void removeAllSearchResult() override;
    Q_INVOKABLE void queryMetaData(QString logisboxNo, QString goodsID, QString itfNo, QString packBarcode,
                                   QString eanNo, QString branchID, QDateTime start, QDateTime end, qlonglong timeDiff,
                                   bool specifyTime, bool allTime, bool advanceSearch);
    Q_INVOKABLE void queryNextMetaData();
    Q_INVOKABLE void requeryMetaData();
    // Asks the box for a server's column names (empty: the login server's or
    // every server's); false without a box. The answer comes queued.
    Q_INVOKABLE bool queryMetaDataColumn(QString autonomySn = QString());
    Q_INVOKABLE QString getColumnName(QString autonomySn, QString key) const;
    // Logout and destruction: the column names go and the box's answers are
    // no longer heard.
    void resetColumns();

public slots:
    void onQueryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> spResult);

signals:
    void metaDataModelChanged();
    void columnNameReadyChanged();
    void currentAutonomyGUIDChanged();

private:
    using Answer = std::shared_ptr<ArdunAgentData::AiVendraResponseData>;
    // Sends the stored query record; `failLine` is logged when it cannot be
    // sent or gets no answer. False when nothing was sent.
    bool startRequest(const char* failLine);
    void endRequest(quint64 generation, bool answered, const Answer& answer, const char* failLine);
    // Drops the running request: its answer, when it comes, is not used.
    void abandonRequest();
    void prependMetaData(const ArdunAgentData::AiVendraResponseData& answer);
    void setColumnNameReady(bool on);

    TreeModel* m_model = nullptr;
    QMap<QString, QArdunVdMetaDataItem*> m_items;
    std::shared_ptr<ArdunAgentData::AiVendraQueryData> m_query;
    bool m_columnNameReady = false;
    QString m_currentAutonomyGUID;
    QMap<QString, QMap<QString, QString>> m_columns;
    QPointer<QObject> m_hookedBox;
    quint64 m_generation = 0;
    bool m_pending = false;
    QTimer* m_timeout = nullptr;
    QMetaObject::Connection m_loginHook;
    int m_timeoutMs = kRequestTimeoutMs;
};
