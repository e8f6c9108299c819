// The rule editor's action forms, offscreen, each loaded by the wizard's form
// host (EventRuleWizardSelectorForms) with the data service signed in to the
// simulator's demo server: what the forms hand the wizard, the server lists
// they keep in step with, the child dialogs they open and the tests the
// server runs with their settings.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace paneltest;

QJsonObject targetsState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/config-rest")))
        .object()
        .value("nvr1")
        .toObject()
        .value("targets")
        .toObject();
}

QVariant eval(QObject* o, const QString& expression)
{
    return orvtest::evalIn(o, expression);
}

// The wizard's form host showing the form of one action type, handed
// `saved` as an edited entry's values (none when empty).
struct HostedForm {
    std::unique_ptr<QQuickWindow> window;
    QObject* host = nullptr;
    QObject* form = nullptr;
};

HostedForm hostForm(const char* actionKey, const QVariantMap& saved = {})
{
    HostedForm out;
    QQmlComponent component(g_program.engine());
    component.setData(QStringLiteral("import QtQuick\nimport \"qrc:/dialog/eventrule\"\n"
                                     "Window { width: 900; height: 700; visible: true\n"
                                     "  property alias host: formHost\n"
                                     "  EventRuleWizardSelectorForms { id: formHost; width: 860; mode: \"action\" } }\n")
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/actionforms_host.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window)
        return out;
    out.window.reset(window);
    out.host = window->property("host").value<QObject*>();
    out.host->setProperty("actionTypeKey", QString::fromLatin1(actionKey));
    if (!saved.isEmpty())
        out.host->setProperty("handOver", saved);
    out.host->setProperty("formsReady", true);
    out.form = out.host->property("item").value<QObject*>();
    EXPECT_TRUE(out.form) << "no form for " << actionKey;
    return out;
}

// A named object under `root`: its QObject children and, for the rows a
// Repeater made, its visual children.
QObject* findNamed(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (QObject* o = root->findChild<QObject*>(name))
        return o;
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* c : item->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QObject* o = findNamed(c, name))
                return o;
        }
    }
    for (QObject* c : root->children())
        if (QObject* o = qobject_cast<QQuickItem*>(c) ? findNamed(c, name) : nullptr)
            return o;
    return nullptr;
}

QObject* child(QObject* form, const char* name)
{
    QObject* o = findNamed(form, QString::fromLatin1(name));
    EXPECT_TRUE(o) << name;
    return o;
}

// The documents' own requests go through the client's network factory, as
// in the program.
class NetworkFactory : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
};
const auto* const kFactory = ::testing::AddGlobalTestEnvironment(new NetworkFactory);

class SmsForm : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/faults");
    }
    // Adds a custom provider on the server; its slot.
    static int addProvider(const QString& name)
    {
        const QList<QVariant> args = cfgtest::awaitSignal(&ZoltDataService::smsProviderCreated, [&] {
            ds()->createSmsProvider(name, "https://sms.example/send?to=@@PhoneNumber@@&t=@@Text@@");
        });
        return args.value(0).toInt();
    }
    static bool listed(QObject* form, int rows)
    {
        return orvtest::waitFor([&] { return eval(form, "providerRows.length").toInt() == rows; }, 15000);
    }
    static QStringList providerNames(QObject* form)
    {
        QStringList out;
        for (const QVariant& row : form->property("providerRows").toList())
            out << row.toMap().value("text").toString();
        return out;
    }
};

TEST_F(SmsForm, NewActionReportsTheDefaultsUntilTheListArrivesThenTheFirstProvider)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form);
    // Before any answer: the built-in defaults.
    const QVariantMap before = eval(f.form, "getFormData()").toMap();
    EXPECT_EQ(before.value("sms_provider"), "clickatell");
    EXPECT_EQ(before.value("sms_ssl").typeId(), QMetaType::Bool);
    EXPECT_FALSE(before.value("sms_ssl").toBool());
    EXPECT_EQ(before.value("sms_ssl_port"), "443");
    EXPECT_EQ(before.value("sms_country_code"), "+93");
    EXPECT_TRUE(child(f.form, "providerLink")->property("visible").toBool()) << "the clickatell page link";

    ASSERT_TRUE(listed(f.form, 1));
    EXPECT_EQ(eval(f.form, "getFormData().sms_provider").toString(), "simsms") << "the name in lower case";
    EXPECT_EQ(f.form->property("selectedVol").toInt(), 0);
    EXPECT_FALSE(child(f.form, "providerLink")->property("visible").toBool());
    // Slot 0 is the server's own: no edit, no delete, not even by a call.
    EXPECT_FALSE(child(f.form, "editProviderButton")->property("enabled").toBool());
    EXPECT_FALSE(child(f.form, "deleteProviderButton")->property("enabled").toBool());
    eval(f.form, "editProvider(); deleteProvider()");
    EXPECT_FALSE(child(f.form, "smsProviderDialog")->property("visible").toBool());
    EXPECT_FALSE(child(f.form, "smsProviderDeleteQuestion")->property("visible").toBool());
    QObject* question = child(f.form, "smsProviderDeleteQuestion");
    question->setProperty("vol", 0);
    QMetaObject::invokeMethod(question, "doAccept");
    QCoreApplication::processEvents();
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig").isEmpty()) << "no delete of slot 0";
}

TEST_F(SmsForm, SavedValuesAreLoadedAndASavedCustomProviderIsReselectedAfterTheList)
{
    addProvider("First");
    const int second = addProvider("Second Gate");
    HostedForm f = hostForm("sms", {{"sms_provider", "second gate"},
                                    {"sms_ssl", "1"},
                                    {"sms_ssl_port", ""},
                                    {"sms_user", "u"},
                                    {"sms_pwd", "p<&>\""},
                                    {"sms_country_code", "+1"},
                                    {"sms_phone1", "5550100"},
                                    {"sms_phone2", "5550111"},
                                    {"sms_msg", "Door 'A' opened"}});
    ASSERT_TRUE(f.form);
    ASSERT_TRUE(listed(f.form, 3));
    EXPECT_EQ(f.form->property("selectedVol").toInt(), second);
    EXPECT_EQ(eval(f.form, "providerIndex").toInt(), 2);
    EXPECT_TRUE(child(f.form, "editProviderButton")->property("enabled").toBool());
    EXPECT_TRUE(child(f.form, "deleteProviderButton")->property("enabled").toBool());
    EXPECT_EQ(child(f.form, "countryBox")->property("currentText").toString(), "Canada(+1)");
    EXPECT_EQ(f.form->property("phoneRows").toInt(), 2);
    const QVariantMap data = eval(f.form, "getFormData()").toMap();
    EXPECT_EQ(data.value("sms_provider"), "second gate");
    EXPECT_EQ(data.value("sms_ssl"), true);
    EXPECT_EQ(data.value("sms_ssl_port"), "443");
    EXPECT_EQ(data.value("sms_pwd"), "p<&>\"");
    EXPECT_EQ(data.value("sms_msg"), "Door 'A' opened");

    QSignalSpy changed(f.form, SIGNAL(formDataChanged()));
    eval(f.form, "removePhoneRow()");
    EXPECT_EQ(f.form->property("phoneRows").toInt(), 1);
    EXPECT_EQ(eval(f.form, "getFormData().sms_phone2").toString(), "");
    EXPECT_GE(changed.count(), 1);

    // A saved provider that is gone: the first row.
    HostedForm gone = hostForm("sms", {{"sms_provider", "vanished"}, {"sms_country_code", "+999"}});
    ASSERT_TRUE(listed(gone.form, 3));
    EXPECT_EQ(eval(gone.form, "getFormData().sms_provider").toString(), "simsms");
    EXPECT_EQ(eval(gone.form, "getFormData().sms_country_code").toString(), "+999");
    EXPECT_EQ(child(gone.form, "countryBox")->property("currentIndex").toInt(), 0);
}

TEST_F(SmsForm, ProviderDialogApplyRules)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form);
    QObject* dlg = child(f.form, "smsProviderDialog");
    QMetaObject::invokeMethod(dlg, "openAdd");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }, 5000));
    EXPECT_EQ(dlg->property("title").toString(), "Add SMS service provider");
    EXPECT_FALSE(child(dlg, "nameErrorText")->property("visible").toBool()) << "untouched";
    struct Case {
        const char* name;
        const char* scheme;
        bool enabled;
        const char* nameError;
        const char* schemeError;
    } cases[] = {
        {"", "", false, "The value cannot be empty.", "The value cannot be empty."},
        {"  ", "x @@PhoneNumber@@ @@Text@@", false, "The value cannot be empty.", ""},
        {"Gate", "   ", false, "", "The value cannot be empty."},
        {"Gate", "https://g/?t=@@Text@@", false, "",
         "Incorrect or missing information in @@PhoneNumber@@ in the URL template text."},
        {"Gate", "https://g/@@PhoneNumber@@", false, "",
         "Incorrect or missing information in @@Text@@ in the URL template text."},
        {"Gate", "@@Text@@https://g/@@PhoneNumber@@", true, "", ""},
    };
    for (const Case& c : cases) {
        dlg->setProperty("providerName", QString::fromUtf8(c.name));
        dlg->setProperty("urlScheme", QString::fromUtf8(c.scheme));
        dlg->setProperty("nameTouched", true);
        dlg->setProperty("schemeTouched", true);
        SCOPED_TRACE(std::string(c.name) + " | " + c.scheme);
        EXPECT_EQ(dlg->property("applyEnabled").toBool(), c.enabled);
        EXPECT_EQ(child(dlg, "nameErrorText")->property("visible").toBool(), *c.nameError != 0);
        EXPECT_EQ(dlg->property("nameError").toString(), c.nameError);
        EXPECT_EQ(dlg->property("schemeError").toString(), c.schemeError);
    }
    QMetaObject::invokeMethod(dlg, "close");
    EXPECT_TRUE(orvtest::waitFor([&] { return !dlg->property("nameTouched").toBool(); }, 5000))
        << "closing clears the touched flags";
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig").isEmpty());
}

TEST_F(SmsForm, CreateUpdateAndDeleteAreConfirmedByTheServerAndRelisted)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form && listed(f.form, 1));
    QObject* dlg = child(f.form, "smsProviderDialog");
    QSignalSpy saved(dlg, SIGNAL(providerSaved()));

    // A refusal keeps the dialog open with the server's text; editing clears it.
    cfgtest::queueReply(*g_sim, "nvr1", "/cfg/SmsProviderConfig",
                        QJsonObject{{"err_code", 9}, {"err_str", "provider table full"}});
    eval(f.form, "addProvider()");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }, 5000));
    dlg->setProperty("providerName", "  Gate One ");
    dlg->setProperty("urlScheme", " https://g1/send?to=@@PhoneNumber@@&m=@@Text@@ ");
    QMetaObject::invokeMethod(dlg, "apply");
    EXPECT_TRUE(dlg->property("saving").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !dlg->property("saving").toBool(); }, 15000));
    EXPECT_TRUE(dlg->property("visible").toBool());
    EXPECT_EQ(dlg->property("errorText").toString(), "provider table full");
    EXPECT_TRUE(child(dlg, "serverErrorText")->property("visible").toBool());
    dlg->setProperty("providerName", "Gate One");
    EXPECT_EQ(dlg->property("errorText").toString(), "");

    QMetaObject::invokeMethod(dlg, "apply");
    ASSERT_TRUE(orvtest::waitFor([&] { return saved.count() == 1; }, 15000));
    EXPECT_FALSE(dlg->property("visible").toBool());
    ASSERT_TRUE(listed(f.form, 2));
    EXPECT_EQ(providerNames(f.form), (QStringList{"SimSMS", "Gate One"}));
    QJsonArray writes = cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig");
    const QJsonObject created = QJsonDocument::fromJson(writes.last().toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(created.value("config").toObject().value("provider").toString(), "Gate One") << "trimmed";
    EXPECT_EQ(created.value("config").toObject().value("urlType").toString(),
              "https://g1/send?to=@@PhoneNumber@@&m=@@Text@@");

    // Edit the new row: the dialog opens filled and touched.
    eval(f.form, "chooseProvider(1)");
    const int vol = f.form->property("selectedVol").toInt();
    ASSERT_GT(vol, 0);
    eval(f.form, "editProvider()");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }, 5000));
    EXPECT_EQ(dlg->property("title").toString(), "Edit SMS service provider");
    EXPECT_EQ(dlg->property("providerName").toString(), "Gate One");
    dlg->setProperty("providerName", "");
    EXPECT_TRUE(child(dlg, "nameErrorText")->property("visible").toBool()) << "touched on opening";
    dlg->setProperty("providerName", "Gate Two");
    QMetaObject::invokeMethod(dlg, "apply");
    ASSERT_TRUE(orvtest::waitFor([&] { return saved.count() == 2; }, 15000));
    ASSERT_TRUE(orvtest::waitFor([&] { return providerNames(f.form).value(1) == "Gate Two"; }, 15000));
    EXPECT_EQ(targetsState().value("sms").toObject().value(QString::number(vol)).toObject().value("provider"),
              "Gate Two");

    // Delete through the question.
    eval(f.form, "chooseProvider(1)");
    eval(f.form, "deleteProvider()");
    QObject* question = child(f.form, "smsProviderDeleteQuestion");
    ASSERT_TRUE(orvtest::waitFor([&] { return question->property("visible").toBool(); }, 5000));
    EXPECT_EQ(question->property("okBtnText").toString(), "Delete");
    QMetaObject::invokeMethod(question, "doAccept");
    ASSERT_TRUE(listed(f.form, 1));
    EXPECT_FALSE(targetsState().value("sms").toObject().contains(QString::number(vol)));
    EXPECT_EQ(eval(f.form, "getFormData().sms_provider").toString(), "simsms");
}

TEST_F(SmsForm, TestWithBlankPhonesSendsNothingAndTheServerGetsTheFormMap)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form && listed(f.form, 1));
    eval(f.form, "phone1 = '   '; runTest()");
    EXPECT_TRUE(child(f.form, "missingPhoneText")->property("visible").toBool());
    EXPECT_EQ(child(f.form, "missingPhoneText")->property("text").toString(), "Please enter the phone number.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/TestSms").isEmpty());
    QObject* phone = child(f.form, "phoneField1");
    phone->setProperty("text", "5");
    EXPECT_FALSE(child(f.form, "missingPhoneText")->property("visible").toBool()) << "typing hides the alert";

    eval(f.form, "sslOn = true; sslPort = '8443'; password = 'pw'; message = 'alarm & \"smoke\"'");
    eval(f.form, "runTest()");
    EXPECT_EQ(child(f.form, "testButton")->property("text").toString(), "Testing...");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    EXPECT_EQ(f.form->property("testResult").toInt(), 0);
    const QJsonArray tests = targetsState().value("tests").toArray();
    ASSERT_EQ(tests.size(), 1);
    const QJsonObject sent = tests[0].toObject().value("params").toObject();
    EXPECT_EQ(sent.value("sms_ssl"), QJsonValue(true)) << "a JSON boolean";
    EXPECT_EQ(sent.value("sms_ssl_port"), QJsonValue("8443")) << "a string";
    EXPECT_EQ(sent.value("sms_phone1"), "5");
    EXPECT_EQ(sent.value("sms_provider"), "simsms");
    EXPECT_EQ(sent.value("sms_msg"), "alarm & \"smoke\"");

    // A failed test: the warning mark, kept until the next test.
    eval(f.form, "phone1 = ''; phone2 = '7'");
    cfgtest::queueReply(*g_sim, "nvr1", "/cfg/TestSms", QJsonObject{{"err_code", 13}, {"err_str", "gateway down"}});
    eval(f.form, "runTest()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    EXPECT_EQ(f.form->property("testResult").toInt(), 1);
    EXPECT_TRUE(child(f.form, "testResultMark")->property("visible").toBool());
}


// ---- push notification ----

class PushForm : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/faults");
    }
    static void setDevices(const QJsonArray& devices)
    {
        g_sim->control("POST", "/config-rest",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"ruleinfo", QJsonObject{{"devices", devices}}}})
                           .toJson(QJsonDocument::Compact)
                           .toStdString());
    }
    static bool loaded(QObject* form)
    {
        return orvtest::waitFor([&] { return !form->property("_usersLoading").toBool(); }, 15000);
    }
};

TEST_F(PushForm, UsersAndDeviceCountsAndTheSavedChoice)
{
    setDevices({QJsonObject{{"receiver_user_id", "admin"}}, QJsonObject{{"receiver_user_id", "admin"}},
                QJsonObject{{"receiver_user_id", "admin"}}, QJsonObject{{"receiver_user_id", "viewer"}},
                QJsonObject{{"receiver_user_id", ""}}, QJsonObject{{"name", "tablet"}}});
    HostedForm f = hostForm("notification", {{"message", "Door open"}, {"users", "viewer, gone ,admin,"}});
    ASSERT_TRUE(f.form && loaded(f.form));
    ASSERT_TRUE(orvtest::waitFor([&] { return eval(f.form, "deviceMap.admin === 3").toBool(); }, 15000));
    EXPECT_EQ(eval(f.form, "JSON.stringify(deviceMap)").toString(), "{\"admin\":3,\"viewer\":1}");
    EXPECT_TRUE(eval(f.form, "isFormValid").toBool());
    // Two rows checked; the title still counts the vanished name.
    EXPECT_TRUE(child(f.form, "userCheck_admin")->property("checked").toBool());
    EXPECT_TRUE(child(f.form, "userCheck_viewer")->property("checked").toBool());
    EXPECT_FALSE(child(f.form, "userCheck_guard")->property("checked").toBool());
    EXPECT_EQ(child(f.form, "usersTitle")->property("text").toString(), "Users (3)");

    // The search narrows the rows; the header box acts on the shown ones only.
    QObject* table = child(f.form, "notificationUserTable");
    table->setProperty("searchText", " ARCH ");
    EXPECT_EQ(eval(table, "visibleRows.length").toInt(), 1) << "archivist";
    QMetaObject::invokeMethod(table, "toggleHeader");
    EXPECT_EQ(eval(f.form, "getFormData().users").toString(), "admin,archivist,viewer")
        << "row order; the vanished name dropped";
    table->setProperty("searchText", "");
    table->setProperty("typeFilter", 1);
    EXPECT_EQ(eval(table, "visibleRows.length").toInt(), 0) << "the demo server has local users only";
    EXPECT_EQ(child(f.form, "userTableState")->property("text").toString(), "No users found");
    EXPECT_FALSE(child(table, "headerCheck")->property("checked").toBool());

    // At most 64 characters; blanks only are invalid.
    QObject* area = child(f.form, "pushMessageArea");
    area->setProperty("text", QString(65, 'x'));
    EXPECT_EQ(eval(f.form, "message.length").toInt(), 64);
    area->setProperty("text", "   ");
    EXPECT_FALSE(eval(f.form, "isFormValid").toBool());
    EXPECT_TRUE(child(f.form, "messageError")->property("visible").toBool());
}

TEST_F(PushForm, RefusedUserListMakesTheFormReadOnly)
{
    cfgtest::queueReply(*g_sim, "nvr1", "/cfg/AllUsers", QJsonObject{{"err_code", 5}, {"err_str", "push disabled"}});
    HostedForm f = hostForm("notification", {{"message", "m"}, {"users", "admin"}});
    ASSERT_TRUE(f.form && loaded(f.form));
    EXPECT_TRUE(f.form->property("_pushNotSupported").toBool());
    EXPECT_TRUE(child(f.form, "pushNotSupportedNote")->property("visible").toBool());
    EXPECT_TRUE(child(f.form, "pushMessageArea")->property("readOnly").toBool());
    EXPECT_FALSE(child(f.form, "refreshUsersButton")->property("enabled").toBool());
    EXPECT_TRUE(child(f.form, "notificationUserTable")->property("isDisabled").toBool());
    EXPECT_EQ(eval(f.form, "getFormData().users").toString(), "admin") << "the saved choice is kept";
}

// ---- snapshot and camera control ----

class CameraActionForms : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/camera-config");
        g_sim->control("DELETE", "/faults");
    }
    static void setViewer(const QJsonValue& cmv)
    {
        g_sim->control("POST", "/camera-config",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"cmv", cmv}}).toJson(QJsonDocument::Compact).toStdString());
    }
};

TEST_F(CameraActionForms, SnapshotIsAppliedOnlyWithTheViewerAvailable)
{
    struct Case {
        const char* what;
        QJsonValue viewer;
        bool valid;
    } cases[] = {
        {"available", QJsonObject{{"activated", true}}, true},
        {"not activated", QJsonObject{{"activated", false}}, false},
        {"status fails", QJsonValue::Null, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setViewer(c.viewer);
        HostedForm f = hostForm("takeSnapshot");
        ASSERT_TRUE(f.form);
        QObject* tag = child(f.form, "snapshotCmvTag");
        EXPECT_FALSE(f.form->property("isFormValid").toBool()) << "while loading";
        EXPECT_FALSE(eval(f.form, "canApply()").toBool()) << "while loading";
        ASSERT_TRUE(orvtest::waitFor([&] { return !tag->property("loading").toBool(); }, 15000));
        EXPECT_EQ(f.form->property("isFormValid").toBool(), c.valid);
        EXPECT_EQ(eval(f.form, "canApply()").toBool(), c.valid);
        EXPECT_EQ(eval(f.form, "getFormData().folderPath").toString(), "/ORVSurveillanceSys/TakeSnapshot");
        // A failed status was asked again: let that answer land first.
        ASSERT_TRUE(orvtest::waitFor([&] { return !tag->property("loading").toBool(); }, 15000));
    }
    // A failed status is fetched again by canApply, which answers false.
    setViewer(QJsonValue::Null);
    HostedForm f = hostForm("takeSnapshot");
    QObject* tag = child(f.form, "snapshotCmvTag");
    ASSERT_TRUE(orvtest::waitFor([&] { return !tag->property("loading").toBool(); }, 15000));
    setViewer(QJsonObject{{"activated", true}});
    EXPECT_FALSE(eval(f.form, "canApply()").toBool());
    EXPECT_TRUE(tag->property("loading").toBool()) << "a new fetch";
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("isFormValid").toBool(); }, 15000));
    EXPECT_TRUE(eval(f.form, "canApply()").toBool());
    eval(f.form, "setFormData({ folderPath: '' })");
    EXPECT_EQ(eval(f.form, "getFormData().folderPath").toString(), "/ORVSurveillanceSys/TakeSnapshot");
    eval(f.form, "setFormData({ folderPath: '/Share/Shots' })");
    EXPECT_EQ(child(f.form, "folderLink")->property("text").toString(), "/Share/Shots");
}

TEST_F(CameraActionForms, CameraControlPresetAndUrlModes)
{
    const QVariantList options{QVariantMap{{"token", "1"}, {"name", "Gate"}}, QVariantMap{{"token", ""}, {"name", "x"}},
                               QVariantMap{{"token", "3"}, {"name", ""}}};
    struct Case {
        const char* what;
        QVariantMap data;
        bool usePreset;
        QString preset, url;
        bool presetRadioEnabled;
    } cases[] = {
        {"preset 3", {{"presetSupported", true}, {"presetOptions", options}, {"presetPoint", "3"}, {"url", ""}},
         true, "3", "", true},
        {"arg when presetPoint is empty", {{"presetSupported", true}, {"presetOptions", options}, {"arg", "3"}},
         true, "3", "", true},
        {"a path selects URL mode", {{"presetSupported", true}, {"presetOptions", options}, {"presetPoint", ""},
                                     {"url", " cgi?move=home "}}, false, "", " cgi?move=home ", true},
        {"unknown token: the first option", {{"presetSupported", true}, {"presetOptions", options}, {"presetPoint", "9"}},
         true, "1", "", true},
        {"support without options", {{"presetSupported", true}, {"presetOptions", QVariantList{}}, {"presetPoint", "1"}},
         false, "", "", false},
        {"no support", {{"presetSupported", false}, {"presetOptions", options}, {"presetPoint", "1"}, {"url", "p"}},
         false, "", "p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostedForm f = hostForm("cameraControl");
        ASSERT_TRUE(f.form);
        QMetaObject::invokeMethod(f.form, "setFormData", Q_ARG(QVariant, QVariant(c.data)));
        const QVariantMap data = eval(f.form, "getFormData()").toMap();
        EXPECT_EQ(f.form->property("usePreset").toBool(), c.usePreset);
        EXPECT_EQ(data.value("presetPoint").toString(), c.preset);
        EXPECT_EQ(data.value("url").toString(), c.url);
        EXPECT_EQ(child(f.form, "presetRadio")->property("enabled").toBool(), c.presetRadioEnabled);
    }
    // The preset rows: names, else tokens; empty tokens left out.
    HostedForm f = hostForm("cameraControl", {{"presetPoint", "3"}});
    f.host->setProperty("cameraPresetOptions", options);
    f.host->setProperty("cameraPresetSupport", true);
    f.host->setProperty("cameraAddress", "10.0.0.9");
    EXPECT_EQ(eval(f.form, "presetRows.map(function(r) { return r.text }).join('|')").toString(), "Gate|3");
    EXPECT_EQ(eval(f.form, "getFormData().presetPoint").toString(), "3") << "kept through the camera change";
    EXPECT_EQ(f.form->property("cameraIP").toString(), "10.0.0.9");
    eval(f.form, "setMode(false)");
    child(f.form, "urlPathField")->setProperty("text", "ptz?go=2");
    // Another camera without presets: URL mode, the typed path kept.
    f.host->setProperty("cameraPresetSupport", false);
    f.host->setProperty("cameraAddress", "10.0.0.10");
    EXPECT_EQ(eval(f.form, "getFormData()").toMap(), (QVariantMap{{"presetPoint", ""}, {"url", "ptz?go=2"}}));
    EXPECT_FALSE(child(f.form, "presetRadio")->property("enabled").toBool());
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_actionforms_test";
    session.scenario = "demo";
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
