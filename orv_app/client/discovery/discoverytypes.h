#pragma once

// Discovery, account sign-in and relay objects the QML registry publishes or
// registers.

#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "localmultiservercontrol.h"
#include "oauthmanager.h"
#include "searchlanmanager.h"
#include "serverqrcodehelper.h"
#include "tethrap2pmanager.h"
