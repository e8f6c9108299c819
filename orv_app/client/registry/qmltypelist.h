#pragma once

// Every class the QML registry names, gathered from their subsystems.

#include "aiservices/aiservicetypes.h"
#include "automation/zoltwebsocketclient.h"
#include "discovery/discoverytypes.h"
#include "emap/emaptypes.h"
#include "livegrid/livegridtypes.h"
#include "livegrid/viewtools/multiscreenlink.h"
#include "ondeviceai/ondeviceaitypes.h"
#include "registry/zoltdropfilearea.h"
#include "search/searchtypes.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverautonomy/qardunwatrermarkitem.h"
#include "serverobjects/serverobjecttypes.h"
#include "settings/listmodeltypes.h"
#include "dataservice/liveeventfiltermodel.h"
#include "dataservice/zoltfileuploader.h"
#include "timeline/timelinetypes.h"
#include "videoplayer/qmlplayertypes.h"
