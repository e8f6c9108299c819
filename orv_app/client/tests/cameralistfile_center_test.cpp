// The camera list file's popups (ExportCameraPopup, ImportCameraPopup)
// opened from the camera tab offscreen, on a Center session over a generated
// Center of three recording servers with seven cameras each (the
// simulator's `orvsim.generate --servers 3 --cameras 7`): the export's
// cameras grouped by server and its three steps; five record requests in
// flight at most and a silent server's remaining cameras skipped; the file
// read back as a CSV table; a file holding passwords readable by its owner
// alone, and the planted passwords kept out of the network and debug logs;
// the import to a chosen server, one camera at a time, the file's settings
// applied by the server.
#undef QT_WIDGETS_LIB

#include "cameratab_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>

namespace {

using namespace paneltest;
using orvtest::evalIn;

constexpr int kServers = 3;
constexpr int kCamerasPerServer = 7;
QTemporaryDir* g_logs = nullptr;

QJsonObject control(const char* method, const char* path, const QJsonObject& body = {})
{
    const std::string text = body.isEmpty() ? std::string() : QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(method, path, text))).object();
}

// The camera-configuration state of one recording server.
QJsonObject camConfig(const QString& server)
{
    return control("GET", "/camera-config").value(server).toObject();
}

// The guids a server was asked for in get_settings requests.
QStringList recordRequests(const QString& server)
{
    QStringList out;
    for (const QJsonValue& r : camConfig(server).value("requests").toArray())
        if (r.toObject().value("path").toString() == QLatin1String("/apis/camera_configuration.cgi"))
            out << QUrl::fromPercentEncoding(r.toObject().value("body").toString().mid(6).toUtf8());
    return out;
}

// Record requests that reached any server so far (on arrival, before any
// scripted delay).
int recordArrivals()
{
    const QJsonDocument d = QJsonDocument::fromJson(
        QByteArray::fromStdString(g_sim->control("GET", "/requests?path=/orvpro/apis/camera_configuration.cgi")));
    return int((d.isArray() ? d.array() : d.object().value("requests").toArray()).size());
}

// RFC 4180 read back: records of fields; quoted fields may hold commas,
// doubled quotes, CR and LF.
QList<QStringList> readCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty()) {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    row << field;
    rows << row;
    return rows;
}

class ListFile : public cameratabtest::TabTest {
protected:
    void SetUp() override
    {
        m_warnings = QObject::connect(g_program.engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                if (ownDocument(e))
                    popupWarnings << e.toString();
        });
        control("DELETE", "/camera-config");
        control("DELETE", "/faults");
        ASSERT_NO_FATAL_FAILURE(openTab("qrc:/cameralistfile_center_test.qml"));
        // The popups' dialog windows stand above the tab's window.
        tab->setProperty("mainWin", QVariant::fromValue<QObject*>(window.get()));
        eval("openExportDialog()");
        exp = child("exportCameraPopupLoader")->property("item").value<QObject*>();
        ASSERT_TRUE(exp);
        eval("openImportDialog()");
        imp = child("importCameraPopupLoader")->property("item").value<QObject*>();
        ASSERT_TRUE(imp);
        evalIn(imp, "close()");
    }
    void TearDown() override
    {
        control("DELETE", "/faults");
        if (exp)
            evalIn(exp, "close()");
        cameratabtest::TabTest::TearDown();
        QObject::disconnect(m_warnings);
        EXPECT_TRUE(popupWarnings.isEmpty()) << popupWarnings.join('\n').toStdString();
    }
    // A warning of the list file's documents. The Quick file dialog (no
    // platform dialog offscreen) notes that the proposed file name does not
    // exist yet; a save dialog proposes a new name by design.
    static bool ownDocument(const QQmlError& e)
    {
        const QString url = e.url().toString();
        const bool own = url.endsWith("ExportCameraPopup.qml") || url.endsWith("ImportCameraPopup.qml")
                         || url.endsWith("CameraSettingsHelper.js") || url.endsWith("CameraRequest.js")
                         || url.endsWith("ServerSelectMenu.qml") || url.endsWith("BaseDialog.qml");
        return own && !e.description().contains("as a selected file because it doesn't exist");
    }
    QQuickItem* child(const QString& name) const { return orvtest::itemInTree(tab, name); }
    QVariant onExport(const QString& e) const { return evalIn(exp, e); }
    QVariant onImport(const QString& e) const { return evalIn(imp, e); }
    // The export opened afresh with every camera chosen.
    void chooseAll(int timeoutMs = 30000)
    {
        eval("openExportDialog()");
        onExport(QStringLiteral("requestTimeout = %1; selectAll(true)").arg(timeoutMs));
    }
    // Runs the export and answers the application's save dialog with `path`
    // ("" cancels it); false when the export ended without asking.
    bool exportToDialog(const QString& path = QString(), int ms = 60000)
    {
        GlobalData* gd = GlobalData::instance();
        const qsizetype calls = gd->saveDialogCalls().size();
        gd->scriptSaveDialogs({path});
        onExport("step = 3; startExport()");
        const bool asked = orvtest::waitFor([&] {
            return gd->saveDialogCalls().size() > calls
                   || (!onExport("isExporting").toBool() && !exp->property("choosingFile").toBool());
        }, ms) && gd->saveDialogCalls().size() > calls;
        gd->scriptSaveDialogs({});
        return asked;
    }
    // The server name and guid of each camera, by the camera's channel id.
    QString serverOf(const QString& channelID) const
    {
        return onExport(QStringLiteral("cameras.filter(function(c) { return c.channelID === '%1' })[0].serverID").arg(channelID))
            .toString();
    }
    QString serverNamed(const QString& simName) const
    {
        for (QArdunChannel* c : ds()->channelTable())
            if (c->channelName().startsWith(simName + "-cam"))
                return serverOf(c->channelID());
        return {};
    }
    // An item of the export window.
    QQuickItem* windowItem(const char* name) const
    {
        auto* w = exp->findChild<QQuickWindow*>(QStringLiteral("exportCameraWindow"));
        return w ? orvtest::itemInTree(w->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    QMetaObject::Connection m_warnings;
    QStringList popupWarnings;
    QObject* exp = nullptr;
    QObject* imp = nullptr;
};

} // namespace

// Step 1 lists the cameras under one header per server, servers by name,
// numbered across servers without the headers; sorting stays within each
// server; Next needs a camera; Back, Return and the review's items.
TEST_F(ListFile, ExportGroupsTheCamerasByServerAndWalksItsSteps)
{
    eval("openExportDialog()");
    ASSERT_TRUE(onExport("grouped").toBool());
    EXPECT_EQ(1, onExport("step").toInt());
    const int rows = onExport("rows.length").toInt();
    ASSERT_EQ(kServers * (kCamerasPerServer + 1), rows);
    QStringList titles;
    int number = 0;
    for (int i = 0; i < rows; ++i) {
        const QString at = QStringLiteral("rows[%1]").arg(i);
        if (onExport(at + ".header").toBool()) {
            titles << onExport(at + ".title").toString();
            EXPECT_EQ(kCamerasPerServer, onExport(at + ".count").toInt());
            continue;
        }
        EXPECT_EQ(++number, onExport(at + ".number").toInt());
        // Each camera sits under its own server's header.
        EXPECT_EQ(titles.last(), onExport(QStringLiteral("(function(c) { return c.serverName || c.serverID })(cameras[%1.index])")
                                              .arg(at))
                                     .toString());
    }
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(sorted, titles);

    // Name sorting stays ascending on a second click, within each server;
    // brand turns round.
    onExport("sortBy('name')");
    onExport("sortBy('name')");
    EXPECT_TRUE(onExport("sortAscending").toBool());
    EXPECT_EQ(QString("%1,%2").arg(kServers).arg(kServers * kCamerasPerServer),
              onExport("rows.filter(function(r) { return r.header }).length + ',' + rows.filter(function(r) { return !r.header }).length")
                  .toString());
    EXPECT_TRUE(onExport("(function() { var last = ''; for (var i = 0; i < rows.length; ++i) {"
                         " if (rows[i].header) { last = ''; continue }"
                         " var n = cameras[rows[i].index].name.toLowerCase(); if (n < last) return false; last = n }"
                         " return true })()")
                    .toBool());
    onExport("sortBy('brand')");
    onExport("sortBy('brand')");
    EXPECT_FALSE(onExport("sortAscending").toBool());

    // Next needs a selection; the header box selects and clears all.
    onExport("pressMain()");
    EXPECT_EQ(1, onExport("step").toInt()) << "no camera chosen";
    onExport("selectAll(true)");
    EXPECT_EQ(kServers * kCamerasPerServer, onExport("selectedCount").toInt());
    onExport("selectAll(false); toggle(2); toggle(5)");
    EXPECT_EQ(2, onExport("selectedCount").toInt());
    onExport("pressMain()");
    EXPECT_EQ(2, onExport("step").toInt());
    onExport("back()");
    EXPECT_EQ(1, onExport("step").toInt());
    onExport("next(); includePassword = true; pressMain()");
    EXPECT_EQ(3, onExport("step").toInt());
    QQuickItem* review = windowItem("exportReviewCount");
    ASSERT_TRUE(review);
    EXPECT_EQ("Selected Cameras: 2 camera(s)", review->property("text").toString());
    EXPECT_EQ("Camera name|Brand|Model|IP Address|Port, HTTPS, RTSP|Camera account and password",
              onExport("reviewItems.join('|')").toString());
    onExport("close()");
    EXPECT_TRUE(orvtest::waitFor([&] { return !exp->property("shown").toBool(); }));
}

// Every camera exported through five requests at a time: while the servers
// hold their answers, no sixth request leaves. Then one server falls
// silent: its first requests time out, its remaining cameras are skipped,
// and the file holds the other servers' cameras. The file read back as a
// table: names with a comma, a quote, a carriage return and none; a model
// the catalogue does not know written as it is; a leading "=" kept.
TEST_F(ListFile, ExportKeepsFiveInFlightAndSkipsASilentServer)
{
    const QString silent = serverNamed("rs2");
    ASSERT_FALSE(silent.isEmpty());
    // Names and models to quote, on the first server.
    QStringList firstServer;
    for (QArdunChannel* c : ds()->channelTable())
        if (c->channelName().startsWith("rs1-cam"))
            firstServer << c->channelID();
    firstServer.sort();
    ASSERT_EQ(kCamerasPerServer, firstServer.size());
    const QStringList names = {"Gate, east", "Say \"cheese\"", "Two\rlines", "Plain", "=SUM(A1)"};
    QJsonObject records;
    for (int i = 0; i < names.size(); ++i)
        records.insert(firstServer[i], QJsonObject{{"name", names[i]}, {"model", i == 0 ? "FFFF0000UNKNOWN" : "00000051000000A1"}});
    control("POST", "/camera-config", QJsonObject{{"server", "rs1"}, {"records", records}});

    // Held answers: five requests reach the servers and no more.
    control("POST", "/faults", QJsonObject{{"kind", "slow"}, {"delay", 2.5}, {"path", "/orvpro/apis/camera_configuration.cgi"}});
    control("DELETE", "/requests");
    chooseAll();
    // The save dialog cancelled: the popup stays open with the file's rows.
    const qsizetype calls = GlobalData::instance()->saveDialogCalls().size();
    GlobalData::instance()->scriptSaveDialogs({QString()});
    onExport("step = 3; startExport()");
    ASSERT_TRUE(orvtest::waitFor([] { return recordArrivals() >= 5; }, 15000)) << recordArrivals();
    orvtest::pump(1000);
    EXPECT_EQ(5, recordArrivals()) << "more than five record requests in flight";
    control("DELETE", "/faults");
    ASSERT_TRUE(orvtest::waitFor([&] { return GlobalData::instance()->saveDialogCalls().size() > calls; }, 60000))
        << onExport("errorMessage").toString().toStdString();
    EXPECT_EQ(GlobalData::instance()->saveDialogCalls().last(),
              "Export Camera Connection setting|camera_settings.csv|CSV Files (*.csv)");
    EXPECT_FALSE(exp->property("choosingFile").toBool());
    EXPECT_TRUE(exp->property("shown").toBool());
    EXPECT_EQ(kServers * kCamerasPerServer, recordArrivals());
    EXPECT_EQ(kServers * kCamerasPerServer, onExport("rowCount").toInt());
    onExport("close()");

    // A silent server: its answers never come in time.
    control("POST", "/faults", QJsonObject{{"kind", "slow"}, {"delay", 6}, {"server", "rs2"},
                                             {"path", "/orvpro/apis/camera_configuration.cgi"}});
    control("DELETE", "/camera-config");
    control("POST", "/camera-config", QJsonObject{{"server", "rs1"}, {"records", records}});
    chooseAll(1000);
    QTemporaryDir dir;
    const QString file = dir.filePath("cams.csv");
    ASSERT_TRUE(exportToDialog(file)) << onExport("errorMessage").toString().toStdString();
    EXPECT_EQ(2 * kCamerasPerServer, onExport("rowCount").toInt());
    EXPECT_TRUE(orvtest::waitFor([&] { return !exp->property("shown").toBool(); })) << "saved and closed";
    EXPECT_EQ(child("cameraTabToast")->property("text").toString(),
              QStringLiteral("Export successful. %1 camera channel setting(s) exported successfully.").arg(2 * kCamerasPerServer));
    // The silent server records its requests once their delay is over.
    ASSERT_TRUE(orvtest::waitFor([] { return recordRequests("rs2").size() > 0; }, 15000));
    EXPECT_LE(recordRequests("rs2").size(), 5);
    EXPECT_LT(recordRequests("rs2").size(), kCamerasPerServer) << "the rest of the silent server's cameras are skipped";

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_FALSE(bytes.endsWith('\n'));
    const QList<QStringList> table = readCsv(QString::fromUtf8(bytes));
    ASSERT_EQ(1 + 2 * kCamerasPerServer, table.size());
    EXPECT_EQ(table[0].join(','), "Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL");
    QMap<QString, QStringList> byName;
    for (const QStringList& row : table.mid(1)) {
        EXPECT_EQ(11, row.size()) << row.join('|').toStdString();
        EXPECT_FALSE(row.value(0).startsWith("rs2-")) << "the silent server's camera " << row.value(0).toStdString();
        EXPECT_EQ("", row.value(6) + row.value(7) + row.value(9) + row.value(10)) << "no account, password, Config or URL";
        byName.insert(row.value(0), row);
    }
    for (const QString& n : names)
        EXPECT_TRUE(byName.contains(n)) << n.toStdString();
    EXPECT_EQ("FFFF0000UNKNOWN", byName.value("Gate, east").value(2));
    // The raw lines: quoted as RFC 4180 asks, the rest bare.
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains("\n\"Gate, east\",")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\"Say \"\"cheese\"\"\",")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\"Two\rlines\",")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nPlain,")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n=SUM(A1),")) << text.toStdString();
}

// With "Camera account and password" the file holds the cameras' passwords:
// it is created readable by its owner alone, and a file written over is
// narrowed first; without them the file takes the usual mode. The planted
// passwords travel in the replies only: neither the network log nor the
// debug output holds them.
TEST_F(ListFile, ExportedPasswordsAreOwnerOnlyAndStayOutOfTheLogs)
{
    const QStringList planted = {"Planted&Pw=1", "Planted\"Pw2", "PlantedPw3"};
    QStringList chosen;
    QJsonObject records;
    for (QArdunChannel* c : ds()->channelTable())
        if (chosen.size() < planted.size() && c->channelName().startsWith("rs3-cam")) {
            records.insert(c->channelID(), QJsonObject{{"password", planted[chosen.size()]}, {"account", "operator"}});
            chosen << c->channelID();
        }
    ASSERT_EQ(planted.size(), chosen.size());
    control("POST", "/camera-config", QJsonObject{{"server", "rs3"}, {"records", records}});
    const mode_t mask = ::umask(022);
    const auto restoreMask = qScopeGuard([&] { ::umask(mask); });
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const auto exportChosen = [&](bool passwords, const QString& path) {
        eval("openExportDialog()");
        for (const QString& id : chosen)
            onExport(QStringLiteral("for (var i = 0; i < cameras.length; ++i) if (cameras[i].channelID === '%1') toggle(i)").arg(id));
        onExport(QStringLiteral("includePassword = %1; includeStreamConfig = true").arg(passwords ? "true" : "false"));
        return exportToDialog(path) && orvtest::waitFor([&] { return !exp->property("shown").toBool(); });
    };
    QString text;
    const QStringList debug = orvtest::captureLog([&] {
        ASSERT_TRUE(exportChosen(true, dir.filePath("secret.csv")));
        ASSERT_TRUE(exportChosen(false, dir.filePath("plain.csv")));
        QFile over(dir.filePath("over.csv"));
        ASSERT_TRUE(over.open(QIODevice::WriteOnly));
        over.close();
        ASSERT_TRUE(over.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
        ASSERT_TRUE(exportChosen(true, over.fileName()));
        text = cfgtest::settledLogs(g_logs->path());
    });
    EXPECT_EQ(0600, modeOf(dir.filePath("secret.csv")));
    EXPECT_EQ(0644, modeOf(dir.filePath("plain.csv")));
    EXPECT_EQ(0600, modeOf(dir.filePath("over.csv"))) << "a file written over is narrowed";
    QFile secret(dir.filePath("secret.csv"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    const QList<QStringList> table = readCsv(QString::fromUtf8(secret.readAll()));
    QStringList passwords;
    for (const QStringList& row : table.mid(1)) {
        passwords << row.value(7);
        EXPECT_EQ("operator", row.value(6));
        EXPECT_FALSE(row.value(9).isEmpty()) << "the stream settings are in";
    }
    passwords.sort();
    QStringList expected = planted;
    expected.sort();
    EXPECT_EQ(expected, passwords);

    ASSERT_FALSE(text.isEmpty()) << "the network log never caught up";
    EXPECT_TRUE(text.contains("[RECV] camera_configuration.cgi export status=200"));
    for (const QString& pw : planted)
        for (const QString& form : {pw, QString::fromLatin1(QUrl::toPercentEncoding(pw)), QString(pw).replace('"', "\\\"")}) {
            EXPECT_FALSE(text.contains(form)) << "network log holds " << form.toStdString();
            EXPECT_FALSE(debug.join('\n').contains(form)) << "debug output holds " << form.toStdString();
        }
}

// The import goes to the server chosen first (the file chooser waits for
// it; a new server drops the chosen file); a ".txt" file is refused before
// any upload, "cams.CSV" taken; rows the server does not recognise cannot
// be ticked; the cameras are added one after the other (the server refuses
// a second add while one runs) with the file's own settings; a refused one
// is counted apart.
TEST_F(ListFile, ImportAddsTheFilesCamerasToTheChosenServerOneByOne)
{
    const QString target = serverNamed("rs1"), other = serverNamed("rs3");
    ASSERT_FALSE(target.isEmpty());
    eval("openImportDialog()");
    ASSERT_TRUE(onImport("grouped").toBool());
    EXPECT_EQ("", onImport("targetServer").toString());
    auto* w = imp->findChild<QQuickWindow*>(QStringLiteral("importCameraWindow"));
    ASSERT_TRUE(w);
    QQuickItem* browse = orvtest::itemInTree(w->contentItem(), "browseButton");
    QQuickItem* serverButton = orvtest::itemInTree(w->contentItem(), "targetServerButton");
    ASSERT_TRUE(browse && serverButton);
    EXPECT_FALSE(browse->isEnabled()) << "no server chosen yet";
    EXPECT_EQ("Select a Server", serverButton->property("text").toString());

    // A file of three cameras, the first with settings of its own.
    const QByteArray config = QJsonDocument(QJsonObject{{"pre_recording_time", 9},
                                                        {"stream_data", QJsonArray{QJsonObject{{"resolution", "640x360"}}}}})
                                  .toJson()
                                  .toBase64();
    QTemporaryDir dir;
    QFile f(dir.filePath("cams.CSV"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Camera Name,Brand,Model,IP Address,Port,RTSP Port,Account,Password,HTTPS Port,Config,URL\n"
            "North,ONVIF,ONVIF Profile S+T Cameras,10.0.0.7,8080,,u,p,,"
            + config + ",\n"
                       "Bad,SimCam,SC Dome 4MP,10.0.0.8,80,554,a,b,,,\n"
                       "Odd,NoSuchBrand,X,10.0.0.9,80,554,,,,,\n"
                       "South,SimCam,00000051000000A1,10.0.0.10,81,555,a,,443,,\n");
    f.close();
    onImport(QStringLiteral("chooseServer('%1')").arg(other));
    onImport(QStringLiteral("fileChosen('%1')").arg(f.fileName()));
    ASSERT_TRUE(onImport("replyKept").toBool()) << onImport("fileError").toString().toStdString();
    onImport(QStringLiteral("chooseServer('%1')").arg(target));
    EXPECT_EQ("", onImport("filePath").toString()) << "a new server drops the chosen file";
    EXPECT_FALSE(onImport("replyKept").toBool());
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_EQ(onImport(QStringLiteral("serverLabel('%1')").arg(target)).toString(), serverButton->property("text").toString());

    onImport(QStringLiteral("fileChosen('%1')").arg(dir.filePath("cams.txt")));
    EXPECT_EQ("ORV Pro does not support this format. Please select a CSV file and try again.", onImport("fileError").toString());
    EXPECT_FALSE(onImport("canGoNext").toBool());
    EXPECT_EQ(0, int(camConfig("rs1").value("requests").toArray().size())) << "nothing uploaded";

    onImport(QStringLiteral("fileChosen('%1')").arg(f.fileName()));
    ASSERT_TRUE(onImport("canGoNext").toBool()) << onImport("fileError").toString().toStdString();
    EXPECT_EQ(1, int(camConfig("rs1").value("requests").toArray().size())) << "uploaded to the chosen server";
    onImport("pressMain()");
    EXPECT_EQ(2, onImport("step").toInt());
    EXPECT_EQ("North:true:true,Bad:true:true,Odd:false:false,South:true:true",
              onImport("rows.map(function(r) { return r.name + ':' + r.valid + ':' + r.selected }).join(',')").toString());
    onImport("toggle(2)");
    EXPECT_FALSE(onImport("rows[2].selected").toBool()) << "an unrecognised row cannot be ticked";
    onImport("selectAll(false); selectAll(true)");
    EXPECT_EQ(3, onImport("selectedCount").toInt());

    // Adds take a while; a second one arriving meanwhile would be refused.
    control("POST", "/camera-config", QJsonObject{{"server", "rs1"}, {"add_delay_ms", 300}, {"refuse_names", QJsonArray{"Bad"}}});
    onImport("importSelected()");
    EXPECT_TRUE(onImport("isImporting").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !onImport("isImporting").toBool(); }, 30000));
    EXPECT_EQ("2 camera(s) imported successfully; 1 failed.", onImport("errorMessage").toString());
    EXPECT_TRUE(imp->property("shown").toBool()) << "the popup stays with the result";
    const QJsonObject state = camConfig("rs1");
    QStringList added;
    for (const QJsonValue& v : state.value("added").toArray()) {
        const QJsonObject c = v.toObject();
        added << c.value("name").toString() + "@" + c.value("ip").toString() + ":" + QString::number(c.value("port").toInt()) + ":"
                     + state.value("settings").toObject().value(c.value("guid").toString()).toObject().value("import_config").toString();
    }
    EXPECT_EQ((QStringList{"North@10.0.0.7:8080:applied", "South@10.0.0.10:81:none"}), added);
    EXPECT_TRUE(camConfig("rs3").value("added").toArray().isEmpty()) << "nothing went to the other server";
}

int main(int argc, char** argv)
{
    // The generated Center: rs1 .. rs3 of seven cameras each.
    const std::string script = orvsim::Simulator::simulatorScript();
    const std::string dir = script.substr(0, script.find_last_of('/'));
    const std::string file = QDir::tempPath().toStdString() + "/cameralistfile_center_test-" + std::to_string(::getpid()) + ".json";
    const std::string generate = "cd '" + dir + "' && python3 -m orvsim.generate --servers " + std::to_string(kServers)
                                 + " --cameras " + std::to_string(kCamerasPerServer) + " > '" + file + "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the scenario\n");
        return 1;
    }
    QTemporaryDir logs;
    g_logs = &logs;
    orvtest::PanelSession session;
    session.name = "cameralistfile_center_test";
    session.scenario = file.c_str();
    session.signIn = [](orvsim::Simulator& sim) {
        const ::testing::AssertionResult ok = orvtest::signInDataServiceToCenter(sim.httpsPort("center1"), 0);
        if (ok && ds()->federateBox())
            ds()->federateBox()->SetDumpLogPath(1, 1, g_logs->path().toStdWString(), true);
        return ok;
    };
    session.ready = [] {
        return ds()->quickDataReady() && cameratabtest::liveCameras() == kServers * kCamerasPerServer;
    };
    session.readyMs = 60000;
    session.testsNeedReady = true;
    session.arrived = [] {
        return std::to_string(ds()->channelTable().size()) + " cameras, " + std::to_string(cameratabtest::liveCameras()) + " live";
    };
    const int rc = orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
    std::remove(file.c_str());
    return rc;
}
