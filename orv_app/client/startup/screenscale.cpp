/*
 * Computes QT_SCREEN_SCALE_FACTORS in a short-lived QApplication, because the screens can be
 * listed only once one exists, while Qt reads the variable when an application starts. The phase
 * writes the variable up to three times, first the automatic factors, then the app.ini scale, then
 * "-dpi=", and each write replaces the one before, so the last source present wins. The
 * environment check sits between the first two writes and can end the phase early.
 */
#include "startup/screenscale.h"

#include "startup/renderbackendchoice.h"
#include "machineprobes/hwaccelchecker.h"
#include "machineprobes/startupenvironment.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#ifndef ORV_ORGANIZATION_DOMAIN
#define ORV_ORGANIZATION_DOMAIN "zolt.example"
#endif

namespace {
QString ratioText(qreal dpi)
{
    return QString::number(dpi / 96.0, 'f', 1);
}
} // namespace

// One screen above the limit brings in the factors of all screens: 96 and 144 DPI give "1.0;1.5",
// while 96 and 100 DPI give an empty text.
QString autoScaleFactors(const QList<qreal>& logicalDpis)
{
    QStringList parts;
    bool above = false;
    for (qreal dpi : logicalDpis) {
        parts << ratioText(dpi);
        // Compared before rounding: 105 DPI (1.094) scales, 104 DPI (1.083) not.
        above = above || dpi / 96.0 > 1.09;
    }
    return above ? parts.join(QLatin1Char(';')) : QString();
}

// "1.5" on three screens gives "1.5;1.5;1.5"; no screens give an empty text.
QString repeatedScaleFactor(const QString& factor, int screenCount)
{
    QStringList parts;
    for (int i = 0; i < screenCount; ++i)
        parts << factor;
    return parts.join(QLatin1Char(';'));
}

QString chooseScaleFactors(const QList<qreal>& logicalDpis, const QString& iniScale, const QString& dpiSwitch)
{
    const int n = logicalDpis.size();
    if (!dpiSwitch.isEmpty())
        return repeatedScaleFactor(dpiSwitch, n);
    if (!iniScale.isEmpty() && iniScale != QLatin1String("0.0"))
        return repeatedScaleFactor(iniScale, n);
    return autoScaleFactors(logicalDpis);
}

void applyClientIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(ORV_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/ico_ORV.ico")));
}

bool runTemporaryApplicationPhase(int& argc, char** argv)
{
    // Destroyed on every return path, since Qt allows one application object at a time and the
    // real one comes later.
    auto app = std::make_unique<QApplication>(argc, argv);
    // Must precede the app.ini lookup below: AppDataLocation is built from the organisation and
    // application names.
    applyClientIdentity();

    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "-screen=", 8) == 0) {
            HwAccelChecker::setPreferGPU(QByteArray(argv[i] + 8));
            break;
        }
    }

    QList<qreal> dpis;
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const qreal dpi = screens[i]->logicalDotsPerInch();
        dpis << dpi;
        qDebug() << "screen" << i << screens[i]->name() << "logicalDPI:" << dpi << "ratio:" << ratioText(dpi);
    }
    if (!dpis.isEmpty()) {
        const QString automatic = autoScaleFactors(dpis);
        if (!automatic.isEmpty()) {
            qDebug() << "auto per-screen scale factors =" << automatic;
            qputenv("QT_SCREEN_SCALE_FACTORS", automatic.toLatin1());
        }
    }

    // A refusal leaves any automatic factors in the environment; the scale in app.ini and "-dpi="
    // are then not applied.
    if (!checkRequirements(QCoreApplication::arguments()))
        return false;

    const QString iniPath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/app.ini");
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        const QString scale = ini.value(QStringLiteral("DPI/scale"), QStringLiteral("0.0")).toString();
        // "0.0" stands for no fixed scale, so the automatic factors stay in force.
        if (ini.contains(QStringLiteral("DPI/scale")) && scale != QLatin1String("0.0")) {
            const QString list = repeatedScaleFactor(scale, dpis.size());
            qDebug() << "setting scale=" << list;
            qputenv("QT_SCREEN_SCALE_FACTORS", list.toLatin1());
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "-dpi=", 5) == 0) {
            const QString list = repeatedScaleFactor(QString::fromLocal8Bit(argv[i] + 5), dpis.size());
            qDebug() << "force scale=" << list;
            qputenv("QT_SCREEN_SCALE_FACTORS", list.toLatin1());
            break;
        }
    }
    return true;
}
