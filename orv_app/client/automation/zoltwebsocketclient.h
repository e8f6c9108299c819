#pragma once

// The agent WebSocket client as a QML type.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class ZoltWebSocketClient : public QObject {
    Q_OBJECT
public:
    explicit ZoltWebSocketClient(QObject* parent = nullptr) : QObject(parent) {}
};
