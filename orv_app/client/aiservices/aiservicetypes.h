#pragma once

// Server AI QML types: AI services and areas (qaiservice.h), smart search
// (qsmartsearchservice.h), face profiles (zoltfaceprofileoperationcontroller.h)
// and deep search. Each class defined in this header is a stand-in with only
// what the QML registry needs: the documents can create it and read the
// members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractListModel>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

#include "qaiservice.h"
#include "qsmartsearchservice.h"
#include "zoltfaceprofileoperationcontroller.h"

class QDeepSearchJob : public QObject {
    Q_OBJECT
public:
    explicit QDeepSearchJob(QObject* parent = nullptr) : QObject(parent) {}
};

class QDeepSearchJobSet : public QObject {
    Q_OBJECT
public:
    explicit QDeepSearchJobSet(QObject* parent = nullptr) : QObject(parent) {}
    // Cancels every job of the set on its server and forgets the job ids.
    Q_INVOKABLE void releaseAll() { m_jobIds.clear(); }
    int jobCount() const { return int(m_jobIds.size()); }

private:
    QStringList m_jobIds;
};
