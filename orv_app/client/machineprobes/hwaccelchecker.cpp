#include "machineprobes/hwaccelchecker.h"

#include "gpu/graphicsadapters.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <climits>

HwAccelChecker::HwAccelChecker(const QString& graphicCardModel, QObject* parent)
    : QObject(parent), m_model(graphicCardModel)
{
}

void HwAccelChecker::setPreferGPU(const QByteArray& displayName)
{
    if (!orv::platform::nvapiAvailable()) {
        qDebug() << "NvAPI_Initialize failed, no preferred GPU for" << displayName;
        return;
    }
}

void HwAccelChecker::buildScreenCache() const
{
    if (m_cacheBuilt)
        return;
    m_cacheBuilt = true;
    // X11 and Wayland do not say which adapter drives an output; with one
    // hardware adapter every screen is on it, otherwise the screen's adapter
    // stays unknown.
    QList<orv::platform::GraphicsAdapter> hw;
    for (const auto& a : orv::platform::enumerateGraphicsAdapters()) {
        if (!a.software)
            hw << a;
    }
    for (QScreen* s : QGuiApplication::screens()) {
        const QString key = QString(s->name()).remove(QLatin1Char('\\'));
        m_maxDecodeSize.insert(s->name(), QSize(INT_MAX, INT_MAX));
        if (hw.size() == 1) {
            m_adapterIndex.insert(key, QStringLiteral("0"));
            m_adapterName.insert(key, hw.first().description);
        }
    }
}

QString HwAccelChecker::adapterForDisplay(const QString& screenName) const
{
    buildScreenCache();
    const QString key = QString(screenName).remove(QLatin1Char('\\'));
    return m_adapterName.value(key);
}

QSize HwAccelChecker::maxDecodeSize(const QString& screenName) const
{
    buildScreenCache();
    return m_maxDecodeSize.value(screenName, QSize(-1, -1));
}

QString HwAccelChecker::adapterIndex(const QString& screenName) const
{
    buildScreenCache();
    return m_adapterIndex.value(QString(screenName).remove(QLatin1Char('\\')));
}

void HwAccelChecker::setScreenRecord(const QString& screenName, const QSize& maxDecode, const QString& index,
                                     const QString& name)
{
    buildScreenCache();
    const QString key = QString(screenName).remove(QLatin1Char('\\'));
    m_maxDecodeSize.insert(screenName, maxDecode);
    m_adapterIndex.insert(key, index);
    m_adapterName.insert(key, name);
}

void HwAccelChecker::resetScreenCache()
{
    m_maxDecodeSize.clear();
    m_adapterIndex.clear();
    m_adapterName.clear();
    m_cacheBuilt = false;
}
