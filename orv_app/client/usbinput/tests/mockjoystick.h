#pragma once
// Mocked game controllers for the joystick tests: umockdev builds sysfs, /dev
// and the evdev ioctls of one joystick for the real libudev and libevdev code,
// and replays evemu events on it. Its preload library must be loaded before
// the program starts, so a program including this header starts itself again
// with it (once; the library then stays out of the children's environment).

// glib's headers (a field named "signals") before Qt's keyword macros.
#include <umockdev.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace mockjoystick {

__attribute__((constructor)) static void startUnderUmockdev()
{
    if (std::getenv("ORV_UMOCKDEV_PRELOADED")) {
        // Loaded now; the simulator and other children need none of it.
        unsetenv("LD_PRELOAD");
        return;
    }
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

inline QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }
inline QByteArray le32(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}
inline QByteArray bits(std::initializer_list<int> set, int bytes)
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

inline const char* kSysPath = "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/input/input9/event9";
inline const char* kDevNode = "/dev/input/event9";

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
inline QString evemu(const std::vector<Stage>& stages)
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
inline std::array<int, 3> abs(int code, int value) { return {EV_ABS, code, value}; }
inline std::array<int, 3> key(int code, int value) { return {EV_KEY, code, value}; }

} // namespace mockjoystick
