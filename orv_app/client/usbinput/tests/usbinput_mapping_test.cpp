// The joystick mappings, the game-controller manager's set-up and poll
// failures (through a scripted device layer), the Axis joystick handler (its
// events delivered on a pool thread) and the USB manager's relays.
#include "usbinput/zoltusbmanager.h"
#include "usbinput/zoltwinjoystick.h"

#include "storage/removablevolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <deque>

using orv::platform::InputResult;
using orv::platform::JoystickState;
using P = ZoltPtzControler;

// gtest looks PrintTo up in the namespace of its argument, so it has to be declared beside
// QString, also when Qt is built inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The application object refers to these for as long as it exists, so they must not be locals of
// app().
int argcStub = 1;
char arg0[] = "usbinput_mapping_test";
char* argvStub[] = {arg0, nullptr};
QCoreApplication& app()
{
    // Made once and never deleted, so tests can share it in any order; the Axis test also takes
    // the GUI thread from it.
    static QCoreApplication* a = new QCoreApplication(argcStub, argvStub);
    return *a;
}

QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }
// Gathers log messages for one scope and puts the former handler back at its end. The list is
// shared by the whole file and cleared by each new object, so two of them alive at once would mix
// their messages.
struct CaptureLog {
    CaptureLog()
    {
        captured.clear();
        previous = qInstallMessageHandler(captureMessages);
    }
    ~CaptureLog() { qInstallMessageHandler(previous); }
    bool contains(const QString& text) const
    {
        return std::any_of(captured.begin(), captured.end(), [&](const QString& m) { return m.contains(text); });
    }
    QtMessageHandler previous;
};

// Builds a reading in the units a mapping receives, that is after axes were scaled to -1000..1000.
// Buttons are given by index, and those not listed keep the state's default.
JoystickState reading(int x, int y, int z = 0, std::initializer_list<int> buttons = {})
{
    JoystickState s;
    s.lX = x;
    s.lY = y;
    s.lZ = z;
    // A pressed button has the high bit of its byte set, as in DirectInput's joystick state.
    for (int b : buttons)
        s.rgbButtons[b] = 0x80;
    return s;
}

// What a mapping emitted, as readable strings: "start 2", "stop 2", "preset 3", "next", "previous".
struct Recorder {
    explicit Recorder(QDeafultJoystickDxInput* m)
    {
        // A lambda without a context object is called directly inside the emit, so all events of a
        // reading are recorded when processState returns and no event loop is needed.
        QObject::connect(m, &QDeafultJoystickDxInput::sendCmd, [this](P::PTZPanelButtonType c, bool pressed) {
            events << QStringLiteral("%1 %2").arg(pressed ? "start" : "stop").arg(int(c));
        });
        QObject::connect(m, &QDeafultJoystickDxInput::sendPresetCmd, [this](int i) { events << QStringLiteral("preset %1").arg(i); });
        QObject::connect(m, &QDeafultJoystickDxInput::sendChangeActiveChannel,
            [this](bool next) { events << (next ? QStringLiteral("next") : QStringLiteral("previous")); });
    }
    // Hands over the events and empties the list, so that each check sees just what happened since
    // the one before.
    QStringList take()
    {
        QStringList e = events;
        events.clear();
        return e;
    }
    QStringList events;
};

enum class Model { Default, Axis, ChProducts, Hikvision };
// Returned as the base type, since the differences between models lie in virtual methods and in
// values such as the dead zone.
std::unique_ptr<QDeafultJoystickDxInput> makeMapping(Model m)
{
    switch (m) {
    case Model::Axis:
        return std::make_unique<AxisT8311DxInput>(nullptr);
    case Model::ChProducts:
        return std::make_unique<ChProductsIPController>(nullptr);
    case Model::Hikvision:
        return std::make_unique<HikvisionDs1005kiDxInput>(nullptr);
    default:
        return std::make_unique<QDeafultJoystickDxInput>(nullptr);
    }
}

// The steps of a case go to one mapping, which remembers its active direction and pressed buttons.
// What a reading should give therefore depends on the steps before it: -70 gives nothing after -60
// has already started left.
struct Step {
    JoystickState state;
    QStringList expected;
};
struct MappingCase {
    const char* name;
    Model model;
    std::vector<Step> steps;
};

const QString up = QString::number(P::PTZUpBtn), down = QString::number(P::PTZDownBtn), left = QString::number(P::PTZLeftBtn),
              right = QString::number(P::PTZRightBtn), upRight = QString::number(P::PTZUpRightBtn),
              downLeft = QString::number(P::PTZDownLeftBtn), zoomIn = QString::number(P::PTZZoomInBtn),
              zoomOut = QString::number(P::PTZZoomOutBtn);

} // namespace

TEST(JoystickMappings, ReadingsGiveDirectionChangesAndPresetPresses)
{
    // The dead zone limit itself still counts as centre: 50 gives nothing and 51 starts down. X
    // and Y win over Z, so (-60, 0, -300) stops the zoom and starts left. A change of direction is
    // one stop followed by one start, also from up to up-right. In the CH Products case button 10
    // is a channel button, so it calls no preset, and it is pressed too soon after the mapping was
    // made to change the channel.
    const std::vector<MappingCase> cases = {
        {"default dead zone 50", Model::Default,
            {{reading(-60, 0), {"start " + left}}, {reading(-70, 0), {}}, {reading(0, 0), {"stop " + left}},
                {reading(-50, 0), {}}, {reading(0, 50), {}}, {reading(0, 51), {"start " + down}}}},
        {"up to up-right", Model::Default,
            {{reading(0, -800), {"start " + up}}, {reading(700, -800), {"stop " + up, "start " + upRight}},
                {reading(0, 0), {"stop " + upRight}}}},
        {"zoom on Z", Model::Default,
            {{reading(0, 0, 300), {"start " + zoomIn}}, {reading(0, 0, -300), {"stop " + zoomIn, "start " + zoomOut}},
                {reading(-60, 0, -300), {"stop " + zoomOut, "start " + left}}}},
        {"held button calls its preset once", Model::Default,
            {{reading(0, 0, 0, {3}), {"preset 3"}}, {reading(0, 0, 0, {3}), {}}, {reading(0, 0, 0, {3, 7}), {"preset 7"}},
                {reading(0, 0, 0, {}), {}}, {reading(0, 0, 0, {3}), {"preset 3"}}}},
        {"buttons before axes", Model::Default, {{reading(60, 0, 0, {0}), {"preset 0", "start " + right}}}},
        {"axis dead zone 64", Model::Axis, {{reading(-60, 0), {}}, {reading(-65, 0), {"start " + left}}}},
        {"ch products dead zone 128", Model::ChProducts,
            {{reading(0, 128), {}}, {reading(0, 129), {"start " + down}}, {reading(0, 0, 0, {10}), {"stop " + down}}}},
        {"hikvision zero threshold", Model::Hikvision,
            {{reading(1, 0), {"start " + right}}, {reading(-1, 1), {"stop " + right, "start " + downLeft}},
                {reading(0, 0, 0, {2}), {"preset 2", "stop " + downLeft}}, {reading(0, 0, 1, {2}), {"start " + zoomIn}}}},
    };
    app();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mapping for each case, so no direction or held button carries over from the case
        // before.
        auto mapping = makeMapping(c.model);
        Recorder rec(mapping.get());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            mapping->processState(c.steps[i].state);
            EXPECT_EQ(rec.take(), c.steps[i].expected);
        }
    }
}

TEST(JoystickMappings, ChannelButtonsStepAtMostEvery500Ms)
{
    app();
    struct Case {
        Model model;
        int previous, next;
    };
    // The two models use different button pairs, 4 and 5 for Axis and 10 and 11 for CH Products,
    // but must follow the same timing and priority rules.
    for (const Case c : {Case{Model::Axis, 4, 5}, Case{Model::ChProducts, 10, 11}}) {
        SCOPED_TRACE(int(c.model));
        auto mapping = makeMapping(c.model);
        // An hour past the clock's zero point, so that the test time cannot be mistaken for the
        // zero that the time of the last channel change starts with.
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        // The lambda refers to the local variable, so adding to `now` moves the mapping's time
        // without waiting. The first interval counts from here: the poll at 150 ms must not change
        // the channel yet.
        mapping->setClock([&now] { return now; });
        Recorder rec(mapping.get());
        QStringList all;
        // Button "next" held for 12 polls of 150 ms: a change after more than
        // 500 ms, so at 600, 1200 and 1800 ms (every fourth poll); no presets.
        for (int i = 1; i <= 12; ++i) {
            now += std::chrono::milliseconds(150);
            mapping->processState(reading(0, 0, 0, {c.next}));
            all << rec.take();
            // Integer division gives the changes due so far: 0 at poll 3, 1 at poll 4 (600 ms),
            // still 1 at poll 7 (1050 ms, just 450 ms after the last change) and 2 at poll 8.
            EXPECT_EQ(all.size(), i / 4) << "poll " << i;
        }
        EXPECT_EQ(all, QStringList({"next", "next", "next"}));
        // Both held: next. "previous" alone: previous.
        now += std::chrono::milliseconds(600);
        // The 600 ms added before this reading let the interval pass, so the result shows which
        // button has priority and not the time limit.
        mapping->processState(reading(0, 0, 0, {c.previous, c.next}));
        EXPECT_EQ(rec.take(), QStringList{"next"});
        now += std::chrono::milliseconds(600);
        mapping->processState(reading(0, 0, 0, {c.previous}));
        EXPECT_EQ(rec.take(), QStringList{"previous"});
        // A button pressed while a channel button is held calls no preset.
        now += std::chrono::milliseconds(100);
        mapping->processState(reading(0, 0, 0, {c.previous, 2}));
        // Just 100 ms have passed since the last change, so the held channel button gives nothing
        // either and the list must be empty.
        EXPECT_EQ(rec.take(), QStringList{});
        // The default mapping calls presets for these buttons instead.
        auto plain = makeMapping(Model::Default);
        Recorder plainRec(plain.get());
        plain->processState(reading(0, 0, 0, {c.next}));
        EXPECT_EQ(plainRec.take(), QStringList{QStringLiteral("preset %1").arg(c.next)});
    }
}

TEST(JoystickMappings, ForceStopStopsTheActiveDirectionOnce)
{
    app();
    CaptureLog log;
    QDeafultJoystickDxInput mapping(nullptr);
    Recorder rec(&mapping);
    // With no active direction there is nothing to stop, so no command may be sent.
    mapping.forceStop();
    EXPECT_EQ(rec.take(), QStringList{});
    mapping.processState(reading(0, -500));
    mapping.forceStop();
    mapping.forceStop();
    // The first call sends the stop and clears the active direction, so the second finds none and
    // stays silent.
    EXPECT_EQ(rec.take(), QStringList({"start " + up, "stop " + up}));
    EXPECT_TRUE(log.contains("[Joystick] forceStop: sending stop for active direction"));
    EXPECT_TRUE(log.contains("PTZUpBtn"));
}

namespace {

// A scripted game-controller layer: one device whose poll answers and
// readings come from a queue.
struct Script {
    // The scripted input and its devices hold the script by reference. A test can thus change the
    // answers while a manager is running, and must declare the script before the manager so that
    // it lives longer.
    bool enumFails = false;
    QStringList names; // instance names; "!" before a name: cannot be opened
    // An empty queue answers Ok, so a test lists only the failures it wants and the device works
    // again once they are used up.
    std::deque<InputResult> pollAnswers;
    std::deque<InputResult> acquireAnswers;
    // When this queue is empty the last reading is repeated, which acts like a stick held in
    // place.
    std::deque<JoystickState> states;
    bool readFails = false;
    // One entry for each axis given a range; the set-up test expects three, all -1000 to 1000.
    std::vector<std::pair<int, int>> ranges;
    int polls = 0;
};

class ScriptedDevice final : public orv::platform::JoystickDevice {
public:
    explicit ScriptedDevice(Script& s) : m_s(s) {}
    bool setDataFormat() override { return true; }
    // Refused here, while the tests still expect a mapping and running polls: the set-up must go
    // on without a cooperative level.
    bool setCooperativeLevel(int) override { return false; }
    bool getCapabilities(orv::platform::JoystickCapabilities& caps) override
    {
        caps.axes = 3;
        caps.buttons = 32;
        return true;
    }
    bool enumAxes(const std::function<bool(int)>& visit) override
    {
        // Follows the enumeration contract: the visitor returns false to end it early.
        for (int id : {0, 1, 2})
            if (!visit(id))
                break;
        return true;
    }
    bool setAxisRange(int, int minimum, int maximum) override
    {
        m_s.ranges.emplace_back(minimum, maximum);
        return true;
    }
    InputResult poll() override
    {
        ++m_s.polls;
        if (m_s.pollAnswers.empty())
            return InputResult::Ok;
        auto a = m_s.pollAnswers.front();
        m_s.pollAnswers.pop_front();
        return a;
    }
    InputResult acquire() override
    {
        if (m_s.acquireAnswers.empty())
            return InputResult::Ok;
        auto a = m_s.acquireAnswers.front();
        m_s.acquireAnswers.pop_front();
        return a;
    }
    bool getDeviceState(JoystickState& state, uint32_t& errorCode) override
    {
        // Checked before the queue, so a failing read uses up no scripted reading. The 19 shows up
        // in the log in hexadecimal, as 13.
        if (m_s.readFails) {
            errorCode = 19;
            return false;
        }
        if (!m_s.states.empty()) {
            // Kept as the last reading, so later polls see it again until another one is queued.
            m_last = m_s.states.front();
            m_s.states.pop_front();
        }
        state = m_last;
        return true;
    }
    void unacquire() override {}

private:
    Script& m_s;
    JoystickState m_last;
};

class ScriptedInput final : public orv::platform::JoystickInput {
public:
    explicit ScriptedInput(Script& s) : m_s(s) {}
    bool enumDevices(const std::function<bool(const orv::platform::JoystickInstanceInfo&)>& visit) override
    {
        // A failed enumeration visits nothing and is logged differently from one that succeeds
        // with an empty list, which ends in "Joystick not found."
        if (m_s.enumFails)
            return false;
        for (const QString& n : m_s.names) {
            orv::platform::JoystickInstanceInfo info;
            info.instanceName = n;
            info.productName = n;
            if (!visit(info))
                break;
        }
        return true;
    }
    std::unique_ptr<orv::platform::JoystickDevice> createDevice(const orv::platform::JoystickInstanceInfo& info) override
    {
        if (info.instanceName.startsWith('!'))
            return nullptr;
        // All devices share the one script, so its queues serve whichever device the manager
        // opened.
        return std::make_unique<ScriptedDevice>(m_s);
    }

private:
    Script& m_s;
};

// Stands in for the Axis controls. It keeps the callback it is given, so a test can send events
// through it from a thread of its choice, and counts create and release calls to check that they
// pair up. The joystick owns it; tests keep a raw pointer that is valid only as long as the
// joystick is.
struct ScriptedAxis final : public orv::platform::AxisControlLayer {
    bool installed = true;
    // A negative answer means that no devices could be connected although create() succeeded; the
    // layer must then still be released.
    long connectAnswer = 0;
    std::atomic<int> creates{0}, releases{0};
    // Also counts releases where a check after the layer's owner (and so the
    // layer) is gone can read them.
    std::atomic<int>* releasesAfterOwner = nullptr;
    orv::platform::AxisDeviceCallback callback;
    bool create() override
    {
        ++creates;
        return installed;
    }
    long connectDevices(const orv::platform::AxisDeviceCallback& cb) override
    {
        callback = cb;
        return connectAnswer;
    }
    void release() override
    {
        ++releases;
        if (releasesAfterOwner)
            ++*releasesAfterOwner;
    }
};

} // namespace

TEST(DirectInputManager, SetUpChoosesTheMappingByInstanceName)
{
    app();
    struct Case {
        QStringList names;
        const char* mappingClass; // null: no device
        int period;
        int deadZone;
        const char* log;
    };
    // Names are compared in different ways: "t8311" is found in either case, while "ds_1005k" and
    // "CH Products IP Desktop Controller" fall back to the default mapping because their case
    // differs. With several devices the first that can be opened is used: "!broken" is passed
    // over, DS_1005K is taken and the T8311 after it is ignored.
    const std::vector<Case> cases = {
        {{"Logitech Extreme 3D"}, "QDeafultJoystickDxInput", 200, 50, "Direct input found joystick product name:"},
        {{"DS_1005K"}, "HikvisionDs1005kiDxInput", 200, 0, nullptr},
        {{"ds_1005k"}, "QDeafultJoystickDxInput", 200, 50, nullptr},
        {{"Axis t8311 Joystick"}, "AxisT8311DxInput", 150, 64, nullptr},
        {{"CH PRODUCTS IP DESKTOP CONTROLLER"}, "ChProductsIPController", 150, 128, nullptr},
        {{"CH Products IP Desktop Controller"}, "QDeafultJoystickDxInput", 200, 50, nullptr},
        {{"!broken", "DS_1005K", "AXIS T8311"}, "HikvisionDs1005kiDxInput", 200, 0, nullptr},
        {{}, nullptr, 0, 0, "Joystick not found."},
        {{"!broken"}, nullptr, 0, 0, "Joystick not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        CaptureLog log;
        Script s;
        s.names = c.names;
        // The whole set-up runs in the constructor, so the mapping, the period and the polling
        // state can be checked at once, without an event loop.
        ZoltDirectInputManager manager(nullptr, nullptr, std::make_unique<ScriptedInput>(s));
        if (!c.mappingClass) {
            EXPECT_EQ(manager.mapping(), nullptr);
            EXPECT_FALSE(manager.isPolling());
        } else {
            ASSERT_NE(manager.mappingObject(), nullptr);
            EXPECT_STREQ(manager.mappingObject()->metaObject()->className(), c.mappingClass);
            EXPECT_EQ(manager.pollPeriodMs(), c.period);
            EXPECT_EQ(manager.mapping()->deadZone(), c.deadZone);
            EXPECT_TRUE(manager.isPolling());
            // Each of the three axes is set to the same range, on which the dead zones of all the
            // mappings are based.
            EXPECT_EQ(s.ranges, (std::vector<std::pair<int, int>>(3, {-1000, 1000})));
        }
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
    CaptureLog log;
    Script s;
    s.enumFails = true;
    ZoltDirectInputManager manager(nullptr, nullptr, std::make_unique<ScriptedInput>(s));
    EXPECT_EQ(manager.mapping(), nullptr);
    EXPECT_TRUE(log.contains("direct input EnumDevices error."));
    // Without an input layer the manager must still be constructed and only log the failure.
    ZoltDirectInputManager none(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.contains("direct input cretate error."));
}

TEST(DirectInputManager, PollFailuresStopTheActiveDirectionAndEndPolling)
{
    app();
    struct Case {
        const char* name;
        std::deque<InputResult> polls, acquires;
        bool readFails;
        const char* log; // null: polling goes on
    };
    // When poll() fails the manager tries to acquire the device again. InputLost from acquire() is
    // worth another try, while OtherAppHasPrio, InvalidArg and NotInitialized end the polling. A
    // failed read ends it too, even though poll() itself succeeded.
    const std::vector<Case> cases = {
        {"access denied", {InputResult::InputLost}, {InputResult::OtherAppHasPrio}, false,
            "Acquire joystick error! another application has control of this device"},
        {"invalid parameter", {InputResult::Failed}, {InputResult::InvalidArg}, false, "Acquire joystick error! invalid parameter"},
        {"not initialised", {InputResult::Failed}, {InputResult::NotInitialized}, false, "Acquire joystick error! not initalized"},
        {"state read fails", {}, {}, true, "get joystick state error. exit poll loop. hr: 13"},
        {"input lost for ever", {InputResult::InputLost}, std::deque<InputResult>(100, InputResult::InputLost), false, nullptr},
        {"reacquired", {InputResult::InputLost}, {InputResult::InputLost, InputResult::Ok}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.names = {"Generic"};
        ZoltDirectInputManager manager(nullptr, nullptr, std::make_unique<ScriptedInput>(s));
        // mappingObject() gives a QObject, but the recorder needs the mapping's own signals. The
        // cast holds for every model, as they all derive from this class.
        auto* mapping = static_cast<QDeafultJoystickDxInput*>(manager.mappingObject());
        ASSERT_NE(mapping, nullptr);
        Recorder rec(mapping);
        // Starts a direction first, so that each failure has something to stop.
        s.states.push_back(reading(-500, 0));
        manager.OnPollTimer();
        ASSERT_EQ(rec.take(), QStringList{"start " + left});
        CaptureLog log;
        // Set only after the first poll, which would otherwise meet the failure before a direction
        // was active.
        s.pollAnswers = c.polls;
        s.acquireAnswers = c.acquires;
        s.readFails = c.readFails;
        manager.OnPollTimer();
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << captured.join('|').toStdString();
            // The stop must be sent before polling ends, as no later reading could send it and the
            // camera would keep moving.
            EXPECT_EQ(rec.take(), QStringList{"stop " + left});
            EXPECT_FALSE(manager.isPolling());
        } else {
            // The stick still reads -500, so a device that is lost for a moment gives neither a
            // stop nor a second start.
            EXPECT_EQ(rec.take(), QStringList{});
            EXPECT_TRUE(manager.isPolling());
            // Tells the endless case from the short one. Of its 100 answers at least 80 must be
            // left, so one poll may try to acquire at most 20 times and cannot block the GUI
            // thread for ever.
            if (c.acquires.size() > 10)
                EXPECT_GE(s.acquireAnswers.size(), 80u); // the re-acquires are bounded
            else
                EXPECT_TRUE(s.acquireAnswers.empty());
        }
    }
}

TEST(AxisJoystick, EventsFromAPoolThreadReachTheManagerOnTheGuiThread)
{
    app();
    CaptureLog log;
    // The joystick takes ownership in the next lines; this pointer is kept to read the counters
    // and the callback.
    auto* axis = new ScriptedAxis;
    Script none; // no game controller: the Axis controls are used
    auto* joystick = new ZoltWinJoystick(nullptr, std::unique_ptr<ScriptedAxis>(axis), std::make_unique<ScriptedInput>(none));
    auto* impl = new JoystickImpl(nullptr, joystick);
    ZoltUsbManager manager(nullptr, impl);
    // The callback is set during the Axis set-up, so it may be read only after this wait.
    impl->waitForInit();
    ASSERT_EQ(axis->creates.load(), 1);
    ASSERT_TRUE(axis->callback);

    QStringList events;
    QObject::connect(&manager, &ZoltUsbManager::sendCmd, [&](P::PTZPanelButtonType c, bool pressed) {
        // The events are sent from a pool thread, so this holds only if they are handed over to
        // the GUI thread before the manager emits.
        EXPECT_EQ(QThread::currentThread(), app().thread());
        events << QStringLiteral("%1 %2").arg(pressed ? "start" : "stop").arg(int(c));
    });
    QObject::connect(&manager, &ZoltUsbManager::sendPresetCmd, [&](int i) { events << QStringLiteral("preset %1").arg(i); });

    struct Event {
        int model, kind, v1, v2, v3, v4;
    };
    // In events of kind 0, v2 is the horizontal value, v3 the vertical one and v4 the zoom. The
    // values sit on both sides of a limit: a horizontal value of 100 with -100 gives up, and 101
    // gives up-right. Kind 1 is a button press with its number in v1. The zoom stays active
    // through the presses and the events that give nothing, so its stop comes last, from the final
    // centre event.
    const std::vector<Event> script = {
        {8311, 0, 0, 0, -150, 0},   // up
        {8311, 0, 0, 0, 0, 0},      // centre
        {8311, 0, 0, -100, -100, 0}, // left
        {8311, 0, 0, -101, -101, 0}, // up-left
        {8311, 0, 0, 100, -100, 0}, // up
        {8311, 0, 0, 101, -100, 0}, // up-right
        {8311, 0, 0, -100, 150, 0}, // down
        {8311, 0, 0, -101, 150, 0}, // down-left
        {8311, 0, 0, 0, 0, 5},      // zoom in
        {8311, 0, 0, 0, 0, 5},      // unchanged
        {8311, 1, 4, 0, 0, 0},      // preset 4
        {8311, 2, 4, 0, 0, 0},      // other kind: nothing
        {8312, 1, 3, 0, 0, 0},      // keypad: nothing
        {8313, 3, 1, 0, 0, 0},      // jog dial: nothing
        {9999, 0, 0, 0, -150, 0},   // wrong model
        {8311, 0, 0, 0, 0, 0},      // centre
    };
    auto cb = axis->callback;
    // The callback and the script are copied into the task. Waiting for its end blocks the GUI
    // thread, so the queued events are delivered only by the loop further down.
    QtConcurrent::run(QThreadPool::globalInstance(), [cb, script] {
        for (const auto& e : script)
            cb(e.model, e.kind, e.v1, e.v2, e.v3, e.v4);
    }).waitForFinished();
    const QString upLeft = QString::number(P::PTZUpLeftBtn);
    const QStringList expected = {"start " + up, "stop " + up, "start " + left, "stop " + left, "start " + upLeft,
        "stop " + upLeft, "start " + up, "stop " + up, "start " + upRight, "stop " + upRight, "start " + down, "stop " + down,
        "start " + downLeft, "stop " + downLeft, "start " + zoomIn, "preset 4", "stop " + zoomIn};
    // Ends as soon as enough events have arrived. The number of rounds is limited, so a lost event
    // fails the comparison below instead of hanging the test.
    for (int i = 0; i < 200 && events.size() < expected.size(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(log.contains("Get wrong joystick cmd"));

    // Released once by GlobalData's uninit, then nothing held on the second.
    manager.backend()->uninit();
    EXPECT_FALSE(manager.backend()->isInitialized());
    manager.backend()->uninit();
    EXPECT_EQ(axis->releases.load(), 1);
    // After a release the backend can be set up again, which creates the Axis layer a second time.
    // While it is set up, a further init() is refused.
    EXPECT_TRUE(manager.backend()->init());
    impl->waitForInit();
    EXPECT_EQ(axis->creates.load(), 2);
    EXPECT_FALSE(manager.backend()->init()); // already set up
}

TEST(AxisJoystick, NotUsedWhenAGameControllerIsPresentOrNotInstalled)
{
    app();
    {
        auto* axis = new ScriptedAxis;
        Script one;
        one.names = {"Generic"};
        auto* joystick = new ZoltWinJoystick(nullptr, std::unique_ptr<ScriptedAxis>(axis), std::make_unique<ScriptedInput>(one));
        auto* impl = new JoystickImpl(nullptr, joystick);
        ZoltUsbManager manager(nullptr, impl);
        impl->waitForInit();
        // Checked after the wait, as a count of zero earlier could just mean that the set-up had
        // not got that far.
        EXPECT_EQ(axis->creates.load(), 0);
        QSignalSpy starts(&manager, &ZoltUsbManager::sendCmd);
        Script& s = one;
        s.states.push_back(reading(0, 900));
        joystick->directInputManager()->OnPollTimer();
        // An assertion that ends the test, because the next lines index into the recorded signals.
        ASSERT_EQ(starts.size(), 1);
        EXPECT_EQ(starts[0][0].value<P::PTZPanelButtonType>(), P::PTZDownBtn);
        EXPECT_TRUE(starts[0][1].toBool());
    }
    {
        // The system's own layers here: no Axis controls on Linux.
        CaptureLog log;
        Script none;
        auto* joystick = new ZoltWinJoystick(nullptr, orv::platform::createAxisControlLayer(), std::make_unique<ScriptedInput>(none));
        auto* impl = new JoystickImpl(nullptr, joystick);
        ZoltUsbManager manager(nullptr, impl);
        impl->waitForInit();
        EXPECT_TRUE(log.contains("Axis manager init failed."));
        // Missing Axis controls are logged but do not make the set-up as a whole fail.
        EXPECT_TRUE(manager.backend()->isInitialized());
    }
    {
        CaptureLog log;
        std::atomic<int> released{0};
        auto* axis = new ScriptedAxis;
        axis->connectAnswer = -1;
        // The layer's own counter is gone once its owner is deleted, so the release is also
        // counted in a local variable that outlives it.
        axis->releasesAfterOwner = &released;
        Script none;
        // No manager is involved here: the test itself owns the JoystickImpl and deletes it below,
        // so it can check what the destruction releases.
        auto* impl = new JoystickImpl(nullptr, new ZoltWinJoystick(nullptr, std::unique_ptr<ScriptedAxis>(axis), std::make_unique<ScriptedInput>(none)));
        impl->waitForInit();
        EXPECT_TRUE(log.contains("Axis manager cannot detect devices."));
        delete impl; // releases what was created, and deletes the layer
        // Exactly one release: the failed connection must not leave the created layer unreleased,
        // nor may the destructor release it twice.
        EXPECT_EQ(released.load(), 1);
    }
}

// The manager's USB storage list for the export popup: its mount points from
// the platform list, a change raised as usbDiskChanged, a path that is no
// USB mount refused without asking the disk service.
TEST(UsbStorage, ManagerListsMountsFollowsChangesAndRefusesOtherPaths)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path leads through a USB bus, which is how sdb1 can be told from an internal disk. No
    // such entry is made for sda1.
    const QString device = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/" + device)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sys/class/block")));
    // The link target is relative to the link's own directory, as in the real sysfs: from
    // sys/class/block, "../../" leads back to sys.
    ASSERT_TRUE(QFile::link("../../" + device, dir.filePath("sys/class/block/sdb1")));
    const QString mounts = dir.filePath("mounts");
    // Replaces the whole mount table, so a later call without the stick's line looks like an
    // unmount.
    auto write = [&](const QByteArray& text) {
        QFile f(mounts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // Written before the volume list is created, so the stick is there from the start. Of the two
    // mounts only the one on sdb1 may be listed.
    write("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/user/STICK vfat rw 0 0\n");

    Script none;
    auto* impl = new JoystickImpl(nullptr, new ZoltWinJoystick(nullptr, std::make_unique<ScriptedAxis>(),
                                                               std::make_unique<ScriptedInput>(none)));
    ZoltUsbManager manager(nullptr, impl);
    impl->waitForInit();
    auto* volumes = new orv::platform::RemovableVolumes(mounts, dir.filePath("sys"));
    manager.setVolumes(volumes);
    EXPECT_EQ(manager.usbMountList(), QStringList{"/media/user/STICK"});
    EXPECT_TRUE(manager.folderExists(dir.path()));
    EXPECT_FALSE(manager.folderExists(dir.filePath("none")));

    QSignalSpy changed(&manager, &ZoltUsbManager::usbDiskChanged);
    write("/dev/sda1 / ext4 rw 0 0\n");
    // Asks for the mount table to be read again, so the test need not wait for a change to be
    // noticed. The one difference must raise one signal.
    volumes->refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(manager.usbMountList().isEmpty());

    QSignalSpy finished(&manager, &ZoltUsbManager::unmountFinished);
    // "/" is mounted but is not on a USB device. The refusal is signalled before the call returns,
    // which is why the spy is set up first and no event loop runs.
    manager.unmountUsb("/");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), "/");
    EXPECT_FALSE(finished.at(0).at(1).toBool());
}
