// All records of the server data model, their readers and body writers.
#pragma once

#include "AccessRight.h"
#include "AiRecords.h"
#include "ArdunServerInfo.h"
#include "AutonomyList.h"
#include "ChannelInformation.h"
#include "Failover.h"
#include "JsonAccess.h"
#include "LongResponseData.h"
#include "NoticeReason.h"
#include "NoticeType.h"
#include "RealtimeEvent.h"
#include "ReplyRecords.h"
#include "SystemInformation.h"
#include "UserAddedResource.h"
