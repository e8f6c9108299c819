#pragma once

// Live-view QML types: fisheye dewarping, region-of-interest canvas, PTZ control and the dynamic grid.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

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
