// Mounted USB volumes: the mount table of a fixture over a sysfs tree of the
// test's own (USB and SATA disks, a card reader), udisks2's object paths, and
// the unmount through a fake udisks2 on a private D-Bus daemon: accepted,
// refused by the service, and refused here for a path that is no USB mount.
#include "privatebus.h"
#include "storage/removablevolumes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv::platform;

namespace {

QByteArray fixture()
{
    QFile f(QStringLiteral(STORAGE_FIXTURES "/usb-mounts"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A sysfs tree: sdb and sdc below a USB controller, sda on SATA, mmcblk0 on
// the SD host.
class SysTree {
public:
    SysTree()
    {
        link("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda");
        link("sda1", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1");
        link("sda2", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2");
        link("sdb1", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1");
        link("sdc1", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc/sdc1");
        link("mmcblk0p1", "platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1");
    }
    QString root() const { return m_dir.path(); }

private:
    void link(const QString& name, const QString& device)
    {
        const QString target = m_dir.path() + "/devices/" + device;
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/class/block"));
        ASSERT_TRUE(QFile::link("../../devices/" + device, m_dir.path() + "/class/block/" + name));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(UsbMounts, FromTheMountTable)
{
    SysTree sys;
    const QList<MountEntry> all = parseMountTable(fixture());
    ASSERT_EQ(all.size(), 11) << "the line without fields is skipped";
    EXPECT_EQ(all.at(5).mountPoint, "/media/user/MY STICK") << "\\040 is a space";
    EXPECT_EQ(all.at(5).fsType, "vfat");

    const QList<MountEntry> usb = usbMounts(fixture(), sys.root());
    QStringList points;
    for (const MountEntry& e : usb)
        points << e.mountPoint;
    // The SATA disk, the card reader, the network share and the kernel's
    // file systems are not USB storage; "/dev/../sdb1" names no device
    // under /dev; the repeated BACKUP line is one volume.
    EXPECT_EQ(points, (QStringList{"/media/user/MY STICK", "/media/user/BACKUP"}));
    EXPECT_EQ(usb.at(0).device, "/dev/sdb1");
}

TEST(UsbMounts, DeviceNamesAndUdisksObjectPaths)
{
    SysTree sys;
    const struct {
        const char* device;
        bool usb;
        const char* object;
    } rows[] = {
        {"/dev/sdb1", true, "/org/freedesktop/UDisks2/block_devices/sdb1"},
        {"/dev/sda1", false, "/org/freedesktop/UDisks2/block_devices/sda1"},
        {"/dev/dm-0", false, "/org/freedesktop/UDisks2/block_devices/dm_2d0"},
        {"/dev/../sdb1", false, ""},
        {"/dev/mapper/vg-home", false, ""},
        {"/dev/", false, ""},
        {"tmpfs", false, ""},
        {"server:/export", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.device);
        EXPECT_EQ(isUsbBlockDevice(QString::fromLatin1(r.device), sys.root()), r.usb);
        EXPECT_EQ(udisksBlockObjectPath(QString::fromLatin1(r.device)), QString::fromLatin1(r.object));
    }
}

namespace {

// udisks2's block objects: Unmount on sdb1 succeeds and takes its line out
// of the mount table; on sdc1 the device is busy.
class FakeUdisks : public QDBusVirtualObject {
public:
    explicit FakeUdisks(QString mountsFile) : m_mountsFile(std::move(mountsFile)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.UDisks2.Filesystem" || message.member() != "Unmount")
            return false;
        calls << message.path();
        signatures << message.signature();
        if (message.path().endsWith("/sdb1")) {
            QFile f(m_mountsFile);
            f.open(QIODevice::ReadOnly);
            QByteArray kept;
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.startsWith("/dev/sdb1 ") && !line.isEmpty())
                    kept += line + '\n';
            f.close();
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(kept);
            f.close();
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply("org.freedesktop.UDisks2.Error.DeviceBusy",
                                                     "Error unmounting /dev/sdc1: target is busy"));
        }
        return true;
    }
    QStringList calls;
    QStringList signatures;

private:
    QString m_mountsFile;
};

class PrivateBus : public orvtest::PrivateBusTest {
protected:
    void SetUp() override
    {
        orvtest::PrivateBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_files.isValid());
        m_mounts = m_files.filePath("mounts");
        QFile out(m_mounts);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fixture());
    }
    QTemporaryDir m_files;
    QString m_mounts;
    SysTree m_sys;
};

} // namespace

TEST_F(PrivateBus, UnmountAcceptedRefusedAndNotAsked)
{
    QDBusConnection client = connect("client");
    QDBusConnection service = connect("udisks");
    ASSERT_TRUE(client.isConnected() && service.isConnected());
    ASSERT_TRUE(service.registerService("org.freedesktop.UDisks2"));
    FakeUdisks udisks(m_mounts);
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/UDisks2/block_devices", &udisks,
                                              QDBusConnection::SubPath));

    RemovableVolumes volumes(m_mounts, m_sys.root(), client);
    EXPECT_EQ(volumes.mountPoints(), (QStringList{"/media/user/MY STICK", "/media/user/BACKUP"}));
    QSignalSpy finished(&volumes, &RemovableVolumes::unmountFinished);
    QSignalSpy changed(&volumes, &RemovableVolumes::volumesChanged);

    // A path that is no USB mount (the home folder, the card) is refused
    // here: udisks2 is not asked.
    for (const QString& path : {QStringLiteral("/home"), QStringLiteral("/media/user/CARD"),
                                QStringLiteral("/media/user/tricked")}) {
        volumes.unmount(path);
        ASSERT_EQ(finished.count(), 1) << path.toStdString();
        EXPECT_EQ(finished.at(0).at(0).toString(), path);
        EXPECT_FALSE(finished.at(0).at(1).toBool());
        finished.clear();
    }
    EXPECT_TRUE(udisks.calls.isEmpty());

    // udisks2 refuses: the message comes back, the volume stays.
    volumes.unmount("/media/user/BACKUP");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_EQ(finished.at(0).at(2).toString(), "Error unmounting /dev/sdc1: target is busy");
    EXPECT_EQ(udisks.calls, QStringList{"/org/freedesktop/UDisks2/block_devices/sdc1"});
    EXPECT_EQ(udisks.signatures, QStringList{"a{sv}"});
    EXPECT_EQ(volumes.mountPoints().size(), 2);
    finished.clear();

    // Accepted: the volume leaves the list.
    volumes.unmount("/media/user/MY STICK");
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(udisks.calls.last(), "/org/freedesktop/UDisks2/block_devices/sdb1");
    EXPECT_EQ(volumes.mountPoints(), QStringList{"/media/user/BACKUP"});
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PrivateBus, NoDiskServiceOnTheBus)
{
    QDBusConnection client = connect("client");
    ASSERT_TRUE(client.isConnected());
    RemovableVolumes volumes(m_mounts, m_sys.root(), client);
    QSignalSpy finished(&volumes, &RemovableVolumes::unmountFinished);
    volumes.unmount("/media/user/BACKUP");
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_FALSE(finished.at(0).at(2).toString().isEmpty());
    EXPECT_EQ(volumes.mountPoints().size(), 2);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
