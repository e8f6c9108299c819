// Game controllers read through the real libudev and libevdev code, the
// devices mocked by umockdev (sysfs, /dev, the evdev ioctls and replayed
// evemu events): the mapping chosen per model, axes scaled to -1000..1000,
// dead zones, presets on press, channel stepping, and removal.
#include "mockjoystick.h" // first: it brings glib's headers before Qt's

#include "usbinput/zoltusbmanager.h"
#include "usbinput/zoltwinjoystick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using P = ZoltPtzControler;

// gtest finds PrintTo through the namespace of its argument, so the overload must sit where
// QString lives; the macros also cover a Qt built inside a namespace. Without it a failed list
// comparison would not print as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace mockjoystick;

// QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
// have static storage instead of living inside ensureApp.
int argcStub = 1;
char arg0[] = "usbinput_joystick_test";
char* argvStub[] = {arg0, nullptr};
void ensureApp()
{
    // A process may hold one application object at a time, so it is made on the first call and
    // kept. Each test calls ensureApp first, which lets the tests run alone or in any order.
    static QCoreApplication* a = new QCoreApplication(argcStub, argvStub);
    (void)a;
}

QStringList captured;
// A Qt message handler is a plain function pointer and cannot carry state, hence the file-level
// list. A test clears the list before it installs the handler.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& m) { captured << m; }
bool logged(const QString& text)
{
    return std::any_of(captured.begin(), captured.end(), [&](const QString& m) { return m.contains(text); });
}

struct Recorder {
    explicit Recorder(ZoltUsbManager* m)
    {
        // Connections to a lambda without a context object are direct, so an event is in the list
        // before the manager's emit returns. The number is the enum value of the PTZ button.
        QObject::connect(m, &ZoltUsbManager::sendCmd, [this](P::PTZPanelButtonType c, bool pressed) {
            events << QStringLiteral("%1 %2").arg(pressed ? "start" : "stop").arg(int(c));
        });
        QObject::connect(m, &ZoltUsbManager::sendPresetCmd, [this](int i) { events << QStringLiteral("preset %1").arg(i); });
        QObject::connect(m, &ZoltUsbManager::sendChangeActiveChannel, [this](bool next) {
            events << (next ? QStringLiteral("next") : QStringLiteral("previous"));
            stepTimes.push_back(clock.elapsed());
        });
        clock.start();
    }
    QStringList events;
    std::vector<qint64> stepTimes;
    QElapsedTimer clock;
};

// Polls (besides the manager's own timer) until the recorder holds at least
// `count` events or the bound passes.
void pollUntil(ZoltDirectInputManager* m, const Recorder& r, qsizetype count, int boundMs = 30000)
{
    // Running out of time is not reported here: the caller's comparison of the events then shows
    // what is missing. The list may also end up longer than `count`, as one reading can add two
    // events.
    QElapsedTimer t;
    t.start();
    while (r.events.size() < count && t.elapsed() < boundMs) {
        m->OnPollTimer();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

// The order matters: a button's position is the index the mappings see. BTN_TOP is at 3 and gives
// "preset 3", BTN_PINKIE at 5 is the Axis "next" button, and BTN_BASE5 at 10 is the CH Products
// "previous" button.
constexpr int kButtons[] = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE, BTN_BASE, BTN_BASE2,
    BTN_BASE3, BTN_BASE4, BTN_BASE5, BTN_BASE6};

// `expected` is one flat sequence over all stages, not a list per stage. In the default case the
// fourth stage adds two events (the preset, then the zoom stop) and the empty fifth stage adds
// none.
struct DeviceCase {
    const char* name;
    MockJoystick joystick;
    const char* mappingClass;
    int pollPeriodMs;
    std::vector<Stage> stages;
    QStringList expected;
    int channelButton; // -1: none; else held in the last stage for 3 s
};

} // namespace

TEST(JoystickDevices, ReplayedEventsGiveCommandsPerModel)
{
    ensureApp();
    const QString left = QString::number(P::PTZLeftBtn), right = QString::number(P::PTZRightBtn),
                  down = QString::number(P::PTZDownBtn), zoomIn = QString::number(P::PTZZoomInBtn);
    const std::vector<int> keys(std::begin(kButtons), std::end(kButtons));
    // Raw values are scaled linearly. In the default case 0 becomes -1000 and starts left; 128
    // becomes -1000 + 128 * 2000 / 255, cut to 3, which lies inside the dead zone of 50 and stops
    // it. In the Hikvision case raw 1 becomes -1000 + 128 * 2000 / 254, cut to 7, enough to start
    // right at a threshold of zero. Where a stage both presses a button and centres an axis, the
    // preset comes before the stop.
    const std::vector<DeviceCase> cases = {
        // No USB product string: the evdev name; 0..255 scaled (centre 128 → 3).
        {"default", {"Generic USB Joystick", "", 0, 255, 128, keys}, "QDeafultJoystickDxInput", 200,
            {{{abs(ABS_X, 0)}}, {{abs(ABS_X, 128)}}, {{abs(ABS_Z, 255)}}, {{abs(ABS_Z, 128), key(BTN_TOP, 1)}}, {{}},
                {{key(BTN_TOP, 0)}}, {{key(BTN_TOP, 1)}}},
            {"start " + left, "stop " + left, "start " + zoomIn, "preset 3", "stop " + zoomIn, "preset 3"}, -1},
        {"Axis T8311 dead zone 64", {"Axis Joystick", "AXIS T8311 Joystick", -1000, 1000, 0, keys}, "AxisT8311DxInput", 150,
            {{{abs(ABS_X, -60)}}, {{abs(ABS_X, -65)}}, {{abs(ABS_X, 0), key(BTN_TRIGGER, 1)}}, {{key(BTN_TRIGGER, 0)}},
                {{key(BTN_PINKIE, 1)}}},
            {"start " + left, "preset 0", "stop " + left, "next"}, BTN_PINKIE},
        {"CH Products dead zone 128", {"CH IP Controller", "CH PRODUCTS IP DESKTOP CONTROLLER", -1000, 1000, 0, keys},
            "ChProductsIPController", 150,
            {{{abs(ABS_Y, 128)}}, {{abs(ABS_Y, 129)}}, {{abs(ABS_Y, 0)}}, {{key(BTN_BASE5, 1)}}},
            {"start " + down, "stop " + down, "previous"}, BTN_BASE5},
        // -127..127: the centre scales to exactly 0, one step right to 7.
        {"Hikvision keyboard zero threshold", {"DS_1005K", "DS_1005K", -127, 127, 0, keys}, "HikvisionDs1005kiDxInput", 200,
            {{{abs(ABS_X, 1)}}, {{abs(ABS_X, 0), key(BTN_THUMB2, 1)}}},
            {"start " + right, "preset 2", "stop " + right}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mocked device has to exist before the manager is built, because the mapping is
        // expected right after construction. Declared first, the testbed also outlives the
        // manager.
        Testbed tb(c.joystick, evemu(c.stages));
        ZoltUsbManager manager(nullptr);
        Recorder rec(&manager);
        ZoltDirectInputManager* di = manager.joystickImpl()->joystick()->directInputManager();
        ASSERT_NE(di->mappingObject(), nullptr);
        EXPECT_STREQ(di->mappingObject()->metaObject()->className(), c.mappingClass);
        // The USB product string wins over the evdev name. The Axis case depends on it: its evdev
        // name "Axis Joystick" lacks the model number that its product string has.
        EXPECT_EQ(di->instanceName(), c.joystick.usbProduct.isEmpty() ? c.joystick.evdevName : c.joystick.usbProduct);
        EXPECT_EQ(di->pollPeriodMs(), c.pollPeriodMs);
        pollUntil(di, rec, c.expected.size());
        EXPECT_EQ(rec.events, c.expected);
        if (c.channelButton >= 0) {
            // The channel button stays held: steps at most every 500 ms.
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 2000) {
                di->OnPollTimer();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(10);
            }
            ASSERT_GE(rec.stepTimes.size(), 1u);
            // The times are taken in whole milliseconds when the signal arrives, not when the
            // mapping reads its own clock, so 10 ms of slack is allowed below the 500 ms interval.
            for (size_t i = 1; i < rec.stepTimes.size(); ++i)
                EXPECT_GE(rec.stepTimes[i] - rec.stepTimes[i - 1], 490) << "step " << i;
            // The first step is already part of `expected`, hence the minus one: with 4 expected
            // events and 4 steps the list must hold 7. A larger count would mean that the held
            // button also caused something other than steps.
            EXPECT_TRUE(rec.events.size() == c.expected.size() + qsizetype(rec.stepTimes.size()) - 1);
        }
        manager.backend()->uninit();
    }
}

TEST(JoystickDevices, UnpluggedDeviceStopsItsDirectionAndEndsPolling)
{
    ensureApp();
    const std::vector<int> keys(std::begin(kButtons), std::end(kButtons));
    // The range equals the scaled one, so -900 arrives unchanged and means up. No later stage
    // centres the stick, so the direction is still active when the device goes away.
    Testbed tb({"Generic USB Joystick", "", -1000, 1000, 0, keys}, evemu({{{abs(ABS_Y, -900)}}}));
    ZoltUsbManager manager(nullptr);
    Recorder rec(&manager);
    ZoltDirectInputManager* di = manager.joystickImpl()->joystick()->directInputManager();
    ASSERT_NE(di->mappingObject(), nullptr);
    pollUntil(di, rec, 1);
    ASSERT_EQ(rec.events, QStringList{"start " + QString::number(P::PTZUpBtn)});
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    tb.unplug();
    di->OnPollTimer();
    qInstallMessageHandler(previous);
    EXPECT_EQ(rec.events, QStringList({"start " + QString::number(P::PTZUpBtn), "stop " + QString::number(P::PTZUpBtn)}));
    // The code is logged in hexadecimal: 13 is 19, ENODEV on Linux, the error for a device that is
    // gone.
    EXPECT_TRUE(logged("get joystick state error. exit poll loop. hr: 13"));
    EXPECT_TRUE(logged("[Joystick] forceStop: sending stop for active direction"));
    EXPECT_FALSE(di->isPolling());
    di->OnPollTimer(); // polling does not come back
    EXPECT_EQ(rec.events.size(), 2);
}

TEST(JoystickDevices, NoDeviceAndNoAxisControls)
{
    ensureApp();
    // A testbed without devices hides the machine's real ones, so a controller plugged into the
    // test computer cannot change the result.
    Testbed empty;
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        ZoltUsbManager manager(nullptr);
        // The outcome of the Axis set-up is only settled after this wait; without it the log
        // checks below could come too early.
        manager.joystickImpl()->waitForInit();
        EXPECT_EQ(manager.joystickImpl()->joystick()->directInputManager()->mapping(), nullptr);
        // Finding no controller and no Axis controls still counts as initialised, so the second
        // init() is refused and logs that it was already done.
        EXPECT_TRUE(manager.backend()->isInitialized());
        EXPECT_FALSE(manager.backend()->init());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged("Joystick not found."));
    EXPECT_TRUE(logged("Axis manager init failed."));
    EXPECT_TRUE(logged("Axis manager is already initialized."));
}
