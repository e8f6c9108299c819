/*
 * Turns calls for server topics into notice records and hands them to the agent, through send for
 * plain records and sendRecord for records with fields of their own. Beside this it keeps what is
 * needed to judge the replies: stored capabilities, loaded flags, echo counts and the kinds of
 * pending metadata queries. The stored lists are guarded by m_storeMutex and the two id tables by
 * m_tableMutex, while the flags are atomic. Ids are entered in a table before the request leaves,
 * so a quick reply finds its entry.
 */
#include "cardunequeryprocess.h"

#include <QUuid>

#include <algorithm>
#include <set>

using namespace ArdunAgentData;
using NoticeReason::NoticeReasonBase;

namespace {
constexpr uint32_t kNotBuilt = 0xFFFFFFFF;

// Maps a topic to the notice type whose support decides it, so topic 5 asks for type 20.
// IsTopicSupported settles topics 2 and 3 before it gets here and treats -1 as unsupported.
int32_t topicNoticeType(int32_t topic)
{
    switch (topic) {
    case 4: return 2;
    case 5: return 20;
    case 6: return 18;
    case 7: return 26;
    case 8: return 24;
    case 9: return 6;
    default: return -1;
    }
}
} // namespace

CArduneQueryProcess::CArduneQueryProcess(IArdunAgent* agent) : m_agent(agent)
{
    m_stored.view = std::make_shared<UserAddedResource::View>();
    m_stored.emap = std::make_shared<UserAddedResource::EMap>();
    m_stored.metadata = std::make_shared<UserAddedResource::MetaData>();
}

std::string CArduneQueryProcess::FreshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Gives null for topics without a flag, such as 8 and 9, so marking or clearing them does nothing
// and they always read as not loaded.
std::atomic<uint8_t>* CArduneQueryProcess::flag(int32_t topic)
{
    if ((topic >= 2 && topic <= 7) || topic == 11 || topic == 12)
        return &m_flags[topic];
    return nullptr;
}

const std::atomic<uint8_t>* CArduneQueryProcess::flag(int32_t topic) const
{
    return const_cast<CArduneQueryProcess*>(this)->flag(topic);
}

void CArduneQueryProcess::StoreCapabilityList(const ArdunServerInfo& record)
{
    if (record.notice_reason.type != 0)
        return;
    QMutexLocker lock(&m_storeMutex);
    m_stored.system_information.notice_capability_list = record.system_information.notice_capability_list;
}

void CArduneQueryProcess::StoreChannelList(const ArdunServerInfo& record)
{
    QMutexLocker lock(&m_storeMutex);
    m_stored.channel_information.channel_list = record.channel_information.channel_list;
}

// The first entry of the type decides. Sub-code 0 asks only whether the type is listed; another
// code must also appear among that entry's actions.
bool CArduneQueryProcess::IsNoticeSupported(int32_t type, int32_t subCode) const
{
    QMutexLocker lock(&m_storeMutex);
    for (const auto& entry : m_stored.system_information.notice_capability_list) {
        if (!entry || entry->type != type)
            continue;
        return subCode == 0 || std::find(entry->action.begin(), entry->action.end(), subCode) != entry->action.end();
    }
    return false;
}

bool CArduneQueryProcess::IsTopicSupported(int32_t topic) const
{
    if (topic == 2)
        return IsNoticeSupported(0, 0);
    if (topic == 3)
        return IsNoticeSupported(10, 0);
    const int32_t type = topicNoticeType(topic);
    return type >= 0 && IsNoticeSupported(type, 0);
}

void CArduneQueryProcess::MarkTopicLoaded(int32_t topic)
{
    // Topic 1 has no flag of its own and marks topics 3 to 7 together.
    if (topic == 1) {
        for (int t : {3, 4, 5, 6, 7})
            m_flags[t] = 1;
        return;
    }
    if (auto* f = flag(topic))
        *f = 1;
}

bool CArduneQueryProcess::IsTopicLoaded(int32_t topic) const
{
    const auto* f = flag(topic);
    return f && f->load() != 0;
}

void CArduneQueryProcess::ClearTopicLoaded(int32_t topic)
{
    if (auto* f = flag(topic))
        *f = 0;
}

uint32_t CArduneQueryProcess::sendRecord(const std::shared_ptr<NoticeReasonBase>& record)
{
    if (!m_agent || !record)
        return kNotBuilt;
    return m_agent->SendNoticeRequest(record);
}

uint32_t CArduneQueryProcess::send(int32_t type, int32_t subCode, const std::string& id)
{
    auto r = std::make_shared<NoticeReasonBase>();
    r->type = type;
    r->action = subCode;
    r->command_id = id;
    return sendRecord(r);
}

void CArduneQueryProcess::RequestCapabilityList()
{
    // Clearing topic 4 makes the login chain in CAutonomy load the quick data again once the new
    // access right has arrived, which refreshes the cameras after a reconnect.
    ClearTopicLoaded(4);
    send(0, 0, FreshId());
}

uint32_t CArduneQueryProcess::RequestQuickData()
{
    return send(2, 0, FreshId());
}
uint32_t CArduneQueryProcess::RequestChannelInformation()
{
    return send(3, 0, FreshId());
}
uint32_t CArduneQueryProcess::RequestViewList(int32_t subCode, const std::string& id)
{
    return send(5, subCode, id);
}
uint32_t CArduneQueryProcess::RequestEmapList(int32_t subCode, const std::string& id)
{
    return send(7, subCode, id);
}
uint32_t CArduneQueryProcess::RequestAccessRight()
{
    return send(10, 0, FreshId());
}
uint32_t CArduneQueryProcess::RequestServerInfo()
{
    return send(12, 0, FreshId());
}

uint32_t CArduneQueryProcess::RequestServerLoading()
{
    // Before the quick data is loaded nothing is sent and the answer is 0.
    if (!IsTopicLoaded(4))
        return 0;
    return send(12, 12001, FreshId());
}

void CArduneQueryProcess::RequestPasswordInfo()
{
    send(12, 12002, FreshId());
}

uint32_t CArduneQueryProcess::RequestTimeInformation(int32_t subCode, const std::string& id)
{
    return send(17, subCode, id);
}

uint32_t CArduneQueryProcess::RequestFisheyeSupport(int32_t subCode)
{
    ClearTopicLoaded(6);
    if (subCode != 18000)
        return send(18, subCode, FreshId());
    // Sub-code 18000 needs a body: the umsid of each stored channel, taken once, so
    // StoreChannelList has to run before this call.
    auto r = std::make_shared<NoticeReason::NoticeReason18000>();
    r->type = 18;
    r->action = 18000;
    r->command_id = FreshId();
    std::set<std::string> umsids; // distinct, ascending byte order
    {
        QMutexLocker lock(&m_storeMutex);
        for (const auto& c : m_stored.channel_information.channel_list)
            if (c)
                umsids.insert(c->manufacturer.umsid);
    }
    r->umsid_list.assign(umsids.begin(), umsids.end());
    return sendRecord(r);
}

uint32_t CArduneQueryProcess::RequestPtzList()
{
    ClearTopicLoaded(5);
    return send(20, 20000, FreshId());
}

uint32_t CArduneQueryProcess::RequestChannelStatus()
{
    return send(21, 0, FreshId());
}

uint32_t CArduneQueryProcess::RequestAutonomyList(int32_t subCode, const std::string& id)
{
    return send(23, subCode, id);
}

uint32_t CArduneQueryProcess::RequestRemovedChannelList()
{
    return send(24, 0, FreshId());
}
uint32_t CArduneQueryProcess::RequestFailoverChannelList()
{
    return send(24, 24001, FreshId());
}

void CArduneQueryProcess::RequestProjectionSupport()
{
    ClearTopicLoaded(7);
    send(26, 0, FreshId());
}

uint32_t CArduneQueryProcess::RequestMetadataTypes()
{
    auto r = std::make_shared<NoticeReason::NoticeReason6000>();
    r->type = 6;
    r->action = 6001;
    r->command_id = FreshId();
    return sendRecord(r);
}

uint32_t CArduneQueryProcess::RequestMetadataResource(const std::shared_ptr<NoticeReason::NoticeReason6000>& request)
{
    if (!request)
        return kNotBuilt;
    auto r = std::make_shared<NoticeReason::NoticeReason6000>(*request);
    r->type = 6;
    r->action = 6000;
    {
        QMutexLocker lock(&m_tableMutex);
        // Entered before sending, so that a reply arriving at once on the agent's thread can still
        // be paired with its query kind.
        m_pendingMetadata[r->command_id] = r->query_kind;
    }
    return sendRecord(r);
}

std::string CArduneQueryProcess::MakeRequestId(bool registerEcho, int32_t echoCount)
{
    std::string id = FreshId();
    if (registerEcho) {
        QMutexLocker lock(&m_tableMutex);
        m_echoTable[id] = echoCount;
    }
    return id;
}

// Answers true while the id has echoes left and uses one up. With a count of 3, three calls return
// true, the third erases the entry and a fourth returns false.
bool CArduneQueryProcess::ConsumeEcho(const std::string& requestId)
{
    QMutexLocker lock(&m_tableMutex);
    auto it = m_echoTable.find(requestId);
    if (it == m_echoTable.end())
        return false;
    if (--it->second <= 0)
        m_echoTable.erase(it);
    return true;
}

// Removes the entry as it reads it, so a second reply with the same id gets -1, as does an id that
// was never entered.
int32_t CArduneQueryProcess::TakePendingMetadataRequest(const std::string& requestId)
{
    QMutexLocker lock(&m_tableMutex);
    auto it = m_pendingMetadata.find(requestId);
    if (it == m_pendingMetadata.end())
        return -1;
    const int32_t kind = it->second;
    m_pendingMetadata.erase(it);
    return kind;
}

bool CArduneQueryProcess::HasPendingTimedSearch() const
{
    QMutexLocker lock(&m_tableMutex);
    return std::any_of(m_pendingMetadata.begin(), m_pendingMetadata.end(), [](const auto& e) { return e.second == 1; });
}
