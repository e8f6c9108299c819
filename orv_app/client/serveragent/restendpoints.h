// One function per REST resource of a recording server or Center that the
// agent uses. Each fixes the verb, the path and whether the product path prefix
// goes in front; it passes the caller's header line, query (or tail), body and
// output through and returns the verb's transport result (CRestTXRX). With an
// empty record every function returns -1 at once.
//
// Path parameters (channel, view, e-map, preset and watermark ids) are
// percent-encoded here, once, so that an id holding "/", "?", "#" or "%" cannot
// change the request. Query texts and tails come composed by the caller.
//
// The sign-in endpoints take a mask: the secret written as "xxx" in the
// traffic log. Responses are capped: 8 MiB by default, 32 MiB for an e-map
// picture, 512 MiB for the server-log archive.
#pragma once

#include "cresttxrx.h"

#include <string>

namespace RestEndpoints {

using Rec = CRestTXRX::ConnectInfoPtr;
using S = std::string;

inline constexpr std::size_t kEmapImageLimit = 32u * 1024 * 1024;
inline constexpr std::size_t kDiagnosisLimit = 512u * 1024 * 1024;

// Sign-in, session and tokens.
int32_t RestPostAuthLogin(const Rec& r, const S& query, const S& body, S& out, const S& mask);
int32_t RestGetAuthLogin(const Rec& r, const S& query, S& out, const S& mask);
int32_t RestGetAuthLogout(const Rec& r, const S& query, S& out);
int32_t RestPostUserConfig(const Rec& r, const S& query, S& out);
int32_t RestGetOrvUser(const Rec& r, const S& query, S& out, long* status = nullptr);
int32_t RestGetUser(const Rec& r, const S& query, S& out, long* status = nullptr);
int32_t RestGetDarosTokenByPassword(const Rec& r, const S& query, S& out, const S& mask);
int32_t RestGetDarosLogout(const Rec& r, const S& header, const S& query, S& out);
int32_t RestGetDarosTokenByRefresh(const Rec& r, const S& header, const S& query, S& out, const S& mask = {});
int32_t RestPostAuthToken(const Rec& r, const S& body, S& out, const S& mask, long* status = nullptr);
int32_t RestInvalidateToken(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);

// Views, e-maps and bookmarks.
int32_t RestAddView(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status = nullptr);
int32_t RestDeleteView(const Rec& r, const S& viewId, const S& header, const S& tailQuery, S& out,
                       long* status = nullptr);
int32_t RestPatchViews(const Rec& r, const S& viewId, const S& header, const S& tailQuery, const S& body, S& out,
                       long* status = nullptr);
int32_t RestAddEmap(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status = nullptr);
int32_t RestDeleteEmap(const Rec& r, const S& emapId, const S& header, const S& tailQuery, S& out,
                       long* status = nullptr);
int32_t RestPatchEmaps(const Rec& r, const S& emapId, const S& header, const S& tailQuery, const S& body, S& out,
                       long* status = nullptr);
int32_t RestGetEmapImage(const Rec& r, const S& emapId, const S& header, const S& query, S& out,
                         long* status = nullptr);
int32_t RestPutEmapImage(const Rec& r, const S& emapId, const S& header, const S& query, const S& body, S& out,
                         long* status = nullptr);
int32_t RestNotifyBookmark(int32_t serverType, const Rec& r, const S& header, const S& query, const S& body, S& out,
                           long* status = nullptr);
int32_t RestRemoveMetadata(int32_t serverType, const Rec& r, const S& header, const S& query, S& out,
                           long* status = nullptr);

// PTZ and manual recording.
int32_t RestInvokePtzAction(const Rec& r, const S& channel, const S& action, const S& header, const S& query, S& out,
                            long* status = nullptr);
int32_t RestInvokePtzSetPosition(const Rec& r, const S& channel, const S& header, const S& query, S& out,
                                 long* status = nullptr);
int32_t RestAddPtzPreset(const Rec& r, const S& channel, const S& header, const S& query, const S& body, S& out,
                         long* status = nullptr);
int32_t RestDeletePtzPreset(const Rec& r, const S& channel, const S& presetIndex, const S& header, const S& query,
                            S& out, long* status = nullptr);
int32_t RestInvokePtzPresetGoto(const Rec& r, const S& channel, const S& presetIndex, const S& header, const S& query,
                                S& out, long* status = nullptr);
int32_t RestInvokePtzAutoCruising(const Rec& r, const S& channel, bool start, const S& header, const S& query, S& out,
                                  long* status = nullptr);
int32_t RestPutPtzAutoCruisingPresets(const Rec& r, const S& channel, const S& header, const S& query, const S& body,
                                      S& out, long* status = nullptr);
int32_t RestPutManualRecording(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);

// AI analytics and metadata searches.
int32_t RestQueryAiMetadata(const Rec& r, const S& header, const S& query, const S& body, S& out,
                            long* status = nullptr);
int32_t RestQueryFacePersonNameGroups(const Rec& r, const S& header, const S& query, const S& body, S& out,
                                      long* status = nullptr);
int32_t RestSearchAiName(const Rec& r, const S& header, const S& query, const S& body, S& out, long* status = nullptr);
int32_t RestSearchAiPhoto(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestGetAiServices(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestGetVendraLogisMetadata(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);

// Failover, server log, user-action log and watermarks.
int32_t RestGetFailoverStatus(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestGetFailoverHistory(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestGetDiagnosis(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestPostPath(const Rec& r, const S& path, const S& header, const S& query, const S& body, S& out,
                     long* status = nullptr);
int32_t RestGetWatermarkList(const Rec& r, const S& header, const S& query, S& out, long* status = nullptr);
int32_t RestGetWatermark(const Rec& r, const S& watermarkId, const S& header, const S& query, S& out,
                         long* status = nullptr);
int32_t RestInsertWatermark(const Rec& r, const S& header, const S& query, const S& body, S& out,
                            long* status = nullptr);
int32_t RestUpdateWatermark(const Rec& r, const S& header, const S& query, const S& body, S& out,
                            long* status = nullptr);
int32_t RestDeleteWatermark(const Rec& r, const S& watermarkId, const S& header, const S& query, S& out,
                            long* status = nullptr);

} // namespace RestEndpoints
