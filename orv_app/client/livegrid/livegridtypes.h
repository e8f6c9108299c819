#pragma once

// Live-view QML types: the dynamic grid (zoltdynamicgridview.h), and the
// stand-ins of fisheye dewarping, the region-of-interest canvas and PTZ
// control: each has only what the QML registry needs, so that the documents
// can create it. The owning parts fill them in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include "livegrid/zoltdynamicgridview.h"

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
