#pragma once

// Live-view QML types: the dynamic grid (zoltdynamicgridview.h), the PTZ
// controller (ptz/zoltptzcontroler.h), the fisheye dewarper
// (fisheye/zoltfisheyedewarper.h), the region canvases and their container
// (fisheye/zoltroicanvas.h, zoltcanvascontainer.h) and the stand-in of the
// dewarp preview: it has only what the QML registry needs, so that the
// documents can create it. Its owning part fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>

#include "livegrid/fisheye/zoltcanvascontainer.h"
#include "livegrid/fisheye/zoltfisheyecanvas.h"
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/fisheye/zoltroicanvas.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "livegrid/zoltdynamicgridview.h"

class ZoltDewarpPreview : public QObject {
    Q_OBJECT
public:
    explicit ZoltDewarpPreview(QObject* parent = nullptr) : QObject(parent) {}
};


