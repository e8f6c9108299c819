// ZoltSetting and the analytics device id on a real appData.db in a temporary
// data folder.
#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QTemporaryDir* g_home = nullptr;
} // namespace

TEST(ZoltSetting, StatusVolumeAndLanguage)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->dataDirPath().startsWith(g_home->path()));
    ASSERT_TRUE(gd->createLocalDatabase());
    // A previous run that ended cleanly at volume 0.4.
    gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("lastAppStatus"), QStringLiteral("1"));
    gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("volume"), QStringLiteral("0.4"));

    ZoltSetting* s = ZoltSetting::instance();
    EXPECT_EQ(s->lastAppStatus(), 1);
    EXPECT_DOUBLE_EQ(gd->audioVolume(), 0.4);
    // While the client runs, a crash would leave 0 behind.
    EXPECT_EQ(gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("lastAppStatus")), QStringLiteral("0"));

    gd->setAudioVolume(0.7);
    s->saveAppStatus(1);
    EXPECT_EQ(gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("lastAppStatus")), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("volume")).toDouble(), 0.7);

    // The first launch URL or -lang= decides; the walk stops there.
    const struct {
        QStringList args;
        const char* want;
    } cases[] = {
        {{"OrvProClient", "orvpro://u:p@h/?x=1&lang=de-DE", "-lang=fr"}, "de_DE"},
        {{"OrvProClient", "-lang=fr", "orvpro://u:p@h/?lang=it"}, "fr"},
        {{"OrvProClient", "duvra://u:p@h/?x=1", "-lang=es"}, "fr"}, // a URL without lang stops the walk
        {{"OrvProClient", "-other", "-lang=pt-BR"}, "pt_BR"},
    };
    for (const auto& c : cases) {
        s->readLanguageArgument(c.args);
        EXPECT_EQ(s->preferLanguage(), QString::fromLatin1(c.want)) << c.args.join(' ').toStdString();
    }

    bool notified = false;
    QObject::connect(s, &ZoltSetting::migrationSucceededChanged, [&] { notified = true; });
    s->setMigrationSucceeded(true);
    EXPECT_TRUE(notified);
    EXPECT_EQ(gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("migrationSucceeded")), QStringLiteral("1"));
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    g_home = &home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    GlobalData::instance()->close();
    return rc;
}
