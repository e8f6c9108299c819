// The face-profile dialogs end to end, offscreen: the real right panel (its
// face-profile host and one operation controller), the profile dialog, the
// delete confirmation and the profile list, signed in to the simulator's
// Center over its three face-profile stores. Creating from a stranger on all
// stores, an edit re-armed by typing ("Save (2)"), a delete with a store that
// answers gone and one busy until retried whose dialog closed before the end
// (the "Profile" message), the setting off (single-store requests only), a
// server's "local_path" never read; the list's pages and filter; the
// search-target dialog's choices over a scripted face-search control.
#undef QT_WIDGETS_LIB

#include "aiservices/qaiservice.h"
#include "aiservices/zoltfaceprofileoperationcontroller.h"
#include "faceprofile_testsupport.h"
#include "panel_testsupport.h"
#include "settings/zoltsetting.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

namespace {

using namespace paneltest;
using faceprofiletest::control;
using faceprofiletest::logOf;
using faceprofiletest::profilesOf;

// The subjects name the three stores in the simulator. The fixture's service carries kRs1Face, so
// that store is the profile's own one in every test; the box and rs2 stand for the other servers
// an operation may reach.
const QString kGate = QStringLiteral("7a1e0000-0000-4000-8000-00000000c101");
const QString kRs1Face = QStringLiteral("iva.sub.rs1.face1");
const QString kBoxFace = QStringLiteral("iva.sub.box1.face1");
const QString kRs2Face = QStringLiteral("iva.sub.rs2.face1");

// A small real picture (the dialogs show the photos they carry).
QByteArray jpeg(Qt::GlobalColor color)
{
    // The result is encoded bytes, not an image, because the tests compare what a store received
    // by size or by content. Returning a picture would need a second encoding before any such
    // comparison.
    QImage image(40, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}





// Key and name are the same whatever the id. A person seeded as "ann-1" on one store and "ann-2"
// on another therefore has different ids but one key, and the edit test expects both to be found
// as the same profile.
QJsonObject person(const char* id, const QJsonArray& faces = {})
{
    return {{"profile_id", id}, {"key", "EMP-1"}, {"name", "Ann"}, {"group_id", "g-staff"}, {"faces", faces}};
}

// Writes straight into the simulator, past the client. It has to run before a dialog is opened,
// since the dialogs load and discover profiles on opening.
void seed(const QString& subject, const QJsonArray& profiles)
{
    control("POST", "/ai/faceprofiles", {{"subject", subject}, {"profiles", profiles}});
}

// A list's delegates are children of its content item in the visual tree only.
QQuickItem* visualChild(QQuickItem* item, const QString& name)
{
    // Taking null lets a caller pass a failed qobject_cast straight in and get null back.
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first, the item itself before its children, so the first match in visual order wins.
    // Delegates may not exist yet when this runs, which is why the create test polls it instead of
    // calling it once.
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = visualChild(child, name))
            return found;
    }
    return nullptr;
}

// Functions written in QML without type annotations take and return QVariant, so the invocation
// has to be spelled with that type on both sides. An invalid arg stands for "no argument"; an
// undefined value therefore cannot be passed through here.
QVariant call(QObject* o, const char* method, const QVariant& arg = QVariant())
{
    QVariant out;
    const bool ok = arg.isValid() ? QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, arg))
                                  : QMetaObject::invokeMethod(o, method, Q_RETURN_ARG(QVariant, out));
    // A missing function is recorded as a failure but the test goes on with an invalid QVariant,
    // which reads as false or as an empty string.
    EXPECT_TRUE(ok) << method;
    return out;
}

// The raw pointers are reached through the panel and are valid only while it lives. The service is
// declared before the panel, so it is destroyed after it; the dialogs hold it as a plain QObject
// pointer.
class FaceProfileDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(faceprofiletest::waitForFaceServices()); }
    void SetUp() override
    {
        // Every test seeds and counts from this reset; the edit test, for one, expects exactly one
        // logged upload in total.
        control("DELETE", "/ai/faceprofiles");
        // The setting is a process-wide singleton and one test turns it off, so it is put back on
        // before each test and before any dialog opens.
        ZoltSetting::instance()->setEnableFaceProfileMultiServer(true);
        AiServiceInfo info;
        info.subject = kRs1Face;
        info.type = QStringLiteral("FaceRecognition");
        info.channelID = kGate;
        info.address = QStringLiteral("127.0.0.1");
        service = std::make_unique<QAiService>(info, nullptr, nullptr);
        QQmlComponent c(g_program.engine());
        c.setData("import QtQuick\nimport \"qrc:/\"\nRightPanel { width: 400; height: 600 }", QUrl("qrc:/faceProfilesTest.qml"));
        panel.reset(c.create());
        ASSERT_TRUE(panel) << c.errorString().toStdString();
        host = panel->property("faceProfiles").value<QObject*>();
        ASSERT_TRUE(host);
        // The controller is taken from the host instead of being created here, so the tests
        // observe the same instance that the dialogs drive.
        ctl = qobject_cast<QFaceProfileOperationController*>(host->property("controller").value<QObject*>());
        ASSERT_TRUE(ctl);
        dialog = host->property("profileDialog").value<QObject*>();
        ASSERT_TRUE(dialog);
    }
    void TearDown() override
    {
        // Tests end with different dialogs open. They are closed through the host, so this has to
        // come before the panel is released.
        for (const char* d : {"profileDialog", "deleteDialog", "listDialog", "completionMessage"})
            QMetaObject::invokeMethod(host->property(d).value<QObject*>(), "close");
        panel.reset();
        // The timeout is static and the delete test shortens it. Restoring it here works even when
        // that test stops early at a failed assertion.
        ZoltFaceProfileOperationController::setTransferTimeoutMs(ZoltFaceProfileOperationController::TransferTimeoutMs);
    }
    // True once neither discovery nor an operation is under way, false after 20 seconds. It is
    // also true at once if nothing has started, so call it only after a save, accept or retry that
    // has set the controller running.
    bool settled() { return orvtest::waitFor([&] { return !ctl->discovering() && !ctl->running(); }, 20000); }
    void open(const QVariantMap& params)
    {
        // The caller's map is copied and the service added to it. The pointer is wrapped as
        // QObject* so that QML sees an object it can read properties from.
        QVariantMap p = params;
        p["aiService"] = QVariant::fromValue<QObject*>(service.get());
        call(host, "openProfile", p);
    }
    // A property that does not exist reads as an empty string, so a renamed property shows up as a
    // failed comparison.
    QString text(QObject* o, const char* name) { return o->property(name).toString(); }

    std::unique_ptr<QAiService> service;
    std::unique_ptr<QObject> panel;
    QObject* host = nullptr;
    QObject* dialog = nullptr;
    QFaceProfileOperationController* ctl = nullptr;
};

// The stranger was seen by the service's own store, which starts as the only selected target; the
// other two are discovered and then added with selectAll. One save has to carry the same name, key
// and photo to all three.
TEST_F(FaceProfileDialogs, ACreateFromAStrangerReachesAllThreeStores)
{
    QmlWarnings warnings(QStringLiteral("FaceProfile"));
    const QString cache = service->getFaceCacheDirPath();
    ASSERT_TRUE(QDir().mkpath(cache));
    // The file name is the detection's resultId plus ".jpg", and that is how the dialog finds the
    // picture. It must be in the cache directory before the dialog opens.
    QFile crop(cache + "/res-9.jpg");
    ASSERT_TRUE(crop.open(QIODevice::WriteOnly));
    const QByteArray cropBytes = jpeg(Qt::darkCyan);
    crop.write(cropBytes);
    // Closing flushes the bytes, so the dialog reads the whole picture and the later size
    // comparison holds.
    crop.close();
    // The signal is declared in QML and has no C++ member to point to, hence the string form.
    QSignalSpy registered(host, SIGNAL(strangerRegistered(QString, QString)));

    open({{"isEdit", true}, {"detection", QVariantMap{{"resultId", "res-9"}, {"strangerId", "st-9"}, {"score", 0.87}}}});
    // Three targets are the service's own store and the two that discovery adds.
    ASSERT_TRUE(orvtest::waitFor([&] { return ctl->multiStore() && ctl->targets()->count() == 3; }));
    EXPECT_EQ(ctl->mode(), "add");
    EXPECT_EQ(text(dialog, "saveText"), "Save (1)");
    // The selector over the real controller and model.
    QObject* selector = dialog->findChild<QObject*>("profileSelector");
    ASSERT_TRUE(selector);
    EXPECT_TRUE(selector->property("visible").toBool());
    EXPECT_EQ(text(selector, "title"), "Create this profile on the following servers");
    EXPECT_EQ(text(selector, "summaryText"), "1 of 3 selected");
    EXPECT_EQ(text(dialog->findChild<QObject*>("groupHint"), "text"),
              "Applied to this server only. Other servers use their own default group.");
    // Summary and button text both follow the selection: 1 of 3 gives "Save (1)", 3 of 3 gives
    // "Save (3)".
    ctl->targets()->selectAll();
    EXPECT_EQ(text(selector, "summaryText"), "3 of 3 selected");
    EXPECT_EQ(text(dialog, "saveText"), "Save (3)");
    EXPECT_EQ(text(dialog, "dismissText"), "Cancel");
    dialog->setProperty("profileName", "Visitor 9");
    dialog->setProperty("profileKey", "V-9");
    EXPECT_TRUE(call(dialog, "save").toBool());
    ASSERT_TRUE(settled());
    EXPECT_EQ(ctl->targets()->succeededCount(), 3);
    EXPECT_EQ(text(selector, "summaryText"), "Succeeded: 3");
    const QString boxRow = QStringLiteral("phase_box:10.20.30.40");
    QQuickItem* row = nullptr;
    // The row is assigned inside the predicate and used after it, so the wait both proves that the
    // delegate exists and fetches it.
    ASSERT_TRUE(orvtest::waitFor([&] { return (row = visualChild(qobject_cast<QQuickItem*>(selector), boxRow)) != nullptr; }));
    EXPECT_EQ(text(row, "text"), "Success");
    EXPECT_EQ(text(dialog, "dismissText"), "Close");
    // One signal for the whole operation, although three stores succeeded.
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(0).toString(), "st-9");
    EXPECT_TRUE(dialog->property("strangerConsumed").toBool());

    EXPECT_EQ(profilesOf(kRs1Face).at(0)["faces"][0]["stranger_id"].toString(), "st-9");
    // No group was chosen, so the other stores show their own default group, as the hint in the
    // dialog promised. The photo is checked by its byte count: equal to the crop's means it was
    // passed on without being encoded again.
    for (const QString& other : {kBoxFace, kRs2Face}) {
        SCOPED_TRACE(other.toStdString());
        const QJsonObject p = profilesOf(other).at(0).toObject();
        EXPECT_EQ(p["key"].toString(), "V-9");
        EXPECT_EQ(p["group"]["group_id"].toString(), "g-default");
        const QString face = p["faces"][0]["face_id"].toString();
        EXPECT_EQ(p["photo_sizes"][face].toInt(), cropBytes.size()); // the crop
    }
    // After a create, typing re-arms nothing.
    dialog->setProperty("profileName", "Visitor 9b");
    call(dialog, "touched");
    EXPECT_TRUE(ctl->applied());
    // The cache directory belongs to the service and is not temporary, so the crop would otherwise
    // stay behind for later runs.
    QFile::remove(crop.fileName());
}

// The seeded face carries a local_path that points to a real, readable file on this machine whose
// content differs from the photo. If the client ever opened that path, the file's text would turn
// up in the upload log. The profile on rs2 has no face, so the save has a photo to send there.
TEST_F(FaceProfileDialogs, AnEditIsReArmedByTypingAndNeverReadsAServersLocalPath)
{
    QmlWarnings warnings(QStringLiteral("FaceProfile"));
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.jpg"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("operator's private file");
    secret.close();
    const QByteArray serverPhoto = jpeg(Qt::darkRed);
    const QJsonObject face{{"face_id", "rf1"}, {"source", "local"}, {"local_path", secret.fileName()},
                           {"photo", QString::fromLatin1(serverPhoto.toBase64())}};
    seed(kRs1Face, {person("ann-1", {face})});
    seed(kRs2Face, {person("ann-2")});

    open({{"isEdit", true}, {"profileId", "ann-1"}});
    // Both conditions are needed: edit mode alone does not say that the other stores have
    // answered, and the eligible count below depends on their answers.
    ASSERT_TRUE(orvtest::waitFor([&] { return ctl->mode() == "edit" && !ctl->discovering(); }, 15000));
    EXPECT_EQ(ctl->targets()->eligibleCount(), 2); // the box has no such profile
    for (const QVariant& f : dialog->property("faces").toList())
        EXPECT_FALSE(f.toMap().contains("local_path"));
    ctl->targets()->selectAll();
    EXPECT_EQ(text(dialog, "saveText"), "Save (2)");
    // Reopening the same profile starts no second discovery.
    const int discoveries = logOf("commands").size();
    call(dialog, "discover");
    EXPECT_EQ(logOf("commands").size(), discoveries);

    dialog->setProperty("profileName", "Ann B.");
    ASSERT_TRUE(call(dialog, "save").toBool());
    ASSERT_TRUE(settled());
    EXPECT_EQ(ctl->targets()->succeededCount(), 2);
    // Once the edit is applied there is nothing left to save until something changes.
    EXPECT_FALSE(dialog->property("saveEnabled").toBool());
    // Typing after the edit re-arms the session.
    QObject* name = dialog->findChild<QObject*>("nameField");
    ASSERT_TRUE(name);
    // Setting the text of the field itself is enough to reach the session; unlike in the create
    // test, touched is not called by hand.
    name->setProperty("text", "Ann C.");
    EXPECT_FALSE(ctl->applied());
    // Going back to Ready keeps the selection, so the button offers both stores again without
    // another selectAll.
    EXPECT_EQ(ctl->targets()->rows().at(1).phase, int(QFaceProfileTargetModel::Ready));
    EXPECT_TRUE(dialog->property("saveEnabled").toBool());
    EXPECT_EQ(text(dialog, "saveText"), "Save (2)");

    const QJsonArray uploads = logOf("uploads");
    // Two stores were saved but only one upload is logged: rs1 already holds the face, and rs2 is
    // the one without it.
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(uploads.at(0)["b64"].toString().toLatin1()), serverPhoto);
    for (const QJsonValue& u : uploads)
        EXPECT_NE(QByteArray::fromBase64(u["b64"].toString().toLatin1()), "operator's private file");
}

// Each store gives a different first answer: two scripted codes and one silence that runs into the
// timeout. They end as one success and two failures. Every script applies once, so the retry of
// the failed two meets normal stores and the total becomes three.
TEST_F(FaceProfileDialogs, ADeleteWhoseDialogClosedEndsInTheProfileMessage)
{
    seed(kRs1Face, {person("ann-1")});
    seed(kRs2Face, {person("ann-2")});
    seed(kBoxFace, {person("ann-b")});
    // Builds a list with one rule for DELETE requests under the profiles path. The parameter kind
    // is the name of the JSON field that holds the outcome: "code" for the coded replies, "kind"
    // for the fault. With times at 1 the second attempt gets through.
    auto script = [](const char* kind, const QJsonValue& what) {
        return QJsonArray{QJsonObject{{"method", "DELETE"}, {"cmd", "/face/profiles/"}, {kind, what}, {"times", 1}}};
    };
    // The code is larger than a signed 32-bit integer can hold, and QJsonValue has no unsigned
    // constructor. A double represents it exactly.
    control("POST", "/ai/faceprofiles", {{"subject", kBoxFace}, {"codes", script("code", double(0xC0040900))}});
    control("POST", "/ai/faceprofiles", {{"subject", kRs2Face}, {"codes", script("code", double(0xC004094F))}});
    // Has to be set before the delete starts; it lets the silent store fail after 0.4 seconds.
    ZoltFaceProfileOperationController::setTransferTimeoutMs(400);
    control("POST", "/ai/faceprofiles", {{"subject", kRs1Face}, {"faults", script("kind", "silent")}});
    QObject* confirm = host->property("deleteDialog").value<QObject*>();
    QObject* message = host->property("completionMessage").value<QObject*>();

    call(host, "openDelete", QVariantMap{{"aiService", QVariant::fromValue<QObject*>(service.get())},
                                         {"profileId", "ann-1"}, {"profileKey", "EMP-1"}});
    ASSERT_TRUE(orvtest::waitFor([&] { return ctl->mode() == "delete" && !ctl->discovering(); }, 15000));
    // OK may be enabled only if something is selected. Enabled with one store selected passes,
    // enabled with none fails, and disabled passes in either case.
    EXPECT_FALSE(confirm->property("okBtnEnabled").toBool() && ctl->targets()->selectedCount() == 0);
    ctl->targets()->selectAll();
    EXPECT_TRUE(confirm->property("okBtnEnabled").toBool());
    call(confirm, "doAccept");
    EXPECT_TRUE(ctl->running());
    EXPECT_TRUE(confirm->property("visible").toBool()); // stays open in multi-store mode
    EXPECT_EQ(confirm->property("cancelBtnText").toString(), "Close");
    // The operation is still running here. It belongs to the controller, which outlives the
    // dialog, so closing does not stop it; the outcome then has to appear in the completion
    // message.
    QMetaObject::invokeMethod(confirm, "close");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(orvtest::waitFor([&] { return message->property("visible").toBool(); }));
    EXPECT_EQ(message->property("title").toString(), "Profile");
    EXPECT_EQ(message->property("text").toString(), "Succeeded: 1 / Failed: 2");
    QMetaObject::invokeMethod(message, "close");
    // Only the two failures run again. The earlier success is still counted, which is why the next
    // message says 3 and not 2.
    ctl->retryAllFailed();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(orvtest::waitFor([&] { return message->property("visible").toBool(); }));
    EXPECT_EQ(message->property("text").toString(), "Succeeded: 3");
    EXPECT_TRUE(profilesOf(kRs1Face).isEmpty());
    EXPECT_TRUE(profilesOf(kRs2Face).isEmpty());
}

// The second store is seeded with the same key on purpose: if the client still looked for other
// stores, the request would be in the command log and the profile could change.
TEST_F(FaceProfileDialogs, WithTheSettingOffOnlyTheProfilesOwnStoreIsAsked)
{
    seed(kRs1Face, {person("ann-1")});
    seed(kRs2Face, {person("ann-2")});
    // Must come before the dialog opens, because the fixture has just turned the setting on.
    ZoltSetting::instance()->setEnableFaceProfileMultiServer(false);
    open({{"isEdit", true}, {"profileId", "ann-1"}});
    // Only the id was passed in, so the key appearing in the dialog shows that the profile has
    // been loaded from the store. Saving earlier would send an incomplete form.
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("profileKey").toString() == "EMP-1"; }, 15000));
    EXPECT_FALSE(ctl->multiStore());
    QObject* selector = dialog->findChild<QObject*>("profileSelector");
    ASSERT_TRUE(selector);
    EXPECT_FALSE(selector->property("visible").toBool());
    EXPECT_EQ(text(dialog, "saveText"), "Save");
    dialog->setProperty("profileName", "Ann S.");
    ASSERT_TRUE(call(dialog, "save").toBool());
    // The result is read from the simulator's store, so the wait ends when the change has really
    // arrived there.
    ASSERT_TRUE(orvtest::waitFor([&] { return profilesOf(kRs1Face).at(0)["name"].toString() == "Ann S."; }, 15000));
    call(host, "openDelete", QVariantMap{{"aiService", QVariant::fromValue<QObject*>(service.get())},
                                         {"profileId", "ann-1"}, {"profileKey", "EMP-1"}});
    call(host->property("deleteDialog").value<QObject*>(), "doAccept");
    ASSERT_TRUE(orvtest::waitFor([&] { return profilesOf(kRs1Face).isEmpty(); }, 15000));
    // Covers the whole test: loading, saving and deleting must all have gone to the one store.
    for (const QJsonValue& c : logOf("commands"))
        EXPECT_EQ(c["subject"].toString(), kRs1Face) << c["cmd"].toString().toStdString();
    EXPECT_EQ(profilesOf(kRs2Face).at(0)["name"].toString(), "Ann");
}

// 35 profiles make a page of 30 and a page of 5. The update times rise with the index, so p34
// comes first. Profile 7 alone has a name with an ampersand, which a query must escape, and the
// keys K3 and K30 to K34 tell an exact match from a partial one.
TEST_F(FaceProfileDialogs, TheProfileListPagesByThirtyAndFiltersAfterASecond)
{
    QJsonArray many;
    for (int i = 0; i < 35; ++i)
        many.append(QJsonObject{{"profile_id", QStringLiteral("p%1").arg(i)}, {"key", QStringLiteral("K%1").arg(i)},
                                {"name", i == 7 ? QStringLiteral("Ann & Bob") : QStringLiteral("Person %1").arg(i)},
                                {"update_time", i}});
    seed(kRs1Face, many);
    QObject* list = host->property("listDialog").value<QObject*>();
    call(host, "openAddToProfile", QVariantMap{{"aiService", QVariant::fromValue<QObject*>(service.get())},
                                               {"detection", QVariantMap{{"strangerId", "st-1"}, {"resultId", "r-1"}}}});
    ASSERT_TRUE(orvtest::waitFor([&] { return list->property("profiles").toList().size() == 30; }, 15000));
    EXPECT_EQ(list->property("pageCount").toInt(), 2);
    EXPECT_EQ(list->property("profiles").toList().at(0).toMap().value("profile_id").toString(), "p34"); // newest first
    EXPECT_EQ(logOf("commands").last()["cmd"].toString(),
              "/face/profiles?limit=30&page=1&sort_field=update_time&direction=DESC");
    // The list is left on page 2 so that the return to page 1 under a filter can be seen.
    call(list, "goToPage", 2);
    ASSERT_TRUE(orvtest::waitFor([&] { return list->property("profiles").toList().size() == 5; }, 15000));

    // The filter waits for the typing to pause, then starts from page 1.
    QObject* debounce = list->findChild<QObject*>("filterDebounce");
    ASSERT_TRUE(debounce);
    EXPECT_EQ(debounce->property("interval").toInt(), 1000);
    // The request counter is compared right after the filter is set: the timer runs, but nothing
    // has been sent yet.
    const int sent = list->property("requests").toInt();
    call(list, "setFilter", "Ann &");
    EXPECT_TRUE(debounce->property("running").toBool());
    EXPECT_EQ(list->property("requests").toInt(), sent);
    ASSERT_TRUE(orvtest::waitFor([&] { return list->property("profiles").toList().size() == 1; }, 15000));
    EXPECT_EQ(list->property("page").toInt(), 1);
    // The ampersand has to travel as %26; sent raw it would end the filter parameter after "Ann ".
    EXPECT_EQ(logOf("commands").last()["cmd"].toString(),
              "/face/profiles?limit=30&page=1&sort_field=update_time&direction=DESC&filter=Ann%20%26&filter_field=name");

    // By key: the exact key.
    list->setProperty("filterField", 1);
    call(list, "setFilter", "K3");
    // The list already has one row from the name filter, so its size alone would pass on the old
    // result. The command log is awaited first. One row then proves the exact match, since a
    // partial one would return six: K3 and K30 to K34.
    ASSERT_TRUE(orvtest::waitFor([&] { return logOf("commands").last()["cmd"].toString().endsWith("&filter=K3&filter_field=key"); }, 15000));
    ASSERT_TRUE(orvtest::waitFor([&] { return list->property("profiles").toList().size() == 1; }, 15000));
    call(list, "setFilter", "Ann &");
    list->setProperty("filterField", 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return logOf("commands").last()["cmd"].toString().endsWith("filter_field=name"); }, 15000));
    // value(0) is used because the list may be empty while the answer is on its way; it then gives
    // an invalid value, where at(0) would be out of range. The id is checked since a row count of
    // one could still be the K3 result.
    ASSERT_TRUE(orvtest::waitFor([&] { return list->property("profiles").toList().value(0).toMap().value("profile_id") == "p7"; }, 15000));

    // With several stores the chosen profile opens in the profile dialog.
    list->setProperty("chosen", 0);
    call(list, "apply");
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("profileId").toString(), "p7");
    EXPECT_TRUE(dialog->property("isEdit").toBool());
    EXPECT_EQ(dialog->property("unregisteredStranger").toString(), "st-1"); // carried into the edit
}

// The expressions are evaluated in the dialog's own scope, so bare names are its functions and the
// FaceProfile ones come from the shared helper. Results are compared as strings, booleans
// included. Certain ages stand for a whole range, 15 for "14-19", while 22 is shown as it is and 0
// as unknown. A height of exactly twice the width passes, 201 to 100 does not.
TEST_F(FaceProfileDialogs, ADetectionShowsItsFigures)
{
    struct Case {
        const char* expression;
        const char* text;
    } cases[] = {
        {"FaceProfile.ageText(5)", "0-13"},     {"FaceProfile.ageText(15)", "14-19"},
        {"FaceProfile.ageText(30)", "20-44"},   {"FaceProfile.ageText(50)", "45-64"},
        {"FaceProfile.ageText(70)", ">65"},     {"FaceProfile.ageText(22)", "22"},
        {"FaceProfile.ageText(0)", "--"},       {"confidenceText(0.874)", "87%"},
        {"genderText('male')", "Male"},         {"genderText('female')", "Female"},
        {"genderText('other')", "other"},       {"maskText(1)", "Yes"},
        {"maskText(0)", "No"},                  {"maskText(-1)", "--"},
        {"maskText(undefined)", "--"},          {"orDash('')", "--"},
        {"FaceProfile.ratioAccepted(100, 200)", "true"}, {"FaceProfile.ratioAccepted(100, 201)", "false"},
        {"FaceProfile.imageSuffixAccepted('/a/b.WEBP')", "true"}, {"FaceProfile.imageSuffixAccepted('/a/b.gif')", "false"},
        {"FaceProfile.encode(\"a b&c/d!'()*\")", "a%20b%26c%2Fd%21%27%28%29%2A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvtest::evalIn(dialog, QString::fromUtf8(c.expression)).toString(), QString::fromUtf8(c.text)) << c.expression;

    // The name is limited to 32 characters; name and key are required.
    open({{"isEdit", true}, {"detection", QVariantMap{{"strangerId", "st-3"}, {"strangerNum", 3}}}});
    QObject* name = dialog->findChild<QObject*>("nameField");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("maximumLength").toInt(), 32);
    // The name is filled in and the key left empty, so save must refuse and return false without
    // starting an operation.
    dialog->setProperty("profileName", "Someone");
    EXPECT_FALSE(call(dialog, "save").toBool());
    EXPECT_EQ(text(dialog, "errorText"), "The required fields cannot be empty.");
}

TEST_F(FaceProfileDialogs, PhotosChosenInTheDialogAreCheckedAndUploaded)
{
    QTemporaryDir dir;
    // The content is PNG under any name, so a refusal or acceptance by type can come only from the
    // file name's suffix.
    auto picture = [&](const char* name, const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG")); // whatever the name says
        return path;
    };
    open({{"isEdit", true}});
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("visible").toBool(); }));
    // Each picture breaks one rule only. 100 by 201 is a ratio of 2.01, just over the limit; the
    // 100 by 100 one has a good ratio but a .gif name.
    struct Case {
        QString path;
        const char* error;
    } cases[] = {
        {picture("tall.png", QSize(100, 201)), "Invalid image ratio. Upload the image with a length/width ratio of 1:1 to 2:1."},
        {picture("anim.gif", QSize(100, 100)), "This photo does not meet the requirements. It may lack a clear human face or contain multiple faces. Choose a valid photo and then try again."},
    };
    // The two messages differ, so the second wait cannot be satisfied by the error left from the
    // first picture.
    for (const Case& c : cases) {
        call(dialog, "addPhotoFile", c.path);
        EXPECT_TRUE(orvtest::waitFor([&] { return text(dialog, "errorText") == QString::fromUtf8(c.error); }))
            << c.path.toStdString() << ": " << text(dialog, "errorText").toStdString();
    }
    // The ratio is about 1.67, and the upper-case suffix must be accepted as well.
    const QString good = picture("face.JPG", QSize(120, 200));
    call(dialog, "addPhotoFile", good);
    ASSERT_TRUE(orvtest::waitFor([&] { return dialog->property("faces").toList().size() == 1; }, 15000));
    const QVariantMap face = dialog->property("faces").toList().at(0).toMap();
    EXPECT_EQ(face.value("source").toString(), "local");
    // A path the operator picked is kept with the face, in contrast to one that arrives from a
    // server.
    EXPECT_EQ(face.value("local_path").toString(), good);
    // The test supplies neither face box nor id; the values are those that come back for the
    // uploaded photo, not the picture's own 120 by 200.
    EXPECT_EQ(face.value("x").toInt(), 10);
    EXPECT_EQ(face.value("h").toInt(), 48);
    EXPECT_FALSE(face.value("face_id").toString().isEmpty());
    // The upload happens when the photo is chosen, before any save, and goes to the service's own
    // store.
    EXPECT_EQ(logOf("uploads").last()["subject"].toString(), kRs1Face);
    EXPECT_TRUE(text(dialog, "errorText").isEmpty());
}

// The first candidate ticked decides the kind: with a registered person chosen, strangers are
// refused, and the reverse. The scripted control replaces the real search and counts the calls, so
// the test can tell an accepted choice from a cancelled search.
TEST_F(FaceProfileDialogs, TheSearchTargetTakesOnlyOneKindOfCandidate)
{
    QQmlComponent c(g_program.engine());
    c.setData(R"(import QtQuick
import "qrc:/dialog"
FaceSearchTargetDialog {
    control: QtObject {
        property var facesearchProfileList: [
            { score: 0.91, profileName: "Ann", groupName: "Staff", profileKey: "K1", profileID: "p1", type: "registered", photoGuid: "g1" },
            { score: 0.72, profileName: "Bob", groupName: "Staff", profileKey: "K2", profileID: "p2", type: "registered", photoGuid: "g2" },
            { score: 0.66, profileName: "12", groupName: "", profileKey: "", profileID: "st-12", type: "unregistered", photoGuid: "g3" }
        ]
        property var appended: []
        property int queried: 0
        property int finished: 0
        property int cancelled: 0
        signal foundProfile()
        function userCancelSearch() { ++cancelled }
        function appendSelectedProfileList(key) { appended.push(key) }
        function querySelectedProfileList() { ++queried }
        function selectedProfileListUpdateFinished() { ++finished }
    }
})", QUrl("qrc:/faceTargetTest.qml"));
    std::unique_ptr<QObject> dlg(c.create());
    ASSERT_TRUE(dlg) << c.errorString().toStdString();
    QObject* fake = dlg->property("control").value<QObject*>();
    QMetaObject::invokeMethod(dlg.get(), "show");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("candidates").toList().size() == 3; }));
    orvtest::pump(20);
    call(dlg.get(), "toggle", 0);
    EXPECT_FALSE(call(dlg.get(), "canCheck", 2).toBool()); // a stranger beside a registered one
    EXPECT_TRUE(call(dlg.get(), "canCheck", 1).toBool());
    // This toggle must have no effect. If the stranger were taken, the lists and keys below would
    // hold a third entry.
    call(dlg.get(), "toggle", 2);
    call(dlg.get(), "toggle", 1);
    QSignalSpy chosen(dlg.get(), SIGNAL(targetsChosen(QVariant, QVariant)));
    // With this flag on, accept also hands the chosen profile keys to the control and then asks
    // for one query over them, besides emitting the signal.
    dlg->setProperty("keysToControl", true);
    call(dlg.get(), "accept");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toStringList(), (QStringList{"Ann", "Bob"}));
    EXPECT_TRUE(chosen.at(0).at(1).toStringList().isEmpty());
    EXPECT_EQ(fake->property("appended").toStringList(), (QStringList{"K1", "K2"}));
    EXPECT_EQ(fake->property("queried").toInt(), 1);
    // Accepting hides the window too, but that must not count as giving up the search.
    EXPECT_EQ(fake->property("cancelled").toInt(), 0);

    // Unregistered only; closing without OK stops the search.
    ASSERT_TRUE(orvtest::waitFor([&] { return !dlg->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dlg.get(), "show");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }));
    orvtest::pump(20); // the window's visibility handler
    // This works only if the earlier choice was cleared when the window was shown again; with Ann
    // and Bob still ticked, the stranger would be refused.
    call(dlg.get(), "toggle", 2);
    EXPECT_FALSE(call(dlg.get(), "canCheck", 0).toBool());
    QMetaObject::invokeMethod(dlg.get(), "close");
    EXPECT_TRUE(orvtest::waitFor([&] { return fake->property("cancelled").toInt() == 1; }));
}

} // namespace

// The temporary directory holds the scenario file and is removed with its contents at the end of
// main, so it has to stay in scope until the tests have run.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The session keeps only a pointer to the characters of this string, so the string must live
    // as long as the session; a temporary would leave the pointer dangling.
    static const std::string scenarioPath = faceprofiletest::writeScenario(dir);
    faceprofiletest::useSimulator(g_sim);
    if (scenarioPath.empty())
        return 2;
    orvtest::PanelSession session;
    session.name = "faceprofile_dialogs_test";
    session.scenario = scenarioPath.c_str();
    // The port is asked for when the sign-in runs, from the simulator handed in, not while the
    // session is being described.
    session.signIn = [](orvsim::Simulator& sim) { return orvtest::signInDataServiceToCenter(sim.httpsPort("center1")); };
    session.ready = [] { return ds()->quickDataReady(); };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
