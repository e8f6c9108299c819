// Runner of the Qt Quick tests that drive the export dialogs against the real
// export queue (QExportControl and its QExportObject tasks, registered under
// com.zolt.exportControl 1.0 as the client registers them), so a method,
// signal or property the dialogs use that the queue lacks fails here. The
// tasks read the session through a host of this test: the camera and its
// server are found, and no media engine is loaded, so every run ends at once
// in Error with the code of an exporter that cannot be created. The other
// root-context objects are the controls tests' doubles.
#include "../controls/qmltestdoubles.h"

#include "appstate/globaldata.h"
#include "registry/qmlregistry.h"
#include "timeline/exporthost.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

namespace {

class NoEngineHost final : public ExportHost {
public:
    ExportPassInputs passInputs(const QString&, qint64) override
    {
        ExportPassInputs in;
        in.channelFound = true;
        in.serverFound = true;
        return in;
    }
    void setExportClientPath(const QString&) override {}
    QObject* sessionNotifier() override { return nullptr; }
    QObject* taskOwner() override { return &m_owner; }
    void addBackgroundTask(BackgroundTaskObject*) override {}
    void takeBackgroundTask(BackgroundTaskObject*) override {}
    void clearFinishedBackgroundTasks() override {}
    void announceUnfinishedTasks() override {}

private:
    QObject m_owner;
};

} // namespace

class ExportQueueTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // The application state the task reads (no media service): made
        // here on the GUI thread, its folders in a folder of this run.
        static QTemporaryDir home;
        for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            qputenv(var, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(var)));
        GlobalData::instance();
        static NoEngineHost host;
        QExportObject::setHost(&host);
        orv::registry::registerMetaTypes();
        orv::registry::registerQmlTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(exportqueue, ExportQueueTestSetup)

#include "export_queue_test_main.moc"
