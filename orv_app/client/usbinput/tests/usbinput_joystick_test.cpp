// Game controllers read through the real libudev and libevdev code, the
// devices mocked by umockdev (sysfs, /dev, the evdev ioctls and replayed
// evemu events): the mapping chosen per model, axes scaled to -1000..1000,
// dead zones, presets on press, channel stepping, and removal.
//
// umockdev's preload library must be loaded before the program starts, so
// the program starts itself again with it.
// glib's headers (a field named "signals") before Qt's keyword macros.
#include <umockdev.h>

#include "usbinput/zoltusbmanager.h"
#include "usbinput/zoltwinjoystick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using P = ZoltPtzControler;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

__attribute__((constructor)) void startUnderUmockdev()
{
    if (std::getenv("ORV_UMOCKDEV_PRELOADED"))
        return;
    setenv("ORV_UMOCKDEV_PRELOADED", "1", 1);
    std::string preload = "libumockdev-preload.so.0";
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old)
        preload += std::string(":") + old;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The sanitizer runtime then no longer comes first in the library list.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (size_t i = 0; i < all.size(); i += std::strlen(&all[i]) + 1)
        argv.push_back(&all[i]);
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    std::perror("execv");
    std::_Exit(1);
}

int argcStub = 1;
char arg0[] = "usbinput_joystick_test";
char* argvStub[] = {arg0, nullptr};
void ensureApp()
{
    static QCoreApplication* a = new QCoreApplication(argcStub, argvStub);
    (void)a;
}

QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& m) { captured << m; }
bool logged(const QString& text)
{
    return std::any_of(captured.begin(), captured.end(), [&](const QString& m) { return m.contains(text); });
}

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }
QByteArray le32(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}
QByteArray bits(std::initializer_list<int> set, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int b : set)
        out[b / 8] = char(uchar(out[b / 8]) | (1 << (b % 8)));
    return out;
}

// One joystick: the evdev node, its input parent and (with a product name)
// the USB device above them.
struct MockJoystick {
    QString evdevName;
    QString usbProduct; // empty: no USB product string
    int absMin, absMax, absCentre;
    std::vector<int> keys;
};

const char* kSysPath = "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/input/input9/event9";
const char* kDevNode = "/dev/input/event9";

class Testbed {
public:
    Testbed(const MockJoystick& j, const QString& events) : m_tb(umockdev_testbed_new())
    {
        QString desc = QStringLiteral(
            "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/input/input9/event9\nN: input/event9\nE: DEVNAME=/dev/input/event9\n"
            "E: ID_INPUT=1\nE: ID_INPUT_JOYSTICK=1\nE: SUBSYSTEM=input\nE: MAJOR=13\nE: MINOR=73\nA: dev=13:73\n\n"
            "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/input/input9\nE: SUBSYSTEM=input\nE: ID_INPUT=1\nE: ID_INPUT_JOYSTICK=1\n"
            "E: NAME=\"%1\"\nA: name=%1\n\n"
            "P: /devices/pci0000:00/usb1/1-1/1-1:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
            "P: /devices/pci0000:00/usb1/1-1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n")
                           .arg(j.evdevName);
        if (!j.usbProduct.isEmpty())
            desc += QStringLiteral("A: product=%1\n").arg(j.usbProduct);
        desc += QLatin1Char('\n');
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(m_tb, desc.toUtf8().constData(), &error))
            ADD_FAILURE() << error->message;
        write("joystick.ioctl", ioctls(j));
        write("joystick.events", events);
        if (!umockdev_testbed_load_ioctl(m_tb, kDevNode, path("joystick.ioctl").constData(), &error))
            ADD_FAILURE() << error->message;
        if (!umockdev_testbed_load_evemu_events(m_tb, kDevNode, path("joystick.events").constData(), &error))
            ADD_FAILURE() << error->message;
    }
    Testbed() : m_tb(umockdev_testbed_new()) {}
    ~Testbed() { g_object_unref(m_tb); }
    void unplug() { umockdev_testbed_remove_device(m_tb, kSysPath); }

private:
    // What libevdev asks of a device when it opens it; the name buffer and
    // the key bits have the sizes it asks for.
    static QString ioctls(const MockJoystick& j)
    {
        QByteArray name = j.evdevName.toUtf8();
        name.append('\0');
        const int nameLength = int(name.size());
        name.append(QByteArray(255 - name.size(), '\0'));
        QStringList l;
        l << QStringLiteral("EVIOCGNAME(0) %1 %2").arg(nameLength).arg(hex(name));
        l << QStringLiteral("EVIOCGID 0 %1").arg(hex(QByteArray::fromHex("0300EF0B01000100")));
        l << QStringLiteral("EVIOCGVERSION 0 %1").arg(hex(le32({0x010001})));
        l << QStringLiteral("EVIOCGPROP(0) 8 %1").arg(hex(QByteArray(8, '\0')));
        l << QStringLiteral("EVIOCGBIT(0) 8 %1").arg(hex(bits({EV_SYN, EV_KEY, EV_ABS}, 8)));
        QByteArray keys(96, '\0');
        for (int k : j.keys)
            keys[k / 8] = char(uchar(keys[k / 8]) | (1 << (k % 8)));
        l << QStringLiteral("EVIOCGBIT(1) 96 %1").arg(hex(keys));
        l << QStringLiteral("EVIOCGBIT(3) 8 %1").arg(hex(bits({ABS_X, ABS_Y, ABS_Z}, 8)));
        for (auto [type, size] : {std::pair{2, 8}, {4, 8}, {5, 8}, {17, 8}, {18, 8}, {21, 16}})
            l << QStringLiteral("EVIOCGBIT(%1) %2 %3").arg(type).arg(size).arg(hex(QByteArray(size, '\0')));
        l << QStringLiteral("EVIOCGKEY(0) 96 %1").arg(hex(QByteArray(96, '\0')));
        l << QStringLiteral("EVIOCGLED(0) 8 %1").arg(hex(QByteArray(8, '\0')));
        l << QStringLiteral("EVIOCGSW(0) 8 %1").arg(hex(QByteArray(8, '\0')));
        for (int axis : {ABS_X, ABS_Y, ABS_Z}) {
            const QString id = axis == 0 ? QStringLiteral("EVIOCGABS") : QStringLiteral("EVIOCGABS(%1)").arg(axis);
            l << QStringLiteral("%1 0 %2").arg(id, hex(le32({j.absCentre, j.absMin, j.absMax, 0, 0, 0})));
        }
        return l.join('\n') + '\n';
    }
    QByteArray path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toLocal8Bit(); }
    void write(const char* name, const QString& text)
    {
        QFile f(QString::fromLocal8Bit(path(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            ADD_FAILURE() << "cannot write " << name;
    }

    UMockdevTestbed* m_tb;
    QTemporaryDir m_dir;
};

// A stage of the replay: events at one moment (axis or key, code, value),
// the stages a second apart so that every stage is read by some poll.
struct Stage {
    std::vector<std::array<int, 3>> events;
};
QString evemu(const std::vector<Stage>& stages)
{
    QString out;
    for (size_t i = 0; i < stages.size(); ++i) {
        const QString t = QStringLiteral("%1.000000").arg(i + 1);
        for (const auto& e : stages[i].events)
            out += QStringLiteral("E: %1 %2 %3 %4\n").arg(t).arg(e[0], 4, 16, QChar('0')).arg(e[1], 4, 16, QChar('0')).arg(e[2]);
        out += QStringLiteral("E: %1 0000 0000 0\n").arg(t);
    }
    return out;
}
std::array<int, 3> abs(int code, int value) { return {EV_ABS, code, value}; }
std::array<int, 3> key(int code, int value) { return {EV_KEY, code, value}; }

struct Recorder {
    explicit Recorder(ZoltUsbManager* m)
    {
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
    QElapsedTimer t;
    t.start();
    while (r.events.size() < count && t.elapsed() < boundMs) {
        m->OnPollTimer();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

constexpr int kButtons[] = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE, BTN_BASE, BTN_BASE2,
    BTN_BASE3, BTN_BASE4, BTN_BASE5, BTN_BASE6};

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
        Testbed tb(c.joystick, evemu(c.stages));
        ZoltUsbManager manager(nullptr);
        Recorder rec(&manager);
        ZoltDirectInputManager* di = manager.joystickImpl()->joystick()->directInputManager();
        ASSERT_NE(di->mappingObject(), nullptr);
        EXPECT_STREQ(di->mappingObject()->metaObject()->className(), c.mappingClass);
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
            for (size_t i = 1; i < rec.stepTimes.size(); ++i)
                EXPECT_GE(rec.stepTimes[i] - rec.stepTimes[i - 1], 490) << "step " << i;
            EXPECT_TRUE(rec.events.size() == c.expected.size() + qsizetype(rec.stepTimes.size()) - 1);
        }
        manager.backend()->uninit();
    }
}

TEST(JoystickDevices, UnpluggedDeviceStopsItsDirectionAndEndsPolling)
{
    ensureApp();
    const std::vector<int> keys(std::begin(kButtons), std::end(kButtons));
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
    EXPECT_TRUE(logged("get joystick state error. exit poll loop. hr: 13"));
    EXPECT_TRUE(logged("[Joystick] forceStop: sending stop for active direction"));
    EXPECT_FALSE(di->isPolling());
    di->OnPollTimer(); // polling does not come back
    EXPECT_EQ(rec.events.size(), 2);
}

TEST(JoystickDevices, NoDeviceAndNoAxisControls)
{
    ensureApp();
    Testbed empty;
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        ZoltUsbManager manager(nullptr);
        manager.joystickImpl()->waitForInit();
        EXPECT_EQ(manager.joystickImpl()->joystick()->directInputManager()->mapping(), nullptr);
        EXPECT_TRUE(manager.backend()->isInitialized());
        EXPECT_FALSE(manager.backend()->init());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged("Joystick not found."));
    EXPECT_TRUE(logged("Axis manager init failed."));
    EXPECT_TRUE(logged("Axis manager is already initialized."));
}
