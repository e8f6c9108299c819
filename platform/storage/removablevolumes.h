#pragma once
// Mounted USB storage volumes and their unmount.
//
// The list comes from the mount table (/proc/self/mounts): a mount counts
// when its source is a block device whose sysfs entry lies below a USB
// controller. Unmounting goes to udisks2 on the system bus
// (org.freedesktop.UDisks2.Filesystem.Unmount on the device's block object),
// never to a command line, and only for a mount point that is in the list at
// that moment: a path from elsewhere is refused.

#include <QByteArray>
#include <QDBusConnection>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace orv::platform {

struct MountEntry {
    QString device;     // source, e.g. "/dev/sdb1"
    QString mountPoint; // e.g. "/media/user/STICK"
    QString fsType;
    bool operator==(const MountEntry&) const = default;
};

// The entries of a mount table in the /proc/self/mounts form (space-separated
// fields, "\040"-style octal escapes in names). Lines with fewer than three
// fields are skipped.
QList<MountEntry> parseMountTable(const QByteArray& text);

// Whether the block device `device` ("/dev/sdb1") sits on a USB bus, from its
// link under `sysRoot` + "/class/block/". False for anything that is not a
// plain device name under /dev.
bool isUsbBlockDevice(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));

// The USB-backed entries of a mount table, in table order, each mount point
// once.
QList<MountEntry> usbMounts(const QByteArray& mountTable, const QString& sysRoot = QStringLiteral("/sys"));

// udisks2's object path of a block device: "/dev/sdb1" gives
// "/org/freedesktop/UDisks2/block_devices/sdb1"; characters other than
// letters and digits are written "_xx" (hexadecimal), so "dm-0" is "dm_2d0".
// Empty for a source that is not a device under /dev.
QString udisksBlockObjectPath(const QString& device);

class RemovableVolumes : public QObject {
    Q_OBJECT
public:
    // `mountsPath` and `sysRoot` are the system's unless a test passes its
    // own; `bus` is where udisks2 is asked (the system bus when none is given,
    // connected only at the first unmount).
    explicit RemovableVolumes(QString mountsPath = QStringLiteral("/proc/self/mounts"),
                              QString sysRoot = QStringLiteral("/sys"),
                              std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);
    ~RemovableVolumes() override;

    QList<MountEntry> volumes() const { return m_volumes; }
    QStringList mountPoints() const;

    // Reads the mount table again; volumesChanged when the list changed.
    void refresh();

    // Asks udisks2 to unmount the volume mounted at `mountPoint`. A mount
    // point not in the list is refused at once (unmountFinished with false).
    // The answer arrives as unmountFinished; the list is read again then.
    void unmount(const QString& mountPoint);

signals:
    void volumesChanged();
    void unmountFinished(QString mountPoint, bool ok, QString message);

private:
    QDBusConnection bus();

    QString m_mountsPath;
    QString m_sysRoot;
    std::optional<QDBusConnection> m_bus;
    QList<MountEntry> m_volumes;
    // The kernel's mount table signals a change as an exceptional condition
    // on its open file.
    QFile m_watched;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace orv::platform
