// Adapter enumeration from a DRM device tree laid out like /sys/class/drm.
#include "gpu/graphicsadapters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Creates the parent folders first, so a call can name a file in a device folder that does not
// exist yet. A failed ASSERT returns only from this helper: the test is marked failed, but its
// body runs on.
void write(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

TEST(GraphicsAdapters, EnumeratesCardsInOrder)
{
    QTemporaryDir root;
    const QString r = root.path();
    // Written first, and "card10" also sorts before "card2" as text; the checks below expect 2, 3,
    // 10, so the order has to follow the number.
    write(r + "/card10/device/vendor", "0x10de\n");
    write(r + "/card10/device/device", "0x2484\n");
    write(r + "/card10/device/uevent", "DRIVER=nvidia\nPCI_ID=10DE:2484\n");
    write(r + "/card2/device/vendor", "0x8086\n");
    write(r + "/card2/device/device", "0x9bc8\n");
    write(r + "/card2/device/uevent", "DRIVER=i915\n");
    write(r + "/card2-HDMI-A-1/status", "connected\n"); // a connector, not a card
    write(r + "/renderD128/device/vendor", "0x8086\n"); // duplicate node of a card
    write(r + "/card3/device/uevent", "DRIVER=vgem\n"); // no PCI vendor: software

    const auto list = orv::platform::enumerateGraphicsAdapters(r);
    // Fatal, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].vendorId, orv::platform::kVendorIntel);
    // This card's uevent has no PCI_ID line, so the IDs can only come from the vendor and device
    // files: "0x9bc8" is shown as 9BC8.
    EXPECT_EQ(list[0].description, QStringLiteral("i915 [8086:9BC8]"));
    EXPECT_FALSE(list[0].software);
    EXPECT_TRUE(list[1].software);
    EXPECT_EQ(list[2].vendorId, orv::platform::kVendorNvidia);
    EXPECT_EQ(list[2].deviceId, 0x2484u);
    EXPECT_EQ(list[2].description, QStringLiteral("nvidia [10DE:2484]"));
}

TEST(GraphicsAdapters, MissingTreeAndAbsentInterfaces)
{
    EXPECT_TRUE(orv::platform::enumerateGraphicsAdapters(QStringLiteral("/nonexistent/drm")).empty());
    EXPECT_FALSE(orv::platform::direct3D11Available());
    EXPECT_FALSE(orv::platform::nvapiAvailable());
    EXPECT_EQ(orv::platform::defaultAdapterVendorId(), 0);
}
