// The rule editor's action forms, offscreen, each loaded by the wizard's form
// host (EventRuleWizardSelectorForms) with the data service signed in to the
// simulator's demo server: what the forms hand the wizard, the server lists
// they keep in step with, the child dialogs they open and the tests the
// server runs with their settings.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"
#include "webenginetestsupport.h"

#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "appstate/localdatabase.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSettings>

#include <unistd.h>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace paneltest;

// Reads what the simulator has stored for its one server, not what the client believes, so a test
// can compare both sides. A missing key yields an empty object at that step instead of an error,
// so a changed reply shape turns up as a failed comparison in the calling test.
QJsonObject targetsState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/config-rest")))
        .object()
        .value("nvr1")
        .toObject()
        .value("targets")
        .toObject();
}

// Runs a script expression in the scope of the given object, so bare names such as phone1 or
// runTest() mean the form's own properties and functions. Tests use it to call functions directly,
// past a disabled button.
QVariant eval(QObject* o, const QString& expression)
{
    return orvtest::evalIn(o, expression);
}

// The wizard's form host showing the form of one action type, handed
// `saved` as an edited entry's values (none when empty).
struct HostedForm {
    // Owns the whole object tree. The two raw pointers below lead into that tree and are valid no
    // longer than the window; a failed load leaves them null.
    std::unique_ptr<QQuickWindow> window;
    QObject* host = nullptr;
    QObject* form = nullptr;
    HostedForm() = default;
    // Must be spelled out, since the destructor below suppresses the implicit move. Moving leaves
    // the source without a window, so a moved-from value neither waits nor deletes anything.
    HostedForm(HostedForm&&) = default;
    // A media-viewer tag's status request outlives neither its form nor the
    // test: its answer lands before the form goes.
    ~HostedForm()
    {
        if (!window)
            return;
        // Waiting runs the event loop, which may delete some of them.
        QList<QPointer<QObject>> tags;
        // Status tags are recognised by having a statusResolved property; on other objects the
        // lookup gives an invalid variant. A form without such a tag yields an empty list and no
        // wait.
        for (QObject* o : window->findChildren<QObject*>())
            if (o->property("statusResolved").isValid())
                tags << o;
        // The result of the wait is ignored: a tag that does not resolve within 15 seconds delays
        // the test but does not fail it here. The window is deleted after this body, when the
        // members are destroyed.
        for (const QPointer<QObject>& t : tags)
            orvtest::waitFor([&t] { return t.isNull() || t->property("statusResolved").toBool(); }, 15000);
    }
};

// Builds a window around the form host and returns it with the form already created. It does not
// wait for server answers, so a caller can still look at the form's state before its lists or
// statuses arrive.
HostedForm hostForm(const char* actionKey, const QVariantMap& saved = {})
{
    HostedForm out;
    QQmlComponent component(g_program.engine());
    // The host document exists only as this string. The URL passed with it serves as its base
    // address and names it in error messages.
    component.setData(QStringLiteral("import QtQuick\nimport \"qrc:/dialog/eventrule\"\n"
                                     "Window { width: 900; height: 700; visible: true\n"
                                     "  property alias host: formHost\n"
                                     "  EventRuleWizardSelectorForms { id: formHost; width: 860; mode: \"action\" }\n"
                                     // The wizard hands every fetched target list to the form.
                                     "  Connections { target: dataService\n"
                                     "    function onUrlConfigsFetched(ok, list) { if (ok) formHost.urlConfigList = list } } }\n")
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/actionforms_host.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window)
        return out;
    out.window.reset(window);
    out.host = window->property("host").value<QObject*>();
    // Type and saved values are set before formsReady, so both are in place when the form is
    // created. The form is read right after formsReady with no wait in between, so loading has to
    // complete within that assignment.
    out.host->setProperty("actionTypeKey", QString::fromLatin1(actionKey));
    // With no saved values handOver is left alone, so the host starts the form as a new action,
    // not as an edited one with empty values.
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
    // The QObject tree is searched first, at full depth. Delegates of a Repeater are linked to
    // their surroundings as visual children, so the passes below are needed to find names such as
    // the user check boxes or the receiver buttons.
    if (QObject* o = root->findChild<QObject*>(name))
        return o;
    // Direct visual children are compared by name before being entered, because the recursive call
    // looks below its root and does not test the root itself.
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* c : item->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QObject* o = findNamed(c, name))
                return o;
        }
    }
    // This pass enters QObject children that are items, whose visual subtrees the search above did
    // not reach. Children that are not items are skipped; their QObject descendants were already
    // covered by findChild.
    for (QObject* c : root->children())
        if (QObject* o = qobject_cast<QQuickItem*>(c) ? findNamed(c, name) : nullptr)
            return o;
    return nullptr;
}

// For objects a form is expected to have: a missing name is recorded as a failure, but the test
// goes on with a null pointer. Where the caller should stop instead, it uses findNamed with an
// assertion of its own.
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
    // GoogleTest calls this when the tests are run, not while statics are built, so the engine and
    // the data service can be created in between. It has to come before the first form is loaded,
    // as documents start their requests on loading.
    void SetUp() override
    {
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
};
// The variable exists to make the registration run during static initialisation. GoogleTest takes
// ownership of the environment, so it is not deleted here.
const auto* const kFactory = ::testing::AddGlobalTestEnvironment(new NetworkFactory);

// Tests of the SMS form. The server's own provider sits in slot 0 and in row 0; custom ones follow
// it. A slot number identifies a provider on the server, while a row number is just its place in
// the form's list, and the two must not be mixed up.
class SmsForm : public ::testing::Test {
protected:
    // A fixture member is built before SetUp and destroyed after the test body, so it spans the
    // whole life of the forms a test makes.
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        // The simulator is shared by the whole run. Without this reset, providers and test calls
        // of an earlier test would still be there, and expectations such as one listed row or one
        // recorded test call would depend on the test order.
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/faults");
    }
    // Adds a custom provider on the server; its slot.
    static int addProvider(const QString& name)
    {
        // The signal is awaited around the call, so the provider exists on the server when this
        // returns. Its first argument is the new slot; an empty argument list would give 0, which
        // is the slot of the server's own provider.
        const QList<QVariant> args = cfgtest::awaitSignal(&ZoltDataService::smsProviderCreated, [&] {
            ds()->createSmsProvider(name, "https://sms.example/send?to=@@PhoneNumber@@&t=@@Text@@");
        });
        return args.value(0).toInt();
    }
    // The count includes the server's own provider: 1 means no custom ones, 3 means two were
    // added. A wait is needed because the list arrives some time after the form is created.
    static bool listed(QObject* form, int rows)
    {
        return orvtest::waitFor([&] { return eval(form, "providerRows.length").toInt() == rows; }, 15000);
    }
    // Gives the names as shown, in row order and with their capitals, unlike the form data, which
    // reports a provider in lower case.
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
    // The type is checked as well as the value, because a string such as "0" also converts to
    // false and would hide a change of type in the map handed to the wizard.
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
    // Both functions are called directly, as a disabled button stops just the mouse. They have to
    // refuse slot 0 themselves.
    eval(f.form, "editProvider(); deleteProvider()");
    EXPECT_FALSE(child(f.form, "smsProviderDialog")->property("visible").toBool());
    EXPECT_FALSE(child(f.form, "smsProviderDeleteQuestion")->property("visible").toBool());
    QObject* question = child(f.form, "smsProviderDeleteQuestion");
    // One level deeper: the question is given slot 0 and accepted without having been opened.
    // Events are processed before the record is read, so a delete queued by the accept would have
    // had its chance to go out.
    question->setProperty("vol", 0);
    QMetaObject::invokeMethod(question, "doAccept");
    QCoreApplication::processEvents();
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig").isEmpty()) << "no delete of slot 0";
}

TEST_F(SmsForm, SavedValuesAreLoadedAndASavedCustomProviderIsReselectedAfterTheList)
{
    // A first provider is added so that the saved one is neither the default row nor the first
    // custom row. The rows are then the server's own, First and Second Gate, which makes the
    // expected row index 2.
    addProvider("First");
    const int second = addProvider("Second Gate");
    // The saved values are chosen to need conversion: the provider is in lower case and must match
    // "Second Gate", the SSL flag is the text "1" and comes back as true, and the empty port falls
    // back to 443. The password and message carry markup characters that have to come back
    // unchanged.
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
    // The code +1 is shown as this entry. A code that matches no entry, like +999 further down,
    // leaves the box at index 0, yet the form still reports the saved code, so opening and saving
    // an old action does not alter it.
    EXPECT_EQ(child(f.form, "countryBox")->property("currentText").toString(), "Canada(+1)");
    EXPECT_EQ(f.form->property("phoneRows").toInt(), 2);
    const QVariantMap data = eval(f.form, "getFormData()").toMap();
    EXPECT_EQ(data.value("sms_provider"), "second gate");
    EXPECT_EQ(data.value("sms_ssl"), true);
    EXPECT_EQ(data.value("sms_ssl_port"), "443");
    EXPECT_EQ(data.value("sms_pwd"), "p<&>\"");
    EXPECT_EQ(data.value("sms_msg"), "Door 'A' opened");

    // The string form of the signal is used because it is declared in the QML document and has no
    // C++ member to point to. One row removal may change several properties, hence at least one
    // emission is required rather than exactly one.
    QSignalSpy changed(f.form, SIGNAL(formDataChanged()));
    eval(f.form, "removePhoneRow()");
    EXPECT_EQ(f.form->property("phoneRows").toInt(), 1);
    EXPECT_EQ(eval(f.form, "getFormData().sms_phone2").toString(), "");
    EXPECT_GE(changed.count(), 1);

    // A saved provider that is gone: the first row.
    HostedForm gone = hostForm("sms", {{"sms_provider", "vanished"}, {"sms_country_code", "+999"}});
    // Three rows again, as the two custom providers are still on the server; "vanished" matches
    // none of them, so the choice falls back to row 0.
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
    // An empty expected error means that no error text is shown. The rows cover the rules for
    // Apply: a name or template of blanks counts as empty, both placeholders are required, and
    // when the template has them their order and position do not matter, as the last row shows.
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
    // The fields are set directly, which does not count as touching them, so the flags are set by
    // hand to make the error texts appear. The same open dialog serves the whole table, so a row
    // also checks that the previous row's errors are gone.
    for (const Case& c : cases) {
        dlg->setProperty("providerName", QString::fromUtf8(c.name));
        dlg->setProperty("urlScheme", QString::fromUtf8(c.scheme));
        dlg->setProperty("nameTouched", true);
        dlg->setProperty("schemeTouched", true);
        SCOPED_TRACE(std::string(c.name) + " | " + c.scheme);
        EXPECT_EQ(dlg->property("applyEnabled").toBool(), c.enabled);
        // Looks at the first character of the expected text: an empty string starts with its
        // terminator, so the error must then be hidden.
        EXPECT_EQ(child(dlg, "nameErrorText")->property("visible").toBool(), *c.nameError != 0);
        EXPECT_EQ(dlg->property("nameError").toString(), c.nameError);
        EXPECT_EQ(dlg->property("schemeError").toString(), c.schemeError);
    }
    QMetaObject::invokeMethod(dlg, "close");
    // The flags are cleared by the closing itself, which may finish after the call returns, hence
    // the wait. A reopened dialog then starts without error texts.
    EXPECT_TRUE(orvtest::waitFor([&] { return !dlg->property("nameTouched").toBool(); }, 5000))
        << "closing clears the touched flags";
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig").isEmpty());
}

TEST_F(SmsForm, CreateUpdateAndDeleteAreConfirmedByTheServerAndRelisted)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form && listed(f.form, 1));
    QObject* dlg = child(f.form, "smsProviderDialog");
    // Counts over the whole test: 1 after the creation and 2 after the update. The refused attempt
    // must not add to it, or the first count would be reached too early.
    QSignalSpy saved(dlg, SIGNAL(providerSaved()));

    // A refusal keeps the dialog open with the server's text; editing clears it.
    cfgtest::queueReply(*g_sim, "nvr1", "/cfg/SmsProviderConfig",
                        QJsonObject{{"err_code", 9}, {"err_str", "provider table full"}});
    // The queued refusal has to be in place before the request is sent. It answers a single
    // request, so the second apply further down reaches the server's normal handling.
    eval(f.form, "addProvider()");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }, 5000));
    dlg->setProperty("providerName", "  Gate One ");
    dlg->setProperty("urlScheme", " https://g1/send?to=@@PhoneNumber@@&m=@@Text@@ ");
    QMetaObject::invokeMethod(dlg, "apply");
    // Saving is set within the call, before the event loop runs, which makes it reliable to wait
    // for its end in the next line.
    EXPECT_TRUE(dlg->property("saving").toBool());
    ASSERT_TRUE(orvtest::waitFor([&] { return !dlg->property("saving").toBool(); }, 15000));
    EXPECT_TRUE(dlg->property("visible").toBool());
    EXPECT_EQ(dlg->property("errorText").toString(), "provider table full");
    EXPECT_TRUE(child(dlg, "serverErrorText")->property("visible").toBool());
    // This differs from the earlier text by its outer blanks, so it counts as an edit and clears
    // the error; setting an equal value would raise no change. The URL template keeps its blanks,
    // so the check of the stored URL below shows that it is trimmed on sending.
    dlg->setProperty("providerName", "Gate One");
    EXPECT_EQ(dlg->property("errorText").toString(), "");

    QMetaObject::invokeMethod(dlg, "apply");
    ASSERT_TRUE(orvtest::waitFor([&] { return saved.count() == 1; }, 15000));
    EXPECT_FALSE(dlg->property("visible").toBool());
    ASSERT_TRUE(listed(f.form, 2));
    EXPECT_EQ(providerNames(f.form), (QStringList{"SimSMS", "Gate One"}));
    // The refused attempt went to the same path, so the last record is taken to get the creation
    // that succeeded.
    QJsonArray writes = cfgtest::recorded(*g_sim, "nvr1", "/cfg/SmsProviderConfig");
    const QJsonObject created = QJsonDocument::fromJson(writes.last().toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(created.value("config").toObject().value("provider").toString(), "Gate One") << "trimmed";
    EXPECT_EQ(created.value("config").toObject().value("urlType").toString(),
              "https://g1/send?to=@@PhoneNumber@@&m=@@Text@@");

    // Edit the new row: the dialog opens filled and touched.
    eval(f.form, "chooseProvider(1)");
    // The slot is noted while the row is selected and serves later as the server's key for this
    // provider. It must be above 0, as editing slot 0 is refused.
    const int vol = f.form->property("selectedVol").toInt();
    ASSERT_GT(vol, 0);
    eval(f.form, "editProvider()");
    ASSERT_TRUE(orvtest::waitFor([&] { return dlg->property("visible").toBool(); }, 5000));
    EXPECT_EQ(dlg->property("title").toString(), "Edit SMS service provider");
    EXPECT_EQ(dlg->property("providerName").toString(), "Gate One");
    // No touched flag is set here, unlike in the table of apply rules: the dialog opened for
    // editing marks its fields as touched, so emptying one shows the error at once.
    dlg->setProperty("providerName", "");
    EXPECT_TRUE(child(dlg, "nameErrorText")->property("visible").toBool()) << "touched on opening";
    dlg->setProperty("providerName", "Gate Two");
    QMetaObject::invokeMethod(dlg, "apply");
    ASSERT_TRUE(orvtest::waitFor([&] { return saved.count() == 2; }, 15000));
    // The saved signal comes before the refreshed list, so the row needs a wait of its own. While
    // the list has fewer rows, value(1) gives an empty string, which does not match.
    ASSERT_TRUE(orvtest::waitFor([&] { return providerNames(f.form).value(1) == "Gate Two"; }, 15000));
    EXPECT_EQ(targetsState().value("sms").toObject().value(QString::number(vol)).toObject().value("provider"),
              "Gate Two");

    // Delete through the question.
    eval(f.form, "chooseProvider(1)");
    // Choosing the row again makes the test independent of what the refresh did to the selection.
    // deleteProvider opens the question; the delete is sent when that question is accepted.
    eval(f.form, "deleteProvider()");
    QObject* question = child(f.form, "smsProviderDeleteQuestion");
    ASSERT_TRUE(orvtest::waitFor([&] { return question->property("visible").toBool(); }, 5000));
    EXPECT_EQ(question->property("okBtnText").toString(), "Delete");
    QMetaObject::invokeMethod(question, "doAccept");
    // A list of one row means that the delete was confirmed and the list fetched again. The
    // selection pointed at the removed slot, so it falls back to the server's own provider.
    ASSERT_TRUE(listed(f.form, 1));
    EXPECT_FALSE(targetsState().value("sms").toObject().contains(QString::number(vol)));
    EXPECT_EQ(eval(f.form, "getFormData().sms_provider").toString(), "simsms");
}

TEST_F(SmsForm, TestWithBlankPhonesSendsNothingAndTheServerGetsTheFormMap)
{
    HostedForm f = hostForm("sms");
    ASSERT_TRUE(f.form && listed(f.form, 1));
    // Three blanks count as no number. The alert is shown by the form itself and no request is
    // made, which the empty record below confirms after events have been processed.
    eval(f.form, "phone1 = '   '; runTest()");
    EXPECT_TRUE(child(f.form, "missingPhoneText")->property("visible").toBool());
    EXPECT_EQ(child(f.form, "missingPhoneText")->property("text").toString(), "Please enter the phone number.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/TestSms").isEmpty());
    QObject* phone = child(f.form, "phoneField1");
    // Setting the text of the field, not the form's property, also checks the path from the field
    // to the form: the 5 set here is the number the server receives further down.
    phone->setProperty("text", "5");
    EXPECT_FALSE(child(f.form, "missingPhoneText")->property("visible").toBool()) << "typing hides the alert";

    // A port other than the default and a message with quotes and an ampersand are used, so that a
    // default slipping through or text being escaped on the way would be seen in what the server
    // stored.
    eval(f.form, "sslOn = true; sslPort = '8443'; password = 'pw'; message = 'alarm & \"smoke\"'");
    eval(f.form, "runTest()");
    EXPECT_EQ(child(f.form, "testButton")->property("text").toString(), "Testing...");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    // The result is 0 for a test that succeeded and 1 for one that failed.
    EXPECT_EQ(f.form->property("testResult").toInt(), 0);
    const QJsonArray tests = targetsState().value("tests").toArray();
    ASSERT_EQ(tests.size(), 1);
    const QJsonObject sent = tests[0].toObject().value("params").toObject();
    // Comparing with a JSON value also compares the type, so the text "true" or the number 8443
    // would fail. SSL travels as a boolean and the port as a string.
    EXPECT_EQ(sent.value("sms_ssl"), QJsonValue(true)) << "a JSON boolean";
    EXPECT_EQ(sent.value("sms_ssl_port"), QJsonValue("8443")) << "a string";
    EXPECT_EQ(sent.value("sms_phone1"), "5");
    EXPECT_EQ(sent.value("sms_provider"), "simsms");
    EXPECT_EQ(sent.value("sms_msg"), "alarm & \"smoke\"");

    // A failed test: the warning mark, kept until the next test.
    eval(f.form, "phone1 = ''; phone2 = '7'");
    // A number in the second field alone is enough to send the test: had the empty first number
    // stopped it, the queued error would stay unused and the result would not become 1.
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
    // Sets the devices from which the form counts how many a user has. It has to be called before
    // the form is hosted, because the form asks for them while loading.
    static void setDevices(const QJsonArray& devices)
    {
        g_sim->control("POST", "/config-rest",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"ruleinfo", QJsonObject{{"devices", devices}}}})
                           .toJson(QJsonDocument::Compact)
                           .toStdString());
    }
    // Covers the user list alone. The device counts come as a separate answer, so a test that
    // needs them waits for the device map as well.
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
    // The saved list has blanks around a name, a name without a user and a trailing comma. Three
    // names are left after trimming: viewer, gone and admin. Of the six devices set up above,
    // three count for admin and one for viewer; the one with an empty user and the one without a
    // user are left out.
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
    // The search text is trimmed and compared without regard to case, so " ARCH " leaves one row.
    // Toggling the header then checks that row and leaves the hidden checks of admin and viewer
    // alone.
    table->setProperty("searchText", " ARCH ");
    EXPECT_EQ(eval(table, "visibleRows.length").toInt(), 1) << "archivist";
    QMetaObject::invokeMethod(table, "toggleHeader");
    EXPECT_EQ(eval(f.form, "getFormData().users").toString(), "admin,archivist,viewer")
        << "row order; the vanished name dropped";
    table->setProperty("searchText", "");
    table->setProperty("typeFilter", 1);
    EXPECT_EQ(eval(table, "visibleRows.length").toInt(), 0) << "the demo server has local users only";
    EXPECT_EQ(child(f.form, "userTableState")->property("text").toString(), "No users found");
    // With no row shown, "all rows are checked" would be true for want of a counterexample; the
    // header box has to treat that case as unchecked.
    EXPECT_FALSE(child(table, "headerCheck")->property("checked").toBool());

    // At most 64 characters; blanks only are invalid.
    QObject* area = child(f.form, "pushMessageArea");
    // 65 characters go in and 64 are kept, so over-long text is cut, not reported as an error.
    // Blanks are kept as typed but make the form invalid.
    area->setProperty("text", QString(65, 'x'));
    EXPECT_EQ(eval(f.form, "message.length").toInt(), 64);
    area->setProperty("text", "   ");
    EXPECT_FALSE(eval(f.form, "isFormValid").toBool());
    EXPECT_TRUE(child(f.form, "messageError")->property("visible").toBool());
}

TEST_F(PushForm, RefusedUserListMakesTheFormReadOnly)
{
    // Queued before the form is created, because the form asks for its users on loading. The
    // refusal locks the inputs, yet the saved users stay in the form data, so an edited action
    // does not lose its receivers through a server that refuses the list.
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
    // Takes any JSON value because null has its own meaning here: it makes the status request
    // fail, while an object says whether the viewer is activated.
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
        // The form is asked before the event loop has delivered the status, so this is its state
        // while the answer is still open. An unknown status must count as not available.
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
    // The server is switched to a good status before the call, so the false answer below comes
    // from the earlier failure that the form remembers. The call answers at once and starts a new
    // fetch; its result makes the next call return true.
    setViewer(QJsonObject{{"activated", true}});
    EXPECT_FALSE(eval(f.form, "canApply()").toBool());
    EXPECT_TRUE(tag->property("loading").toBool()) << "a new fetch";
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("isFormValid").toBool(); }, 15000));
    EXPECT_TRUE(eval(f.form, "canApply()").toBool());
    // An empty saved folder is replaced by the default path, so the form does not report an empty
    // one.
    eval(f.form, "setFormData({ folderPath: '' })");
    EXPECT_EQ(eval(f.form, "getFormData().folderPath").toString(), "/ORVSurveillanceSys/TakeSnapshot");
    eval(f.form, "setFormData({ folderPath: '/Share/Shots' })");
    EXPECT_EQ(child(f.form, "folderLink")->property("text").toString(), "/Share/Shots");
}

TEST_F(CameraActionForms, CameraControlPresetAndUrlModes)
{
    // One ordinary preset, one without a token and one without a name. The second cannot be chosen
    // and is left out, the third is shown by its token, so the rows read Gate and 3.
    const QVariantList options{QVariantMap{{"token", "1"}, {"name", "Gate"}}, QVariantMap{{"token", ""}, {"name", "x"}},
                               QVariantMap{{"token", "3"}, {"name", ""}}};
    // Preset mode needs support, at least one option and an empty URL path. The form reports the
    // value of the active mode and leaves the other one empty: with a saved path the preset comes
    // back as "", and with token 9, which matches nothing, the first option 1 is taken.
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
        // Functions declared in QML take variants, so the map is wrapped in one more variant;
        // passed as a map type, the call would not find the function.
        QMetaObject::invokeMethod(f.form, "setFormData", Q_ARG(QVariant, QVariant(c.data)));
        const QVariantMap data = eval(f.form, "getFormData()").toMap();
        EXPECT_EQ(f.form->property("usePreset").toBool(), c.usePreset);
        EXPECT_EQ(data.value("presetPoint").toString(), c.preset);
        EXPECT_EQ(data.value("url").toString(), c.url);
        EXPECT_EQ(child(f.form, "presetRadio")->property("enabled").toBool(), c.presetRadioEnabled);
    }
    // The preset rows: names, else tokens; empty tokens left out.
    HostedForm f = hostForm("cameraControl", {{"presetPoint", "3"}});
    // The camera's properties arrive one at a time, so for a moment the form has options without
    // support. The saved preset 3 has to survive these half-finished states.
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
    // The options of the first camera are still set on the host; the missing support alone is what
    // forces URL mode here.
    EXPECT_EQ(eval(f.form, "getFormData()").toMap(), (QVariantMap{{"presetPoint", ""}, {"url", "ptz?go=2"}}));
    EXPECT_FALSE(child(f.form, "presetRadio")->property("enabled").toBool());
}

// An edited preset action switched to URL mode keeps the typed path when the
// camera changes to another one with presets: the host passes what the form
// reports, not the saved preset.
TEST_F(CameraActionForms, EditedPresetActionKeepsUrlModeThroughACameraChange)
{
    const QVariantList options{QVariantMap{{"token", "1"}, {"name", "Gate"}}, QVariantMap{{"token", "3"}, {"name", "Door"}}};
    HostedForm f = hostForm("cameraControl", {{"presetPoint", "3"}, {"url", ""}});
    ASSERT_TRUE(f.form);
    f.host->setProperty("cameraPresetOptions", options);
    f.host->setProperty("cameraPresetSupport", true);
    f.host->setProperty("cameraAddress", "10.0.0.9");
    ASSERT_EQ(eval(f.form, "getFormData()").toMap(), (QVariantMap{{"presetPoint", "3"}, {"url", ""}}));
    eval(f.form, "setMode(false)");
    child(f.form, "urlPathField")->setProperty("text", "ptz?go=2");
    f.host->setProperty("cameraAddress", "10.0.0.10");
    // Here the address changes before the options, the other way round from the setup above. The
    // new camera also has a preset 3, so a form that went back to the saved value could return to
    // preset mode unnoticed; the checks below rule that out.
    f.host->setProperty("cameraPresetOptions",
                        QVariantList{QVariantMap{{"token", "3"}, {"name", "Door"}}, QVariantMap{{"token", "5"}, {"name", ""}}});
    EXPECT_FALSE(f.form->property("usePreset").toBool());
    EXPECT_EQ(eval(f.form, "getFormData()").toMap(), (QVariantMap{{"presetPoint", ""}, {"url", "ptz?go=2"}}));
    EXPECT_EQ(child(f.form, "urlPathField")->property("text").toString(), "ptz?go=2");
    // Back in preset mode, the preset chosen then survives a camera change.
    eval(f.form, "setMode(true)");
    // Takes a row, not a token: row 1 of the current camera is the nameless preset with token 5.
    // The address change after it leaves the options as they are, so 5 remains a valid choice.
    eval(f.form, "choosePreset(1)");
    f.host->setProperty("cameraAddress", "10.0.0.11");
    EXPECT_EQ(eval(f.form, "getFormData()").toMap(), (QVariantMap{{"presetPoint", "5"}, {"url", ""}}));
}


// ---- mail ----

class MailForm : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/camera-config");
        g_sim->control("DELETE", "/faults");
    }
    // Sets the platform from which the mail form gets its limit of attached cameras. It affects
    // forms created afterwards, so it has to be called before hostForm.
    static void setPlatform(const char* platform)
    {
        g_sim->control("POST", "/config-rest",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"ruleinfo", QJsonObject{{"platform", platform}}}})
                           .toJson(QJsonDocument::Compact)
                           .toStdString());
    }
};

TEST_F(MailForm, PresetIsAppliedOverSavedValuesAndTheFormDataRoundTrips)
{
    // Port, SSL type and host are saved with values that contradict the chosen preset, so the
    // checks show that the preset wins: 587 becomes 465 and type 1 becomes 2. Values that the
    // preset does not govern, such as the password, come back as saved.
    HostedForm f = hostForm("email", {{"default_server", "yahoo-com"},
                                      {"smtp_sender", "me@yahoo.com"},
                                      {"smtp_receiver", "a@x.org; b@y.org"},
                                      {"smtp_server_port", "587"},
                                      {"smtp_ssl_type", "1"},
                                      {"smtp_server_address", "old.example"},
                                      {"smtp_password", "p&<>"}});
    ASSERT_TRUE(f.form);
    const QVariantMap d = eval(f.form, "getFormData()").toMap();
    EXPECT_EQ(d.value("default_server"), "yahoo-com");
    EXPECT_EQ(d.value("smtp_server_port"), "465");
    EXPECT_EQ(d.value("smtp_ssl_type"), "2");
    EXPECT_EQ(d.value("smtp_ssl_enabled"), "1");
    EXPECT_EQ(d.value("smtp_server_address"), "smtp.mail.yahoo.com") << "the preset's host setting";
    // No user name was saved; under this preset the form fills it from the sender.
    EXPECT_EQ(d.value("smtp_user_name"), "me@yahoo.com");
    // Receivers may be saved with semicolons and blanks, but are reported with plain commas.
    EXPECT_EQ(d.value("smtp_receiver"), "a@x.org,b@y.org");
    EXPECT_EQ(d.value("smtp_password"), "p&<>");
    EXPECT_EQ(d.value("smtp_attach_snapshot"), "0");
    EXPECT_EQ(d.value("smtp_att_num"), "0");
    EXPECT_TRUE(f.form->property("isFormValid").toBool());
    EXPECT_TRUE(eval(f.form, "canApply()").toBool());
    // Custom keeps what the preset set; a sender change no longer follows
    // into the user name.
    eval(f.form, "applyPreset('other')");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_server_address").toString(), "smtp.mail.yahoo.com");
    eval(f.form, "setSender('you@x.org')");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_user_name").toString(), "me@yahoo.com");
    // Gmail without a token is invalid; its sign-in button says so.
    eval(f.form, "applyPreset('gmail')");
    EXPECT_FALSE(f.form->property("isFormValid").toBool());
    EXPECT_EQ(child(f.form, "signInButton")->property("text").toString(), "Add account");
    // Sets the token directly in place of a real sign-in. Validity and the button's text both
    // depend on whether a token is present.
    eval(f.form, "token = 'ya29.token'");
    EXPECT_TRUE(f.form->property("isFormValid").toBool());
    EXPECT_EQ(child(f.form, "signInButton")->property("text").toString(), "Change account");
}

TEST_F(MailForm, ReceiverRows)
{
    // Blanks, the doubled separator and the trailing comma make no rows, so two receivers are
    // left.
    HostedForm f = hostForm("email", {{"smtp_receiver", " a@x.org ;; b@y.org, "}});
    ASSERT_TRUE(f.form);
    QObject* list = child(f.form, "emailReceiverList");
    EXPECT_EQ(eval(list, "rows.length").toInt(), 2);
    // Two rows take three more before the limit of 5, so the fourth call is the one that must do
    // nothing. New rows go in directly after row 0, which pushes the second receiver from row 1 to
    // row 4.
    for (int i = 0; i < 4; ++i)
        eval(list, "addAfter(0)");
    EXPECT_EQ(eval(list, "rows.length").toInt(), 5) << "at most 5";
    EXPECT_FALSE(child(f.form, "addReceiverButton0")->property("enabled").toBool());
    EXPECT_EQ(eval(list, "rows[4]").toString(), "b@y.org") << "empty rows went in after the first";
    // Row 3 is one of the empty rows. Empty rows do not make the form invalid, but one with text
    // that is no address does, until it is removed.
    eval(list, "setRow(3, 'not an address')");
    EXPECT_FALSE(f.form->property("isFormValid").toBool()) << "a bad row";
    eval(list, "remove(3)");
    EXPECT_EQ(eval(f.form, "receivers").toString(), "a@x.org,b@y.org") << "empty rows ignored";
    // The rows are taken from the front until the second receiver is the last one left. Removing
    // that one empties its text, so the list keeps a row to type in.
    while (eval(list, "rows.length").toInt() > 1)
        eval(list, "remove(0)");
    eval(list, "remove(0)");
    EXPECT_EQ(eval(list, "rows.length").toInt(), 1) << "the last row is cleared, not removed";
    EXPECT_EQ(eval(list, "rows[0]").toString(), "");
    EXPECT_EQ(eval(f.form, "receivers").toString(), "");
}

TEST_F(MailForm, SnapshotCamerasFollowThePlatformAndTheSearch)
{
    setPlatform("XK-NASARM");
    HostedForm f = hostForm("email");
    ASSERT_TRUE(f.form);
    QObject* panel = child(f.form, "emailMessagePanel");
    // The limit depends on the server's answer about its platform, hence the wait; 8 for this
    // platform and 16 for the one used later.
    ASSERT_TRUE(orvtest::waitFor([&] { return panel->property("maxCameras").toInt() == 8; }, 15000));
    // In channel-index order, shown as the index plus one and the name.
    EXPECT_EQ(eval(panel, "cameras.map(function(c) { return c.text.replace(/^[0-9]+\\. /, '') }).join('|')").toString(),
              "Lobby|Warehouse|Parking|Entrance");
    // The value of a row is the channel's id. It is kept to build the saved data of the second
    // form further down.
    const QString lobby = eval(panel, "cameras[0].value").toString();
    EXPECT_EQ(eval(panel, "cameras[0].text").toString(),
              QStringLiteral("%1. Lobby").arg(ds()->getChannel(lobby)->channelIndex() + 1));
    EXPECT_EQ(child(f.form, "allCamerasCheck")->property("text").toString(), "All Cameras (4)");
    EXPECT_EQ(child(f.form, "snapshotCameraBox")->property("text").toString(), "Camera (0)");
    // Twenty cameras in the list: "All Cameras" stops at the maximum.
    eval(panel, "cameras = Array.from({length: 20}, function(_, i) { return { text: (i + 1) + '. cam' + i, "
                "value: 'G' + i, checked: false } })");
    // The search leaves cam1 and cam10 to cam19, eleven rows. With cam0 already checked, seven
    // places are free, so toggleAll adds cam1 and cam10 to cam15. In list order cam0 is attachment
    // 0, cam1 is 1 and cam15 is 7.
    panel->setProperty("searchText", "cam1");  // cam1, cam10..cam19
    eval(panel, "toggleCamera(0)");            // cam0, hidden by the search
    eval(panel, "toggleAll()");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_att_num").toString(), "8");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_att_ch0").toString(), "G0");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_att_ch1").toString(), "G1");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_att_ch7").toString(), "G15");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_attach_snapshot").toString(), "1");
    EXPECT_EQ(child(f.form, "snapshotCameraBox")->property("text").toString(), "8 camera(s) selected (max 8)");
    eval(panel, "toggleCamera(19)");
    EXPECT_EQ(eval(f.form, "attachedCameras.length").toInt(), 8) << "one over the maximum stays unchecked";
    // The limit kept four shown cameras unchecked, but with eight chosen a second toggle clears
    // the shown ones instead of trying to add more. cam0 is hidden by the search and keeps its
    // check.
    eval(panel, "toggleAll()");
    EXPECT_EQ(eval(f.form, "attachedCameras").toStringList(), QStringList{"G0"}) << "hidden checks kept";

    setPlatform("XK-NAS");
    HostedForm other = hostForm("email", {{"smtp_att_num", "2"}, {"smtp_att_ch0", lobby},
                                          {"smtp_att_ch1", ""}});
    QObject* otherPanel = child(other.form, "emailMessagePanel");
    ASSERT_TRUE(orvtest::waitFor([&] { return otherPanel->property("maxCameras").toInt() == 16; }, 15000));
    // The saved count says 2, but one of the two slots is empty. The count is made anew from the
    // cameras really attached, so it does not repeat the saved number.
    EXPECT_EQ(eval(other.form, "getFormData().smtp_att_num").toString(), "1") << "the empty slot dropped";
    EXPECT_EQ(eval(otherPanel, "cameras[0].checked").toBool(), true);
}

TEST_F(MailForm, TestMailReachesTheServerAndTheMarkClearsAfterThreeSeconds)
{
    HostedForm f = hostForm("email", {{"smtp_sender", "me@x.org"},
                                      {"smtp_receiver", "a@x.org"},
                                      {"smtp_server_address", "mail.x.org"},
                                      {"smtp_server_port", "2525"},
                                      {"smtp_subject", "Alarm <\"1\">"}});
    ASSERT_TRUE(f.form);
    eval(f.form, "runTest()");
    EXPECT_EQ(child(f.form, "testMailButton")->property("text").toString(), "Testing...");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    // As in the SMS form, 0 is success and 1 failure; -1, awaited below, means that no result is
    // shown.
    EXPECT_EQ(f.form->property("testResult").toInt(), 0);
    const QJsonArray tests = targetsState().value("tests").toArray();
    ASSERT_EQ(tests.size(), 1);
    const QJsonObject sent = tests[0].toObject().value("params").toObject();
    EXPECT_EQ(sent.value("smtp_server_port"), "2525");
    EXPECT_EQ(sent.value("smtp_subject"), "Alarm <\"1\">");
    EXPECT_EQ(sent.value("smtp_receiver"), "a@x.org");
    EXPECT_EQ(sent.value("smtp_auth_enabled"), "1");
    // The clock starts slightly after the form began its own three seconds, so the lower bound is
    // 2500 milliseconds, not 3000. The bound shows that the mark stays readable and is not cleared
    // at once.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("testResult").toInt() == -1; }, 6000));
    EXPECT_GE(clock.elapsed(), 2500);

    // Refused by the server (no receiver): the warning mark.
    eval(f.form, "receivers = ''");
    // The form sends the test even without a receiver and leaves the refusal to the server, so the
    // failure mark here comes from the server's answer.
    eval(f.form, "runTest()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    EXPECT_EQ(f.form->property("testResult").toInt(), 1);
}

TEST_F(MailForm, GmailSignInWithoutTheWebEngineSaysSo)
{
    HostedForm f = hostForm("email", {{"default_server", "gmail"}});
    ASSERT_TRUE(f.form);
    // Without the web engine the popup cannot be made: the form says so.
    f.form->setProperty("oauthDialogUrl", QUrl("qrc:/dialog/eventrule/NoSuchOAuthPopup.qml"));
    EXPECT_FALSE(child(f.form, "oauthUnavailableText")->property("visible").toBool());
    eval(f.form, "signIn()");
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("oauthUnavailable").toBool(); }, 15000));
    EXPECT_TRUE(child(f.form, "oauthUnavailableText")->property("visible").toBool());
    EXPECT_EQ(child(f.form, "oauthUnavailableText")->property("text").toString(), "OAuth is not available on this platform.");
}


// ---- URL action ----

class UrlForm : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    // Event rules are reset too, because a rule that uses a target makes the form ask before an
    // edit and blocks a delete. A rule left by another test would change both paths.
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/faults");
    }
    // Creates the target on the server and returns its id, which saved actions refer to. Targets
    // made here have basic authentication with the same user and password, which later checks rely
    // on.
    static QString addTarget(const QString& name, const QString& url, const QString& method)
    {
        return cfgtest::awaitSignal(&ZoltDataService::urlConfigCreated, [&] {
                   ds()->createUrlConfig(name, url, method, "basic", "user", "secret");
               })
            .value(0)
            .toString();
    }
    // The form with the server's target list handed in, as the wizard does
    // (the host document's handler runs within the signal's emission).
    static HostedForm openForm(const QVariantMap& saved = {})
    {
        HostedForm f = hostForm("url", saved);
        // The form does not fetch the target list itself: the fetch is started here and the host
        // document passes the answer on. The fetch follows the form's creation, so the saved
        // target id is already set when the list arrives.
        if (f.form)
            cfgtest::awaitSignal(&ZoltDataService::urlConfigsFetched, [] { ds()->fetchUrlConfigs(); });
        return f;
    }
    // The guard dialog on screen, when it is the one named.
    static QObject* currentDialog(QObject* form, const char* name)
    {
        // The guard dialogs are made when needed, so the object may not exist yet. Null is
        // returned for no dialog, for another one and for one that is not visible, which lets
        // callers poll with it.
        QObject* d = eval(form, "urlDialogs.current").value<QObject*>();
        return d && d->objectName() == QLatin1String(name) && d->property("visible").toBool() ? d : nullptr;
    }
    // Counts the name checks the server received since the reset in SetUp, so a test can prove
    // that a step sent none.
    static int nameChecks() { return int(cfgtest::recorded(*g_sim, "nvr1", "/cfg/CheckCustomActionURLName").size()); }
};

TEST_F(UrlForm, SavedHeadersBodyTypesAndTheTargetsMethod)
{
    const QString get = addTarget("Siren", "http://127.0.0.1:9/s", "GET");
    // The header count is kept between 1 and 8: 12 becomes 8, while a missing count and 0 become
    // 1. The last row saves the body settings under the older key names, which the form still
    // reads.
    struct Case {
        const char* what;
        QVariantMap data;
        int rows;
        QString bodyType, contentType;
    } cases[] = {
        {"12 headers", {{"headers_num", "12"}, {"key11", "k"}}, 8, "raw", "text/html"},
        {"no count", {}, 1, "raw", "text/html"},
        {"zero", {{"headers_num", "0"}}, 1, "raw", "text/html"},
        {"older keys", {{"bodytype", "raw"}, {"bodyformat", "application/json"}, {"headers_num", "2"},
                        {"key0", "X-A"}, {"val0", "1"}}, 2, "raw", "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap data = c.data;
        data.insert("target_guid", get);
        HostedForm f = openForm(data);
        ASSERT_TRUE(f.form);
        const QVariantMap d = eval(f.form, "getFormData()").toMap();
        EXPECT_EQ(d.value("headers_num"), QString::number(c.rows));
        // Keys start at 0, so eight rows mean key7 is present and key8 is not. The body type and
        // the content type are written under both their names, so a reader of either finds them.
        EXPECT_TRUE(d.contains("key" + QString::number(c.rows - 1)));
        EXPECT_FALSE(d.contains("key" + QString::number(c.rows)));
        EXPECT_EQ(d.value("body_type"), c.bodyType);
        EXPECT_EQ(d.value("bodytype"), c.bodyType);
        EXPECT_EQ(d.value("content_type"), c.contentType);
        EXPECT_EQ(d.value("bodyformat"), c.contentType);
        EXPECT_EQ(d.value("method"), "GET") << "the target's own method";
        EXPECT_EQ(d.value("targetname"), "Siren");
        EXPECT_FALSE(f.form->property("bodyEnabled").toBool()) << "GET has no body";
        EXPECT_TRUE(child(f.form, "bodyArea")->property("readOnly").toBool());
    }
    HostedForm f = openForm({{"target_guid", get}});
    // Starting from one row, nine additions stop at 8 and nine removals stop at 1, so one call too
    // many is made in both directions.
    for (int i = 0; i < 9; ++i)
        eval(f.form, "addHeader()");
    EXPECT_EQ(eval(f.form, "headers.length").toInt(), 8);
    for (int i = 0; i < 9; ++i)
        eval(f.form, "removeHeader(0)");
    EXPECT_EQ(eval(f.form, "headers.length").toInt(), 1) << "at least one row";
}

TEST_F(UrlForm, TargetIsAddedThroughTheDebouncedNameCheckAndSelected)
{
    HostedForm f = openForm();
    ASSERT_TRUE(f.form);
    EXPECT_FALSE(f.form->property("isFormValid").toBool());
    eval(f.form, "openAdd()");
    // The panel works on a target of its own, so the selection behind it is locked until the panel
    // closes.
    EXPECT_FALSE(child(f.form, "targetBox")->property("enabled").toBool()) << "closed while the panel is open";
    eval(f.form, "pName = 'Door'");
    eval(f.form, "pName = 'Door bell'");
    // Scheme and path with capitals are accepted. Changing the URL does not start another name
    // check.
    eval(f.form, "pUrl = 'HTTPS://127.0.0.1:8443/Ring?x=1'");
    EXPECT_EQ(f.form->property("urlError").toString(), "");
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("nameConfirmed").toBool(); }, 15000));
    const QJsonArray checks = cfgtest::recorded(*g_sim, "nvr1", "/cfg/CheckCustomActionURLName");
    ASSERT_EQ(checks.size(), 1) << "one check, for the final name";
    EXPECT_TRUE(checks[0].toObject().value("query").toString().contains("name=Door%20bell"));
    // The checks are numbered, and an answer is matched to its request by this id. The expected
    // numbers 1 and 3 in this test depend on no other check being sent in between.
    EXPECT_EQ(f.form->property("checkRequestId").toString(), "url-inline-name-check-1");
    EXPECT_TRUE(f.form->property("confirmEnabled").toBool());
    eval(f.form, "confirmPanel()");
    // A valid form means that the whole chain is done: the target was created, the list fetched
    // again and the new target selected in it.
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("isFormValid").toBool(); }, 15000));
    EXPECT_FALSE(f.form->property("panelOpen").toBool());
    const QVariantMap d = eval(f.form, "getFormData()").toMap();
    EXPECT_EQ(d.value("targetname"), "Door bell");
    EXPECT_EQ(d.value("method"), "GET");
    EXPECT_EQ(d.value("target_guid").toString().size(), 32);

    // A taken name, a stale answer and URLs that are refused.
    eval(f.form, "openAdd()");
    eval(f.form, "pName = 'Door bell'");
    // Both conditions are needed: during the delay before a check is sent none is running either,
    // so the first condition alone could be true before the second request has gone out.
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("nameCheckRunning").toBool() && nameChecks() == 2; }, 15000));
    EXPECT_EQ(f.form->property("nameError").toString(), "The specified name already exists.");
    // The server takes its time over the next check, so that an earlier
    // request's answer can arrive while it runs.
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "slow"}, {"delay", 2.0},
                                             {"path", "/orvpro/cfg/CheckCustomActionURLName"}, {"count", 1}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    eval(f.form, "pName = 'Gate'");
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("checkRequestId").toString() == "url-inline-name-check-3"; },
                                 5000));
    ASSERT_TRUE(f.form->property("nameCheckRunning").toBool());
    // Emits the data service's signal by hand with the id of check 2 while check 3 is still
    // waiting on the slowed server. Without the comparison of ids, this answer would settle the
    // name Gate before the server has judged it.
    QMetaObject::invokeMethod(ds(), "urlConfigNameChecked", Q_ARG(QString, "url-inline-name-check-2"), Q_ARG(bool, true),
                              Q_ARG(bool, false));
    EXPECT_FALSE(f.form->property("nameConfirmed").toBool()) << "an earlier request's answer is dropped";
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("nameConfirmed").toBool(); }, 15000));
    // Refused are a URL without a host, one with another scheme, one with a single slash and one
    // with a blank in the host.
    for (const char* bad : {"https://", "ftp://127.0.0.1/", "http:/x", "http://a b"}) {
        f.form->setProperty("pUrl", QString::fromLatin1(bad));
        EXPECT_EQ(f.form->property("urlError").toString(), "the parameter is invalid") << bad;
    }
    f.form->setProperty("pUrl", "");
    EXPECT_EQ(f.form->property("urlError").toString(), "The value cannot be empty.");
    // Basic authentication needs both.
    f.form->setProperty("pUrl", "http://127.0.0.1:9/");
    f.form->setProperty("pAuth", "basic");
    // The user is set and the password left empty. The confirm button is disabled then, but
    // confirmPanel is called all the same and has to report the gap itself.
    f.form->setProperty("pUser", "u");
    EXPECT_FALSE(f.form->property("confirmEnabled").toBool());
    eval(f.form, "confirmPanel()");
    EXPECT_EQ(f.form->property("panelError").toString(), "The value cannot be empty.");
}

TEST_F(UrlForm, EditAsksWhenTheTargetIsUsedAndKeepsTheUntouchedPassword)
{
    const QString guid = addTarget("Bell", "http://127.0.0.1:9/b", "POST");
    g_sim->control("POST", "/event-rules",
                   QJsonDocument(QJsonObject{{"rules", QJsonArray{QJsonObject{
                                     {"channel", "00000000000000000000000000000001"}, {"event", 1}, {"name", "Ring"},
                                     {"url_targets", QJsonArray{QJsonObject{{"guid", guid}, {"action_id", "a1"}}}}}}}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    HostedForm f = openForm({{"target_guid", guid}});
    ASSERT_TRUE(f.form && f.form->property("isFormValid").toBool());
    // The panel does not open at once: the target's stored details, the password among them, are
    // fetched first, hence the wait.
    eval(f.form, "editTarget()");
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("panelOpen").toBool(); }, 15000));
    EXPECT_EQ(f.form->property("panelMode").toString(), "edit");
    EXPECT_EQ(f.form->property("pPassword").toString(), "secret");
    EXPECT_TRUE(f.form->property("nameConfirmed").toBool()) << "the starting name";
    // The name is changed and restored before the delay of the name check has passed. The starting
    // name needs no confirmation by the server, so no request goes out and the edit can be
    // confirmed straight away.
    eval(f.form, "pName = 'Bell 2'");
    eval(f.form, "pName = 'Bell'");
    EXPECT_TRUE(f.form->property("nameConfirmed").toBool()) << "typed back: no request";
    EXPECT_EQ(nameChecks(), 0);
    f.form->setProperty("pUrl", "http://127.0.0.1:9/b2");
    // Because a rule refers to this target, the confirmation opens a question first; the change is
    // written once that question is accepted.
    eval(f.form, "confirmPanel()");
    QObject* question = child(f.form, "urlEditTargetQuestion");
    ASSERT_TRUE(orvtest::waitFor([&] { return question->property("visible").toBool(); }, 15000));
    EXPECT_EQ(question->property("title").toString(), "Edit Target");
    QMetaObject::invokeMethod(question, "doAccept");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("panelOpen").toBool(); }, 15000));
    // Reads the target back from the server, so the check does not rest on the form's own copy.
    // The second argument of the signal carries the target's values.
    const QJsonObject stored = cfgtest::awaitSignal(&ZoltDataService::urlConfigFetched, [&] { ds()->fetchUrlConfig(guid); })
                                   .value(1)
                                   .toJsonObject();
    EXPECT_EQ(stored.value("url").toString(), "http://127.0.0.1:9/b2");
    EXPECT_EQ(stored.value("password").toString(), "secret") << "untouched password kept";

    // Delete: blocked while the rule uses it, then allowed.
    ASSERT_TRUE(orvtest::waitFor([&] { return f.form->property("targetButtonsEnabled").toBool(); }, 15000))
        << eval(f.form, "targetIndex + ' ' + panelOpen + ' ' + targetGuid + ' ' + targetRows.length").toString().toStdString();
    eval(f.form, "deleteTarget()");
    QObject* confirm = nullptr;
    // The lambda assigns the dialog while it polls, so the pointer is set when the wait succeeds.
    // The same pattern is used for the other guard dialogs.
    ASSERT_TRUE(orvtest::waitFor([&] { return (confirm = currentDialog(f.form, "urlDeleteConfirm")) != nullptr; }, 5000));
    QMetaObject::invokeMethod(confirm, "doAccept");
    QObject* blocked = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] { return (blocked = currentDialog(f.form, "urlDeleteBlocked")) != nullptr; }, 15000));
    // The blocking dialog appears after the delete was confirmed by the user, so the record is
    // checked to show that no delete was sent before the rule was noticed.
    EXPECT_TRUE(cfgtest::recorded(*g_sim, "nvr1", "/cfg/CustomActionURL").last().toObject().value("method") != "DELETE");
    // The rule is removed on the server without telling the form. The second attempt succeeds only
    // if the form looks up the rules again and does not reuse its earlier finding.
    g_sim->control("DELETE", "/event-rules");
    QMetaObject::invokeMethod(blocked, "close");
    QPointer<QObject> gone(blocked);
    ASSERT_TRUE(orvtest::waitFor([&] { return gone.isNull(); }, 5000)) << "destroyed once hidden";
    eval(f.form, "deleteTarget()");
    ASSERT_TRUE(orvtest::waitFor([&] { return (confirm = currentDialog(f.form, "urlDeleteConfirm")) != nullptr; }, 5000));
    QMetaObject::invokeMethod(confirm, "doAccept");
    // An empty list alone is not enough: the form still has to settle its selection after the
    // refresh, and the data read below depend on that.
    ASSERT_TRUE(orvtest::waitFor([&] { return eval(f.form, "targetRows.length").toInt() == 0 &&
                                              !f.form->property("selectFirstAfterRefresh").toBool(); }, 15000));
    EXPECT_EQ(eval(f.form, "getFormData().target_guid").toString(), "");
    EXPECT_FALSE(f.form->property("isFormValid").toBool());
}

TEST_F(UrlForm, TestCallReachesALoopbackListenerWithTheRowsAndTheBody)
{
    // Listens on a port of its own on this machine, so what arrives is what the server really
    // sent, not what the form meant to send.
    cfgtest::Target listener;
    ASSERT_GT(listener.port(), 0);
    const QString post = addTarget("Hook", QStringLiteral("http://127.0.0.1:%1/hook").arg(listener.port()), "POST");
    HostedForm f = openForm({{"target_guid", post}, {"headers_num", "2"}, {"key0", "X-Key"}, {"val0", "v 1"},
                             {"key1", "X-Two"}, {"val1", "2"}, {"content_type", "application/json"},
                             {"body", "{\"a\":\"<b>&'\"}"}});
    ASSERT_TRUE(f.form && f.form->property("bodyEnabled").toBool());
    eval(f.form, "runTest()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !f.form->property("testRunning").toBool(); }, 15000));
    EXPECT_EQ(f.form->property("testResult").toInt(), 0) << f.form->property("testMessage").toString().toStdString();
    ASSERT_EQ(listener.seen.size(), 1);
    const cfgtest::Target::Seen& seen = listener.seen[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/hook");
    EXPECT_EQ(seen.key, "v 1");
    // The name was given as X-Two; the listener keeps header names in lower case, so the
    // comparison uses that spelling.
    EXPECT_TRUE(seen.headers.contains(QPair<QByteArray, QByteArray>("x-two", "2")));
    EXPECT_EQ(seen.body, "{\"a\":\"<b>&'\"}");
    // The action itself carries no credentials. They belong to the target, and the server adds
    // them to the call as basic authentication.
    EXPECT_EQ(seen.authorization, "Basic " + QByteArray("user:secret").toBase64());
    const QJsonObject sent = targetsState().value("tests").toArray().last().toObject().value("params").toObject();
    // The form data for the wizard hold this count as text, but the test call sends it as a
    // number, so the two maps must not be exchanged for each other.
    EXPECT_EQ(sent.value("headers_num"), QJsonValue(2)) << "a number";
    EXPECT_EQ(sent.value("content_type"), "application/json");

    // A GET target: no body keys in the map.
    const QString get = addTarget("Poll", QStringLiteral("http://127.0.0.1:%1/poll").arg(listener.port()), "GET");
    // A body is saved with the action although the method allows none. The test call leaves out
    // the body together with its type keys and does not send them empty.
    HostedForm g = openForm({{"target_guid", get}, {"body", "ignored"}});
    eval(g.form, "runTest()");
    ASSERT_TRUE(orvtest::waitFor([&] { return !g.form->property("testRunning").toBool(); }, 15000));
    const QJsonObject getSent = targetsState().value("tests").toArray().last().toObject().value("params").toObject();
    EXPECT_FALSE(getSent.contains("body"));
    EXPECT_FALSE(getSent.contains("bodytype"));
    EXPECT_FALSE(getSent.contains("content_type"));
}


// ---- Gmail sign-in through the simulator's broker (web engine) ----

class GmailSignIn : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/faults");
        // The broker is the simulator's own origin; the client's id and
        // scopes are deployment settings.
        setRuleInfo({{"cloud_url", QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort())}});
        // The settings are written to disk when this object is destroyed at the end of SetUp, so
        // they are in the file before a test opens its first form.
        QSettings ini(GlobalData::instance()->dataDirPath() + "/app.ini", QSettings::IniFormat);
        ini.setValue("EventRuleForms/oauthAppId", "SIMAPP0123456789ABCDEFGH");
        ini.setValue("EventRuleForms/oauthMailScope", "https://mail.example/");
        ini.setValue("EventRuleForms/oauthEmailScope", "email");
    }
    // Fields are added to those set earlier, so the broker address from SetUp stays in force when
    // a test later changes a switch. For the same reason a switch stays set until it is
    // overwritten or the configuration is reset.
    static void setRuleInfo(const QJsonObject& fields)
    {
        g_sim->control("POST", "/config-rest",
                       QJsonDocument(QJsonObject{{"server", "nvr1"}, {"ruleinfo", fields}}).toJson(QJsonDocument::Compact).toStdString());
    }
    // Starts the sign-in of a Gmail form and waits for the popup's outcome:
    // "ok" or the popup's failure text.
    static QString signIn(HostedForm& f, int timeoutMs = 300000, const std::function<void(QObject*)>& whileOpen = {})
    {
        // Set before the sign-in starts, as the popup gets its time limit from the form. The
        // default is far longer than the 30 seconds waited below, so the popup's own time-out
        // shows up just in tests that shorten it.
        f.form->setProperty("oauthTimeoutMs", timeoutMs);
        eval(f.form, "signIn()");
        QObject* dlg = nullptr;
        if (!orvtest::waitFor([&] { return (dlg = eval(f.form, "oauthDialog").value<QObject*>()) != nullptr; }, 15000)) {
            ADD_FAILURE() << "no popup; unavailable=" << f.form->property("oauthUnavailable").toBool();
            return {};
        }
        // Attached as soon as the popup is found, before the event loop runs again, so its outcome
        // cannot slip by unnoticed.
        QSignalSpy done(dlg, SIGNAL(oauthCompleted(QString, QString)));
        QSignalSpy failed(dlg, SIGNAL(oauthFailed(QString)));
        EXPECT_TRUE(eval(dlg, "signInAddress").toString().startsWith(
            QStringLiteral("http://127.0.0.1:%1/oauth2/connect?app_id=SIMAPP0123456789ABCDEFGH&provider=gmail&scope=")
                .arg(g_sim->httpPort())));
        if (whileOpen)
            whileOpen(dlg);
        if (!orvtest::waitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, 30000))
            return "nothing";
        // After closing, the popup is released and its pointer must not be used. The spies hold
        // copies of the arguments, so the outcome can still be read.
        EXPECT_TRUE(orvtest::waitFor([&] { return eval(f.form, "oauthDialog === null").toBool(); }, 5000))
            << "released once closed";
        return done.isEmpty() ? failed.first().value(0).toString() : QStringLiteral("ok");
    }
};

TEST_F(GmailSignIn, TheCallbackPagesCookiesEndTheSignIn)
{
    HostedForm f = hostForm("email", {{"default_server", "gmail"}, {"smtp_receiver", "a@x.org"}});
    ASSERT_TRUE(f.form);
    ASSERT_EQ(signIn(f), "ok");
    EXPECT_EQ(f.form->property("token").toString(), "ya29.sim-token");
    EXPECT_EQ(f.form->property("sender").toString(), "operator@gmail.example");
    EXPECT_EQ(eval(f.form, "getFormData().smtp_user_name").toString(), "operator@gmail.example");
    EXPECT_TRUE(f.form->property("isFormValid").toBool());
    EXPECT_EQ(child(f.form, "signInButton")->property("text").toString(), "Change account");

    // The server now sends its cookies under other names. A new form is used so that the result
    // cannot come from the token of the first one.
    setRuleInfo({{"oauth", "mail_names"}});
    HostedForm daros = hostForm("email", {{"default_server", "gmail"}});
    EXPECT_EQ(signIn(daros), "ok") << "the other server's cookie names";
}

TEST_F(GmailSignIn, EveryOtherEndShowsTheFailure)
{
    // The outcome is the popup's own text, which differs by cause. The form shows one general
    // message for the four cases, checked at the end of the loop, and must not keep a partial
    // token.
    struct Case {
        const char* what;
        QJsonObject switches;
        int timeoutMs;
        bool close;
        const char* outcome;
    } cases[] = {
        {"address only", {{"oauth", "address_only"}}, 300000, false, "Authentication failed: incomplete credentials."},
        {"no cookies", {{"oauth", "none"}}, 300000, false, "Authentication failed: no cookies received."},
        {"time-out", {{"oauth_broker", "stall"}}, 1500, false, "Authentication timed out. Please try again."},
        {"close button", {{"oauth_broker", "stall"}}, 300000, true, "Authentication cancelled by user."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the switches back to their normal values first, because they outlast a turn of the
        // loop: without this, "no cookies" from the second case would still be set in the third.
        setRuleInfo(QJsonObject{{"oauth", "both"}, {"oauth_broker", "redirect"}});
        setRuleInfo(c.switches);
        HostedForm f = hostForm("email", {{"default_server", "gmail"}});
        ASSERT_TRUE(f.form);
        const QString outcome = signIn(f, c.timeoutMs, [&](QObject* dlg) {
            if (c.close) {
                // Lets the popup show and start loading, so the cancel hits a sign-in under way.
                // The stalled broker makes sure that it has not ended by itself in the meantime.
                orvtest::pump(500);
                QObject* closeArea = findNamed(dlg, "closeButtonArea");
                ASSERT_TRUE(closeArea);
                EXPECT_EQ(eval(closeArea, "ToolTip.text").toString(), "Close");
                QMetaObject::invokeMethod(dlg, "cancelByUser");
            }
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(f.form->property("token").toString(), "");
        EXPECT_EQ(f.form->property("signInError").toString(), "Sign in failed. Please try again.");
        EXPECT_TRUE(child(f.form, "signInError")->property("visible").toBool());
    }
}


// Certificate-error messages of the web pages, kept beside the usual output.
QtMessageHandler g_previousHandler = nullptr;
// Guards the list below: a message handler can be called from whichever thread logs, and the web
// engine runs several.
QMutex g_rejectionsMutex;
QStringList g_rejections;

// Keeps the refusals and passes the message on, refusals included, so the normal log stays
// complete. The lock ends before the message is forwarded, so the earlier handler does not run
// under it.
void keepRejections(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("web page certificate rejected:"))) {
        QMutexLocker lock(&g_rejectionsMutex);
        g_rejections << text;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// The simulator's certificate, which the web engine does not trust, is
// accepted only on a page of the recording server's own origin and only once
// it is pinned for that host and port: a page of another origin is refused
// even when its host and port carry the pin.
TEST_F(GmailSignIn, TheServersCertificateIsAcceptedOnlyWhenPinned)
{
    // The same machine with another scheme and port is another origin. The pages load from the
    // first address in the three cases; which of the two is named as the server's origin decides
    // whether a pin counts.
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(g_sim->httpsPort());
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(g_sim->httpPort());
    const QString leaf = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson()))
                             .object()
                             .value("state")
                             .toString() +
                         "/tls/server.pem";
    g_previousHandler = qInstallMessageHandler(keepRejections);
    // Restores the earlier handler even when a failed assertion leaves the test early; otherwise
    // later tests would keep feeding the list.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    struct Case {
        const char* what;
        bool pinFirst;
        QString serverOrigin; // the pages load from the HTTPS origin
        bool accepted;
        const char* why; // the logged reason of a refusal
    } cases[] = {
        {"not pinned", false, tls, false, "- untrusted certificate rejected (not pinned for this host and port)"},
        // The pin made here stays for the last case.
        {"another origin, pinned", true, plain, false, "- not the page's own origin"},
        {"pinned", false, tls, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pinFirst) {
            // Uses the client's own database connection, so the pin lands where the running client
            // looks for it. The pin is for this host and port.
            ASSERT_TRUE(CertificatePinStore(QString::fromLatin1(LocalDatabase::kConnectionName))
                            .pinFromCertificateFile(QStringLiteral("127.0.0.1"), g_sim->httpsPort(), leaf));
        }
        {
            QMutexLocker lock(&g_rejectionsMutex);
            g_rejections.clear();
        }
        HostedForm f = hostForm("email", {{"default_server", "gmail"}});
        ASSERT_TRUE(f.form);
        // The popup is made without starting a sign-in, because signIn would choose the addresses
        // itself. Here the page address and the server's origin are passed separately, which the
        // second case needs.
        QObject* dlg = eval(f.form, "ensureOAuthDialog()").value<QObject*>();
        ASSERT_TRUE(dlg);
        // A refused certificate stops the page without ending the sign-in, so such a case ends by
        // the time-out. Four seconds keeps that short and still leaves time for the accepted case
        // to finish.
        dlg->setProperty("timeoutMs", 4000);
        QSignalSpy done(dlg, SIGNAL(oauthCompleted(QString, QString)));
        QSignalSpy failed(dlg, SIGNAL(oauthFailed(QString)));
        QMetaObject::invokeMethod(dlg, "startOAuth", Q_ARG(QVariant, tls), Q_ARG(QVariant, c.serverOrigin),
                                  Q_ARG(QVariant, ds()->getSessionId()));
        ASSERT_TRUE(orvtest::waitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, 30000));
        QMutexLocker lock(&g_rejectionsMutex);
        if (c.accepted) {
            EXPECT_EQ(done.size(), 1) << failed.value(0).value(0).toString().toStdString();
            EXPECT_TRUE(g_rejections.isEmpty()) << g_rejections.join('\n').toStdString();
        } else {
            // The popup reports just the time-out; the logged message is what tells the reason
            // apart, so both are checked.
            EXPECT_EQ(failed.value(0).value(0).toString(), "Authentication timed out. Please try again.")
                << "the refused certificate stopped the pages";
            ASSERT_FALSE(g_rejections.isEmpty()) << "the refusal is logged";
            EXPECT_TRUE(g_rejections.first().endsWith(QLatin1String(c.why))) << g_rejections.first().toStdString();
            // The refused page is named, the session id of its callback
            // address masked.
            const QString sid = ds()->getSessionId();
            EXPECT_TRUE(g_rejections.first().contains(tls + "/oauth2/connect?")) << g_rejections.first().toStdString();
            EXPECT_TRUE(g_rejections.first().contains("&sid=***")) << g_rejections.first().toStdString();
            // An empty id has to be left out, since a text contains the empty string and the check
            // would then fail for no reason.
            if (!sid.isEmpty()) {
                EXPECT_FALSE(g_rejections.first().contains(sid)) << "the session id stays out of the log";
            }
        }
    }
}

} // namespace

// The web engine has to be set up before the application object is created, so that call comes
// first and runPanelTests, which takes over the rest of the run, comes last.
int main(int argc, char** argv)
{
    // The mail form's sign-in popup runs the web engine.
    orvtest::startWebEngineForTests();
    orvtest::PanelSession session;
    session.name = "serverconfig_actionforms_test";
    session.scenario = "demo";
    // The tests start when the client knows the demo server's four cameras. The mail form's camera
    // list is checked against these four, so starting earlier would make that test depend on
    // timing.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
