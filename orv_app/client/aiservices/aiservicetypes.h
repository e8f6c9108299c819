#pragma once

// Server AI QML types for the registry: AI services and areas
// (qaiservice.h), smart search (qsmartsearchservice.h), face profiles
// (zoltfaceprofileoperationcontroller.h) and deep search
// (qdeepsearchjobset.h).

#include <QAbstractListModel>
#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "qaiservice.h"
#include "qdeepsearchjobset.h"
#include "qsmartsearchservice.h"
#include "zoltfaceprofileoperationcontroller.h"
