#pragma once

// Player-side QML types: video and image surfaces, the player object, synchronised playback and sound effects.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QQuickItem>

class ZoltVideoSurface : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltVideoSurface(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

class ZoltPlayer : public QObject {
    Q_OBJECT
public:
    explicit ZoltPlayer(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltPlayerWenCodec : public ZoltPlayer {
    Q_OBJECT
public:
    explicit ZoltPlayerWenCodec(QObject* parent = nullptr) : ZoltPlayer(parent) {}
};

class ZoltSyncController : public QObject {
    Q_OBJECT
public:
    explicit ZoltSyncController(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltImageSurface : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltImageSurface(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

class ZoltSoundEffect : public QObject {
    Q_OBJECT
public:
    explicit ZoltSoundEffect(QObject* parent = nullptr) : QObject(parent) {}
};
