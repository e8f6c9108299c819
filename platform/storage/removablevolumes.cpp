/*
 * Keeps a list of mounted USB volumes and asks udisks2 to unmount them. The mount table is parsed
 * into entries, and those whose device resolves to a sysfs path below a USB controller form the
 * list. A notifier on the open table triggers refresh(), which compares the new list with the old
 * one and signals a difference. unmount() refreshes first, turns the device of the matching entry
 * into an object path and reports the outcome through unmountFinished, either at once or when the
 * bus replies.
 */
#include "removablevolumes.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QVariantMap>

#include <algorithm>

namespace orv::platform {

namespace {

// Upper bound in bytes for one read of the table, 4194304; text beyond it is ignored.
constexpr qint64 kMountTableLimit = 4 * 1024 * 1024;
constexpr int kUnmountTimeoutMs = 30000;

// "\040" and the other three-digit octal escapes of the mount table.
QString unescapeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A full escape needs three more characters: in "\040" the backslash is at 0 and 0 + 3 < 4
        // holds. A shorter or non-octal sequence is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Skips the digits; the loop's own step passes the backslash. "MY\040STICK"
                // becomes "MY STICK", as octal 040 is 32, a space.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Decoded only after all bytes are joined, so a multi-byte character written as several
    // escapes comes out whole.
    return QString::fromLocal8Bit(out);
}

// The device's name under /dev ("sdb1"), empty for any other source.
QString deviceName(const QString& device)
{
    QString path = device;
    if (const QFileInfo info(device); info.isSymLink()) {
        const QString target = info.canonicalFilePath(); // /dev/disk/by-uuid/... links
        // A link whose target does not exist has no canonical path, so the given path is kept.
        if (!target.isEmpty())
            path = target;
    }
    if (!path.startsWith(QLatin1String("/dev/")))
        return {};
    const QString name = path.mid(5);
    // The name becomes part of a sysfs path, so one with a slash or a dot name, which could lead
    // to another folder, is rejected.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    return name;
}

} // namespace

QList<MountEntry> parseMountTable(const QByteArray& text)
{
    QList<MountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        // Split before unescaping, so an escaped space stays inside its field. The empty piece
        // after the last newline yields one field and is skipped.
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 3 || fields[0].isEmpty() || fields[1].isEmpty())
            continue;
        out.append({unescapeField(fields[0]), unescapeField(fields[1]), unescapeField(fields[2])});
    }
    return out;
}

bool isUsbBlockDevice(const QString& device, const QString& sysRoot)
{
    const QString name = deviceName(device);
    if (name.isEmpty())
        return false;
    // The entry is a link into the device tree, and its resolved path shows the bus, as in
    // ".../usb1/.../sdb1". A device without an entry resolves to an empty path and counts as not
    // USB.
    const QString entry = QFileInfo(sysRoot + QStringLiteral("/class/block/") + name).canonicalFilePath();
    return entry.contains(QLatin1String("/usb"));
}

QList<MountEntry> usbMounts(const QByteArray& mountTable, const QString& sysRoot)
{
    QList<MountEntry> out;
    for (const MountEntry& e : parseMountTable(mountTable)) {
        if (!isUsbBlockDevice(e.device, sysRoot))
            continue;
        // The first entry for a mount point wins; later ones with the same mount point are
        // dropped.
        const bool seen = std::any_of(out.cbegin(), out.cend(),
                                      [&e](const MountEntry& o) { return o.mountPoint == e.mountPoint; });
        if (!seen)
            out.append(e);
    }
    return out;
}

QString udisksBlockObjectPath(const QString& device)
{
    const QString name = deviceName(device);
    if (name.isEmpty())
        return {};
    QString escaped;
    for (const char c : name.toLocal8Bit()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            escaped.append(QLatin1Char(c));
        else
            escaped.append(QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')));
    }
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + escaped;
}

// m_watched is built from the member, since the parameter has been moved from by then;
// m_mountsPath must therefore stay declared before it. If the table cannot be opened, there is no
// notifier and the list changes only through refresh().
RemovableVolumes::RemovableVolumes(QString mountsPath, QString sysRoot, std::optional<QDBusConnection> bus,
                                   QObject* parent)
    : QObject(parent), m_mountsPath(std::move(mountsPath)), m_sysRoot(std::move(sysRoot)), m_bus(std::move(bus)),
      m_watched(m_mountsPath)
{
    if (m_watched.open(QIODevice::ReadOnly)) {
        m_notifier = new QSocketNotifier(m_watched.handle(), QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            // Reading the table to its end clears the condition.
            m_watched.seek(0);
            m_watched.read(kMountTableLimit);
            refresh();
        });
    }
    refresh();
}

RemovableVolumes::~RemovableVolumes() = default;

QStringList RemovableVolumes::mountPoints() const
{
    QStringList out;
    for (const MountEntry& e : m_volumes)
        out.append(e.mountPoint);
    return out;
}

// Reads through a file of its own, leaving the watched one alone. An unreadable table counts as an
// empty list, so volumes known before disappear with a signal. The comparison includes the order
// of entries.
void RemovableVolumes::refresh()
{
    QFile table(m_mountsPath);
    QList<MountEntry> now;
    if (table.open(QIODevice::ReadOnly))
        now = usbMounts(table.read(kMountTableLimit), m_sysRoot);
    if (now != m_volumes) {
        m_volumes = now;
        emit volumesChanged();
    }
}

QDBusConnection RemovableVolumes::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::systemBus();
    return *m_bus;
}

void RemovableVolumes::unmount(const QString& mountPoint)
{
    // Brings the list up to date before the check, so a volume that has gone since the last change
    // is refused. This may emit volumesChanged before any answer.
    refresh();
    const auto it = std::find_if(m_volumes.cbegin(), m_volumes.cend(),
                                 [&mountPoint](const MountEntry& e) { return e.mountPoint == mountPoint; });
    const QString object = it != m_volumes.cend() ? udisksBlockObjectPath(it->device) : QString();
    if (object.isEmpty()) {
        qWarning().noquote() << "unmount refused: not a mounted USB volume:" << mountPoint;
        emit unmountFinished(mountPoint, false, tr("Not a mounted USB storage device."));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), object,
                                                       QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                                       QStringLiteral("Unmount"));
    // The Unmount method takes a map of options; an empty one asks for the default behaviour.
    call << QVariantMap();
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        emit unmountFinished(mountPoint, false, tr("The disk service cannot be reached."));
        return;
    }
    qInfo().noquote() << "unmount" << mountPoint << "through" << object;
    // The watcher is a child of this object, so destroying the object drops a pending answer and
    // the lambda does not run.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kUnmountTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, mountPoint] {
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qWarning().noquote() << "unmount" << mountPoint << "failed:" << reply.error().name()
                                 << reply.error().message();
            emit unmountFinished(mountPoint, false, reply.error().message());
            return;
        }
        // The list is updated first, so that receivers of unmountFinished already see it without
        // the volume.
        refresh();
        emit unmountFinished(mountPoint, true, QString());
    });
}

} // namespace orv::platform
