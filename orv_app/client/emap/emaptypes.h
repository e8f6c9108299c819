#pragma once

// 3-D e-map QML types: the surface, homography calibration, people projection and marker model.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QQuickFramebufferObject>
#include <QAbstractListModel>
#include <QOpenGLFramebufferObject>

class ZoltEmapSurface : public QQuickFramebufferObject {
    Q_OBJECT
public:
    explicit ZoltEmapSurface(QQuickItem* parent = nullptr) : QQuickFramebufferObject(parent) {}
    Renderer* createRenderer() const override
    {
        // Draws nothing until the scene is loaded; the item stays transparent.
        struct EmptyRenderer : Renderer {
            void render() override {}
        };
        return new EmptyRenderer;
    }
};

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
