// Runner of the Local Network tab's Qt Quick tests on the real LAN search
// manager, inside a network namespace of its own with the LAN peers of
// discovery_lanpeers.h (the simulator and its finder servers). The other
// root-context objects are the controls tests' doubles. Where no namespace
// can be made, the tests skip with the reason (lanPeers.skipReason).
#include "../../discovery_lanpeers.h"
#include "../../discovery_netns.h"
#include "../controls/qmltestdoubles.h"

#include "appstate/globaldata.h"
#include "discovery/searchlanmanager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace {
std::string g_skipReason;
}

class LanTabTestSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString skipReason READ skipReason CONSTANT)
    Q_PROPERTY(bool ready READ ready CONSTANT)
public:
    QString skipReason() const { return QString::fromStdString(g_skipReason); }
    bool ready() const { return m_ready; }

public slots:
    void applicationAvailable()
    {
        if (!findertest::insideNetns())
            return;
        GlobalData::instance()->createLocalDatabase();
        m_peers = std::make_unique<findertest::LanPeers>();
        m_ready = m_peers->start();
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("searchLanManager"), SearchLanManager::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("lanPeers"), this);
    }
    void cleanupTestCase()
    {
        SearchLanManager::instance()->stopSearching();
        m_peers.reset();
    }

private:
    std::unique_ptr<findertest::LanPeers> m_peers;
    bool m_ready = false;
};

int main(int argc, char** argv)
{
    g_skipReason = findertest::enterNetns(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    LanTabTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "lantab", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "lantab_test_main.moc"
