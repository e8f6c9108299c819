// The player's fisheye processing: the dewarp method a lens gets, the
// processing system a dewarper asks for, the channel's dewarp values pushed
// to it, and the re-initialisation request to the dewarpers.
#include "videoplayer/zoltplayerwencodec.h"

#include "serverobjects/qardunchannel.h"
#include "sessionbox/supporttables.h"
#include "videoplayer/zoltvideosurface.h"

#include <QDebug>

#include <optional>

namespace {

// Pads to eight hex digits, so 0x10000 prints as 0x00010000; a negative lens type cast to unsigned
// prints in its 32-bit form, -1 as 0xffffffff.
QString hex8(uint32_t value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

// Has no values for any lens: it returns false and leaves the output struct untouched, so callers
// read the struct only after a true result.
bool PlayerDirectory::fisheyeParam(const QString&, const QSize&, FisheyeDewarpParam*)
{
    return false;
}

bool PlayerDirectory::projectionParam(const QString&, uint, const QSize&, ProjectionParam*)
{
    return false;
}

ZoltPlayer::DewarpMethodType ZoltPlayerWenCodec::supportedVendorDewarpMethod() const
{
    return DewarpMethodType(zprocsys::supportedVendorDewarpMethod(fisheyeType()));
}

void ZoltPlayerWenCodec::onFisheyeTypeChanged()
{
    // One choice yields both values, so the method and the supported flag always come from the
    // same lens type and vendor preference.
    const zprocsys::DewarpMethodChoice choice = zprocsys::chooseDewarpMethod(fisheyeType(), defaultUseVendorFisheye());
    setDewarpMethod(DewarpMethodType(choice.method));
    setIsSupportedFisheye(choice.supported);
}

void ZoltPlayerWenCodec::setDewarpMethod(DewarpMethodType method)
{
    // Setting the method already in use must not make the dewarpers start over.
    if (m_dewarpMethod.load() == method)
        return;
    // Stored before the request goes out, so a dewarper that re-initialises in response already
    // finds the new method.
    m_dewarpMethod = method;
    requestFisheyeReinit();
    emit dewarpMethodChanged();
}

void ZoltPlayerWenCodec::requestFisheyeReinit()
{
    // A player without a fisheye system keeps its picture: only the views
    // that dewarp this player's frames must let go of them.
    {
        // The mutex covers the check and the signal, and is released before the surface is called.
        // Without a lens type or a system the return also skips the surface, which then keeps its
        // sample.
        std::lock_guard lock(m_fisheye.mutex());
        if (fisheyeType() < 0 || !m_fisheye.system())
            return;
        emit requestChildResource();
    }
    if (ZoltVideoSurface* surface = output())
        surface->releaseMediaSample();
}

void ZoltPlayerWenCodec::InitFisheye()
{
    // Stays empty when the directory has no values, which tells the fisheye system that none were
    // found instead of passing it zeros.
    std::optional<zprocsys::DewarpParams> params;
    FisheyeDewarpParam found;
    if (PlayerDirectory::current()->fisheyeParam(m_channelID, resolution(), &found))
        params = zprocsys::DewarpParams{float(found.x), float(found.y), float(found.latitude), float(found.ratio)};
    // Read once, so the initialisation and the test for Zolt_FT below judge the same method even
    // if it changes meanwhile.
    const int32_t method = dewarpMethod();
    if (ZSUCCEEDED(m_fisheye.initFisheye(method, fisheyeType(), m_channelID, params)) && method == Zolt_FT)
        emit fisheyeParamChanged();
}

void ZoltPlayerWenCodec::reprocessFisheyeFrame()
{
    ZoltVideoSurface* surface = output();
    // A negative lens type means there is nothing to dewarp.
    if (!surface || fisheyeType() < 0)
        return;
    // Runs the frame the surface already holds through the fisheye system again, so new settings
    // can act without a new frame arriving.
    surface->withHeldSample([this](zplayer::IQMediaSample* sample) { m_fisheye.processSample(sample); });
}

void ZoltPlayerWenCodec::updateFisheyeConfig()
{
    if (!m_fisheye.hasSystem())
        return;
    PlayerDirectory* directory = PlayerDirectory::current();
    QArdunChannel* channel = directory->channel(m_channelID);
    if (!channel || !channel->manufacturerInfo())
        return;
    std::optional<zprocsys::DewarpParams> params;
    FisheyeDewarpParam found;
    if (directory->fisheyeParam(m_channelID, resolution(), &found))
        params = zprocsys::DewarpParams{float(found.x), float(found.y), float(found.latitude), float(found.ratio)};
    // The check at the top does not hold the system, so it can disappear before this call. Just
    // this one result suppresses the signal; any other lets listeners read the values again.
    if (m_fisheye.updateFisheyeConfig(m_channelID, fisheyeType(), params) == static_cast<ZRESULT>(0xD100FFFF))
        return; // the system went in the meantime
    emit fisheyeParamChanged();
}

QVector4D ZoltPlayerWenCodec::getFisheyeConfig()
{
    FisheyeDewarpParam found;
    if (!PlayerDirectory::current()->fisheyeParam(m_channelID, resolution(), &found)) {
        qWarning() << "no fisheye param for" << m_channelID << hex8(uint32_t(fisheyeType()));
        return QVector4D(0.5f, 0.5f, 45.0f, 0.0f);
    }
    return QVector4D(float(found.x), float(found.y), float(found.latitude), float(found.ratio));
}

void ZoltPlayerWenCodec::printDebugInfo()
{
    PlayerDirectory* directory = PlayerDirectory::current();
    // Loaded once, so the branch, the lookup and the printed text all refer to the same frame.
    const uint32_t flags = m_lastFrameFlags.load();
    if (flags & 0x10000u) {
        ProjectionParam p;
        if (!directory->projectionParam(m_channelID, flags, resolution(), &p)) {
            qWarning() << "no param for" << m_channelID << hex8(flags);
            return;
        }
        // Eleven floats in a fixed order: 0 to 4 for the left side, 5 to 9 for the right, 10 for
        // the field of view.
        const float* v = p.values;
        qInfo().noquote() << hex8(flags) << "projection params:";
        qInfo() << "lc" << v[0] << v[1];
        qInfo() << "lr" << v[2] << v[3];
        qInfo() << "lo" << v[4];
        qInfo() << "rc" << v[5] << v[6];
        qInfo() << "rr" << v[7] << v[8];
        qInfo() << "ro" << v[9];
        qInfo() << "fov" << v[10];
        return;
    }
    const int lens = fisheyeType();
    if (lens == -1)
        return;
    FisheyeDewarpParam p;
    if (!directory->fisheyeParam(m_channelID, resolution(), &p)) {
        qWarning() << "no param for" << m_channelID << hex8(uint32_t(lens));
        return;
    }
    qInfo().noquote() << hex8(uint32_t(lens)) << "fisheye params:";
    qInfo() << "normalizedRadius" << p.x << p.y;
    qInfo() << "maxLatitudeAngle" << p.latitude;
    qInfo() << "excludedRadiusRatio" << p.ratio;
}
