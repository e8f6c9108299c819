#pragma once

// Search QML types: object finder, metadata records, face search and the search manager.
// The search manager and its controls live in qardunsearchcontrols.h; the
// classes here are stand-ins with only what the QML registry needs: the
// documents can create them and read the members they use.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"

class ZoltObjectFinderController : public QObject {
    Q_OBJECT
public:
    explicit ZoltObjectFinderController(QObject* parent = nullptr) : QObject(parent) {}
};


