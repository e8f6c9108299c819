#pragma once
// Whether and how this machine decodes video in hardware, found once at
// start-up: the decoding path the players ask the engine for, the codecs the
// hardware decodes, the camera models never decoded in hardware, and which
// adapter drives each screen. Here the hardware path is VAAPI: each DRM
// render node is asked through libva for H.264 and HEVC Main decoding; a
// screen maps to its render node's path (with one adapter every screen is on
// it: X11 and Wayland do not say which adapter drives an output) and
// `adapterForDisplay` answers the adapter's PCI slot.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class HwAccelChecker : public QObject {
    Q_OBJECT
public:
    // What one render node can decode.
    struct RenderNode {
        QString path;    // "/dev/dri/renderD128"
        QString pciSlot; // "0000:01:00.0"; empty when not a PCI device
        bool h264 = false;
        bool hevcMain = false;
    };
    // The machine's render nodes as a probe sees them (tests inject one).
    using NodeProbe = std::function<QList<RenderNode>()>;
    // The screens' names (tests inject them; default: QGuiApplication's).
    using ScreenList = std::function<QStringList()>;

    // All checks run here. `graphicCardModel`: GlobalData's adapter model.
    HwAccelChecker(const QString& graphicCardModel, QObject* parent = nullptr, NodeProbe probe = {},
                   ScreenList screens = {});

    // 0 none, 2 VAAPI (the engine player's hardware decoder property).
    int hwAccelType() const { return m_hwAccelType; }
    // Codec name ("H.264", "H.264+", "H.265", "H.265+") -> largest size.
    const QMap<QString, QSize>& supportedCodecs() const { return m_supportedCodecs; }
    // Camera umsdID values (16 hex digits) decoded in software only.
    const QStringList& cameraExceptionList() const { return m_cameraExceptionList; }
    // By screen name with every "\" removed: the adapter (its render node
    // path) and the NVIDIA GPU ("GPU n"); empty when not known.
    QString displayAdapterIndex(const QString& screenName) const;
    QString nvidiaDisplayGpu(const QString& screenName) const;
    // The PCI slot of the adapter driving the screen; empty when it cannot
    // be told. "\\.\DISPLAY3" and "DISPLAY3" are the same screen.
    QString adapterForDisplay(const QString& screenName) const;
    // Forgets the screen-to-adapter map; the next question rebuilds it.
    // Called whenever a screen is added or removed.
    Q_INVOKABLE void invalidateDisplayLuidMap();

    // Asks the driver to render OpenGL on the GPU that drives `displayName`
    // (local 8-bit text). Only NVIDIA's driver interface offers this; where it
    // is missing the environment is left unchanged and the failing call is
    // logged.
    static void setPreferGPU(const QByteArray& displayName);
    // The OGL_DEFAULT_RENDERING_GPU value for a GPU's PCI device id (with
    // vendor), bus id, revision and dedicated video memory (KiB).
    static QString preferredGpuValue(quint32 deviceId, quint32 busId, quint32 revisionId, quint32 videoMemoryKiB);

    // The per-screen answers GlobalData reads. Largest video size the
    // screen's adapter decodes in hardware (INT_MAX by INT_MAX: no limit;
    // -1 by -1: no record), its adapter index text and adapter name.
    QSize maxDecodeSize(const QString& screenName) const;
    QString adapterIndex(const QString& screenName) const { return displayAdapterIndex(screenName); }
    QString adapterName(const QString& screenName) const { return adapterForDisplay(screenName); }
    // Records a screen the checker cannot probe itself (a test's screens).
    void setScreenRecord(const QString& screenName, const QSize& maxDecode, const QString& index,
                         const QString& name);

    QString graphicCardModel() const { return m_model; }

    // "\\.\DISPLAY2" -> "DISPLAY2": backslashes, then leading dots removed.
    static QString normaliseDisplayName(const QString& name);
    // libva's answer for every render node of this machine.
    static QList<RenderNode> probeRenderNodes();

private:
    void checkVaapi(const QList<RenderNode>& nodes);
    void checkNVAPI();
    bool buildDisplayLuidMap() const;

    QString m_model;
    int m_hwAccelType = 0;
    QMap<QString, QSize> m_supportedCodecs;
    QStringList m_cameraExceptionList;
    QMap<QString, QString> m_displayAdapterIndex; // screen without "\" -> render node path
    QMap<QString, QString> m_nvidiaDisplayGpu;
    QString m_singleSlot; // the adapter of every screen, when there is one
    ScreenList m_screens;
    QHash<QString, QSize> m_maxDecodeSize; // per screen name
    mutable QMap<QString, QString> m_displayLuid; // normalised name -> PCI slot
    mutable QSet<QString> m_unresolvedDisplays;
    mutable QSet<QString> m_ambiguousDisplays;
    mutable bool m_luidMapBuilt = false;
};
