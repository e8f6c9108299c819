#pragma once

// Live-view QML types: fisheye dewarping, region-of-interest canvas, PTZ control and the dynamic grid.
// Each class is the least form the QML registry needs: constructible as the
// documents create it, with the members they read. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>

class ZoltFisheyeDewarper : public QObject {
    Q_OBJECT
public:
    explicit ZoltFisheyeDewarper(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltDewarpPreview : public QObject {
    Q_OBJECT
public:
    explicit ZoltDewarpPreview(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltROICanvas : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit ZoltROICanvas(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    void paint(QPainter*) override {}
};

class ZoltCanvasContainer : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltCanvasContainer(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

class ZoltPtzControler : public QObject {
    Q_OBJECT
public:
    explicit ZoltPtzControler(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltDynamicGridView : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltDynamicGridView(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
