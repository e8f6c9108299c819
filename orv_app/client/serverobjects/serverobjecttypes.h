#pragma once

// Every server-object class the QML registry names. Channels with their
// information objects, layout cells and views are built in their own files;
// the classes below are still stand-ins with only what the registry needs:
// the documents can create them and read the members they use.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractListModel>

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"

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
