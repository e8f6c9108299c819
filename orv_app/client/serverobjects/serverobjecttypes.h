#pragma once

// Every server-object class the QML registry names. Channels with their
// information objects, layout cells and views are built in their own files;
// the classes below are still stand-ins with only what the registry needs:
// the documents can create them and read the members they use. The
// recording-server object, the failover status object, the SIP intercom
// classes, the audit log and the watermark setting item live in
// ../serverautonomy.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QAbstractListModel>

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qarduneventrule.h"
#include "serverobjects/qardunfacesearchitem.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "serverobjects/qardunview.h"


