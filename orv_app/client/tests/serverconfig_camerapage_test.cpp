// The camera settings page and the helper script it shares with the camera
// popups, offscreen over the data service signed in to the simulator's demo
// server: the helper's tables (query authentication, stream body forms,
// connection lists, values with "&" and "=", port support by model, the
// catalogue), the page's start-up queries in add and edit mode, constraint
// narrowing, the sections several cameras hide, schedule names and the
// reload after a saved schedule, the dewarp settings of a fisheye camera,
// the preview's stages and give-up counts with the media viewer's tag, and
// the secrets kept out of the network log.
// The mouse and key helpers' qApp is the QGuiApplication this program makes,
// not the QApplication the linked widgets module would name.
#undef QT_WIDGETS_LIB
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include "sessionbox/ifederatebox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using namespace paneltest;

const QString kOnvif = QStringLiteral("0000002C0000000B");
const QString kDome = QStringLiteral("00000051000000A1");
const QString kFisheye = QStringLiteral("00000051000000F1");
const QString kBox = QStringLiteral("00000051000000B2");
const QString kWeekend = QStringLiteral("23D73D98112C479DFC6532EB686AE78E");

QJsonObject cameraConfig() { return cfgtest::cameraConfig(*g_sim); }

void control(const QJsonObject& body) { cfgtest::controlCameraConfig(*g_sim, body); }

// The page's requests of `path`, and of `act` among them when given (the
// camera status CGI logs with the event-rule group).
QJsonArray requests(const QString& path, const QString& act = QString())
{
    QJsonArray out;
    const char* group = path.endsWith("camera_status.cgi") ? "/event-rules" : "/camera-config";
    for (const QJsonValue& v : cfgtest::recorded(*g_sim, "nvr1", path, group)) {
        const QString query = v["query"].toString(), body = v["body"].toString();
        if (act.isEmpty() || body.startsWith("act=" + act) || query.contains("act=" + act))
            out.append(v);
    }
    return out;
}

// Every request the simulator saw of `path` since `since`.
int seenSince(int since, const QString& path)
{
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                       g_sim->control("GET", "/requests?since=" + std::to_string(since))))
                               .array();
    int n = 0;
    for (const QJsonValue& v : all)
        if (v["path"].toString().endsWith(path))
            ++n;
    return n;
}

// An edit-page camera entry of a scenario camera, from its server record.
QVariantMap editEntry(const QString& name)
{
    for (const QJsonValue& v : cameraConfig().value("cameras").toArray()) {
        const QJsonObject c = v.toObject();
        if (c["name"].toString() != name)
            continue;
        return {{"channelID", c["guid"].toString()}, {"camName", name}, {"vender", c["brand"].toString()},
                {"camModel", c["model"].toString()}, {"umsid", c["model"].toString()},
                {"address", c["ip"].toString()}, {"port", c["port"].toInt()},
                {"rtsp_port", c["rtsp_port"].toString()}, {"https_port", c["https_port"].toString()},
                {"account", c["account"].toString()}, {"password", c["password"].toString()}, {"mac_addr", ""}};
    }
    ADD_FAILURE() << "no camera " << name.toStdString();
    return {};
}

QVariantMap addEntry(const QString& name, const QString& model, const QString& password = QStringLiteral("pw"))
{
    return {{"umsid", model}, {"camModel", model}, {"camName", name}, {"address", "10.0.0.5"}, {"port", 80},
            {"rtspPort", "554"}, {"httpsPort", ""}, {"account", "admin"}, {"password", password},
            {"mac_addr", "00:11:22:33:44:55"}, {"vender", "ONVIF"}};
}

QJsonValue json(QObject* scope, const QString& expression)
{
    const QString text = orvtest::evalIn(scope, "JSON.stringify(" + expression + ")").toString();
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// The form fields of a body (values percent-decoded).
QMap<QString, QString> fields(const QString& body)
{
    QMap<QString, QString> out;
    for (const QString& kv : body.split('&')) {
        const int eq = kv.indexOf('=');
        out.insert(kv.left(eq), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
    }
    return out;
}

// ---- the helper script ----

// The helper script in a document of its own, made once.
QObject* helperObject()
{
    static QObject* helper = nullptr;
    if (!helper) {
        QQmlComponent component(g_program.engine());
        component.setData("import QtQml\nimport \"qrc:/CameraSettingsHelper.js\" as H\nQtObject {\n"
                          "  property var h: H\n  property var cam: null\n  property var info: null\n"
                          "  function st(r, n, a) { return {selected_resolution: r, selected_frame_rate: '15',"
                          " selected_video_codec: 'H.264', selected_video_quality: 'High', enable_normal_recording: n,"
                          " enable_alarm_recording: a} } }",
                          QUrl(QStringLiteral("qrc:/camerahelper_test.qml")));
        helper = component.create();
        if (!helper)
            ADD_FAILURE() << component.errorString().toStdString();
        else
            helper->setParent(g_program.engine());
    }
    return helper;
}

class HelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helper = helperObject();
        ASSERT_NE(helper, nullptr);
    }
    QVariant eval(const QString& e) { return orvtest::evalIn(helper, e); }
    QJsonValue evalJson(const QString& e) { return json(helper, e); }
    QObject* helper = nullptr;
};

// The three body forms of the streams: one stream, the single mode of a
// multi-stream camera (a one-element list in the record), every stream with
// its recording digits in stream order; the add-mode fallback of a camera
// without multi-stream support and the preview body's differences.
TEST_F(HelperTest, StreamBodyForms)
{
    struct Case {
        const char* what;
        const char* record;
        const char* normal;
        const char* alarm;
        const char* key;
        QStringList resolutions;
    };
    const std::vector<Case> cases = {
        {"single-stream camera", "{support_multi_stream: 0, stream_data: [st('A', 1, 0), st('B', 0, 1)]}", "1", "0",
         "stream_data", {"A"}},
        {"single mode of a multi-stream camera",
         "{support_multi_stream: 1, orv_multi_stream_mode: 0, stream_data: [st('A', 1, 0), st('B', 1, 1)],"
         " multi_single_stream_data: [st('C', 0, 1)]}",
         "0", "1", "multi_single_stream_data", {"C"}},
        {"multiple mode, streams 1 and 3 continuous",
         "{support_multi_stream: 1, orv_multi_stream_mode: 1, stream_data: [st('A', 1, 0), st('B', 0, 1), st('C', 1, 0)]}",
         "101", "010", "stream_data", {"A", "B", "C"}},
        {"multiple mode, a null stream skipped",
         "{support_multi_stream: 1, orv_multi_stream_mode: 1, stream_data: [st('A', 1, 0), null, st('C', 1, 0)]}", "11",
         "00", "stream_data", {"A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = fields(eval(QStringLiteral("h.buildStreamBody(%1)").arg(c.record)).toString());
        EXPECT_EQ(f.value("normal_enabled_streams"), c.normal);
        EXPECT_EQ(f.value("alarm_enabled_streams"), c.alarm);
        EXPECT_EQ(f.size(), 3) << "the digits and one stream list";
        const QJsonArray streams = QJsonDocument::fromJson(f.value(c.key).toUtf8()).array();
        ASSERT_EQ(streams.size(), c.resolutions.size()) << f.value(c.key).toStdString();
        for (int i = 0; i < streams.size(); ++i) {
            const QJsonObject o = streams[i].toObject();
            EXPECT_EQ(o.keys().size(), 5);
            EXPECT_EQ(o["name"].toString(), QStringLiteral("Stream %1").arg(i + 1));
            EXPECT_EQ(o["resolution"].toString(), c.resolutions[i]);
            EXPECT_EQ(o["video_quality"].toString(), "High");
        }
    }
    const QString single = "{support_multi_stream: 0, stream_data: [{}], edge_recording_enabled: 1,"
                           " edge_recording_time_profile_index: 'E'}";
    EXPECT_EQ(fields(eval("h.buildRecordingSettingsBody(" + single + ", true)").toString()).value("orv_multi_stream_mode"),
              "-1");
    EXPECT_FALSE(fields(eval("h.buildRecordingSettingsBody(" + single + ", false)").toString()).contains("orv_multi_stream_mode"));
    const QString preview = eval("h.buildRecordingSettingsBody(" + single + ", true, true)").toString();
    EXPECT_TRUE(preview.startsWith("act=set_settings&edit_later=0&preview=1&")) << preview.toStdString();
    EXPECT_FALSE(preview.contains("edge_recording") || preview.contains("orv_multi_stream_mode")) << preview.toStdString();
}

// Connection lists in add and edit order (the channel GUID last, or first
// in the preview's), and a password with "&" and "=" whole in bodies and
// queries.
TEST_F(HelperTest, ConnectionListsAndValuesKeptWhole)
{
    eval("cam = {umsid: 'M', camName: 'Gate', address: '10.0.0.5', port: 80, rtspPort: '554', httpsPort: '443',"
         " rtsp_port: '555', https_port: '444', account: 'a=b', password: 'p&w=1 %', channelID: 'G1', mac_addr: 'm'}");
    const QStringList addOrder = {"model", "name", "ip", "port", "rtsp_port", "https_port", "account", "password",
                                  "enable_recording", "admin_password", "guest_password"};
    const auto list = [&](const QString& call) {
        const QString text = eval(call).toString();
        EXPECT_TRUE(text.startsWith("&connection=")) << text.toStdString();
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text.mid(12).toUtf8()));
    };
    const auto keyOrder = [](const QString& jsonText) {
        // Keys in the order they were written.
        QStringList keys;
        QRegularExpression re(QStringLiteral("\"([a-z_]+)\":"));
        for (auto it = re.globalMatch(jsonText); it.hasNext();)
            keys << it.next().captured(1);
        return keys;
    };
    const QString added = list("h.buildConnectionArray([cam, null], {video_enabled: false}, true)");
    EXPECT_EQ(keyOrder(added), addOrder);
    const QJsonObject a = QJsonDocument::fromJson(added.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(a["rtsp_port"].toString() + a["https_port"].toString(), "554443");
    EXPECT_EQ(a["enable_recording"].toString(), "0");
    EXPECT_EQ(a["password"].toString(), "p&w=1 %");
    EXPECT_EQ(a["admin_password"].toString() + a["guest_password"].toString(), "----");
    const QString edited = list("h.buildConnectionArray([cam], {}, false)");
    EXPECT_EQ(keyOrder(edited), QStringList(addOrder) << "guid");
    EXPECT_EQ(QJsonDocument::fromJson(edited.toUtf8()).array().at(0)["rtsp_port"].toString(), "555");
    EXPECT_EQ(keyOrder(list("h.buildPreviewConnection(cam, {})")), QStringList{"guid"} + addOrder);

    // The same values in the queries of the connection test, the test image,
    // the settings offered and the constraint query.
    const QString base = "http://h/apis/x.cgi?zsauth_type=0&zsauth_token=s&sid=s";
    struct Q {
        const char* what;
        QString url;
        const char* user;
        const char* pass;
    };
    const std::vector<Q> queries = {
        {"add-mode test", eval("h.buildConnectionTestUrl('" + base + "', cam, true)").toString(), "ipcam_username",
         "ipcam_password"},
        {"edit-mode test", eval("h.buildConnectionTestUrl('" + base + "', cam, false)").toString(), "ipcam_username",
         "ipcam_password"},
        {"test image", eval("h.buildTestImageUrl('" + base + "', cam)").toString(), "user", "passwd"},
        {"settings offered", "http://h/?" + eval("h.buildSettingOptionBody(cam, false)").toString(), "account",
         "password"},
        {"constraint", base + eval("h.buildConstraintQuery(cam, {stream_data: []}, {})").toString(), "account",
         "password"},
    };
    for (const Q& q : queries) {
        SCOPED_TRACE(q.what);
        const QUrlQuery query(QUrl(q.url).query());
        EXPECT_EQ(query.queryItemValue(q.user, QUrl::FullyDecoded), "a=b") << q.url.toStdString();
        EXPECT_EQ(query.queryItemValue(q.pass, QUrl::FullyDecoded), "p&w=1 %") << q.url.toStdString();
    }
    const QString editTest = queries[1].url;
    EXPECT_TRUE(editTest.startsWith("http://h/apis/x.cgi?cache_img=yes&default_img=no&zsauth_type=0&")) << editTest.toStdString();
    EXPECT_TRUE(editTest.contains("&test_action=1&nvr_channel_id=1&admin_passwd=--&guest_passwd=--&test=yes&ipcam_umsid=M&"));
    EXPECT_TRUE(queries[0].url.endsWith("&ipcam_rtsp_port=554&ipcam_https_port=443&nvr_channel_id=1"));
    EXPECT_EQ(eval("h.buildSettingOptionBody(cam, true)").toString(),
              "act=get_setting_option&umsid=M&ip=10.0.0.5&port=80&account=a%3Db&password=***&mac_address=m");
    // An empty address or port fails at once; the reply is an integer.
    EXPECT_EQ(eval("h.buildConnectionTestUrl('" + base + "', {address: '', port: 80}, true)").toString(), "");
    EXPECT_EQ(eval("h.buildConnectionTestUrl('" + base + "', {address: 'x', port: ''}, true)").toString(), "");
    EXPECT_EQ(evalJson("['0', ' 0\\n', '-3', '12', 'ok', '', '1.5'].map(h.connectionTestResult)").toArray(),
              (QJsonArray{0, 0, -3, 12, -1, -1, -1}));
}

// The catalogue: only brands and models the pickers can show, the model
// lists as sets, a row opened on its brand and model, and the ports a model
// offers.
TEST_F(HelperTest, CatalogueAndPortSupportByModel)
{
    eval("info = h.parseCameraInfo({success: true, brands: [{text: 'A', value: 'a', models: ["
         "{text: 'M1', value: 'm1', default_user_name: 'u', default_password: ''},"
         "{text: 'no password', value: 'm2', default_user_name: 'u'}, {text: 'M3', value: 'm3',"
         " default_user_name: 'u', default_password: 'p'}]}, {text: 'no value'}, {text: 'B', value: 'b', models: []}],"
         " https_models: ['m1'], rtsp_models: ['m1', 'm3'], no_rtsp_models: ['m3']})");
    EXPECT_EQ(evalJson("info.brands").toArray(),
              (QJsonArray{QJsonObject{{"text", "A"}, {"value", "a"}}, QJsonObject{{"text", "B"}, {"value", "b"}}}));
    EXPECT_EQ(evalJson("h.modelsOfBrand(info, 'A').map(function(m) { return m.value })").toArray(), (QJsonArray{"m1", "m3"}));
    EXPECT_EQ(evalJson("h.pickBrandAndModel(info, 'A', 'm3', false)").toObject(), (QJsonObject{{"brand", 0}, {"model", 1}}));
    EXPECT_EQ(evalJson("h.pickBrandAndModel(info, 'A', 'zz', false)").toObject(), (QJsonObject{{"brand", 0}, {"model", -1}}));
    EXPECT_EQ(evalJson("h.pickBrandAndModel(info, 'A', 'zz', true)").toObject(), (QJsonObject{{"brand", 0}, {"model", 0}}));
    EXPECT_EQ(evalJson("h.pickBrandAndModel(info, 'Z', 'm1', true)").toObject(), (QJsonObject{{"brand", -1}, {"model", -1}}));
    for (const char* bad : {"{success: false, brands: []}", "'not json'", "null", "'{\"success\": true}'"})
        EXPECT_EQ(eval(QStringLiteral("h.parseCameraInfo(%1) === null").arg(bad)).toBool(), QString(bad) != "'{\"success\": true}'")
            << bad;

    struct Case {
        const char* what;
        const char* lists;
        const char* model;
        bool previous;
        bool https, rtsp;
    };
    const std::vector<Case> cases = {
        {"in the no-RTSP list", "rtsp_models: ['m1'], no_rtsp_models: ['m1']", "m1", true, false, false},
        {"the no-RTSP list decides over the RTSP list", "rtsp_models: [], no_rtsp_models: ['x']", "m1", false, false, true},
        {"only an RTSP list, listed", "rtsp_models: ['m1'], no_rtsp_models: []", "m1", false, false, true},
        {"only an RTSP list, not listed", "rtsp_models: ['x'], no_rtsp_models: []", "m1", true, false, false},
        {"both empty keeps the ports shown", "rtsp_models: [], no_rtsp_models: []", "m1", true, false, true},
        {"both empty keeps the ports hidden", "rtsp_models: [], no_rtsp_models: []", "m1", false, false, false},
        {"an HTTPS model", "https_models: ['m1'], rtsp_models: [], no_rtsp_models: []", "m1", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject r = evalJson(QStringLiteral("h.portSupport(h.parseCameraInfo({success: true, brands: [], %1}),"
                                                      " '%2', %3)")
                                           .arg(c.lists, c.model, c.previous ? "true" : "false"))
                                  .toObject();
        EXPECT_EQ(r["https"].toBool(), c.https);
        EXPECT_EQ(r["rtsp"].toBool(), c.rtsp);
    }
}

// A stream's quality list cut into bitrates ("bps") and quality levels, the
// selected value's place and mode; a value in neither list leaves both
// unselected and the mode unknown.
TEST_F(HelperTest, QualityListsAndBitrateMode)
{
    const QString list = "[{text: 'High', value: 'H'}, {text: '4096 Kbps', value: '4096000bps'},"
                         " {text: 'Low', value: 'L'}, {text: '2048 Kbps', value: '2048000bps'}]";
    struct Case {
        const char* selected;
        int bitrate, quality, cbr;
    };
    for (const Case& c : std::vector<Case>{{"2048000bps", 1, -1, 1}, {"L", -1, 1, 0}, {"nowhere", -1, -1, -1}}) {
        SCOPED_TRACE(c.selected);
        const QJsonObject q = evalJson(QStringLiteral("h.splitQualities({video_quality: %1, selected_video_quality: '%2'})")
                                           .arg(list, c.selected))
                                  .toObject();
        EXPECT_EQ(q["bitrates"].toArray().size(), 2);
        EXPECT_EQ(q["qualities"].toArray().size(), 2);
        EXPECT_EQ(q["bitrateIndex"].toInt(), c.bitrate);
        EXPECT_EQ(q["qualityIndex"].toInt(), c.quality);
        EXPECT_EQ(q["isCBR"].toInt(), c.cbr);
    }
    // A record without the defaults gets them; what it has stays.
    const QJsonObject d = evalJson("h.fillDefaults({pre_recording_time: 7}, {text: 'Every day', value: 'A'}, null)").toObject();
    EXPECT_EQ(d["pre_recording_time"].toInt(), 7);
    EXPECT_EQ(d["post_recording_time"].toInt(), 10);
    EXPECT_EQ(d["recording_time_profile_name"].toString(), "Every day");
    EXPECT_EQ(d["save_mode"].toString(), "local");
    EXPECT_EQ(d["remote_password"].toString(), "");
    EXPECT_TRUE(d["video_enabled"].toBool());
}

// The query authentication of the login server, on and off a Daros device
// (the other servers' kinds are the schedule editor program's table).
TEST_F(HelperTest, LoginServerQueryAuthentication)
{
    // The login server: type 0 off a Daros device, the session twice.
    const QString sid = QString::fromUtf8(QUrl::toPercentEncoding(ds()->getSessionId()));
    EXPECT_EQ(eval("h.buildApiUrl(dataService, globalData, '', 'recording_settings.cgi')").toString(),
              ds()->url() + "/apis/recording_settings.cgi?zsauth_type=0&zsauth_token=" + sid + "&sid=" + sid);
    EXPECT_EQ(eval("h.buildApiUrl(dataService, {isDaros: true}, '', 'cam_info.json')").toString(),
              ds()->url() + "/apis/cam_info.json?zsauth_type=3&zsauth_token=" + sid + "&sid=" + sid);
}

// ---- the page ----

std::unique_ptr<QQuickWindow> openPage(bool addMode)
{
    QQmlComponent component(g_program.engine());
    component.setData(QStringLiteral(
                          "import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: 1000; height: 1000; visible: true\n"
                          "  property alias page: it\n  property alias dewarp: dewarpPopup\n"
                          "  property var events: []\n"
                          "  function note(e) { var l = events.slice(); l.push(e); events = l }\n"
                          "  ConfigCameraPage { id: it; anchors.fill: parent; addCameraMode: %1; previewRetryMs: 20\n"
                          "    onShowLoadingOverlay: note('show')\n    onCloseLoadingOverlay: note('close')\n"
                          "    onServerDisconnected: note('disconnected')\n    onScheduleNotify: note('scheduleNotify')\n"
                          "    onShowSchedulePopup: function(g) { note('schedule ' + g) }\n"
                          "    onQueryPreviewCameraObj: note('previewCamera')\n"
                          "    onShowZdewarpSetting: function(g, s, m) {\n"
                          "      note('dewarp ' + g + ' ' + s + ' ' + m)\n"
                          "      dewarpPopup.channelGUID = g; dewarpPopup.streamId = s; dewarpPopup.mountType = m\n"
                          "      dewarpPopup.visible = true } }\n"
                          "  ZDewarpSettingPopup { id: dewarpPopup } }")
                          .arg(addMode ? "true" : "false")
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/configcamerapage_test.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        ADD_FAILURE() << component.errorString().toStdString();
    return window;
}

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The page's requests go through the client's managers.
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
    void SetUp() override
    {
        for (const char* group : {"/camera-config", "/config-rest", "/event-rules", "/faults"})
            g_sim->control("DELETE", group);
    }
    void TearDown() override
    {
        window.reset();
        warnings.reset();
    }
    void open(bool addMode)
    {
        window = openPage(addMode);
        ASSERT_TRUE(window);
        page = window->property("page").value<QObject*>();
        ASSERT_NE(page, nullptr);
    }
    QVariant eval(const QString& e) { return orvtest::evalIn(page, e); }
    QJsonValue evalJson(const QString& e) { return json(page, e); }
    // The settings body the host would send of the page's record.
    QMap<QString, QString> settingsBody(bool addMode)
    {
        const QString record = eval("JSON.stringify(cameraSettingOption)").toString();
        helperObject()->setProperty("info", QJsonDocument::fromJson(record.toUtf8()).object().toVariantMap());
        return fields(orvtest::evalIn(helperObject(), QStringLiteral("h.buildRecordingSettingsBody(info, %1)")
                                                           .arg(addMode ? "true" : "false"))
                          .toString());
    }
    QStringList events()
    {
        QStringList out;
        for (const QJsonValue& v : json(window.get(), "events").toArray())
            out << v.toString();
        return out;
    }
    // Loads the page for `cameras` and waits for the start-up queries.
    bool load(const QVariantList& cameras)
    {
        page->setProperty("cameraArray", cameras);
        eval("clear(); setCameraData(cameraArray); queryData()");
        return orvtest::waitFor([&] { return !page->property("isQueryData").toBool(); }, 20000);
    }
    bool idle()
    {
        return orvtest::waitFor([&] { return !page->property("isGetStreamConstraint").toBool(); }, 20000);
    }
    QObject* child(const char* name) { return orvtest::itemInTree(qobject_cast<QQuickItem*>(page), name); }
    bool shown(const char* name)
    {
        QQuickItem* item = qobject_cast<QQuickItem*>(child(name));
        EXPECT_NE(item, nullptr) << name;
        return item && item->isVisible();
    }
    // Every test fails on a warning of the page's documents.
    std::unique_ptr<QmlWarnings> warnings = std::make_unique<QmlWarnings>();
    std::unique_ptr<QQuickWindow> window;
    QObject* page = nullptr;
};

} // namespace

// Add mode, one multi-stream camera: the record offered, its sections, and
// the frame rates narrowed when a larger resolution is chosen (the choice
// not allowed any more lowered by the server), the password whole in the
// constraint query.
TEST_F(PageTest, AddModeConstraintNarrowsFrameRates)
{
    open(true);
    ASSERT_TRUE(load({addEntry("Gate", kOnvif, "p&w=1")}));
    ASSERT_FALSE(eval("cameraSettingOption === null").toBool());
    EXPECT_EQ(events(), (QStringList{"close"}));
    for (const char* s : {"transportSection", "formatSettingsSection", "streamConfigSection", "recordingSettingsSection",
                          "snapshotSettingsSection", "audioBox", "edgeRow", "continuousRow"})
        EXPECT_TRUE(shown(s)) << s;
    EXPECT_FALSE(shown("cameraStreamPreview"));
    EXPECT_EQ(page->property("streamCount").toInt(), 3);
    EXPECT_EQ(evalJson("resolutionList.map(function(e) { return e.value })").toArray(), (QJsonArray{"2560x1440", "1920x1080"}));
    EXPECT_EQ(page->property("frameRateList").toList().size(), 4);
    // Stream 1 records as "4096000bps": a bitrate, shown under CBR.
    EXPECT_EQ(evalJson("[currentStreamObj.isCBR, bitrateControlIndex, bitrateShown, qualityShown]").toArray(),
              (QJsonArray{1, 1, true, false}));
    EXPECT_EQ(evalJson("recordingScheduleList[recordingScheduleIndex].text").toString(), "Every day");

    eval("chooseResolution(1)");
    ASSERT_TRUE(idle());
    EXPECT_EQ(evalJson("frameRateList.map(function(e) { return e.value })").toArray(),
              (QJsonArray{"1", "5", "10", "15", "25", "30"}));
    eval("chooseFrameRate(5)");
    ASSERT_TRUE(idle());
    EXPECT_EQ(eval("currentStreamObj.selected_frame_rate").toString(), "30");
    eval("chooseResolution(0)");
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->property("frameRateList").toList().size(), 4);
    EXPECT_EQ(eval("currentStreamObj.selected_frame_rate").toString(), "15") << "30 is not allowed at 2560x1440";
    EXPECT_EQ(page->property("frameRateIndex").toInt(), 3);
    const QJsonArray constraints = requests("/apis/recording_settings.cgi", "get_constraint");
    ASSERT_EQ(constraints.size(), 3);
    const QUrlQuery q(constraints.last()["query"].toString());
    EXPECT_EQ(q.queryItemValue("password", QUrl::FullyDecoded), "p&w=1");
    EXPECT_EQ(q.queryItemValue("umsid"), kOnvif);
    EXPECT_EQ(q.queryItemValue("orv_multi_stream_mode"), "1");
    EXPECT_EQ(QJsonDocument::fromJson(q.queryItemValue("stream_data", QUrl::FullyDecoded).toUtf8()).array().size(), 3);
    EXPECT_EQ(events().count("show"), 3);
    EXPECT_EQ(events().count("close"), 4);

    // Single-stream mode shows the single-mode stream; the body sends it.
    eval("chooseStreamMode(0)");
    EXPECT_EQ(page->property("streamCount").toInt(), 1);
    EXPECT_EQ(eval("currentStreamObj.selected_resolution").toString(), "1920x1080");
    const auto body = settingsBody(true);
    EXPECT_EQ(body.value("orv_multi_stream_mode"), "0");
    EXPECT_TRUE(body.contains("multi_single_stream_data"));
    EXPECT_FALSE(body.contains("stream_data"));
}

// The first settings request answered with an HTML error page is asked once
// more; four cameras added hide the per-stream parts; a schedule list that
// is not JSON ends the loading as a lost connection.
TEST_F(PageTest, AddModeRetryFourCamerasAndUnknownServer)
{
    open(true);
    control({{"html_setting_option", 1}});
    ASSERT_TRUE(load({addEntry("A", kOnvif), addEntry("B", kOnvif), addEntry("C", kOnvif), addEntry("D", kOnvif)}));
    EXPECT_EQ(requests("/apis/recording_settings.cgi", "get_setting_option").size(), 2);
    ASSERT_FALSE(eval("cameraSettingOption === null").toBool());
    for (const char* s : {"transportSection", "formatSettingsSection", "streamConfigSection", "continuousRow",
                          "eventRecordingRow", "snapshotStreamRow", "audioBox"})
        EXPECT_FALSE(shown(s)) << s;
    for (const char* s : {"recordingSettingsSection", "snapshotSettingsSection"})
        EXPECT_TRUE(shown(s)) << s;
    EXPECT_FALSE(events().contains("disconnected"));

    // Two HTML pages: the record stays null, the connection counts as lost.
    control({{"html_setting_option", 2}});
    ASSERT_TRUE(load({addEntry("A", kDome)}));
    EXPECT_TRUE(eval("cameraSettingOption === null").toBool());
    EXPECT_TRUE(events().contains("disconnected"));

    // A schedule list that is not JSON: no record, a lost connection.
    window->setProperty("events", QVariantList());
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "status"}, {"status", 200}, {"body", "{oops"},
                                             {"content_type", "application/json"}, {"path", "/orvpro/cfg/Schedule"},
                                             {"method", "GET"}, {"count", 1}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    ASSERT_TRUE(load({addEntry("A", kDome)}));
    EXPECT_EQ(events(), (QStringList{"close", "disconnected"}));
    EXPECT_TRUE(eval("cameraSettingOption === null").toBool());
    EXPECT_EQ(page->property("recordingScheduleList").toList().size(), 0);
}

// Edit mode: three cameras of one model take the first camera's settings
// with every choice at its first entry; two models fetch none and keep the
// defaults; built-in schedules by their names.
TEST_F(PageTest, EditModeSeveralCameras)
{
    open(false);
    ASSERT_TRUE(load({editEntry("Entrance"), editEntry("Parking"), editEntry("Lobby")}));
    EXPECT_FALSE(page->property("differentModel").toBool());
    const QJsonArray edits = requests("/apis/recording_settings.cgi", "get_settings_for_edit");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0]["body"].toString(), "act=get_settings_for_edit&guid=" + editEntry("Entrance")["channelID"].toString());
    EXPECT_EQ(evalJson("[protocolIndex, rotateIndex, resolutionIndex, frameRateIndex, codecIndex]").toArray(),
              (QJsonArray{0, 0, 0, 0, 0}));
    const auto body = settingsBody(false);
    EXPECT_EQ(body.value("protocol_type"), "0");
    EXPECT_EQ(body.value("camera_rotate"), "0");
    const QJsonObject stream = QJsonDocument::fromJson(body.value("stream_data").toUtf8()).array().at(0).toObject();
    EXPECT_EQ(stream["resolution"].toString(), "2560x1440");
    EXPECT_EQ(stream["frame_rate"].toString(), "1");
    EXPECT_EQ(stream["video_quality"].toString(), "High");
    EXPECT_FALSE(shown("cameraStreamPreview"));

    // The demo server's schedules carry the built-in names.
    EXPECT_EQ(evalJson("recordingScheduleList.filter(function(e) { return e.value === '" + kWeekend +
                       "' }).map(function(e) { return e.text })")
                  .toArray(),
              (QJsonArray{"Weekends"}));
    EXPECT_EQ(evalJson("snapshotScheduleList.concat(edgeScheduleList).filter(function(e) { return e.value === '" + kWeekend +
                       "' }).length")
                  .toInt(),
              2);

    ASSERT_TRUE(load({editEntry("Lobby"), editEntry("Warehouse")}));
    EXPECT_TRUE(page->property("differentModel").toBool());
    EXPECT_EQ(requests("/apis/recording_settings.cgi", "get_settings_for_edit").size(), 1) << "no second fetch";
    EXPECT_EQ(evalJson("[cameraSettingOption.pre_recording_time, cameraSettingOption.post_recording_time,"
                       " cameraSettingOption.save_mode, cameraSettingOption.take_snapshot_each_min,"
                       " cameraSettingOption.stream_data.length, streamCount]")
                  .toArray(),
              (QJsonArray{5, 10, "local", 10, 0, 0}));
    EXPECT_FALSE(shown("streamConfigSection"));
    EXPECT_TRUE(shown("recordingSettingsSection"));
}

// One fisheye camera: its format section, the user-defined mounting box
// guarding the mount type, the display modes following the mount type, and
// the dewarp settings opened for its channel and stream.
TEST_F(PageTest, FisheyeCameraOpensDewarpSettings)
{
    open(false);
    const QVariantMap warehouse = editEntry("Warehouse");
    ASSERT_TRUE(load({warehouse}));
    ASSERT_FALSE(eval("cameraSettingOption === null").toBool());
    EXPECT_TRUE(shown("formatSettingsSection"));
    EXPECT_EQ(page->property("displayModeList").toList().size(), 3);
    eval("chooseMountType(1)");
    EXPECT_EQ(page->property("mountTypeIndex").toInt(), 0) << "the box is not ticked";
    eval("setUserDefineFisheye(true); chooseMountType(1)");
    ASSERT_TRUE(idle());
    EXPECT_EQ(page->property("mountTypeIndex").toInt(), 1);
    EXPECT_EQ(page->property("displayModeList").toList().size(), 2);
    EXPECT_EQ(QUrlQuery(requests("/apis/recording_settings.cgi", "get_constraint").last()["query"].toString())
                  .queryItemValue("fisheye_mount_type"),
              "1");
    ASSERT_TRUE(shown("zdewarpButton"));
    ASSERT_TRUE(QMetaObject::invokeMethod(child("zdewarpButton"), "clicked"));
    EXPECT_EQ(events().last(), "dewarp " + warehouse["channelID"].toString() + " 0 1");
    QObject* dewarp = window->property("dewarp").value<QObject*>();
    ASSERT_NE(dewarp, nullptr);
    EXPECT_TRUE(orvtest::waitFor([&] { return dewarp->property("visible").toBool(); }));
    EXPECT_EQ(dewarp->property("channelGUID").toString(), warehouse["channelID"].toString());
    // Its lens settings arrive before the window goes.
    EXPECT_TRUE(orvtest::waitFor([&] { return !dewarp->property("overlayVisible").toBool(); }));
}

// A schedule saved in the editor is selected on the page's reload, its
// switch on, and the hint shows once.
TEST_F(PageTest, SavedScheduleIsSelectedOnReload)
{
    open(false);
    ASSERT_TRUE(load({editEntry("Lobby")}));
    eval("setSnapshot(false)");
    eval("viewScheduleDetails('snapshot')");
    EXPECT_TRUE(events().last().startsWith("schedule "));
    window->setProperty("events", QVariantList());
    eval("scheduleSaved(0, '" + kWeekend + "')");
    ASSERT_TRUE(orvtest::waitFor([&] { return !page->property("isQueryData").toBool(); }, 20000));
    EXPECT_EQ(events(), (QStringList{"show", "close", "scheduleNotify"}));
    EXPECT_TRUE(page->property("enableSnapshot").toBool());
    EXPECT_EQ(eval("cameraSettingOption.snapshot_time_profile_index").toString(), kWeekend);
    EXPECT_EQ(eval("snapshotScheduleList[snapshotScheduleIndex].value").toString(), kWeekend);
    EXPECT_EQ(eval("cameraSettingOption.snapshot_time_profile_name").toString(), "Weekends");
    EXPECT_TRUE(shown("scheduleHint"));
    // A deleted schedule leaves both lists; the snapshot list selects its first.
    eval("deleteSchedle('" + kWeekend + "')");
    EXPECT_EQ(eval("snapshotScheduleIndex").toInt(), 0);
    EXPECT_NE(eval("cameraSettingOption.snapshot_time_profile_index").toString(), kWeekend);
    EXPECT_EQ(evalJson("recordingScheduleList.filter(function(e) { return e.value === '" + kWeekend + "' }).length").toInt(), 0);
}

// The preview: settings tried, the stream polled until it records again,
// the picture loaded; each stage given up after its tries, the media
// viewer's "required" tag in place of the error icon when it is off.
TEST_F(PageTest, PreviewStagesAndGiveUpCounts)
{
    // The pictures refused here are reported by the image as warnings.
    warnings.reset();
    open(false);
    const QVariantMap lobby = editEntry("Lobby");
    ASSERT_TRUE(load({lobby}));
    ASSERT_TRUE(shown("cameraStreamPreview"));
    control({{"rec_status_after", 3}});
    page->setProperty("previewCamera", lobby);
    eval("startPreview()");
    ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == 4; }, 20000))
        << page->property("previewStage").toInt() << " " << page->property("previewSource").toString().toStdString()
        << " " << child("previewImage")->property("status").toInt();
    EXPECT_TRUE(page->property("previewPainted").toBool());
    EXPECT_EQ(requests("/apis/camera_status.cgi", "rec_status").size(), 3);
    const QJsonArray previews = cameraConfig().value("previews").toArray();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0]["guid"].toString(), lobby["channelID"].toString());
    EXPECT_TRUE(child("previewPopOutButton")->property("enabled").toBool());

    struct Case {
        const char* what;
        QJsonObject fault;
        const char* path;
        const char* act;
        int tries;
    };
    const std::vector<Case> cases = {
        {"the settings refused", {{"preview_refuse", 9}}, "/apis/recording_settings.cgi", "set_settings", 6},
        {"the stream never records", {{"preview_refuse", QJsonValue()}, {"rec_status_after", -1}},
         "/apis/camera_status.cgi", "rec_status", 61},
        {"no picture", {{"rec_status_after", 1}, {"image_refuse", QJsonArray{lobby["channelID"].toString()}}},
         "/apis/getliveimage.cgi", nullptr, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sim->control("DELETE", "/camera-config");
        g_sim->control("DELETE", "/event-rules");
        QJsonObject fault = c.fault;
        fault["cmv"] = QJsonObject{{"activated", true}};
        control(fault);
        const int since = cfgtest::requestCount(*g_sim);
        eval("startPreview()");
        ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == -1; }, 30000));
        if (c.act)
            EXPECT_EQ(requests(c.path, c.act).size(), c.tries);
        else
            EXPECT_EQ(seenSince(since, c.path), c.tries);
        EXPECT_FALSE(page->property("previewPainted").toBool());
        EXPECT_TRUE(orvtest::waitFor([&] { return child("previewCmvTag")->property("statusResolved").toBool(); }));
        EXPECT_TRUE(shown("previewErrorIcon")) << "the viewer is activated";
    }

    // With the viewer off its tag and a Test button of their own show.
    control({{"cmv", QJsonObject{{"activated", false}}}, {"preview_refuse", 9}});
    eval("startPreview()");
    ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == -1; }, 30000));
    ASSERT_TRUE(orvtest::waitFor([&] { return child("previewCmvTag")->property("statusResolved").toBool(); }));
    EXPECT_FALSE(child("previewCmvTag")->property("activated").toBool());
    EXPECT_TRUE(orvtest::itemInTree(qobject_cast<QQuickItem*>(child("previewCmvTag")), "statusText")->property("requiredShown").toBool());
    EXPECT_FALSE(shown("previewErrorIcon"));
    EXPECT_TRUE(shown("previewRequiredTestButton"));
    EXPECT_FALSE(shown("previewTestButton"));
    ASSERT_TRUE(QMetaObject::invokeMethod(child("previewRequiredTestButton"), "clicked"));
    EXPECT_EQ(events().last(), "previewCamera");
}

// The camera, remote-destination and settings passwords never reach the
// network log or the debug output, though the requests carry them.
TEST_F(PageTest, PasswordsStayOutOfTheLogs)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, logs.path().toStdWString(), true), 0u);
    // Messages come from every thread.
    static QMutex debugLock;
    static QStringList debug;
    debug.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        QMutexLocker lock(&debugLock);
        debug << m;
    });
    open(false);
    QVariantMap lobby = editEntry("Lobby");
    lobby["password"] = "CamSecret&7=x";
    ASSERT_TRUE(load({lobby}));
    eval("setSaveToServerFolder(false); setRemote('password', 'RemoteSecret9'); setRemote('ip', '10.9.9.9')");
    eval("chooseResolution(1)");
    ASSERT_TRUE(idle());
    page->setProperty("previewCamera", lobby);
    eval("startPreview()");
    ASSERT_TRUE(orvtest::waitFor([&] { return page->property("previewStage").toInt() == 4; }, 20000));

    open(true);
    ASSERT_TRUE(load({addEntry("Gate", kOnvif, "AddSecret%3")}));
    qInstallMessageHandler(previous);

    const QString sent = requests("/apis/recording_settings.cgi", "set_settings").last()["body"].toString();
    EXPECT_EQ(fields(sent).value("remote_password"), "RemoteSecret9") << "the request itself carries it";
    const QString text = cfgtest::settledLogs(logs.path());
    ds()->federateBox()->SetDumpLogPath(0, 0, logs.path().toStdWString(), true);
    ASSERT_FALSE(text.isEmpty());
    for (const char* line : {"[RECV] recording_settings.cgi preview set_settings", "[RECV] recording_settings get_constraint",
                             "act=model_check", "[RECV] recording_settings.cgi get_setting_option", "[RECV] Schedule",
                             "[RECV] camera_status.cgi rec_status "})
        EXPECT_TRUE(text.contains(line)) << line;
    QString all = text;
    {
        QMutexLocker lock(&debugLock);
        all += debug.join('\n');
    }
    for (const QString& secret : {QStringLiteral("CamSecret"), QStringLiteral("RemoteSecret9"), QStringLiteral("AddSecret"),
                                  QString::fromUtf8(QUrl::toPercentEncoding("CamSecret&7=x")), ds()->getSessionId()})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_camerapage_test";
    session.scenario = "demo";
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
