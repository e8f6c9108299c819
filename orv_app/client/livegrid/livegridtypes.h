#pragma once

// Live-view QML types: the dynamic grid (zoltdynamicgridview.h), the PTZ
// controller (ptz/zoltptzcontroler.h), the fisheye dewarper
// (fisheye/zoltfisheyedewarper.h), the region canvases and their container
// (fisheye/zoltroicanvas.h, zoltcanvascontainer.h) and the dewarp preview
// (fisheye/zoltdewarppreview.h).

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
#include "livegrid/fisheye/zoltdewarppreview.h"
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/fisheye/zoltroicanvas.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "livegrid/zoltdynamicgridview.h"



