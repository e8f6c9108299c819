// Result codes of the server-data readers and request-body writers. 0 is
// success; every failure has the top byte 0xD2, the layout the server agent's
// own codes use (serveragent/ardunagentresult.h), which passes these on. A
// code names its family in the second byte: 0x00-0x02 notices (the third
// byte is mostly the notice type), 0x10-0x12 request bodies and flat replies,
// 0x20 replies of feature operations, 0x30 sign-in replies, 0x50-0x70 AI and
// SIP notices. Within a family, ...100 is "unreadable" and ...101 "no text".
#pragma once

#include <cstdint>

namespace ServerDataResult {

// Notice headers (server.notice_reason).
inline constexpr uint32_t kNoticeNoEnvelope = 0xD2017100; // no "server" object or no "notice_reason"
inline constexpr uint32_t kNoticeNoText = 0xD2017101;
inline constexpr uint32_t kNoticeNotJson = 0xD2017102;

// Notices, by notice type.
inline constexpr uint32_t kQuickDataBad = 0xD2002100;                 // no text, not JSON or no "server"
inline constexpr uint32_t kQuickDataNoSystemInformation = 0xD20FF101; // "server" not an object or no system information
inline constexpr uint32_t kChannelListBad = 0xD2003100;
inline constexpr uint32_t kLogListNoText = 0xD2003101; // numbered in the channel family
inline constexpr uint32_t kViewListBad = 0xD2005100;
inline constexpr uint32_t kViewListNoText = 0xD2005101;
inline constexpr uint32_t kMetadataBad = 0xD2006000;
inline constexpr uint32_t kMetadataTypesBad = 0xD2006500;
inline constexpr uint32_t kEmapListBad = 0xD2007100;
inline constexpr uint32_t kEmapListNoText = 0xD2007101;
inline constexpr uint32_t kAccessRightBad = 0xD200A100;
inline constexpr uint32_t kAccessRightNoText = 0xD200A101;
inline constexpr uint32_t kAccessRightUnreadable = 0xD200A102; // the rights themselves
inline constexpr uint32_t kFailoverStatusBad = 0xD200B100;
inline constexpr uint32_t kFailoverNoticeBad = 0xD200B101;
inline constexpr uint32_t kFailoverHistoryBad = 0xD200B102;
inline constexpr uint32_t kSystemInformationBad = 0xD200C100;
inline constexpr uint32_t kLogListBad = 0xD200F100;
inline constexpr uint32_t kTimelineBad = 0xD2013100;
inline constexpr uint32_t kTimelineNoText = 0xD2013101;
inline constexpr uint32_t kPtzListBad = 0xD2014100;
inline constexpr uint32_t kPtzListNoText = 0xD2014101;
inline constexpr uint32_t kChannelStatusBad = 0xD2015100;
inline constexpr uint32_t kChannelStatusNoText = 0xD2015101;
inline constexpr uint32_t kCalendarBad = 0xD2016100;
inline constexpr uint32_t kCalendarNoText = 0xD2016101;
inline constexpr uint32_t kRecordShapeBad = 0xD2018100; // an error record, list or member missing or of the wrong kind
inline constexpr uint32_t kErrorRecordNoText = 0xD2018101;
inline constexpr uint32_t kAutonomyListBad = 0xD2019100;
inline constexpr uint32_t kClientOsdBad = 0xD201A100;
inline constexpr uint32_t kClientOsdNoText = 0xD201A101;
inline constexpr uint32_t kCapabilitiesBad = 0xD201B100;
inline constexpr uint32_t kCapabilitiesNoText = 0xD201B101;
inline constexpr uint32_t kRemovedChannelsBad = 0xD201D100;
inline constexpr uint32_t kRemovedChannelsNoText = 0xD201D101;
inline constexpr uint32_t kFailoverChannelsBad = 0xD201E100;
inline constexpr uint32_t kFailoverChannelsNoText = 0xD201E101;
inline constexpr uint32_t kTokensBad = 0xD2020100; // the token is left unchanged

// Flat replies (AI, failover, command results).
inline constexpr uint32_t kReplyNotJson = 0xD210A100;
inline constexpr uint32_t kReplyNoText = 0xD210A101; // no text or no record to fill

// Request bodies.
inline constexpr uint32_t kEmapBodyNotWritten = 0xD2101102;
inline constexpr uint32_t kViewBodyNotWritten = 0xD2102102;
inline constexpr uint32_t kViewBodyNoRecord = 0xD2103101;
inline constexpr uint32_t kViewPatchNotWritten = 0xD2103102;
inline constexpr uint32_t kEmapBodyNoRecord = 0xD2106101;
inline constexpr uint32_t kBookmarkBodyNotWritten = 0xD2110102;
inline constexpr uint32_t kBookmarkNoTime = 0xD2123100; // a bookmark must say when it is
inline constexpr uint32_t kBookmarkBodyNoRecord = 0xD2123101;

// Replies of feature operations.
inline constexpr uint32_t kFeatureReplyBad = 0xD2202100;
inline constexpr uint32_t kFeatureReplyNoText = 0xD2202101;

// Sign-in replies.
inline constexpr uint32_t kLoginReplyUnreadable = 0xD2300100;
inline constexpr uint32_t kLoginNoRecord = 0xD2300101; // no text, no login record or no reply
inline constexpr uint32_t kLoginLocked = 0xD2300106;   // login result -7
inline constexpr uint32_t kLoginRejected = 0xD2300107; // credentials rejected / no access token
inline constexpr uint32_t kTokenMissing = 0xD2300112;  // token reply without a token
inline constexpr uint32_t kTokenReplyUnreadable = 0xD2300113;
inline constexpr uint32_t kTwoStepNeeded = 0xD2300114;
inline constexpr uint32_t kTwoStepForced = 0xD2300118;   // also: a login that yields no session id
inline constexpr uint32_t kTokenReplyError = 0xD2300199; // any other error description

// AI and SIP notices.
inline constexpr uint32_t kSipInfoBad = 0xD2500000;
inline constexpr uint32_t kIvaFaceBad = 0xD2600000;
inline constexpr uint32_t kIvaTaskResultBad = 0xD2600001;
inline constexpr uint32_t kIvaTaskBad = 0xD2700000;

} // namespace ServerDataResult
