/*
 * Finds out which video codecs the machine can decode through VA-API and which adapter belongs to
 * a screen. The constructor does the probing once, picks a render node and fills the codec table.
 * Screen lookups are then answered from maps; the one from screen to adapter is built on first
 * need and again after invalidateDisplayLuidMap(). A screen is tied to an adapter automatically
 * only when the probe returned a single node.
 */
#include "machineprobes/hwaccelchecker.h"

#include "gpu/graphicsadapters.h"
#include "machineprobes/startupenvironment.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <va/va.h>
#include <va/va_drm.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// True if the driver offers VLD, the entry point for decoding a complete bitstream, for this
// profile. The first count is only the capacity; the query overwrites it with the number of
// entries filled in, which bounds the loop.
bool decodes(VADisplay display, VAProfile profile)
{
    int count = vaMaxNumEntrypoints(display);
    if (count <= 0)
        return false;
    std::vector<VAEntrypoint> entries(static_cast<size_t>(count));
    if (vaQueryConfigEntrypoints(display, profile, entries.data(), &count) != VA_STATUS_SUCCESS)
        return false;
    for (int i = 0; i < count; ++i)
        if (entries[static_cast<size_t>(i)] == VAEntrypointVLD)
            return true;
    return false;
}

} // namespace

// Lists the render nodes that could be opened, with their PCI slot and decodable codecs. A node
// whose VA-API start fails is still listed, with both codec flags unset, so it counts when
// checkVaapi() asks whether there is just one node.
QList<HwAccelChecker::RenderNode> HwAccelChecker::probeRenderNodes()
{
    QList<RenderNode> out;
    const QDir dri(QStringLiteral("/dev/dri"));
    const QStringList names = dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        RenderNode node;
        node.path = dri.absoluteFilePath(name);
        const QFileInfo device(QStringLiteral("/sys/class/drm/%1/device").arg(name));
        // Resolves the sysfs link to the real device folder, whose last part is the slot, for
        // example 0000:03:00.0. A device that is not on PCI leaves pciSlot empty.
        const QString target = device.canonicalFilePath();
        if (target.contains(QLatin1String("/pci")))
            node.pciSlot = QFileInfo(target).fileName();
        const int fd = ::open(node.path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            qDebug() << "VAAPI: cannot open" << node.path;
            continue;
        }
        VADisplay display = vaGetDisplayDRM(fd);
        int major = 0, minor = 0;
        if (display && vaInitialize(display, &major, &minor) == VA_STATUS_SUCCESS) {
            int count = vaMaxNumProfiles(display);
            std::vector<VAProfile> profiles(static_cast<size_t>(count > 0 ? count : 0));
            if (count > 0 && vaQueryConfigProfiles(display, profiles.data(), &count) == VA_STATUS_SUCCESS) {
                for (int i = 0; i < count; ++i) {
                    const VAProfile p = profiles[static_cast<size_t>(i)];
                    // Any one of the three H.264 profiles is enough, whereas HEVC needs Main
                    // itself.
                    if ((p == VAProfileH264ConstrainedBaseline || p == VAProfileH264Main || p == VAProfileH264High) &&
                        decodes(display, p))
                        node.h264 = true;
                    if (p == VAProfileHEVCMain && decodes(display, p))
                        node.hevcMain = true;
                }
            }
            qDebug() << "VAAPI device:" << node.path << "slot:" << node.pciSlot << "driver:"
                     << vaQueryVendorString(display) << "H.264:" << node.h264 << "HEVC Main:" << node.hevcMain;
            // Comes before the descriptor is closed, because the display works through it.
            vaTerminate(display);
        } else {
            qDebug() << "VAAPI: failed to initialise" << node.path;
        }
        ::close(fd);
        out << node;
    }
    return out;
}

HwAccelChecker::HwAccelChecker(const QString& graphicCardModel, QObject* parent, NodeProbe probe,
                               ScreenList screens)
    : QObject(parent), m_model(graphicCardModel), m_screens(std::move(screens))
{
    // Set before checkVaapi(), which may call it. It is kept as a function rather than a list, so
    // each call sees the screens connected at that moment.
    if (!m_screens) {
        m_screens = [] {
            QStringList names;
            for (QScreen* s : QGuiApplication::screens())
                names << s->name();
            return names;
        };
    }
    m_cameraExceptionList = {QStringLiteral("000000190000003E"), QStringLiteral("000000820000001C"),
                             QStringLiteral("000000820100001C"), QStringLiteral("0000008200000027"),
                             QStringLiteral("000000820000002F"), QStringLiteral("0000008200000035")};
    // With a blacklisted GPU the probe does not run at all and the codec table stays empty.
    if (isGpuDecodeBlackListed())
        qDebug() << "gpu is in black list, disable dxva.";
    else
        checkVaapi(probe ? probe() : probeRenderNodes());
    if (m_model.contains(QLatin1String("geforce"), Qt::CaseInsensitive) ||
        m_model.contains(QLatin1String("quadro"), Qt::CaseInsensitive))
        checkNVAPI();
    qDebug() << (m_hwAccelType == 0 ? "HW accel output surface: no hw accel" : "HW accel output surface: VAAPI");
}

void HwAccelChecker::checkVaapi(const QList<RenderNode>& nodes)
{
    qDebug() << "Checking VAAPI hw accel support";
    // The first node that decodes either codec is the players' device.
    const RenderNode* chosen = nullptr;
    for (const RenderNode& n : nodes) {
        if (n.h264 || n.hevcMain) {
            chosen = &n;
            break;
        }
    }
    if (!chosen) {
        qDebug() << "VAAPI: no render node decodes H.264 or HEVC Main";
        return;
    }
    // Stands for no size limit; the driver is not asked for one.
    const QSize any(INT_MAX, INT_MAX);
    if (chosen->h264) {
        m_supportedCodecs.insert(QStringLiteral("H.264"), any);
        m_supportedCodecs.insert(QStringLiteral("H.264+"), any);
    }
    // The HEVC blacklist is separate: H.264 entries made above stay.
    if (chosen->hevcMain && !isGpuHevcDecodeBlackListed()) {
        m_supportedCodecs.insert(QStringLiteral("H.265"), any);
        m_supportedCodecs.insert(QStringLiteral("H.265+"), any);
    }
    // With several nodes nothing shows which one drives a screen, so slot and index map are left
    // unfilled. Backslashes are dropped from the key exactly as displayAdapterIndex() does when it
    // looks up.
    if (nodes.size() == 1) {
        m_singleSlot = chosen->pciSlot;
        for (const QString& screen : m_screens())
            m_displayAdapterIndex.insert(QString(screen).remove(QLatin1Char('\\')), chosen->path);
    }
    qDebug() << "vaapi hwaccel supported:" << m_supportedCodecs.keys();
    // The constructor's log reads 0 as no acceleration and other values as VAAPI.
    m_hwAccelType = 2;
}

void HwAccelChecker::checkNVAPI()
{
    if (!orv::platform::nvapiAvailable())
        qDebug().noquote() << QStringLiteral("[%1] ERROR: NVAPI_NOT_SUPPORTED").arg(QStringLiteral("NvAPI_Initialize"));
}

void HwAccelChecker::setPreferGPU(const QByteArray& displayName)
{
    if (!orv::platform::nvapiAvailable()) {
        qDebug() << "NvAPI_Initialize failed, no preferred GPU for" << displayName;
        return;
    }
}

// Formats the identifier text. Device 0x1C0310DE on bus 1 with revision 161 and 6291456 KiB gives
// "id,2.0:1C0310DE,00000100,GF - (304,6,161,6144) @ (0)". Devices other than the two listed get
// family 0.
QString HwAccelChecker::preferredGpuValue(quint32 deviceId, quint32 busId, quint32 revisionId,
                                          quint32 videoMemoryKiB)
{
    const quint32 family = deviceId == 0x1C0310DEu ? 6 : deviceId == 0x1C8210DEu ? 7 : 0;
    return QString::asprintf("id,2.0:%X,0000%02X00,GF - (304,%u,%u,%u) @ (0)", deviceId, busId, family, revisionId,
                             videoMemoryKiB / 1024);
}

// Brings the spellings of a screen name to one key: \\.\DISPLAY1 loses its backslashes, then the
// leading dot, and becomes DISPLAY1. Dots further in are kept, and DP-1 stays as it is.
QString HwAccelChecker::normaliseDisplayName(const QString& name)
{
    QString n = QString(name).remove(QLatin1Char('\\'));
    int dots = 0;
    while (dots < n.size() && n.at(dots) == QLatin1Char('.'))
        ++dots;
    return n.mid(dots);
}

// The key loses only backslashes, not leading dots, so it differs from the keys of
// normaliseDisplayName(). A screen without a record gives an empty string.
QString HwAccelChecker::displayAdapterIndex(const QString& screenName) const
{
    return m_displayAdapterIndex.value(QString(screenName).remove(QLatin1Char('\\')));
}

QString HwAccelChecker::nvidiaDisplayGpu(const QString& screenName) const
{
    return m_nvidiaDisplayGpu.value(QString(screenName).remove(QLatin1Char('\\')));
}

// Answers true with or without screens, so its callers mark the map as built and do not come back
// until it is invalidated.
bool HwAccelChecker::buildDisplayLuidMap() const
{
    // Nothing here tells which adapter drives an output; with one adapter
    // every active screen is on it.
    const QStringList screens = m_screens();
    if (screens.isEmpty()) {
        qDebug() << "buildDisplayLuidMap: no active display paths";
        return true;
    }
    if (!m_singleSlot.isEmpty()) {
        for (const QString& s : screens) {
            const QString key = normaliseDisplayName(s);
            // An entry that is already there wins, which also covers two screens whose names
            // reduce to the same key.
            if (!key.isEmpty() && !m_displayLuid.contains(key))
                m_displayLuid.insert(key, m_singleSlot);
        }
    }
    qDebug() << "buildDisplayLuidMap: resolved" << screens.size() << "active path(s) to" << m_displayLuid.size()
             << "name key(s)," << m_ambiguousDisplays.size() << "ambiguous";
    return true;
}

// Gives the adapter recorded for a screen, building the map on the first call. An empty answer
// means an empty name, an ambiguous one or one with no entry; ambiguity is tested first, so it
// overrides an entry in the map.
QString HwAccelChecker::adapterForDisplay(const QString& screenName) const
{
    const QString key = normaliseDisplayName(screenName);
    if (key.isEmpty())
        return {};
    if (!m_luidMapBuilt && buildDisplayLuidMap())
        m_luidMapBuilt = true;
    if (m_ambiguousDisplays.contains(key))
        return {};
    const auto it = m_displayLuid.constFind(key);
    if (it != m_displayLuid.cend())
        return *it;
    m_unresolvedDisplays.insert(key);
    return {};
}

// Makes the next lookup build the map from the screens present then. Names given through
// setScreenRecord() are dropped from it too, while the decode sizes, adapter indices and the
// probed slot remain.
void HwAccelChecker::invalidateDisplayLuidMap()
{
    m_displayLuid.clear();
    m_unresolvedDisplays.clear();
    m_ambiguousDisplays.clear();
    m_luidMapBuilt = false;
}

// A recorded size comes first, under the exact name without normalising. Otherwise a connected
// screen has no limit, and an unknown one gets (-1,-1), an invalid QSize.
QSize HwAccelChecker::maxDecodeSize(const QString& screenName) const
{
    const auto it = m_maxDecodeSize.constFind(screenName);
    if (it != m_maxDecodeSize.cend())
        return *it;
    return m_screens().contains(screenName) ? QSize(INT_MAX, INT_MAX) : QSize(-1, -1);
}

void HwAccelChecker::setScreenRecord(const QString& screenName, const QSize& maxDecode, const QString& index,
                                     const QString& name)
{
    m_maxDecodeSize.insert(screenName, maxDecode);
    m_displayAdapterIndex.insert(QString(screenName).remove(QLatin1Char('\\')), index);
    // Built before the insert below, so that the given name replaces the slot the build may have
    // entered for this screen.
    if (!m_luidMapBuilt && buildDisplayLuidMap())
        m_luidMapBuilt = true;
    m_displayLuid.insert(normaliseDisplayName(screenName), name);
}
