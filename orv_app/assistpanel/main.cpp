// AssistPanel: files a help request with the client's logs as a help-desk ticket.
#include "assistpanelcontrol.h"
#include "globaldata.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qmlRegisterType<AssistPanelControl>("com.zolt.AssistPanelControl", 1, 0, "AssistPanelControl");
    QQmlApplicationEngine engine;
    engine.addImportPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zolt.example"));
    QCoreApplication::setApplicationName(QStringLiteral("AssistPanel"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/ico_assistpanel.svg")));
    GlobalData* global = GlobalData::instance();
    global->initFromArguments(QCoreApplication::arguments());
    engine.rootContext()->setContextProperty(QStringLiteral("global"), global);
    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    const int rc = app.exec();
    global->cleanUp();
    return rc;
}
