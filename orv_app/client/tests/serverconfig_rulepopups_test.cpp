// The rule editor's Event URL form and the media viewer tag, offscreen, with
// the data service signed in to the simulator's demo server: the form keeps
// an edited event's saved token until Refresh, builds the trigger addresses
// from the server's answer (TLS ports, the first kind that has a host) and
// refuses bad names and tokens; the tag reads the viewer's status, treats a
// missing endpoint and a silent server as errors, and asks nothing on the
// appliance that has the viewer built in.
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>

namespace {

using namespace paneltest;

// Parses the simulator's whole control answer and hands back only the part kept for server nvr1.
// Text that doesn't parse, or an answer without nvr1, becomes an empty object, so the chained
// lookups in the callers end in empty arrays and strings instead of failing here.
QJsonObject controlGet(const char* group)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", group)))
        .object()
        .value("nvr1")
        .toObject();
}

// The simulator's reply to the POST is not looked at here; whether the body took effect shows only
// in what the client does next.
void controlPost(const char* group, const QJsonObject& body)
{
    g_sim->control("POST", group, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Wraps the fields in the ruleinfo/event_url nesting of the control body. A form already open
// learns of them only when it asks the server again, so tests call this before openForm or before
// refresh.
void setEventUrl(const QJsonObject& fields)
{
    controlPost("/config-rest", {{"server", "nvr1"}, {"ruleinfo", QJsonObject{{"event_url", fields}}}});
}

// The tokens the server handed out, oldest first.
QStringList handedTokens()
{
    // Because the list grows with the requests the server answered with a token, tests also use
    // its length as a request counter.
    QStringList out;
    for (const QJsonValue& v : controlGet("/config-rest").value("ruleinfo").toObject().value("tokens").toArray())
        out << v.toString();
    return out;
}

QVariant eval(QObject* o, const QString& expression)
{
    return orvtest::evalIn(o, expression);
}

// A document of the rule editor made in `context` (the engine's root
// context when null), owned by the caller.
std::unique_ptr<QObject> makeDocument(const char* name, const QString& body = {}, QQmlContext* context = nullptr,
                                      const std::function<void(QObject*)>& beforeCompletion = {})
{
    // The component may be local: the object it creates doesn't depend on it and lives on in the
    // returned pointer. On a failed load that pointer is null and the error text is reported, so
    // callers check it before use.
    QQmlComponent component(g_program.engine());
    component.setData(QStringLiteral("import QtQuick\nimport \"qrc:/dialog/eventrule\"\n%1 { %2 }\n")
                          .arg(QLatin1String(name), body)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/rulepopups_%1.qml").arg(QLatin1String(name))));
    QObject* o = component.beginCreate(context ? context : g_program.engine()->rootContext());
    EXPECT_TRUE(o) << component.errorString().toStdString();
    if (o && beforeCompletion)
        beforeCompletion(o);
    component.completeCreate();
    return std::unique_ptr<QObject>(o);
}

// The documents' own requests go through the client's network factory, as
// in the program.
class NetworkFactory : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The engine creates its network access manager when a document first needs one, so the
        // factory has to be in place before any test opens a form or a tag. A global environment
        // is set up ahead of the first test.
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
};
// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const kFactory = ::testing::AddGlobalTestEnvironment(new NetworkFactory);

// Opens the Event URL form against a freshly reset simulator. The tests change the server's answer
// through the control calls above, then read the form's properties to see what it made of it.
class EventUrlForm : public ::testing::Test {
protected:
    // As a member it spans SetUp, the test body and TearDown, so the forms a test holds in local
    // variables are gone before it is.
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        // The token list must start empty: the first test counts exactly one token after opening a
        // form, and a token left by an earlier test would break that.
        g_sim->control("DELETE", "/config-rest");
        g_sim->control("DELETE", "/faults");
    }
    // The form as the wizard's form host makes it: saved values handed over
    // before the first turn of the event loop; loaded once the first answer
    // arrived.
    std::unique_ptr<QObject> openForm(const QVariantMap& saved = {})
    {
        // An empty map stands for a new event and skips setFormData altogether. Otherwise the call
        // lands before waitFor first runs the event loop, so the saved token is in place when the
        // server's answer arrives.
        auto form = makeDocument("EventRuleEventFormURL");
        if (form && !saved.isEmpty())
            QMetaObject::invokeMethod(form.get(), "setFormData", Q_ARG(QVariant, saved));
        // EXPECT is used because the function returns a value, which rules out ASSERT. A form that
        // failed to load comes back null, hence the ASSERT_TRUE(form) in the tests.
        EXPECT_TRUE(form && orvtest::waitFor([&] { return !form->property("loading").toBool(); }, 15000));
        return form;
    }
    static QStringList addresses(QObject* form) { return form->property("triggerAddresses").toStringList(); }
    // True only if refreshing ended within 15 seconds and exactly one more token was handed out.
    // The count catches a refresh that ended without reaching the server, and one that asked
    // twice.
    static bool refresh(QObject* form)
    {
        const int before = handedTokens().size();
        eval(form, "refresh()");
        return orvtest::waitFor([&] { return !form->property("refreshing").toBool(); }, 15000) &&
               handedTokens().size() == before + 1;
    }
};

TEST_F(EventUrlForm, EditedEventKeepsItsSavedTokenUntilRefresh)
{
    auto form = openForm({{"externalEventName", "Back door"}, {"externalEventToken", "SavedToken123"}});
    ASSERT_TRUE(form);
    // The form asks the server even when it has a saved token, since the host addresses come from
    // the same answer; the token in that answer is then left unused.
    ASSERT_EQ(handedTokens().size(), 1) << "one request on opening";
    EXPECT_EQ(form->property("token").toString(), "SavedToken123");
    EXPECT_TRUE(form->property("isFormValid").toBool());
    // The simulator's LAN addresses, plain HTTP on port 80, the name's inner
    // space encoded.
    EXPECT_EQ(addresses(form.get()),
              (QStringList{"http://127.0.0.1:80/orvpro/apis/logical_input.cgi?token=SavedToken123&name=Back%20door",
                           "http://192.168.0.10:80/orvpro/apis/logical_input.cgi?token=SavedToken123&name=Back%20door"}));
    EXPECT_EQ(eval(form.get(), "getFormData()").toMap(),
              (QVariantMap{{"externalEventName", "Back door"}, {"externalEventToken", "SavedToken123"}}));

    // Created after the form has loaded, so only signals caused by the refresh are counted. The
    // string form of SIGNAL is needed because the signal is declared in QML and has no C++ member
    // to point at.
    QSignalSpy formChanged(form.get(), SIGNAL(formDataChanged()));
    ASSERT_TRUE(refresh(form.get()));
    const QString fresh = handedTokens().last();
    EXPECT_EQ(form->property("token").toString(), fresh) << "Refresh takes the server's token";
    // At least one signal is asked for, not an exact number, as the token and the rest of the
    // answer may each report a change.
    EXPECT_GE(formChanged.count(), 1);
    EXPECT_TRUE(addresses(form.get()).value(0).contains("token=" + fresh));
}

// Opens two forms without saved values: one gets a normal answer, the other a queued refusal. Both
// end loading, but only the first has a token.
TEST_F(EventUrlForm, NewEventTakesTheServersTokenAndAFailedAnswerLeavesItEmpty)
{
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->property("token").toString(), handedTokens().value(0));
    EXPECT_EQ(form->property("nameError").toString(), "The value cannot be empty.");
    // The server's token alone is not enough: the empty name keeps the form invalid.
    EXPECT_FALSE(form->property("isFormValid").toBool());

    // Queued only after the first form has had its answer, so the refusal goes to the request of
    // the second form.
    cfgtest::queueReply(*g_sim, "nvr1", "/apis/logical_input.cgi", QJsonObject{{"success", false}, {"msg", "busy"}});
    auto failed = openForm();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->property("token").toString(), "");
    EXPECT_EQ(failed->property("tokenError").toString(), "The value cannot be empty.");
    // Without a token no address is offered at all, rather than one with an empty token parameter.
    EXPECT_TRUE(addresses(failed.get()).isEmpty());
    EXPECT_FALSE(failed->findChild<QObject*>("loadingText")->property("visible").toBool()) << "loading ended";
}

TEST_F(EventUrlForm, ForcedTlsAndTheFirstKindWithAHost)
{
    // With an empty LAN list kind 0 has no host, which leaves WAN (1) and cloud (2). Forced TLS
    // makes the addresses use https with sslPort 443 although port 80 is given as well.
    setEventUrl({{"forceSSL", 1}, {"sslPort", 443}, {"port", 80}, {"local_ip_list", QJsonArray{}}});
    auto form = openForm({{"externalEventName", "Gate"}, {"externalEventToken", "Token1234"}});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->property("kindEnabled").toList(), (QVariantList{false, true, true}));
    EXPECT_EQ(form->property("addressKind").toInt(), 1) << "no LAN address: WAN first";
    EXPECT_EQ(addresses(form.get()),
              QStringList{"https://203.0.113.7:443/orvpro/apis/logical_input.cgi?token=Token1234&name=Gate"});
    // A disabled kind cannot be picked; the cloud kind can.
    form->setProperty("addressKind", 1);
    QObject* box = form->findChild<QObject*>("addressKindBox");
    ASSERT_TRUE(box);
    // Goes through the box's own choose function, as a user's pick would, because that is where a
    // disabled kind is turned down. The selection stays at 1.
    QMetaObject::invokeMethod(box, "choose", Q_ARG(QVariant, 0));
    EXPECT_EQ(form->property("addressKind").toInt(), 1);
    QMetaObject::invokeMethod(box, "choose", Q_ARG(QVariant, 2));
    EXPECT_EQ(addresses(form.get()),
              QStringList{"https://nvr1.ddns.invalid:443/orvpro/apis/logical_input.cgi?token=Token1234&name=Gate"});

    // The cloud host goes away: the selection falls back to the first kind
    // left; the edited token stays on a later answer that is no refresh.
    setEventUrl({{"ddns_hn", ""}, {"forceSSL", 0}, {"local_ip_list", QJsonArray{"10.1.2.3"}}});
    ASSERT_TRUE(refresh(form.get()));
    EXPECT_EQ(form->property("addressKind").toInt(), 0);
    EXPECT_TRUE(addresses(form.get()).value(0).startsWith("http://10.1.2.3:80/orvpro/"));
}

// Runs both input rules through tables of values and messages. The form opens with a valid name
// and token, so each table changes one field only.
TEST_F(EventUrlForm, NamesAndTokensThatAreRefused)
{
    auto form = openForm({{"externalEventName", "Gate"}, {"externalEventToken", "Token1234"}});
    ASSERT_TRUE(form);
    const struct {
        const char* name;
        const char* message;
    } names[] = {{"", "The value cannot be empty."},
                 {"50%", "Contains invalid characters"},
                 {"a/b", "Contains invalid characters"},
                 {"say \"hi\"", "Contains invalid characters"},
                 {"x`y", "Contains invalid characters"},
                 {" Gate", "Leading and trailing spaces are not allowed"},
                 {"Gate ", "Leading and trailing spaces are not allowed"},
                 {"Front gate (east)", ""}};
    // The token stays valid throughout this loop, so isFormValid depends on the name alone: it
    // must be true exactly where the expected message is empty. Inner spaces and parentheses pass,
    // as the last row shows.
    for (const auto& c : names) {
        form->setProperty("sourceName", QString::fromUtf8(c.name));
        EXPECT_EQ(form->property("nameError").toString(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(form->property("isFormValid").toBool(), *c.message == 0) << c.name;
    }
    // The lengths sit on the limits: Abc1234 has 7 characters and is refused, Abcd1234 has 8 and
    // passes, and so does a token of 32. The accented letter shows that alphanumeric means ASCII
    // letters and digits only.
    const struct {
        QString token;
        const char* message;
    } tokens[] = {{"", "The value cannot be empty."},
                  {"Abc1234", "Token length must be 8-32 characters"},
                  {"Abcd1234", ""},
                  {QString(32, 'z'), ""},
                  {"Abcd-1234", "Token must be alphanumeric"},
                  {"Abcd\u00e91234", "Token must be alphanumeric"}};
    for (const auto& c : tokens) {
        form->setProperty("token", c.token);
        EXPECT_EQ(form->property("tokenError").toString(), QString::fromUtf8(c.message)) << c.token.toStdString();
    }
    // The input stops at 32 characters.
    QObject* field = form->findChild<QObject*>("tokenField");
    ASSERT_TRUE(field);
    // Typed through the field, 33 characters are cut to 32 before they reach the token, so the
    // length error never appears on this path.
    field->setProperty("text", QString(33, 'q'));
    EXPECT_EQ(form->property("token").toString(), QString(32, 'q'));
    EXPECT_EQ(form->property("tokenError").toString(), "");
}

// Shows the media viewer tag against an answer chosen with setViewer. Tests wait for
// statusResolved, which turns true on success and on error alike, and count the status requests
// the simulator logged.
class MediaViewerTag : public ::testing::Test {
protected:
    QmlWarnings qmlWarnings;
    void SetUp() override
    {
        g_sim->control("DELETE", "/camera-config");
        g_sim->control("DELETE", "/faults");
    }
    // An object becomes the viewer's status answer, while null makes the endpoint missing, which
    // the tag has to report as an error.
    static void setViewer(const QJsonValue& cmv) { controlPost("/camera-config", {{"server", "nvr1"}, {"cmv", cmv}}); }
    // Counts logged requests by path, adding the comparison's result as 0 or 1, so other requests
    // made to the same server don't disturb the number.
    static int statusRequests()
    {
        int n = 0;
        for (const QJsonValue& v : controlGet("/camera-config").value("requests").toArray())
            n += v.toObject().value("path").toString() == "/apis/cmv_info.cgi";
        return n;
    }
    static bool resolved(QObject* tag, int ms = 15000)
    {
        return orvtest::waitFor([&] { return tag->property("statusResolved").toBool(); }, ms);
    }
    // Gives an empty string for a missing or hidden text, so a comparison with "" checks that the
    // user sees nothing, whatever the text property still holds.
    static QString shown(QObject* tag, const char* child)
    {
        QObject* t = tag->findChild<QObject*>(QLatin1String(child));
        return t && t->property("visible").toBool() ? t->property("text").toString() : QString();
    }
};

TEST_F(MediaViewerTag, ActivatedViewerIsNamedByTheServer)
{
    setViewer(QJsonObject{{"activated", true}, {"name", "Kestrel Media Viewer Pro"}, {"id", "KMVPro"}});
    auto tag = makeDocument("CmvTag");
    ASSERT_TRUE(tag && resolved(tag.get()));
    EXPECT_TRUE(tag->property("activated").toBool());
    EXPECT_FALSE(tag->property("error").toBool());
    EXPECT_EQ(shown(tag.get(), "statusText"), "Powered by Kestrel Media Viewer Pro.");
    EXPECT_EQ(tag->findChild<QObject*>("cmvIcon")->property("source").toString(), "qrc:/images/ic_cmv_activated.svg");
    EXPECT_EQ(statusRequests(), 1);

    // Deactivated meanwhile: refreshStatus asks again; the defaults return
    // when the server names nothing.
    setViewer(QJsonObject{{"activated", false}});
    QMetaObject::invokeMethod(tag.get(), "refreshStatus");
    // Waiting for statusResolved alone could end at once on the value left from the first answer.
    // The second logged request shows that a new question really went out.
    ASSERT_TRUE(orvtest::waitFor([&] { return statusRequests() == 2 && tag->property("statusResolved").toBool(); }));
    EXPECT_FALSE(tag->property("activated").toBool());
    EXPECT_FALSE(tag->property("error").toBool());
    EXPECT_EQ(shown(tag.get(), "statusText"), "<a href=\"store\">Kestrel Media Viewer</a> required.");
    EXPECT_EQ(shown(tag.get(), "suspendedText"), "");
    // Only the display switch changes here; the deactivated state already known is enough to show
    // the line, without another refreshStatus.
    tag->setProperty("showSuspendedWhenDeactivated", true);
    EXPECT_EQ(shown(tag.get(), "suspendedText"), "Suspended.");
}

TEST_F(MediaViewerTag, MissingEndpointIsAnErrorAndTheStoreLinkStartsAtTheNas)
{
    // The error still counts as resolved, so the wait below ends, and the tag falls back to the
    // same text as for a deactivated viewer.
    setViewer(QJsonValue::Null);
    auto tag = makeDocument("CmvTag");
    ASSERT_TRUE(tag && resolved(tag.get()));
    EXPECT_FALSE(tag->property("activated").toBool());
    EXPECT_TRUE(tag->property("error").toBool());
    EXPECT_EQ(tag->findChild<QObject*>("cmvIcon")->property("source").toString(), "qrc:/images/ic_cmv_required.svg");
    EXPECT_EQ(shown(tag.get(), "statusText"), "<a href=\"store\">Kestrel Media Viewer</a> required.");
    tag->setProperty("hideRequiredMessage", true);
    EXPECT_EQ(shown(tag.get(), "statusText"), "");
    // The login address ends in "/orvpro": the store page is at the NAS's
    // root, the session and the application id encoded.
    ASSERT_TRUE(ds()->url().endsWith("/orvpro")) << ds()->url().toStdString();
    // Cuts the 7 characters of "/orvpro" off the end, which is why the suffix is asserted first:
    // chopped removes characters by number, whatever they are.
    const QString origin = ds()->url().chopped(int(strlen("/orvpro")));
    EXPECT_EQ(eval(tag.get(), "storePageUrl()").toString(),
              origin + "/cgi-bin/main.html?s=" + QUrl::toPercentEncoding(ds()->getSessionId()) + "&a=KestrelMediaViewer");
}

TEST_F(MediaViewerTag, SilentServerEndsInTheErrorStateAfterTenSeconds)
{
    // The delayed answer would say activated. The final check for false therefore proves that the
    // tag gave up by itself and didn't take a late reply.
    setViewer(QJsonObject{{"activated", true}});
    controlPost("/faults", {{"kind", "slow"}, {"delay", 14.0}, {"path", "/orvpro/apis/cmv_info.cgi"}, {"count", 1}});
    QElapsedTimer clock;
    clock.start();
    auto tag = makeDocument("CmvTag");
    ASSERT_TRUE(tag);
    EXPECT_FALSE(tag->property("statusResolved").toBool());
    // The three times belong together: the tag gives up after 10 seconds, this wait allows 13 and
    // the server answers after 14. A resolved status within the wait can't come from the server.
    // The lower bound of 9.5 seconds leaves some room for timer tolerance.
    ASSERT_TRUE(resolved(tag.get(), 13000)) << "still waiting after " << clock.elapsed() << " ms";
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_TRUE(tag->property("error").toBool());
    EXPECT_FALSE(tag->property("activated").toBool());
}

TEST_F(MediaViewerTag, ApplianceHasTheViewerWithoutAsking)
{
    // The appliance's answer in place of this machine's, for the tag alone.
    QQmlComponent flags(g_program.engine());
    flags.setData("import QtQml\nQtObject { readonly property bool isMDX: true }", QUrl("qrc:/rulepopups_mdx.qml"));
    std::unique_ptr<QObject> appliance(flags.create());
    ASSERT_TRUE(appliance) << flags.errorString().toStdString();
    // A child context hides the root's globalData from this tag only and leaves the shared engine
    // unchanged for other tests. The context and the appliance object are declared before the tag,
    // so they are destroyed after it.
    QQmlContext context(g_program.engine()->rootContext());
    context.setContextProperty(QStringLiteral("globalData"), appliance.get());
    // With the endpoint missing, a tag that did ask would end in the error state instead of
    // activated.
    setViewer(QJsonValue::Null);
    auto tag = makeDocument("CmvTag", {}, &context);
    ASSERT_TRUE(tag);
    // Checked without running the event loop, so the state must have been set while the document
    // was being created.
    EXPECT_TRUE(tag->property("statusResolved").toBool()) << "resolved at once";
    EXPECT_TRUE(tag->property("activated").toBool());
    EXPECT_EQ(shown(tag.get(), "statusText"), "Powered by Kestrel Media Viewer.");
    // Gives a request sent late, for example from a timer, time to reach the simulator before the
    // count is taken.
    orvtest::pump(300);
    EXPECT_EQ(statusRequests(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_rulepopups_test";
    session.scenario = "demo";
    // The demo server has four cameras; a full channel table shows that sign-in and the channel
    // list are complete.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
