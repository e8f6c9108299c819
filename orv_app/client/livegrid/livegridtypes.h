#pragma once

// Live-view QML types: the dynamic grid (zoltdynamicgridview.h), the PTZ
// controller (ptz/zoltptzcontroler.h), the fisheye dewarper
// (fisheye/zoltfisheyedewarper.h) and the stand-ins of the dewarp preview and
// the canvases: each stand-in has only what the QML registry needs, so that
// the documents can create it. The owning parts fill them in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "livegrid/zoltdynamicgridview.h"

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

