#pragma once

// The live event list as the alarm panels show it: the data service's entries
// accepted by a quick filter (per event type, "all" or per camera) and an
// optional camera restriction. Rows hold guids only; the entries stay the data
// service's and are looked up whenever a row is read. The model follows the
// live list step by step and rebuilds itself only when a filter changes.

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class QArdunEventLog;
class ZoltDataService;

class LiveEventFilterProxyModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QVariantMap filterConfig READ filterConfig WRITE setFilterConfig NOTIFY filterConfigChanged)
public:
    enum Roles { GuidRole = 656, EventLogPtrRole = 657 };
    Q_ENUM(Roles)

    explicit LiveEventFilterProxyModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    QVariantMap filterConfig() const { return m_filterConfig; }
    void setFilterConfig(const QVariantMap& config);

    Q_INVOKABLE QObject* getEventAt(int row) const;
    Q_INVOKABLE int findRowByGuid(const QString& guid) const { return m_guidToRow.value(guid, -1); }
    Q_INVOKABLE void setChannelFilter(bool enabled, const QStringList& channelIDs);

    void classBegin() override {}
    void componentComplete() override;

    // Whether the two filters let `log` through.
    bool acceptsLog(const QArdunEventLog* log) const;

public slots:
    void onLogAdded(const QString& guid, bool isSurvEvent);
    void onLogRepeated(const QString& guid, bool isSurvEvent);
    void onLogOverwrited(const QString& guid, bool isSurvEvent);
    void onLogCleared();

signals:
    void countChanged();
    void filterConfigChanged();
    void filterApplied();

private:
    struct CategoryFilter {
        bool hasAll = false;
        bool allDisplay = false;
        QHash<QString, bool> channelDisplay;
    };
    void parseFilterConfig();
    void rebuildRowIndex();
    void fullRebuild();
    QArdunEventLog* logByGuid(const QString& guid) const;

    QPointer<ZoltDataService> m_dataService;
    bool m_componentDone = false;
    QStringList m_filteredGuids;
    QHash<QString, int> m_guidToRow;
    bool m_channelFilterEnabled = false;
    QSet<QString> m_channelIDs;
    QVariantMap m_filterConfig;
    QHash<QString, CategoryFilter> m_parsedFilter;
};
