// Qt Quick Test runner for the report form: the real controller type and
// GlobalData, folders in a private temporary home.
#include "assistpanelcontrol.h"
#include "globaldata.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        const QString home = QDir::tempPath() + QStringLiteral("/assistpanel-form-test-") +
                             QString::number(QCoreApplication::applicationPid());
        for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            qputenv(v, (home + QLatin1Char('/') + QString::fromLatin1(v)).toLocal8Bit());
        qputenv("ORV_HELPDESK_SETTINGS", (home + QStringLiteral("/none.ini")).toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("AssistPanel"));
        m_home = home;
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        qmlRegisterType<AssistPanelControl>("com.zolt.AssistPanelControl", 1, 0, "AssistPanelControl");
        GlobalData::instance()->initFromArguments({});
        engine->rootContext()->setContextProperty(QStringLiteral("global"), GlobalData::instance());
    }
    void cleanupTestCase()
    {
        GlobalData::instance()->cleanUp();
        QDir(m_home).removeRecursively();
    }

private:
    QString m_home;
};

QUICK_TEST_MAIN_WITH_SETUP(assistpanel_form, Setup)

#include "assistpanel_form_test.moc"
