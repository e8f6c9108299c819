// E-maps: record to object to record with the icon-type swap, OpenStreetMap
// maps, the picture upload with its MD5, unsafe ids and extensions in file
// names, the edit backup with its tree repairs, and a cycle of e-map links.
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "serverobjects/qardunemap.h"
#include "serverobjects/safefilename.h"
#include "serverobjects_testsupport.h"

using EMapRec = ArdunAgentData::UserAddedResource::EMap;

namespace {

// Lookups are answered from hashes that each test fills by hand. An id that is not in them gives
// nullptr, because QHash::value() returns a default. The pointers are not owned: the tests keep
// the e-maps and channels on the stack.
class EMapHost : public sotest::ScriptedHost {
public:
    QString appDataPath() const override { return dir; }
    QObject* emapByGuid(const QString& guid) const override { return emaps.value(guid); }
    QObject* channelById(const QString& id) const override { return channels.value(id); }
    QString dir;
    QHash<QString, QObject*> emaps;
    QHash<QString, QObject*> channels;
};

// The one target string lands in a different field per type: channel_guid for a camera, view_guid
// for a view link, and emap_guid for everything else, including the unknown type 9 used below.
std::shared_ptr<ArdunEMapIconObj> icon(int type, const char* guid, const char* target)
{
    auto r = std::make_shared<ArdunEMapIconObj>();
    r->icon_type = type;
    r->icon_guid = guid;
    r->x = 0.25;
    r->y = 0.75;
    if (type == EMapRec::CameraIcon) {
        r->channel_guid = target;
        r->rotation = 90;
        r->show_video = true;
        r->video_x = 1;
        r->video_y = 2;
        r->video_w = 30;
        r->video_h = 40;
        // The record carries the detection lines as base64 text, while the camera icon hands them
        // out as plain JSON. The test compares both forms.
        r->detect_lines = QByteArray(R"({"lines":[1]})").toBase64().toStdString();
    } else if (type == EMapRec::ViewLinkIcon) {
        r->view_guid = target;
    } else {
        r->emap_guid = target;
    }
    return r;
}

} // namespace

TEST(EMap, RecordIconsAndBack)
{
    EMapHost host;
    QTemporaryDir dir;
    host.dir = dir.path();
    ArdunEMapObj r;
    r.guid = "M1";
    r.name = "Floor";
    r.image_format = "PNG";
    // Six entries go in but only four icons come out: the unknown type 9 and the null pointer are
    // skipped without disturbing the order of the others.
    r.icon_list = {icon(0, "I0", "CH1"), icon(1, "I1", "M2"), icon(2, "I2", "V1"),
                   icon(3, "I3", "M3"),  icon(9, "I9", "x"),  nullptr};
    QArdunEMap map(&r, nullptr);
    ASSERT_EQ(map.icons().size(), 4);
    EXPECT_EQ(map.savedIcons().size(), 4);
    EXPECT_EQ(map.mapType(), 0); // only "osm" makes a tile map
    EXPECT_EQ(map.source(), dir.path() + "/M1.png");
    // Indexed by the record's icon type 0 to 3. The enum values on the icon side are numbered on
    // their own, so the two must not be compared directly.
    const int qmlTypes[] = {QArdunEMapIcon::Camera, QArdunEMapIcon::EMap, QArdunEMapIcon::View,
                            QArdunEMapIcon::EmapTree};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(map.icons()[i]->property("type").toInt(), qmlTypes[i]);
        EXPECT_EQ(map.icons()[i]->parentGUID(), "M1");
    }
    auto* camera = qobject_cast<QArdunEMapCameraIcon*>(map.icons()[0]);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getDetectLineJSON(), R"({"lines":[1]})");
    EXPECT_EQ(camera->liveRect, QRect(1, 2, 30, 40));

    // The way back must undo the type swap, so each icon is compared with the original record and
    // not with the icon object.
    auto back = map.toEMapObjNoImage();
    ASSERT_EQ(back->icon_list.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->icon_list[size_t(i)]->icon_type, r.icon_list[size_t(i)]->icon_type);
        EXPECT_EQ(back->icon_list[size_t(i)]->icon_guid, r.icon_list[size_t(i)]->icon_guid);
    }
    EXPECT_EQ(back->icon_list[0]->detect_lines, r.icon_list[0]->detect_lines);
    EXPECT_EQ(back->icon_list[2]->view_guid, "V1");
    EXPECT_EQ(map.getChannelIDList(), QStringList({"CH1"}));

    // Removing an id that no icon has still emits iconsChanged once, so listeners cannot take the
    // signal as proof of a change.
    QSignalSpy icons(&map, &QArdunEMap::iconsChanged);
    map.removeIcon("UNKNOWN");
    EXPECT_EQ(icons.count(), 1);
}

TEST(EMap, OpenStreetMapAndPictureUpload)
{
    EMapHost host;
    QTemporaryDir dir;
    host.dir = dir.path();
    ArdunEMapObj osm;
    osm.guid = "OSM1";
    osm.image_format = "osm";
    // For an "osm" map the image_md5 field holds no hash but a JSON text with centre and zoom. The
    // centre becomes a point with longitude as x and latitude as y.
    osm.image_md5 = R"({"center_lon":121.5,"center_lat":25.0,"zoom_level":12})";
    QArdunEMap map(&osm, nullptr);
    EXPECT_EQ(map.mapType(), 1);
    EXPECT_EQ(map.mapCenter(), QPointF(121.5, 25.0));
    EXPECT_EQ(map.zoomLevel(), 12);
    auto written = map.toEMapObj();
    EXPECT_EQ(written->image_format, "osm");
    EXPECT_EQ(written->image_md5.find("style_json"), std::string::npos);

    // Unreadable JSON does not change the map type. The centre falls back to (0, 0) and the zoom
    // to 15.
    osm.image_md5 = "not json";
    QArdunEMap broken(&osm, nullptr);
    EXPECT_EQ(broken.mapType(), 1);
    EXPECT_EQ(broken.mapCenter(), QPointF(0, 0));
    EXPECT_EQ(broken.zoomLevel(), 15);

    // Only the extension of the given path is used, in lower case: "plan.JPG" becomes the new guid
    // plus ".jpg". The test then writes the picture there itself, inside the temporary directory.
    QArdunEMap picture("Hall", "/somewhere/plan.JPG", "", true, nullptr);
    EXPECT_TRUE(picture.source().endsWith(picture.guid() + ".jpg"));
    QFile file(picture.source());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG fake picture bytes");
    file.close();
    auto upload = picture.toEMapObj();
    // The MD5 is taken over the base64 text and not over the raw picture bytes, so a hash of the
    // file itself would not match.
    const QByteArray base64 = QByteArray("\x89PNG fake picture bytes").toBase64();
    EXPECT_EQ(upload->image_base64, base64.toStdString());
    EXPECT_EQ(upload->image_md5, QCryptographicHash::hash(base64, QCryptographicHash::Md5).toHex().toStdString());
    EXPECT_EQ(upload->image_format, "jpg");

    EXPECT_EQ(QArdunEMap::defaultOsmCenter(int(QLocale::Taiwan)), QPointF(121.565, 25.033));
    EXPECT_EQ(QArdunEMap::defaultOsmCenter(int(QLocale::Brazil)), QPointF(-73.986, 40.748));
}

TEST(EMap, UnsafeIdsAndExtensions)
{
    EMapHost host;
    QTemporaryDir dir;
    host.dir = dir.path();
    struct Case {
        const char* guid;
        const char* format;
        QString file;
    };
    // The guid is percent-encoded byte by byte in UTF-8, so "../" turns into "%2E%2E%2F" and the
    // file stays directly in the data directory. Formats that are not accepted, such as "ini" or
    // one with slashes, give ".img"; "WebP" is accepted in lower case.
    const Case cases[] = {
        {"app", "ini", "app.img"},       {"../../etc/passwd", "png", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.png"},
        {"M-1_a", "WebP", "M-1_a.webp"}, {"x", "png/../../y", "x.img"},
        {"北", "gif", "%E5%8C%97.gif"},
    };
    for (const Case& c : cases) {
        ArdunEMapObj r;
        r.guid = c.guid;
        r.image_format = c.format;
        QArdunEMap map(&r, nullptr);
        EXPECT_EQ(map.source(), dir.path() + "/" + c.file) << c.guid;
    }
    // The percent sign is encoded as well, so "a%20b" and "a b" cannot end up as the same file
    // name.
    EXPECT_EQ(safeFileComponent("a b%"), "a%20b%25");
}

TEST(EMap, BackupRecoverRepairsTreeAndChannels)
{
    EMapHost host;
    QArdunEMap parent, child, grandChild;
    parent.setLevel(1);
    child.addEMapTreeIcon("T", 0, 0, grandChild.guid());
    host.emaps = {{parent.guid(), &parent}, {child.guid(), &child}, {grandChild.guid(), &grandChild}};
    QArdunChannel ch1, ch2;
    host.channels = {{"CH1", &ch1}, {"CH2", &ch2}};
    // Set beforehand so that the false expected after the recovery shows that the flag was really
    // cleared.
    ch2.setIsInEmap(true);

    parent.addEMapTreeIcon("L", 0.1, 0.2, child.guid());
    parent.addCameraIcon("C", 0.3, 0.4, "CH1", 45, true, QRect(1, 2, 3, 4));
    parent.setAiServiceJSON("CH1", R"({"ai":1})");
    parent.backupIconList();

    // The edit removes the child link and adds a camera.
    parent.removeIcon("L");
    parent.addCameraIcon("C2", 0.5, 0.5, "CH2", 0, false, QRect());
    // Detaches the child by hand. The recovery must set its parent again and recompute the levels
    // downwards: parent 1, child 1 + 1 = 2, grandchild 2 + 1 = 3.
    child.setParentEmapGuid("");
    child.setLevel(0);
    parent.recoverBackupIconList();

    EXPECT_FALSE(ch2.isInEmap()); // added during the edit, gone again
    EXPECT_EQ(child.parentEmapGuid(), parent.guid());
    EXPECT_EQ(child.level(), 2);
    EXPECT_EQ(grandChild.level(), 3);
    // Back to the two icons of the backup in their old order, the link first and the camera
    // second; "C2" is gone.
    ASSERT_EQ(parent.icons().size(), 2);
    const auto* restored = qobject_cast<QArdunEMapCameraIcon*>(parent.icons()[1]);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->rotation, 45);
    EXPECT_EQ(restored->liveRect, QRect(1, 2, 3, 4));
    EXPECT_EQ(restored->getAiServiceJSON(), R"({"ai":1})");
    // A restored icon has no parent guid, unlike the icons built from a record in the first test,
    // which carry "M1".
    EXPECT_TRUE(restored->parentGUID().isEmpty());
    EXPECT_TRUE(parent.backupIcons().isEmpty());
}

TEST(EMap, LinkCycleEnds)
{
    EMapHost host;
    QArdunEMap a, b, c;
    a.addEMapIcon("ab", 0, 0, b.guid());
    b.addEMapTreeIcon("bc", 0, 0, c.guid());
    c.addEMapIcon("ca", 0, 0, a.guid()); // a -> b -> c -> a
    host.emaps = {{a.guid(), &a}, {b.guid(), &b}, {c.guid(), &c}};
    // Starting from a at level 0, b gets 1 and c gets 2. The link from c leads back to a, where
    // the walk must stop or it would never end. The cycle mixes both link kinds, so both are
    // followed.
    QArdunEMap::updateChildLevel(&a, &b);
    EXPECT_EQ(b.level(), 1);
    EXPECT_EQ(c.level(), 2);
    EXPECT_EQ(a.level(), 0); // not revisited
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
