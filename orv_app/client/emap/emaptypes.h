#pragma once

// 3-D e-map QML types: the surface, homography calibration, people projection and marker model.
// HomographyController, HumanMapProjector and HumanMarkerModel are still
// stand-ins with only what the QML registry needs: the documents can create
// them and read the members they use.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QQuickFramebufferObject>
#include <QAbstractListModel>

#include "zoltemapsurface.h"
#include <QOpenGLFramebufferObject>

class HomographyController : public QObject {
    Q_OBJECT
public:
    explicit HomographyController(QObject* parent = nullptr) : QObject(parent) {}
};

class HumanMapProjector : public QObject {
    Q_OBJECT
public:
    explicit HumanMapProjector(QObject* parent = nullptr) : QObject(parent) {}
};

class HumanMarkerModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HumanMarkerModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};
