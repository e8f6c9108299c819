#pragma once

// Server-entity QML types: channels, views, layouts, e-maps, events, rights, event rules and the recording-server feature objects.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractListModel>

class QArdunChannel : public QObject {
    Q_OBJECT
public:
    explicit QArdunChannel(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunFisheyeInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunFisheyeInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunPTZInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunPTZInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunAutoCruisingInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunAutoCruisingInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunAutoCruisingPreset : public QObject {
    Q_OBJECT
public:
    explicit QArdunAutoCruisingPreset(QObject* parent = nullptr) : QObject(parent) {}
    Q_PROPERTY(int interval MEMBER m_interval NOTIFY changed)
    Q_PROPERTY(int presetIndex MEMBER m_presetIndex NOTIFY changed)
    Q_PROPERTY(bool snapshotSupport MEMBER m_snapshotSupport NOTIFY changed)
signals:
    void changed();

public:
    int m_interval = -1;
    int m_presetIndex = -1;
    bool m_snapshotSupport = false;
};

class QArdunRecordingStatus : public QObject {
    Q_OBJECT
public:
    explicit QArdunRecordingStatus(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunStreamInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunStreamInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunView : public QObject {
    Q_OBJECT
public:
    explicit QArdunView(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunLayoutCell : public QObject {
    Q_OBJECT
public:
    explicit QArdunLayoutCell(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEMap : public QObject {
    Q_OBJECT
public:
    explicit QArdunEMap(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEMapIcon : public QObject {
    Q_OBJECT
public:
    explicit QArdunEMapIcon(const QString& id = QString(), double x = 0, double y = 0, QObject* parent = nullptr)
        : QObject(parent), m_id(id), m_x(x), m_y(y)
    {
    }
    QString id() const { return m_id; }
    double x() const { return m_x; }
    double y() const { return m_y; }

private:
    QString m_id;
    double m_x = 0;
    double m_y = 0;
};

class QArdunEventLog : public QObject {
    Q_OBJECT
public:
    explicit QArdunEventLog(const QString& text = QString(), qint64 time = 0, int type = 0, QObject* parent = nullptr)
        : QObject(parent), m_text(text), m_time(time), m_type(type)
    {
    }
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot CONSTANT)
    // No event carries a snapshot until the event records are built.
    bool hasSnapshot() const { return false; }
    QString text() const { return m_text; }

private:
    QString m_text;
    qint64 m_time = 0;
    int m_type = 0;
};

class QEventLogSnapshot : public QObject {
    Q_OBJECT
public:
    explicit QEventLogSnapshot(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunChannelRight : public QObject {
    Q_OBJECT
public:
    explicit QArdunChannelRight(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunGuardServerInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunGuardServerInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunFaceSearchItem : public QObject {
    Q_OBJECT
public:
    explicit QArdunFaceSearchItem(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEventRule : public QObject {
    Q_OBJECT
public:
    explicit QArdunEventRule(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEventRuleEvent : public QObject {
    Q_OBJECT
public:
    explicit QArdunEventRuleEvent(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEventRuleAction : public QObject {
    Q_OBJECT
public:
    explicit QArdunEventRuleAction(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunEventRuleModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QArdunEventRuleModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

class QArdunAutonomy : public QObject {
    Q_OBJECT
public:
    explicit QArdunAutonomy(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunSIPObj : public QObject {
    Q_OBJECT
public:
    explicit QArdunSIPObj(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunSIPInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunSIPInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunProVodizFailoverInfo : public QObject {
    Q_OBJECT
public:
    explicit QArdunProVodizFailoverInfo(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunUserActionLog : public QObject {
    Q_OBJECT
public:
    explicit QArdunUserActionLog(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunWatrermarkItem : public QObject {
    Q_OBJECT
public:
    explicit QArdunWatrermarkItem(QObject* parent = nullptr) : QObject(parent) {}
};
