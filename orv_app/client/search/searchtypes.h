#pragma once

// Search QML types: object finder, metadata records, face search and the search manager.
// The search manager and its controls live in qardunsearchcontrols.h, the
// face search in qardunfacesearchcontrol.h, the object finder's controller
// in objectfinder/; the registry includes them all through this header.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "search/objectfinder/zoltobjectfindercontroller.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"

