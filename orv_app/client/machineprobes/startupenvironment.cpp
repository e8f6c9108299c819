#include "machineprobes/startupenvironment.h"

#include "gpu/graphicsadapters.h"

#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

const QString kClientName = QStringLiteral("ORV Client");

bool canShowBoxes()
{
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// list kind -> lower-cased gpu_name -> lower-cased patterns in file order.
// Kind 0: patterns matched against the processor brand; kind 1: the renderer.
using PatternMap = QMap<int, QMap<QString, QStringList>>;

PatternMap loadRenderList(const QString& path, bool* found)
{
    PatternMap out;
    *found = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QDomDocument doc;
    if (!doc.setContent(&f))
        return out;
    for (QDomElement list = doc.documentElement().firstChildElement(); !list.isNull();
         list = list.nextSiblingElement()) {
        if (list.tagName() != QLatin1String("Render"))
            continue;
        *found = true;
        for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            int kind = -1;
            if (e.tagName() == QLatin1String("IntegratedGraphic"))
                kind = 0;
            else if (e.tagName() == QLatin1String("Graphic"))
                kind = 1;
            if (kind < 0 || !e.hasAttribute(QStringLiteral("gpu_name")))
                continue;
            QStringList& patterns = out[kind][e.attribute(QStringLiteral("gpu_name")).toLower()];
            for (QDomElement p = e.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                patterns << p.attribute(QStringLiteral("name")).toLower();
        }
    }
    return out;
}

} // namespace

QString checkWindowsVersion()
{
    // Every supported Linux release is past the oldest Windows the client
    // refuses; there is nothing to check.
    return {};
}

QString checkOpenGLVersion()
{
    const orv::platform::OpenGLVersion v = orv::platform::probeOpenGLVersion();
    if (!v.created)
        return QCoreApplication::translate("StartupEnvironment", "Unable to initialize OpenGL.");
    if (v.major * 1000 + v.minor <= 2000 && !v.gles)
        return QCoreApplication::translate("StartupEnvironment", "OpenGL version 2.1 or higher is required. (%1.%2)")
            .arg(v.major)
            .arg(v.minor);
    return {};
}

QString graphicCardWarning(const QString& exceptionListPath, const QString& glRenderer, const QString& cpuBrand)
{
    bool found = false;
    const PatternMap map = loadRenderList(exceptionListPath, &found);
    if (!found) {
        qDebug() << "No gpu warning list";
        return {};
    }
    const QString renderer = glRenderer.toLower();
    const QString cpu = cpuBrand.toLower();
    for (int kind : {0, 1}) {
        const auto entries = map.value(kind);
        const auto it = entries.constFind(renderer);
        if (it == entries.cend())
            continue;
        for (const QString& pattern : *it) {
            const QRegularExpression re(pattern);
            if (re.isValid() && re.match(kind == 0 ? cpu : renderer).hasMatch())
                return QCoreApplication::translate("StartupEnvironment",
                                                   "The graphic card is out of date and may affect the %1 performance. "
                                                   "Do you want to continue?")
                    .arg(kClientName);
        }
    }
    return {};
}

QString cpuBrandString()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u)
        return {};
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned r[4] = {};
        __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
        memcpy(brand + leaf * 16, r, 16);
    }
    return QString::fromLatin1(brand).trimmed();
#else
    return {};
#endif
}

void readOpenGLVendorAndRenderer(QString& vendor, QString& renderer)
{
    orv::platform::readOpenGLStrings(vendor, renderer);
}

bool checkStartupEnvironment(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    // Owned by the temporary application, which outlives every box below.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral(":/opc_") + QLocale::system().name() + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(translator);

    const bool software = qgetenv("QMLSCENE_DEVICE") == "softwarecontext";
    const QString winReason = checkWindowsVersion();
    const QString glReason = software ? QString() : checkOpenGLVersion();
    if (!winReason.isEmpty() || !glReason.isEmpty()) {
        QString text =
            QCoreApplication::translate("StartupEnvironment", "Unable to open %1 due to the following reason:")
                .arg(kClientName);
        if (!glReason.isEmpty())
            text += QStringLiteral("\n- %1").arg(glReason);
        if (!winReason.isEmpty())
            text += QStringLiteral("\n- %1").arg(winReason);
        if (canShowBoxes())
            QMessageBox::critical(nullptr, QCoreApplication::translate("StartupEnvironment", "Warning"), text,
                                  QMessageBox::Ok);
        else
            qCritical().noquote() << text;
        return false;
    }
    if (software)
        return true;

    QString vendor, renderer;
    readOpenGLVendorAndRenderer(vendor, renderer);
    const QString warning = graphicCardWarning(
        QCoreApplication::applicationDirPath() + QStringLiteral("//exceptionList.xml"), renderer, cpuBrandString());
    if (warning.isEmpty())
        return true;
    if (!canShowBoxes()) {
        qWarning().noquote() << warning;
        return true;
    }
    return QMessageBox::question(nullptr, QCoreApplication::translate("StartupEnvironment", "Warning"), warning,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}
