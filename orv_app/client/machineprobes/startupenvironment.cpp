/*
 * Decides whether the client may start on this machine, by probing OpenGL and by comparing the
 * graphics renderer and processor brand with patterns from an XML exception list.
 * checkRequirements runs the checks in order: a failed OpenGL check ends the start, while a match
 * on the Render list only asks the user. The parsed list, the renderer text and the first decode
 * answer live in one process-wide state that is filled on first use, so the checks need no set-up
 * call.
 */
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

// Judges by the Qt platform name, so the application object must already exist.
bool canShowBoxes()
{
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// The process-wide exception map and the probe values it is matched against
// (GUI thread).
struct ExceptionState {
    QString path; // empty: beside the program
    ExceptionListMap map;
    bool haveStrings = false;
    QString vendor, renderer; // renderer lower-cased
    int decodeAnswer = -1;    // isGpuDecodeBlackListed, once known
};

ExceptionState& state()
{
    static ExceptionState s;
    return s;
}

QString listPath()
{
    const QString& p = state().path;
    return p.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("//exceptionList.xml") : p;
}

// An empty map stands for "not loaded", so a missing or empty file is tried again on each call.
void ensureList()
{
    if (state().map.isEmpty())
        loadExceptionList();
}

// Asks OpenGL once and keeps the lower-cased answer. haveStrings is set even when the probe gave
// nothing, so an empty renderer is not probed again.
const QString& renderer()
{
    ExceptionState& s = state();
    if (!s.haveStrings) {
        openGLStrings(s.vendor, s.renderer);
        s.renderer = s.renderer.toLower();
        s.haveStrings = true;
    }
    return s.renderer;
}

// Picks an entry by the exact renderer name, then tests its patterns: against the processor brand
// for integrated graphics, against the renderer for the other kind. An integrated chip is
// therefore reported only together with a listed processor. Both texts are lower-cased because the
// names and patterns in the list are.
QString warningFor(const ExceptionListMap& map, const QString& glRenderer, const QString& cpuBrand)
{
    if (!map.contains(kListRender)) {
        qDebug() << "No gpu warning list";
        return {};
    }
    const QString renderer = glRenderer.toLower();
    const QString cpu = cpuBrand.toLower();
    for (int kind : {kKindIntegratedGraphic, kKindGraphic}) {
        const auto entries = map.value(kListRender).value(kind);
        const auto it = entries.constFind(renderer);
        if (it == entries.cend())
            continue;
        for (const QString& pattern : *it) {
            // A pattern that is no valid regular expression is passed over and the next one is
            // tried.
            const QRegularExpression re(pattern);
            if (re.isValid() && re.match(kind == kKindIntegratedGraphic ? cpu : renderer).hasMatch())
                return QCoreApplication::translate("StartupEnvironment",
                                                   "The graphic card is out of date and may affect the %1 performance. "
                                                   "Do you want to continue?")
                    .arg(kClientName);
        }
    }
    return {};
}

// Whether the renderer contains a match of a Graphic entry's name of `list`.
bool decodeListed(int list, const char* missingText)
{
    ensureList();
    const ExceptionListMap& map = state().map;
    if (!map.contains(list)) {
        if (list == kListDecodeH265)
            qDebug() << missingText << list;
        else
            qDebug() << missingText;
        return false;
    }
    const auto graphic = map.value(list).value(kKindGraphic);
    if (graphic.isEmpty()) {
        qDebug() << "can't find graphic black list";
        return false;
    }
    const QString& r = renderer();
    // Here the entry's name is itself the pattern and may match anywhere in the renderer, unlike
    // the exact look-up in warningFor: "hd graphics" matches "mesa intel(r) hd graphics 4000".
    for (auto it = graphic.cbegin(); it != graphic.cend(); ++it) {
        const QRegularExpression re(it.key());
        if (re.isValid() && re.match(r).hasMatch())
            return true;
    }
    return false;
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
    // Version 1.5 gives 1005 and 2.0 gives 2000, both refused; 2.1 gives 2001 and passes. OpenGL
    // ES passes whatever its number.
    if (v.major * 1000 + v.minor <= 2000 && !v.gles)
        return QCoreApplication::translate("StartupEnvironment", "OpenGL version 2.1 or higher is required. (%1.%2)")
            .arg(v.major)
            .arg(v.minor);
    return {};
}

ExceptionListMap readExceptionList(const QString& path)
{
    ExceptionListMap out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QDomDocument doc;
    if (!doc.setContent(&f))
        return out;
    for (QDomElement list = doc.documentElement().firstChildElement(); !list.isNull();
         list = list.nextSiblingElement()) {
        int type = -1;
        if (list.tagName() == QLatin1String("Render"))
            type = kListRender;
        else if (list.tagName() == QLatin1String("Decode"))
            type = kListDecode;
        else if (list.tagName() == QLatin1String("DECODE_H265"))
            type = kListDecodeH265;
        if (type < 0)
            continue;
        // Creates the list's entry even when no usable child follows, so contains() can tell a
        // list that is present but empty from one that is absent.
        auto& kinds = out[type];
        for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            int kind = -1;
            if (e.tagName() == QLatin1String("IntegratedGraphic"))
                kind = kKindIntegratedGraphic;
            else if (e.tagName() == QLatin1String("Graphic"))
                kind = kKindGraphic;
            if (kind < 0 || !e.hasAttribute(QStringLiteral("gpu_name")))
                continue;
            // A second element with the same gpu_name gets the same list back, so its patterns are
            // added behind the earlier ones.
            QStringList& patterns = kinds[kind][e.attribute(QStringLiteral("gpu_name")).toLower()];
            for (QDomElement p = e.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                patterns << p.attribute(QStringLiteral("name")).toLower();
        }
    }
    return out;
}

void setExceptionListPath(const QString& path)
{
    ExceptionState& s = state();
    s.path = path;
    // Emptying the map makes ensureList read the new path at the next check. The decode answer
    // came from the old list and has to go with it.
    s.map.clear();
    s.decodeAnswer = -1;
}

void setOpenGLRendererForChecks(const QString& glRenderer)
{
    ExceptionState& s = state();
    s.renderer = glRenderer.toLower();
    // Keeps renderer() from probing OpenGL and overwriting the text set here.
    s.haveStrings = true;
    s.decodeAnswer = -1;
}

void loadExceptionList()
{
    state().map = readExceptionList(listPath());
}

QString graphicCardWarning(const QString& exceptionListPath, const QString& glRenderer, const QString& cpuBrand)
{
    return warningFor(readExceptionList(exceptionListPath), glRenderer, cpuBrand);
}

QString graphicCardWarning()
{
    ensureList();
    return warningFor(state().map, renderer(), cpuBrandString());
}

bool isGpuDecodeBlackListed()
{
    ExceptionState& s = state();
    // -1 means not asked yet, so a "no" is kept just as a "yes" is.
    if (s.decodeAnswer < 0)
        s.decodeAnswer = decodeListed(kListDecode, "can't find Decode black list") ? 1 : 0;
    return s.decodeAnswer == 1;
}

bool isGpuHevcDecodeBlackListed()
{
    return decodeListed(kListDecodeH265, "can't find Decode black list. type:");
}

QString cpuBrandString()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0x80000000 reports the highest extended leaf in a. The brand text takes leaves
    // 0x80000002 to 0x80000004, so a lower figure means there is none.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u)
        return {};
    // Three leaves of 16 bytes make 48 characters; the 49th byte stays 0 and ends the string.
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

void openGLStrings(QString& vendor, QString& renderer)
{
    orv::platform::readOpenGLStrings(vendor, renderer);
}

bool checkRequirements(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    // Owned by the temporary application, which outlives every box below.
    auto* translator = new QTranslator(qApp);
    // Installed before the first check so that the reasons and box titles come out in the system
    // language. When no file matches, the source texts are shown.
    if (translator->load(QStringLiteral(":/opc_") + QLocale::system().name() + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(translator);

    // With the software scene graph Qt Quick draws without OpenGL, so neither the version check
    // nor the renderer probe behind the card warning is run.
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

    const QString warning = graphicCardWarning();
    if (warning.isEmpty())
        return true;
    if (!canShowBoxes()) {
        qWarning().noquote() << warning;
        return true;
    }
    // Any answer but No lets the client start.
    return QMessageBox::question(nullptr, QCoreApplication::translate("StartupEnvironment", "Warning"), warning,
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}
