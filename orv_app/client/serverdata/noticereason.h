// Notice reasons: the header of every notice (type, action, command id) and
// the notice requests that the client sends over the notification socket.
#pragma once

#include "failover.h"
#include "jsonaccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
namespace NoticeReason {

// Which request layout a record carries. Set by the constructor of each kind so
// that the writer never reads a kind's fields from a record of another kind.
enum class NoticeReasonKind : int32_t {
    Base,
    Range19001,
    Metadata6000,
    EventLog15001,
    Fisheye18000,
    Failover11001,
};

struct NoticeReasonBase {
    int32_t type = 0;   // NoticeType number
    int32_t action = 0; // sub-code within the type
    std::string command_id;
    std::string sid;   // filled by the agent when it sends; a received "token" lands here
    std::string token; // filled by the agent when it sends
    int32_t zsauth_type = 0;
    std::string client_ip;
    std::string extra_text; // copied with the header, never written or read
    NoticeReasonKind kind = NoticeReasonKind::Base;

    NoticeReasonBase() = default;

protected:
    // Records are made with std::make_shared of their own kind, so the shared
    // pointer to the base still destroys the whole record.
    explicit NoticeReasonBase(NoticeReasonKind k) : kind(k) {}
};

// Channel range requests: timelines (type 19), calendars (22), channel list (3).
struct NoticeReason19001 : NoticeReasonBase {
    NoticeReason19001() : NoticeReasonBase(NoticeReasonKind::Range19001) {}
    int32_t stream_id = 0;
    std::string channel_guid;
    uint64_t start_time = 0; // milliseconds since 1970-01-01 UTC
    uint64_t end_time = 0;
    int32_t input_type = 0; // "type" of the input: 5 for timelines, recording type for calendars
};

// Metadata and bookmark queries (type 6, actions 6000 and 6001).
struct NoticeReason6000 : NoticeReasonBase {
    NoticeReason6000() : NoticeReasonBase(NoticeReasonKind::Metadata6000) {}
    int32_t query_kind = -1; // 0 bookmarks, 1 metadata search; not sent
    std::vector<std::string> zudav_id;
    std::vector<std::string> guid;
    std::vector<std::string> keyword_list;
    uint64_t start_time = 0;
    uint64_t end_time = 0;
    int64_t time_diff = 0; // < 0: no time filter, 0: start/end times, > 0: relative window
    int32_t start = 0;
    int32_t limit = 100;
};

// Event-log query (type 15, action 15001).
struct NoticeReason15001 : NoticeReasonBase {
    NoticeReason15001() : NoticeReasonBase(NoticeReasonKind::EventLog15001) {}
    int32_t log_type = 0;
    std::string autonomy_sn; // not sent
    std::vector<int32_t> channel_index;
    std::vector<int32_t> event_id;
    int32_t max_results = 0;
    uint64_t start_time = 0;
    uint64_t end_time = 0;
};

// Fisheye support table (type 18, action 18000).
struct NoticeReason18000 : NoticeReasonBase {
    NoticeReason18000() : NoticeReasonBase(NoticeReasonKind::Fisheye18000) {}
    std::vector<std::string> umsid_list; // distinct, ascending byte order
};

// Failover requests answered by the session box itself; never written as JSON.
struct NoticeReason11001 : NoticeReasonBase {
    NoticeReason11001() : NoticeReasonBase(NoticeReasonKind::Failover11001) {}
    std::string channel_guid;
    int32_t query_type = -1;
    bool query_channel_data = false;
    std::vector<FailoverHistoryEntry> history_list;
};

// Reads server.notice_reason of a notice into header. 0; kNoticeNoText no text;
// kNoticeNotJson not JSON; kNoticeNoEnvelope no "server" object or no "notice_reason".
uint32_t ParseNoticeReason(const char* text, NoticeReasonBase& header);
// Fills the header from a notice_reason object (type, action, command_id, sid;
// a "token" is stored in sid). A value that is not an object fills nothing.
void ReadNoticeReasonObject(const JsonValue* value, NoticeReasonBase& header);

// The request text {"server":{"notice_reason":{...}}}. 0; kNoticeNoText for a null
// record; kNoticeNoEnvelope when the record's kind does not match the layout that its
// type asks for (out unchanged).
uint32_t BuildNoticeRequest(const std::shared_ptr<NoticeReasonBase>& record, std::string& out);
// Appends the notice_reason object itself; false on a kind mismatch.
bool WriteNoticeReasonObject(const NoticeReasonBase& record, std::string& stream);

} // namespace NoticeReason
} // namespace ArdunAgentData
