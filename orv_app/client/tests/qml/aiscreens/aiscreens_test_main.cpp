// Runner of the AI screens' Qt Quick tests (smart search, people counting):
// the data service signed in to the simulator's "demo_lpr" server (its
// smart-search CGI and GPU query, the version-2 capabilities the processor
// choice needs, the people-counting commands of its AI command endpoint),
// the real `QSmartSearchService` of that server, its network log in a
// folder of the test's own, QML offscreen in a widget application (Qt
// Charts draws through the graphics view).
#include "../../dataservice_testsupport.h"
#include "../qmlsession_testsupport.h"
#include "../../networklog_testsupport.h"

#include "SimulatorFixture.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"
#include "aiservices/qsmartsearchservice.h"
#include "registry/qmlregistry.h"
#include "settings/zoltsetting.h"
#include "timeline/backgroundtaskobject.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThreadPool>
#include <QtQuickTest/quicktest.h>

#include <memory>

class AiScreensTestSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString skipReason READ skipReason CONSTANT)
public:
    QString skipReason() const { return m_skipReason; }

    // The simulator's control API: the answer as parsed JSON.
    Q_INVOKABLE QVariant control(const QString& method, const QString& path, const QVariant& body = {}) const
    {
        if (!m_sim)
            return {};
        QJsonObject b = QJsonObject::fromVariantMap(body.toMap());
        if (path == QLatin1String("/smartsearch") && method == QLatin1String("POST"))
            b["server"] = "nvr1";
        const std::string text = m_sim->control(method.toStdString(), path.toStdString(),
                                                b.isEmpty() ? std::string() : QJsonDocument(b).toJson().toStdString());
        return QJsonDocument::fromJson(QByteArray::fromStdString(text)).toVariant();
    }
    // The smart-search queries of one act the server received, oldest first.
    Q_INVOKABLE QVariantList received(const QString& act) const
    {
        QVariantList out;
        const QVariantMap state = control(QStringLiteral("GET"), QStringLiteral("/smartsearch")).toMap();
        for (const QVariant& v : state.value("received").toMap().value("nvr1").toList())
            if (v.toMap().value("act").toString() == act)
                out << v;
        return out;
    }
    Q_INVOKABLE QObject* service() const
    {
        QArdunAutonomy* a = ZoltDataService::instance()->loginAutonomy();
        return a ? a->smartSearch() : nullptr;
    }
    Q_INVOKABLE void setGpuTimeout(int ms) const
    {
        if (auto* s = qobject_cast<QSmartSearchService*>(service()))
            s->setTimeouts(QSmartSearchService::kTransferTimeoutMs, ms);
    }
    // A background search task (what the task list hands its actions), or null.
    Q_INVOKABLE QObject* task(const QString& id) const
    {
        return qobject_cast<MotionSearchTaskObject*>(ZoltDataService::instance()->backgroundTask(id));
    }
    Q_INVOKABLE QStringList taskIds() const { return ZoltDataService::instance()->getSearchTaskObjects(QString()); }
    // The server's people services, as its service list would give them
    // (elements of "iva_info_list").
    Q_INVOKABLE void setHumanServices(const QVariantList& list) const
    {
        if (QArdunAutonomy* a = ZoltDataService::instance()->loginAutonomy())
            a->setAiServiceLists({}, list);
    }
    // The network log with every line written so far.
    Q_INVOKABLE QString networkLog() const { return orvtest::settledLogs(m_logs.path()); }
    Q_INVOKABLE QString channelNamed(const QString& name) const
    {
        for (QArdunChannel* c : ZoltDataService::instance()->channelTable())
            if (c->channelName() == name)
                return c->channelID();
        return {};
    }

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        if (!GlobalData::instance()->createLocalDatabase()) {
            m_skipReason = QStringLiteral("the local database cannot be made");
            return;
        }
        CArdunAgent::CurlGlobalInit();
        try {
            m_sim = orvsim::Simulator::start("demo_lpr");
        } catch (const std::exception& e) {
            m_skipReason = QString::fromStdString(std::string("the simulator did not start: ") + e.what());
            return;
        }
        // The server also offers the version-2 command forms the GPU query
        // and the processor choice need.
        m_sim->control("POST", "/server-fields", R"({"fields": {"services": {
            "ai_search": {"functions": [{"name": "SmartSearch", "status": "enable", "path": "",
                                         "capability": ["motion_search_by_roi"]}]},
            "open_ai": {"functions": [{"name": "cmd", "status": "enable", "path": "",
                                       "capability": ["bypass_cmd_v2", "bypass_cmd_smartsearch"]}]}}}})");
        const ::testing::AssertionResult in = orvtest::signInDataService(m_sim->httpPort(), 4);
        if (!in) {
            m_skipReason = QStringLiteral("sign-in failed: ") + QString::fromUtf8(in.message());
            return;
        }
        if (!m_logs.isValid()
            || ZoltDataService::instance()->federateBox()->SetDumpLogPath(1, 1, m_logs.path().toStdWString(), true) != 0)
            m_skipReason = QStringLiteral("the network log cannot be written");
        auto* s = qobject_cast<QSmartSearchService*>(service());
        if (!s || !orvtest::waitFor([s] { return s->available(); }, 10000))
            m_skipReason = QStringLiteral("the smart-search service did not become available");
        orvtest::pump(200);
    }
    void qmlEngineAvailable(QQmlEngine* engine) { orvtest::publishSessionObjects(engine, this); }
    void cleanupTestCase() { orvtest::endSignedInSession(m_sim); }

private:
    std::unique_ptr<orvsim::Simulator> m_sim;
    QString m_skipReason;
    QTemporaryDir m_logs;
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    QApplication app(argc, argv);
    // The right panel imports the client's QML types.
    orv::registry::registerQmlTypes();
    AiScreensTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "aiscreens", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "aiscreens_test_main.moc"
