#pragma once

// The people shown on one e-map: each row a map point where a camera saw a
// person or a face, fading out over its lifetime unless seen again. At most
// 200 rows; a 250 ms sweep removes the expired ones and tells the views the
// new opacities. GUI thread only. The clock is injectable (milliseconds of a
// steady clock); the default is the monotonic clock.

#include <QAbstractListModel>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>

class HumanMarkerModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString emapId READ emapId WRITE setEmapId NOTIFY emapIdChanged)
    Q_PROPERTY(int markerLifetimeMs READ markerLifetimeMs WRITE setMarkerLifetimeMs NOTIFY markerLifetimeMsChanged)

public:
    enum MarkerType { HumanMarker = 0, FaceMarker = 1 };
    Q_ENUM(MarkerType)
    enum Roles {
        MapXRole = Qt::UserRole + 1, // 257: mapX (double)
        MapYRole,                    // mapY (double)
        ChannelIDRole,               // channelID (string)
        TimestampRole,               // timestamp (double), as the caller gave it
        ConfidenceRole,              // confidence (double)
        OpacityRole,                 // 1 at the last update, falling linearly to 0 at the lifetime
        MarkerIdRole,                // markerId (decimal string of the model's counter)
        MarkerTypeRole,              // MarkerType (int)
        ObjIDRole,                   // face markers: the tracked object's id
        NameRole,                    // face markers: the profile's name, empty when unknown
    };
    Q_ENUM(Roles)

    static constexpr int kDefaultLifetimeMs = 2000;
    static constexpr int kMinLifetimeMs = 500;
    static constexpr int kMaxMarkers = 200;
    static constexpr int kCleanupIntervalMs = 250;

    explicit HumanMarkerModel(QObject* parent = nullptr);
    // Tests: a clock of their own (milliseconds, never going back).
    HumanMarkerModel(std::function<qint64()> clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    QString emapId() const { return m_emapId; }
    void setEmapId(const QString& id);
    int markerLifetimeMs() const { return m_markerLifetimeMs; }
    void setMarkerLifetimeMs(int ms);

    Q_INVOKABLE void addMarker(QPointF mapPoint, const QString& channelID, double timestamp, double confidence);
    Q_INVOKABLE void addFaceMarker(QPointF mapPoint, const QString& channelID, double timestamp, double confidence,
                                   const QString& objID, const QString& name);
    Q_INVOKABLE void clearAll();
    // One map per row: "baseX", "baseY", "opacity", "markerType".
    Q_INVOKABLE QVariantList toVariantList() const;

signals:
    void countChanged();
    void emapIdChanged();
    void markerLifetimeMsChanged();

private slots:
    void cleanup();

private:
    struct Marker {
        QString markerId;
        double mapX = 0;
        double mapY = 0;
        QString channelID;
        double timestamp = 0;
        double confidence = 0;
        qint64 updatedAt = 0; // clock ms of creation or the last update
        int markerType = HumanMarker;
        QString objID;
        QString name;
    };
    static bool matches(const Marker& m, QPointF p);
    double opacity(const Marker& m) const;
    qint64 age(const Marker& m) const { return m_clock() - m.updatedAt; }
    void refresh(int row, QPointF p, double timestamp, double confidence);
    static Marker newMarker(QPointF p, const QString& channelID, double timestamp, double confidence, int type);
    // Appends with the next marker id, dropping the oldest row at the limit.
    void append(Marker marker);

    std::function<qint64()> m_clock;
    QList<Marker> m_markers;
    QTimer m_cleanupTimer;
    QString m_emapId;
    int m_markerLifetimeMs = kDefaultLifetimeMs;
    qint64 m_nextMarkerNumber = 0;
};
