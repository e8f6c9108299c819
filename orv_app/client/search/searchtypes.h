#pragma once

// Search QML types: object finder, metadata records, face search and the search manager.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZoltObjectFinderController : public QObject {
    Q_OBJECT
public:
    explicit ZoltObjectFinderController(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunMetaDataItem : public QObject {
    Q_OBJECT
public:
    explicit QArdunMetaDataItem(const QString& id = QString(), const QString& name = QString(), int value = 0,
                                QObject* parent = nullptr)
        : QObject(parent), m_id(id), m_name(name), m_value(value)
    {
    }
    QString id() const { return m_id; }
    QString name() const { return m_name; }
    int value() const { return m_value; }

private:
    QString m_id;
    QString m_name;
    int m_value = 0;
};

class QArdunMetaDataType : public QObject {
    Q_OBJECT
public:
    explicit QArdunMetaDataType(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunFaceSearchProfile : public QObject {
    Q_OBJECT
public:
    explicit QArdunFaceSearchProfile(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunSearchManager : public QObject {
    Q_OBJECT
public:
    explicit QArdunSearchManager(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunSearchBaseControl : public QObject {
    Q_OBJECT
public:
    explicit QArdunSearchBaseControl(QObject* parent = nullptr) : QObject(parent) {}
};

class QArdunFaceSearchControl : public QArdunSearchBaseControl {
    Q_OBJECT
public:
    explicit QArdunFaceSearchControl(QObject* parent = nullptr) : QArdunSearchBaseControl(parent) {}
};
