// All records of the server data model, their readers and body writers.
#pragma once

#include "accessright.h"
#include "airecords.h"
#include "ardunserverinfo.h"
#include "autonomylist.h"
#include "channelinformation.h"
#include "failover.h"
#include "jsonaccess.h"
#include "logisticsmetadata.h"
#include "longresponsedata.h"
#include "noticereason.h"
#include "noticetype.h"
#include "realtimeevent.h"
#include "replyrecords.h"
#include "systeminformation.h"
#include "serverlogdownload.h"
#include "useraddedresource.h"
