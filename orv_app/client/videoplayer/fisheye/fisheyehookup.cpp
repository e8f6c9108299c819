/*
 * Sorts lens codes into classes, picks a dewarp method for them and runs the processing system
 * that applies it to a player's frames. initFisheye builds the system, processSample feeds it,
 * updateFisheyeConfig changes its lens parameters and release takes it down. These share one
 * recursive mutex, also given to the system, so they can call each other while holding it.
 */
#include "videoplayer/fisheye/fisheyehookup.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>

namespace zprocsys {

int fisheyeVendorOf(int lensCode)
{
    // These three codes are tested before the bytes are split, which would put each of them in
    // class 3: -1, for instance, becomes 0xFFFFFFFF with second byte 0xFF.
    if (lensCode == -1)
        return 0;
    if (lensCode == 0)
        return 2;
    if (lensCode == 1)
        return 1;
    const uint32_t code = static_cast<uint32_t>(lensCode);
    const uint32_t second = (code >> 8) & 0xFF, third = (code >> 16) & 0xFF, top = code >> 24;
    const int b = second == 1 ? 1 : 3;
    // Examples: 0x01020100 has top byte 1 and third byte 2 and gives 5; 0x02000300 gives 3;
    // 0x00000105 has second byte 1 and no third byte and gives 1.
    if (code > 0xFFFFFF)
        return (top == 1 && third != 0) ? 5 : b;
    return third != 0 ? 4 : b;
}

int32_t supportedVendorDewarpMethod(int lensCode)
{
    switch (fisheyeVendorOf(lensCode)) {
    case 1: return Immervision_FT;
    case 2: return Vivotek_FT;
    default: return None_FT;
    }
}

DewarpMethodChoice chooseDewarpMethod(int lensCode, bool defaultUseVendorFisheye)
{
    const int vendor = fisheyeVendorOf(lensCode);
    if (vendor == 1 || vendor == 2)
        return {defaultUseVendorFisheye ? supportedVendorDewarpMethod(lensCode) : Zolt_FT, true};
    if (vendor >= 3 && vendor <= 5)
        return {Zolt_FT, true};
    return {None_FT, false};
}

const char* panomorphLensProfile(int lensCode)
{
    static const char* const kProfiles[16] = {"A0**V", "A8TRT", "A1UST", "B0QQv", "B4QQv", "B5SST",
                                              "B6SST", "B72YV", "B8QQT", "B9VVT", "C1ZZV", "C322V",
                                              "C4VVV", "C7SST", "C8WWT", "C9VVT"};
    const uint32_t code = static_cast<uint32_t>(lensCode);
    const uint32_t low = code & 0xFF;
    // Only the two low bytes count. Code 0x0105 has low byte 5 and gives entry 4, "B4QQv".
    if (((code >> 8) & 0xFF) != 1 || low < 1 || low > 16)
        return nullptr;
    return kProfiles[low - 1];
}

DewarpParams clampedDewarpParams(double radiusX, double radiusY, double latitude, double ratio)
{
    DewarpParams p;
    p.normRadiusX = static_cast<float>(radiusX);
    p.normRadiusY = static_cast<float>(radiusY);
    // A latitude of 120 becomes 90 and a ratio of 0.9 becomes 0.8; the radii are taken as they
    // are.
    p.maxLatitudeAngle = static_cast<float>(std::clamp(latitude, 10.0, 90.0));
    p.excludedRadiusRatio = static_cast<float>(std::clamp(ratio, 0.0, 0.8));
    return p;
}

ZRESULT CPlayerFisheyeHookup::initFisheye(int32_t method, int lensCode, const QString& channelID,
                                          const std::optional<DewarpParams>& params)
{
    std::lock_guard lock(m_mutex);
    release();
    m_system = CreateFisheyeProcessSystem(&m_mutex);
    ZRESULT r = m_system ? ZCOM_S_OK : static_cast<ZRESULT>(0xD1000002);
    if (ZSUCCEEDED(r))
        r = m_system->system->Initialize();
    // The method is set while there are no slots, so SetSinkCount creates each processor for it at
    // once. Lens name and parameters follow the slots, because the system hands them only to
    // processors that already exist.
    if (ZSUCCEEDED(r))
        r = m_system->config->SetDewarpMethod(method);
    if (ZSUCCEEDED(r))
        r = m_system->sink->SetSinkCount(32);
    if (ZSUCCEEDED(r) && method == Immervision_FT) {
        // A lens without a profile is no error: the name step is skipped and the set-up still
        // succeeds.
        if (const char* profile = panomorphLensProfile(lensCode))
            r = m_system->config->SetLensName(profile);
    }
    if (ZSUCCEEDED(r) && method == Zolt_FT)
        r = updateFisheyeConfig(channelID, lensCode, params);
    if (ZFAILED(r)) {
        std::fprintf(stderr, "Player InitFisheye fail %x\n", static_cast<unsigned>(r));
        release();
    }
    return r;
}

ZRESULT CPlayerFisheyeHookup::updateFisheyeConfig(const QString& channelID, int lensCode,
                                                  const std::optional<DewarpParams>& params)
{
    std::lock_guard lock(m_mutex);
    if (!m_system)
        return static_cast<ZRESULT>(0xD100FFFF);
    DewarpParams p;
    if (params)
        p = clampedDewarpParams(params->normRadiusX, params->normRadiusY, params->maxLatitudeAngle,
                                params->excludedRadiusRatio);
    else
        qWarning() << "no fisheye param for" << channelID
                   << QStringLiteral("0x%1").arg(static_cast<uint32_t>(lensCode), 8, 16, QLatin1Char('0'));
    qInfo() << "apply fisheye param to chID:" << channelID << "norm_radius" << p.normRadiusX << p.normRadiusY
            << "max_latitude_angle" << p.maxLatitudeAngle << "excluded_radius_ratio" << p.excludedRadiusRatio;
    // The system accepts parameters only while its method is Zolt_FT; with another method this
    // returns an error, which is logged and passed on.
    const ZRESULT r = m_system->config->SetDewarpParams(&p);
    if (ZFAILED(r))
        qWarning() << "apply fisheye param failed: "
                   << QStringLiteral("0x%1").arg(static_cast<uint32_t>(r), 8, 16, QLatin1Char('0'));
    return r;
}

bool CPlayerFisheyeHookup::processSample(zplayer::IQMediaSample* sample)
{
    std::lock_guard lock(m_mutex);
    if (!m_system)
        return false;
    // The result says that the system took the frame, not that a picture came out: a frame dropped
    // inside still gives true.
    m_system->system->ProcessSample(sample);
    return true;
}

void CPlayerFisheyeHookup::release()
{
    std::lock_guard lock(m_mutex);
    if (!m_system)
        return;
    m_system->system->Uninitialize();
    DestroyFisheyeProcessSystem(m_system);
    m_system = nullptr;
}

bool CPlayerFisheyeHookup::hasSystem()
{
    std::lock_guard lock(m_mutex);
    return m_system != nullptr;
}

} // namespace zprocsys
