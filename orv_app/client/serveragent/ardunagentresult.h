// Result codes of the server agent. A code is a 32-bit value; 0 is success and
// every failure has the top byte 0xD2 (the readers of the server data model use
// the same layout). The value 1 is not a failure: the notice dispatcher returns
// it for a notice that was handled with nothing to report. Codes are logged as
// eight hexadecimal digits.
#pragma once

#include "serverdataresult.h"

#include <cstdint>
#include <string>

namespace ArdunAgentResult {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kHandledQuietly = 1; // notice handled, nothing to report

// Login, logout and tokens.
inline constexpr uint32_t kLoginRequestFailed = 0xD2300001; // the exchange failed
inline constexpr uint32_t kLoginNoTransfer = 0xD2300003;    // no connection record could be made
// The server's certificate was neither verified nor pinned: the operator may
// trust it by its fingerprint.
inline constexpr uint32_t kLoginCertificateUntrusted = 0xD2300002;
using ServerDataResult::kLoginNoRecord;
using ServerDataResult::kLoginReplyUnreadable;
inline constexpr uint32_t kProbeReplyNotEmpty = 0xD2300104; // session probe answered with text
inline constexpr uint32_t kOAuthRefused = 0xD2300105;       // HTTP 400 to the password grant
using ServerDataResult::kLoginLocked;
using ServerDataResult::kLoginRejected;
inline constexpr uint32_t kNoCurlHandle = 0xD2300108; // libcurl gave no handle
using ServerDataResult::kTokenMissing;
using ServerDataResult::kTwoStepForced;
using ServerDataResult::kTwoStepNeeded;

// Feature operations used by the sign-in.
inline constexpr uint32_t kUserQueryFailed = 0xD2201001;
inline constexpr uint32_t kUserQueryNoTransfer = 0xD2201003;
inline constexpr uint32_t kRedirected = 0xD2201004;        // the server answered with a redirection
inline constexpr uint32_t kRedirectedToHttps = 0xD2201005; // ... towards an HTTPS location
inline constexpr uint32_t kUnsafeRequestText = 0xD2201006; // a pre-built query part holds CR, LF, blank, '#' or NUL

// Views, e-maps and bookmarks.
inline constexpr uint32_t kViewRequestFailed = 0xD2103001; // exchange failed or refused (status 300+)
inline constexpr uint32_t kViewNoConnection = 0xD2103003;  // no REST template
using ServerDataResult::kViewBodyNoRecord;                 // 0xD2103101: no view record
inline constexpr uint32_t kEmapRequestFailed = 0xD2106001; // e-map add, edit or picture
inline constexpr uint32_t kEmapNoConnection = 0xD2106003;
using ServerDataResult::kEmapBodyNoRecord; // 0xD2106101: no e-map record
inline constexpr uint32_t kEmapRemoveFailed = 0xD2107001;
inline constexpr uint32_t kEmapRemoveNoConnection = 0xD2107003;
inline constexpr uint32_t kMetadataNoConnection = 0xD2110003; // bookmark and metadata
inline constexpr uint32_t kBookmarkNoRecord = 0xD2110101;
inline constexpr uint32_t kMetadataRequestFailed = 0xD2203001; // also: refused for a Center
inline constexpr uint32_t kMetadataRefused = 0xD2203002;       // the server's statusCode was not 0

// PTZ and manual recording.
inline constexpr uint32_t kPtzRequestFailed = 0xD2200001; // exchange failed or refused (status 300+)
inline constexpr uint32_t kPtzNoConnection = 0xD2200003;
inline constexpr uint32_t kPtzNoActionWord = 0xD2200103; // the PTZ command has no word for its request path
inline constexpr uint32_t kCruiseBodyNotWritten = 0xD2200102;
inline constexpr uint32_t kCruiseBodyNoDocument = 0xD2200200;
inline constexpr uint32_t kRecordingRequestFailed = 0xD2205001;
inline constexpr uint32_t kRecordingNoConnection = 0xD2205002;

// AI searches.
inline constexpr uint32_t kAiNoConnection = 0xD2206001;  // also: a photo or name exchange failed
inline constexpr uint32_t kAiQueryFailed = 0xD2205001;   // metadata and face queries, AskPhoto
inline constexpr uint32_t kAiServicesFailed = 0xD2204001; // provider list, connection or exchange
inline constexpr uint32_t kAskNameNoConnection = 0xD2205002;
inline constexpr uint32_t kAskNameNotWritten = 0xD2205102;
inline constexpr uint32_t kAskNameNoDocument = 0xD2205200;

// Failover, audit, server log and watermarks.
inline constexpr uint32_t kFailoverFailed = 0xD2207001;
inline constexpr uint32_t kFailoverUnknownType = 0xD2207002; // a server type without failover reply
inline constexpr uint32_t kAuditNoConnection = 0xD2206001;
inline constexpr uint32_t kAuditFailed = 0xD2208002;
inline constexpr uint32_t kServerLogFailed = 0xD2208001; // no connection, exchange, file or memory cap
inline constexpr uint32_t kWatermarkFailed = 0xD2209001; // list, insert, update
inline constexpr uint32_t kWatermarkGetFailed = 0xD2209002; // read, delete

// The agent itself.
inline constexpr uint32_t kNoTemplate = 0xD2401200;         // no connection template after it was made
inline constexpr uint32_t kNoSuchRequest = 0xD2401400;      // CancelRequest found nothing under the id
inline constexpr uint32_t kConnectSetupFailed = 0xD2401405; // REST connection cannot be set up / no record
inline constexpr uint32_t kLogNoFolderOrName = 0xD2402101;
inline constexpr uint32_t kLogCreateFailed = 0xD2402200; // log writer cannot be created or opened
inline constexpr uint32_t kLogNameFormat = 0xD2402202;
inline constexpr uint32_t kLogHandOver = 0xD2402405; // log not taken by / not taken back from its user
inline constexpr uint32_t kNullArgument = 0xD2403101;
inline constexpr uint32_t kSourceCreateFailed = 0xD2403200;
inline constexpr uint32_t kDetachedOrNoSource = 0xD2403407; // detached, no sink, or no notification source
inline constexpr uint32_t kDetachTimedOut = 0xD2403408;     // Detach gave up: a callback is still running
inline constexpr uint32_t kLogNoSourceOrTemplate = 0xD2702407;

// Server-data reader codes the agent itself returns.
using ServerDataResult::kNoticeNoEnvelope;
using ServerDataResult::kNoticeNoText;
using ServerDataResult::kNoticeNotJson;

} // namespace ArdunAgentResult

// The short text of a code, used as the message of a notice error record.
void ArdunAgentErrorText(std::string& out, int32_t code);
// "0xD2300001"-style text of a code for log lines.
std::string ArdunAgentCodeHex(uint32_t code);
