#include "settings/zoltsetting.h"

#include "appstate/globaldata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QTranslator>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kTable = QStringLiteral("setting");
} // namespace

ZoltSetting* ZoltSetting::instance()
{
    static ZoltSetting* setting = new ZoltSetting; // lives until process exit, like the QML engine's view of it
    return setting;
}

ZoltSetting::ZoltSetting()
{
    GlobalData* gd = GlobalData::instance();
    m_language = gd->readKeyValue(kTable, QStringLiteral("preferLanguage"), QLocale::system().name());
    m_enableAudioIntel =
        gd->readKeyValue(kTable, QStringLiteral("enableAudioIntel"), QStringLiteral("0")) != QLatin1String("0");
    m_migrationSucceeded =
        gd->readKeyValue(kTable, QStringLiteral("migrationSucceeded"), QStringLiteral("0")) != QLatin1String("0");
    m_fontOffset = gd->readKeyValue(kTable, QStringLiteral("fontOffset"), QStringLiteral("0")).toInt();
    m_lastAppStatus = gd->readKeyValue(kTable, QStringLiteral("lastAppStatus"), QStringLiteral("1")).toInt();
    bool ok = false;
    const double volume = gd->readKeyValue(kTable, QStringLiteral("volume"), QStringLiteral("1.0")).toDouble(&ok);
    gd->setProperty("audioVolume", ok ? volume : 1.0);
    gd->writeKeyValue(kTable, QStringLiteral("lastAppStatus"), QStringLiteral("0"));
}

void ZoltSetting::readLanguageArgument(const QStringList& arguments)
{
    for (const QString& arg : arguments) {
        if (arg.startsWith(QLatin1String("orvpro")) || arg.startsWith(QLatin1String("duvra"))) {
            const QUrl url(arg);
            for (const auto& item : QUrlQuery(url).queryItems()) {
                const QString joined = item.first + QLatin1Char('=') + item.second;
                const int at = joined.indexOf(QLatin1String("lang="));
                if (at >= 0) {
                    QString lang = joined;
                    lang.remove(at, 5);
                    qDebug() << "Use web ui language" << lang;
                    setPreferLanguage(lang);
                    break;
                }
            }
            return;
        }
        if (arg.startsWith(QLatin1String("-lang="))) {
            const QString lang = arg.mid(6);
            qDebug() << "Use web ui language" << lang;
            setPreferLanguage(lang);
            return;
        }
    }
}

void ZoltSetting::applyLanguage()
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    auto* t = new QTranslator(this);
    if (t->load(QStringLiteral(":/opc_") + preferLanguage() + QStringLiteral(".qm"))) {
        QCoreApplication::installTranslator(t);
        m_translator = t;
    } else {
        delete t;
    }
}

void ZoltSetting::saveAppStatus(int status)
{
    GlobalData* gd = GlobalData::instance();
    gd->writeKeyValue(kTable, QStringLiteral("lastAppStatus"), QString::number(status));
    const double volume = gd->audioVolume();
    qDebug() << "save vol" << volume;
    gd->writeKeyValue(kTable, QStringLiteral("volume"), QString::number(volume));
}

bool ZoltSetting::analyticsOptIn() const
{
    GlobalData* gd = GlobalData::instance();
    const QString stored = gd->readKeyValue(kTable, QStringLiteral("analyticsOptIn"));
    if (!stored.isEmpty())
        return stored == QLatin1String("1");
    qInfo() << "[ZapAnalytics] analyticsOptIn not stored, resolved to" << m_analyticsPromptShown;
    gd->writeKeyValue(kTable, QStringLiteral("analyticsOptIn"),
                      m_analyticsPromptShown ? QStringLiteral("1") : QStringLiteral("0"));
    return m_analyticsPromptShown;
}

void ZoltSetting::setAnalyticsOptIn(bool on)
{
    qInfo() << "[ZapAnalytics] set analyticsOptIn:" << on;
    const bool before = analyticsOptIn();
    GlobalData::instance()->writeKeyValue(kTable, QStringLiteral("analyticsOptIn"),
                                          on ? QStringLiteral("1") : QStringLiteral("0"));
    if (before != on)
        emit analyticsOptInChanged();
}

QString ZoltSetting::preferLanguage() const
{
    return QString(m_language).replace(QLatin1Char('-'), QLatin1Char('_'));
}

void ZoltSetting::setPreferLanguage(const QString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    GlobalData::instance()->writeKeyValue(kTable, QStringLiteral("preferLanguage"), language);
    emit preferLanguageChanged();
}

void ZoltSetting::setEnableAudioIntel(bool on)
{
    if (on == m_enableAudioIntel)
        return;
    m_enableAudioIntel = on;
    GlobalData::instance()->writeKeyValue(kTable, QStringLiteral("enableAudioIntel"),
                                          on ? QStringLiteral("1") : QStringLiteral("0"));
    emit enableAudioIntelChanged();
}

void ZoltSetting::setMigrationSucceeded(bool on)
{
    if (on == m_migrationSucceeded)
        return;
    qDebug() << "[MIGRATION] set migrationSucceeded:" << on;
    m_migrationSucceeded = on;
    GlobalData::instance()->writeKeyValue(kTable, QStringLiteral("migrationSucceeded"),
                                          on ? QStringLiteral("1") : QStringLiteral("0"));
    emit migrationSucceededChanged();
}
