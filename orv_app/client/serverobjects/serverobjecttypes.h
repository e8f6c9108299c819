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
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunview.h"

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
