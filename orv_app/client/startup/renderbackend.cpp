/*
 * Turns a configured text into one of three backend names, or picks one from the graphics
 * adapters. resolveRenderBackend parses first and asks for detection only on an empty result, so a
 * recognised name costs no adapter enumeration. Detection keeps its answer in a static for later
 * callers.
 */
#include "startup/renderbackend.h"

#include "gpu/graphicsadapters.h"

#include <QDebug>
#include <QStringList>

QString parseRenderBackend(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("auto"))
        return {};
    if (t == QLatin1String("desktopopengl") || t == QLatin1String("opengl") || t == QLatin1String("gl"))
        return QString::fromLatin1(kRenderDesktopOpenGL);
    if (t == QLatin1String("software"))
        return QString::fromLatin1(kRenderSoftware);
    if (t == QLatin1String("angle") || t == QLatin1String("d3d11") || t == QLatin1String("directx11") ||
        t == QLatin1String("direct3d11"))
        return QString::fromLatin1(kRenderAngle);
    // A misspelt name is not an error: it yields the same empty text as "auto".
    return {};
}

QString resolveRenderBackend(const QString& text)
{
    const QString parsed = parseRenderBackend(text);
    return parsed.isEmpty() ? autoDetectedRenderBackend() : parsed;
}

QString detectRenderBackend(const std::vector<orv::platform::GraphicsAdapter>& adapters, QStringList* described)
{
    bool nvidia = false;
    for (const auto& a : adapters) {
        if (a.software)
            continue;
        const QString d = a.description.trimmed();
        if (!d.isEmpty() && described)
            *described << d;
        // One NVIDIA adapter is enough: with an Intel and an NVIDIA card the result is "angle",
        // and an empty list gives "desktopOpenGL".
        nvidia = nvidia || a.vendorId == orv::platform::kVendorNvidia;
    }
    return QString::fromLatin1(nvidia ? kRenderAngle : kRenderDesktopOpenGL);
}

QString autoDetectedRenderBackend()
{
    // Adapters added later go unseen until the process restarts.
    static const QString detected = [] {
        QStringList names;
        const QString b = detectRenderBackend(orv::platform::enumerateGraphicsAdapters(), &names);
        qInfo() << "[render] auto-detected backend:" << b << "adapters:" << names;
        return b;
    }();
    return detected;
}
