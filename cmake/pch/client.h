// The client's project headers its test sources read most, for the test
// programs that link the client's data service (cmake/OrvPch.cmake). Unlike
// std.h these are headers of ours: the client's test sources are rebuilt when
// one of them changes (most of those sources read them anyway). None of them
// defines a macro another source tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"
