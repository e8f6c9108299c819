#include "restendpoints.h"

namespace RestEndpoints {

namespace {

const S kNone;
const S kFormHeader = "Content-Type: application/x-www-form-urlencoded";

S seg(const S& id)
{
    return CRestTXRX::UrlEncode(id);
}

S ptzBase(const S& channel)
{
    return "/ptz/v1/channel_list/" + seg(channel) + "/ptz";
}

} // namespace

int32_t RestPostAuthLogin(const Rec& r, const S& query, const S& body, S& out, const S& mask)
{
    return r ? CRestTXRX::Post(r, "/cgi-bin/authLogin.cgi", kNone, query, body, out, false, mask) : -1;
}

int32_t RestGetAuthLogin(const Rec& r, const S& query, S& out, const S& mask)
{
    return r ? CRestTXRX::Get(r, "/cgi-bin/authLogin.cgi", kNone, query, out, false, mask) : -1;
}

int32_t RestGetAuthLogout(const Rec& r, const S& query, S& out)
{
    return r ? CRestTXRX::Get(r, "/cgi-bin/authLogout.cgi", kNone, query, out, false, kNone) : -1;
}

int32_t RestPostUserConfig(const Rec& r, const S& query, S& out)
{
    return r ? CRestTXRX::Post(r, "/cgi-bin/userConfig.cgi", kNone, query, kNone, out, false, kNone) : -1;
}

int32_t RestGetOrvUser(const Rec& r, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/apis/orvuser.cgi", kNone, query, out, true, kNone, status) : -1;
}

int32_t RestGetUser(const Rec& r, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/apis/user.cgi", kNone, query, out, true, kNone, status) : -1;
}

int32_t RestGetDarosTokenByPassword(const Rec& r, const S& query, S& out, const S& mask)
{
    return r ? CRestTXRX::Get(r, "/daros/oauth/token", kNone, query, out, false, mask) : -1;
}

int32_t RestGetDarosLogout(const Rec& r, const S& header, const S& query, S& out)
{
    return r ? CRestTXRX::Get(r, "/daros/oauth/logout", header, query, out, false, kNone) : -1;
}

int32_t RestGetDarosTokenByRefresh(const Rec& r, const S& header, const S& query, S& out, const S& mask)
{
    return r ? CRestTXRX::Get(r, "/daros/oauth/token", header, query, out, false, mask) : -1;
}

int32_t RestPostAuthToken(const Rec& r, const S& body, S& out, const S& mask, long* status)
{
    return r ? CRestTXRX::Post(r, "/auth/token", kFormHeader, kNone, body, out, true, mask, status) : -1;
}

int32_t RestInvalidateToken(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Post(r, "/auth/v1/invalidate_token", header, query, kNone, out, true, kNone, status) : -1;
}

int32_t RestAddView(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::PostJson(r, "/management/views", header, query, body, out, status) : -1;
}

int32_t RestDeleteView(const Rec& r, const S& viewId, const S& header, const S& tailQuery, S& out, long* status)
{
    return r ? CRestTXRX::DeleteJson(r, "/management/views", header, "/" + seg(viewId) + "?" + tailQuery, kNone, out,
                                     status)
             : -1;
}

int32_t RestPatchViews(const Rec& r, const S& viewId, const S& header, const S& tailQuery, const S& body, S& out,
                       long* status)
{
    return r ? CRestTXRX::Patch(r, "/management/views", header, "/" + seg(viewId) + "?" + tailQuery, body, out, status)
             : -1;
}

int32_t RestAddEmap(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::PostJson(r, "/management/emaps", header, query, body, out, status) : -1;
}

int32_t RestDeleteEmap(const Rec& r, const S& emapId, const S& header, const S& tailQuery, S& out, long* status)
{
    return r ? CRestTXRX::DeleteJson(r, "/management/emaps", header, "/" + seg(emapId) + "?" + tailQuery, kNone, out,
                                     status)
             : -1;
}

int32_t RestPatchEmaps(const Rec& r, const S& emapId, const S& header, const S& tailQuery, const S& body, S& out,
                       long* status)
{
    return r ? CRestTXRX::Patch(r, "/management/emaps", header, "/" + seg(emapId) + "?" + tailQuery, body, out, status)
             : -1;
}

int32_t RestGetEmapImage(const Rec& r, const S& emapId, const S& header, const S& query, S& out, long* status)
{
    if (!r)
        return -1;
    CRestTXRX::SetResponseLimit(r, kEmapImageLimit);
    return CRestTXRX::Get(r, "/management/emaps/" + seg(emapId) + "/image", header, query, out, true, kNone, status);
}

int32_t RestPutEmapImage(const Rec& r, const S& emapId, const S& header, const S& query, const S& body, S& out,
                         long* status)
{
    return r ? CRestTXRX::Put(r, "/management/emaps/" + seg(emapId) + "/image", header, query, body, out, status) : -1;
}

int32_t RestNotifyBookmark(int32_t serverType, const Rec& r, const S& header, const S& query, const S& body, S& out,
                           long* status)
{
    if (!r || serverType == 7)
        return -1;
    return CRestTXRX::PostJson(r, "/orvip/Event/recvNotify/Bookmark", header, query, body, out, status);
}

int32_t RestRemoveMetadata(int32_t serverType, const Rec& r, const S& header, const S& query, S& out, long* status)
{
    if (!r || serverType == 7)
        return -1;
    return CRestTXRX::Delete(r, "/orvip/Metadata/Remove", header, query, kNone, out, status);
}

int32_t RestInvokePtzAction(const Rec& r, const S& channel, const S& action, const S& header, const S& query, S& out,
                            long* status)
{
    return r ? CRestTXRX::Put(r, ptzBase(channel) + "/action_list/" + seg(action) + "/invoke", header, query, kNone,
                              out, status)
             : -1;
}

int32_t RestInvokePtzSetPosition(const Rec& r, const S& channel, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Put(r, ptzBase(channel) + "/action_list/set_pos/invoke", header, query, kNone, out, status)
             : -1;
}

int32_t RestAddPtzPreset(const Rec& r, const S& channel, const S& header, const S& query, const S& body, S& out,
                         long* status)
{
    return r ? CRestTXRX::PostJson(r, ptzBase(channel) + "/preset_list", header, query, body, out, status) : -1;
}

int32_t RestDeletePtzPreset(const Rec& r, const S& channel, const S& presetIndex, const S& header, const S& query,
                            S& out, long* status)
{
    return r ? CRestTXRX::Delete(r, ptzBase(channel) + "/preset_list/" + seg(presetIndex), header, query, kNone, out,
                                 status)
             : -1;
}

int32_t RestInvokePtzPresetGoto(const Rec& r, const S& channel, const S& presetIndex, const S& header, const S& query,
                                S& out, long* status)
{
    return r ? CRestTXRX::Put(r, ptzBase(channel) + "/preset_list/" + seg(presetIndex) + "/action_list/goto/invoke",
                              header, query, kNone, out, status)
             : -1;
}

int32_t RestInvokePtzAutoCruising(const Rec& r, const S& channel, bool start, const S& header, const S& query, S& out,
                                  long* status)
{
    return r ? CRestTXRX::Put(r,
                              ptzBase(channel) + "/auto_cruising/action_list/" + (start ? "true" : "false") + "/invoke",
                              header, query, kNone, out, status)
             : -1;
}

int32_t RestPutPtzAutoCruisingPresets(const Rec& r, const S& channel, const S& header, const S& query, const S& body,
                                      S& out, long* status)
{
    return r ? CRestTXRX::PutJson(r, ptzBase(channel) + "/auto_cruising/preset_list", header, query, body, out, status)
             : -1;
}

int32_t RestPutManualRecording(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Put(r, "/apis/mrec.cgi", header, query, kNone, out, status) : -1;
}

int32_t RestQueryAiMetadata(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::Post(r, "/orvip/Metadata/Query_ai", header, query, body, out, true, kNone, status) : -1;
}

int32_t RestQueryFacePersonNameGroups(const Rec& r, const S& header, const S& query, const S& body, S& out,
                                      long* status)
{
    return r ? CRestTXRX::Post(r, "/orvip/Metadata/query_face_person_name_group_list", header, query, body, out, true,
                               kNone, status)
             : -1;
}

int32_t RestSearchAiName(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::Post(r, "/open_ai/orv_ai_cgi/search/name", header, query, body, out, true, kNone, status)
             : -1;
}

int32_t RestSearchAiPhoto(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/open_ai/orv_ai_cgi/search/photo", header, query, out, true, kNone, status) : -1;
}

int32_t RestGetAiServices(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/open_ai/orv_ai_cgi/services", header, query, out, true, kNone, status) : -1;
}

int32_t RestGetVendraLogisMetadata(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/orvproprojects/vendralogis/metadata", header, query, out, false, kNone, status) : -1;
}

int32_t RestGetFailoverStatus(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/failover/get_status", header, query, out, true, kNone, status) : -1;
}

int32_t RestGetFailoverHistory(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/failover/get_history", header, query, out, true, kNone, status) : -1;
}

int32_t RestGetDiagnosis(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    if (!r)
        return -1;
    CRestTXRX::SetResponseLimit(r, kDiagnosisLimit);
    return CRestTXRX::Get(r, "/apis/diagnosis.cgi", header, query, out, true, kNone, status);
}

int32_t RestPostPath(const Rec& r, const S& path, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::Post(r, path, header, query, body, out, true, kNone, status) : -1;
}

int32_t RestGetWatermarkList(const Rec& r, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/management/watermark/list", header, query, out, true, kNone, status) : -1;
}

int32_t RestGetWatermark(const Rec& r, const S& watermarkId, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Get(r, "/management/watermark/" + seg(watermarkId), header, query, out, true, kNone, status)
             : -1;
}

int32_t RestInsertWatermark(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::Put(r, "/management/watermark/insert", header, query, body, out, status) : -1;
}

int32_t RestUpdateWatermark(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status)
{
    return r ? CRestTXRX::Put(r, "/management/watermark/update", header, query, body, out, status) : -1;
}

int32_t RestDeleteWatermark(const Rec& r, const S& watermarkId, const S& header, const S& query, S& out, long* status)
{
    return r ? CRestTXRX::Delete(r, "/management/watermark/" + seg(watermarkId), header, query, kNone, out, status)
             : -1;
}

} // namespace RestEndpoints
