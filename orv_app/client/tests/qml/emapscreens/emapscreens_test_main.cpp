// Runner of the e-map screens' Qt Quick tests (e-map tile and icons,
// calibration dialog, people overlay): the data service signed in to the
// simulator's "demo" server,
// whose e-map "Ground floor" carries camera icons, the real e-map objects and
// HomographyController, QML offscreen. The e-map picture the dialog shows is a
// real PNG written here (2:1, so a square map area letterboxes it). The media
// engine starts as the client starts it (libzplayer.so beside the program),
// so live windows and previews play the simulator's streams.
#include "../../dataservice_testsupport.h"
#include "../../emap_gltestsupport.h"
#include "../qmlsession_testsupport.h"
#include "support/simcontroljson.h"

#include "SimulatorFixture.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/sharedmediacontrollers.h"
#include "startup/cautoinitmediaservice.h"
#include "startup/enginecalls.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#ifdef ORV_EMAP_WEBENGINE
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

#include <memory>

class EmapScreensTestSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString skipReason READ skipReason CONSTANT)
    Q_PROPERTY(QString mapPicture READ mapPicture CONSTANT)
    Q_PROPERTY(bool onGlDisplay READ onGlDisplay CONSTANT)
    Q_PROPERTY(QString scenario READ scenario CONSTANT)
    Q_PROPERTY(bool withWebEngine READ withWebEngine CONSTANT)
    Q_PROPERTY(bool mediaEngine READ mediaEngine CONSTANT)
    Q_PROPERTY(int cameraCount READ cameraCount CONSTANT)
public:
    // The simulator's scenario: "demo", or ORV_EMAP_SCENARIO (the people
    // markers' run takes "demo_ai", whose NATS publisher walks a person).
    QString scenario() const
    {
        const QString named = qEnvironmentVariable("ORV_EMAP_SCENARIO");
        return named.isEmpty() ? QStringLiteral("demo") : named;
    }
    QString skipReason() const { return m_skipReason; }
    // The media engine runs (its library was built beside the program).
    bool mediaEngine() const { return m_media && m_media->initialized(); }
    // Cameras of the scenario's server (the demo's four, or more).
    int cameraCount() const { return m_cameras; }
    // ORV_EMAP_OSM=1: the web engine runs (OpenStreetMap e-maps' web map).
    bool withWebEngine() const { return m_webEngine; }
    void setWebEngine(bool on) { m_webEngine = on; }
    // True when the cases run on the private Xvfb with OpenGL (the 3-D
    // surface draws); false offscreen.
    bool onGlDisplay() const { return m_glDisplay; }
    void setGlDisplay(bool on, const QString& skip)
    {
        m_glDisplay = on;
        m_skipReason = skip;
    }
    QString mapPicture() const { return m_pictures.filePath(QStringLiteral("floor plan.png")); }

    // The e-map of the demo server with this name, or null.
    Q_INVOKABLE QObject* emapNamed(const QString& name) const
    {
        for (QArdunEMap* e : ZoltDataService::instance()->emapTable())
            if (e->name() == name)
                return e;
        return nullptr;
    }

    // The signed-in user's management rights, as a rights record of the
    // server would set them: "emap", "view" or "log".
    Q_INVOKABLE bool setManagementRight(const QString& which, bool on) const
    {
        QArdunAccessRight* rights = ZoltDataService::instance()->accessright();
        if (which == QLatin1String("emap"))
            rights->setEmapManagementRight(on);
        else if (which == QLatin1String("view"))
            rights->setViewManagementRight(on);
        else if (which == QLatin1String("log"))
            rights->setLogManagementRight(on);
        else
            return false;
        return true;
    }

    // A notice the simulator pushes to the signed-in client (its control
    // API's "/notices"); false when the simulator refuses it.
    Q_INVOKABLE bool pushNotice(const QJsonObject& notice) const
    {
        if (!m_sim)
            return false;
        try {
            orvtest::simControlJson(*m_sim, "POST", "/notices", notice);
        } catch (const std::exception& e) {
            qWarning() << "notice refused:" << e.what();
            return false;
        }
        return true;
    }

    // One point event of camera `channelId` in the server's live event log
    // (notice 15), as a recording server pushes it; false when refused.
    Q_INVOKABLE bool pushCameraEvent(const QString& channelId, int eventId)
    {
        const QJsonObject event =
            orvtest::liveLogEvent(eventId, channelId, QString(), QDateTime::currentMSecsSinceEpoch());
        return pushNotice(orvtest::liveLogNotice({event}, QStringLiteral("emap-event-%1").arg(++m_eventPushes)));
    }

    // The signed-in server's camera with this name: its channel id, or "".
    Q_INVOKABLE QString channelNamed(const QString& name) const { return orvtest::channelIdByName(name); }

    // The simulator's request log (method, path, body each) of the paths
    // starting with `prefix`; clearServerRequests empties it first.
    Q_INVOKABLE QVariantList serverRequests(const QString& prefix) const
    {
        if (!m_sim)
            return {};
        try {
            return orvtest::simControlJson(*m_sim, "GET", "/requests?prefix=" + prefix.toStdString())
                .array()
                .toVariantList();
        } catch (const std::exception& e) {
            qWarning() << "request log refused:" << e.what();
            return {};
        }
    }
    Q_INVOKABLE bool clearServerRequests() const
    {
        try {
            return m_sim && !m_sim->control("DELETE", "/requests").empty();
        } catch (const std::exception&) {
            return false;
        }
    }

    // Any request of the simulator's control API (NATS bursts, live-stream
    // counters ...): the answer parsed; undefined when refused.
    Q_INVOKABLE QJsonValue simControl(const QString& method, const QString& path,
                                      const QJsonObject& body = QJsonObject()) const
    {
        if (!m_sim)
            return QJsonValue(QJsonValue::Undefined);
        try {
            const QJsonDocument doc = orvtest::simControlJson(*m_sim, method.toStdString(), path.toStdString(), body);
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        } catch (const std::exception& e) {
            qWarning() << "control request refused:" << method << path << e.what();
            return QJsonValue(QJsonValue::Undefined);
        }
    }

public slots:
    void applicationAvailable()
    {
        if (!m_skipReason.isEmpty())
            return;
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        QImage plan(400, 200, QImage::Format_RGB32);
        plan.fill(QColor("#d0d4d8"));
        QPainter(&plan).fillRect(40, 40, 120, 80, QColor("#607080"));
        if (!m_pictures.isValid() || !plan.save(mapPicture())) {
            m_skipReason = QStringLiteral("the e-map picture cannot be written");
            return;
        }
        if (!GlobalData::instance()->createLocalDatabase()) {
            m_skipReason = QStringLiteral("the local database cannot be made");
            return;
        }
        CArdunAgent::CurlGlobalInit();
        try {
            m_sim = orvsim::Simulator::start(scenario().toStdString());
        } catch (const std::exception& e) {
            m_skipReason = QString::fromStdString(std::string("the simulator did not start: ") + e.what());
            return;
        }
        // The NATS link of a scenario that has one: its port, and short
        // back-offs so the link comes up within the case's wait.
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(m_sim->readyJson())).object();
        const int natsPort = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
        if (natsPort > 0) {
            NatsTiming timing;
            timing.backoffBaseMs = 100;
            timing.backoffMaxMs = 2000;
            timing.apiRetryBaseMs = 5;
            timing.apiRetryMaxMs = 30;
            timing.tcpPort = quint16(natsPort);
            QArdunAutonomy::setNatsTiming(timing);
        }
        try {
            for (const QJsonValue& server : orvtest::simControlJson(*m_sim, "GET", "/status")["servers"].toArray())
                m_cameras += server["cameras"].toInt();
        } catch (const std::exception& e) {
            m_skipReason = QStringLiteral("the simulator's status is refused: ") + QString::fromUtf8(e.what());
            return;
        }
        startMediaEngine();
        const ::testing::AssertionResult in = orvtest::signInDataService(m_sim->httpPort(), m_cameras);
        if (!in) {
            m_skipReason = QStringLiteral("sign-in failed: ") + QString::fromUtf8(in.message());
            return;
        }
        ZoltDataService* ds = ZoltDataService::instance();
        if (!orvtest::waitFor([ds] { return ds->emapDataReady() && !ds->emapTable().isEmpty(); }, 15000))
            m_skipReason = QStringLiteral("the server's e-maps did not arrive");
    }
    void qmlEngineAvailable(QQmlEngine* engine) { orvtest::publishSessionObjects(engine, this); }
    void cleanupTestCase()
    {
        orvtest::endSignedInSession(m_sim);
        // The client's shutdown order: the players first, then the service.
        checkPlayersReleased();
        GlobalData::instance()->setMediaService(nullptr);
        m_media.reset();
    }

private:
    // The media service as the client's start-up makes and publishes it;
    // the engine writes its log into the private home.
    void startMediaEngine()
    {
        qputenv("LIBZPLAYER_LOG_PATH", QDir::home().absolutePath().toLocal8Bit());
        GlobalData* gd = GlobalData::instance();
        m_media = std::make_unique<CAutoInitMediaService>(CAutoInitMediaService::Hooks{
            nullptr,
            [gd](zplayer::IQMediaService* service) { gd->setMediaService(service); },
            [gd] { checkIsHEVCInstalled(gd->mediaService()); },
            [] { releaseSharedMediaControllers(); },
        });
        if (!m_media->initialized())
            qWarning("the media engine did not start (0x%08X): live windows show no video",
                     unsigned(m_media->lastError()));
    }

    std::unique_ptr<orvsim::Simulator> m_sim;
    std::unique_ptr<CAutoInitMediaService> m_media;
    int m_cameras = 0;
    int m_eventPushes = 0;
    QString m_skipReason;
    bool m_glDisplay = false;
    bool m_webEngine = false;
    QTemporaryDir m_pictures;
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    // ORV_EMAP_XVFB=1: the cases that need the 3-D surface drawing run on a
    // private Xvfb with Mesa (one render thread, OpenGL).
    EmapScreensTestSetup setup;
    orvtest::XvfbDisplay xvfb;
    if (qEnvironmentVariableIsSet("ORV_EMAP_XVFB")) {
        const QString skip = emaptest::startGlDisplay(xvfb);
        setup.setGlDisplay(skip.isEmpty(), skip);
        if (!skip.isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QSG_RENDER_LOOP", "basic");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
#ifdef ORV_EMAP_WEBENGINE
    // ORV_EMAP_OSM=1 (with ORV_EMAP_XVFB): the web map of OpenStreetMap
    // e-maps; MapLibre gets WebGL from Mesa, which Chromium lets through
    // only with --ignore-gpu-blocklist; as root in a container no sandbox.
    if (qEnvironmentVariableIsSet("ORV_EMAP_OSM") && setup.onGlDisplay()) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist --no-sandbox");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QtWebEngineQuick::initialize();
        setup.setWebEngine(true);
    }
#endif
    QGuiApplication app(argc, argv);
    orv::registry::registerQmlTypes();
    orv::registry::installServerObjectHost();
    // The main frame around the editor imports the Qt 5 effect module names.
    orv::registry::registerQt5CompatModules();
    return quick_test_main_with_setup(argc, argv, "emapscreens", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "emapscreens_test_main.moc"
