#pragma once

// The agent WebSocket client as a QML type.
// Each class is the least form the QML registry needs: constructible as the
// documents create it, with the members they read. The owning subsystem fills it in.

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
