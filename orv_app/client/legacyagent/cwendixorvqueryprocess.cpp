/*
 * Sends the owner's queries to the agent as small typed requests and keeps one atomic byte per
 * kind for the owner to mark. Sending and marking are independent: a query does not touch the
 * marks, so the owner must set and clear them itself.
 */
#include "cwendixorvqueryprocess.h"

#include "noticetype.h"

#include <QUuid>

using ArdunAgentData::NoticeType;
using ArdunAgentData::NoticeReason::NoticeReasonBase;

CWendixORVQueryProcess::CWendixORVQueryProcess(IServerEntity* agent) : m_agent(agent)
{
    // The array has no initializer in the class, so every mark is set to 0 here before it can be
    // read.
    for (auto& m : m_marks)
        m.store(0);
}

CWendixORVQueryProcess::~CWendixORVQueryProcess() = default;

void CWendixORVQueryProcess::SetMark(int32_t index, uint8_t value)
{
    // Index 1 writes slots 1 to 5 one after another, not as one atomic step, and leaves mark 2 in
    // slot 0 alone. Other indexes outside 2 to 7 are ignored.
    if (index == kAllMarks) {
        for (int32_t i = 3; i <= 7; ++i)
            m_marks[i - 2].store(value);
    } else if (index >= 2 && index <= 7) {
        m_marks[index - 2].store(value);
    }
}

uint8_t CWendixORVQueryProcess::GetMark(int32_t index) const
{
    return index >= 2 && index <= 7 ? m_marks[index - 2].load() : uint8_t(0);
}

uint32_t CWendixORVQueryProcess::Query(int32_t type, int32_t subCode)
{
    if (!m_agent)
        return kNoTarget;
    auto request = std::make_shared<NoticeReasonBase>();
    request->type = type;
    request->action = subCode;
    request->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return m_agent->SendNoticeRequest(std::move(request));
}

uint32_t CWendixORVQueryProcess::QueryAccessRight()
{
    return Query(int32_t(NoticeType::Access_Right), 0);
}

uint32_t CWendixORVQueryProcess::QueryQuickData()
{
    return Query(int32_t(NoticeType::Quick_Data), 0);
}

uint32_t CWendixORVQueryProcess::QueryRealtimeChannelStatus()
{
    return Query(int32_t(NoticeType::Channel_Status_List), 0);
}

uint32_t CWendixORVQueryProcess::QueryPtzList()
{
    return Query(int32_t(NoticeType::Ptz_List), 20000);
}

uint32_t CWendixORVQueryProcess::QueryFisheyeSupport()
{
    return Query(int32_t(NoticeType::Fisheye_Support), 0);
}

uint32_t CWendixORVQueryProcess::QueryFisheyeSetting()
{
    void* control = nullptr;
    if (!m_agent || !m_agent->GetControl(ControlFisheye, &control) || !control)
        return kNoTarget;
    // GetControl hands back an untyped pointer, so the cast relies on ControlFisheye yielding an
    // IORVFisheyeEntity.
    return static_cast<IORVFisheyeEntity*>(control)->RefreshFisheyeSupport();
}
