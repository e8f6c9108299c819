// Face services grouped into profile stores: owners, boxes, the primary
// service, labels and the enabled flag.
#include "aiservices/qfaceprofilestorecatalog.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Builds one service entry. A null status leaves the key out, which the rows below expect to count
// as enabled, unlike "disable" or "off".
QJsonObject service(const char* channel, const char* subject, const char* address, const char* hardware,
                    const char* status = nullptr, const char* identifier = "")
{
    QJsonObject data{{"address", address}, {"hardware_info", hardware}, {"optional_identifier", identifier}};
    if (status)
        data["status"] = status;
    return QJsonObject{{"channel_guid", channel}, {"subj_name", subject}, {"data", data}};
}

// Plays the owner lookup: "nvr1-" channels have a named owner, "nvr2-" channels an owner without a
// name, and the rest get a default OwnerInfo, expected to mean no owner.
QFaceProfileStoreCatalog::OwnerInfo owners(const QString& channel)
{
    if (channel.startsWith("nvr1-"))
        return {true, "guid-nvr1", "Front office"};
    if (channel.startsWith("nvr2-"))
        return {true, "guid-nvr2", ""};
    return {};
}

} // namespace

TEST(FaceProfileStoreCatalog, GroupsByOwnerInFirstSeenOrder)
{
    // Seven services make six stores, because nvr1-a and nvr1-b share guid-nvr1. nvr1-b comes
    // third in the list but joins the first store, so the stores keep the order in which their
    // keys first appear.
    const QJsonArray services{
        service("nvr1-a", "Face", "127.0.0.1", "NVR one", "disable", "t1"),
        service("box-x", "Face", "10.0.0.5", "Box A"),
        service("nvr1-b", "FaceV2", "", "NVR one", "enable", "t2"),
        service("lost-1", "Face", "localhost", "Unknown NVR"),
        service("nvr2-a", "Face", "", "NVR two hw"),
        service("box-y", "Face", "10.0.0.6", ""),
        service("nvr9-a", "Face", "LOCALHOST", "", "off"),
    };
    const auto buckets = QFaceProfileStoreCatalog::buildBuckets(services, owners);
    ASSERT_EQ(buckets.size(), 6);

    // Two services of one server: one store, primary = the first enabled.
    EXPECT_EQ(buckets[0].key, "server:guid-nvr1");
    EXPECT_EQ(buckets[0].label, "Front office");
    // nvr1-a is listed first but is "disable", so channel, subject and identifier all come from
    // nvr1-b.
    EXPECT_EQ(buckets[0].channelId, "nvr1-b");
    EXPECT_EQ(buckets[0].subject, "FaceV2");
    EXPECT_EQ(buckets[0].optionalIdentifier, "t2");
    EXPECT_TRUE(buckets[0].enabled);
    // The lists keep the disabled member too, in input order.
    EXPECT_EQ(buckets[0].channelIds, QStringList({"nvr1-a", "nvr1-b"}));
    EXPECT_EQ(buckets[0].subjects, QStringList({"Face", "FaceV2"}));
    EXPECT_EQ(buckets[0].optionalIdentifiers, QStringList({"t1", "t2"}));

    const struct {
        int index;
        const char* key;
        const char* label;
        bool enabled;
    } rows[] = {
        {1, "box:10.0.0.5", "10.0.0.5 (Box A)", true},
        {2, "server:lost-1", "Unknown NVR", true},  // owner not found: own channel, hardware text
        {3, "server:guid-nvr2", "NVR two hw", true}, // owner found without a name
        {4, "box:10.0.0.6", "10.0.0.6", true},
        {5, "box:LOCALHOST", "LOCALHOST", false}, // not a local address; no service enabled
    };
    for (const auto& r : rows) {
        EXPECT_EQ(buckets[r.index].key, r.key) << r.index;
        EXPECT_EQ(buckets[r.index].label, r.label) << r.index;
        EXPECT_EQ(buckets[r.index].enabled, r.enabled) << r.index;
    }
    EXPECT_EQ(buckets[5].channelId, "nvr9-a") << "the first service when none is enabled";
    EXPECT_TRUE(QFaceProfileStoreCatalog::buildBuckets(QJsonArray(), owners).isEmpty());
}
