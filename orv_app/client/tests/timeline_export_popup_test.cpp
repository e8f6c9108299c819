// The export popup's choices through to the written file: the real client
// QML program signed in to the simulator's export scenario, libzplayer.so
// loaded, the popup's Start queueing on the real export queue, and the file
// read back by ffprobe. The camera "Yard" records H.264 with AAC audio on its
// stream 1 (streams 2 and 3 are empty).
#include "childprocess.h"
#include "enginetestsupport.h"
#include "livegrid_testsupport.h"

#include "settings/zoltsetting.h"
#include "timeline/qexportcontrol.h"
#include "timeline/qexportobject.h"

#include <zplayer/watermarkinterfaces.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

using livegridtest::g_media;
using livegridtest::g_program;
using orvtest::ds;

QString channelNamed(const QString& name)
{
    for (const QString& id : ds()->getChannelIdList())
        if (QArdunChannel* c = ds()->getChannel(id); c && c->channelName() == name)
            return id;
    return {};
}

// The engine's full watermark check of every record of a file, as the
// verification program runs it: its result code (negative: not intact).
ZRESULT verifyWatermark(const QString& file)
{
    void* out = nullptr;
    const ZRESULT made = g_media->createObject(zplayer::CLSID_WatermarkToolkit, zplayer::IID_IQWatermarkToolkit, &out);
    if (made < 0 || !out)
        return made < 0 ? made : ZRESULT(0xD1000005u);
    auto* toolkit = static_cast<zplayer::IQWatermarkToolkit*>(out);
    const ZRESULT r = toolkit->VerifyFile(file.toUtf8().constData());
    toolkit->Release();
    return r;
}

// ffprobe's entries of a file's streams, one csv line per stream.
QString probe(const QString& file, const QString& entries)
{
    QTemporaryFile out(QDir::temp().filePath(QStringLiteral("export-popup-probe-XXXXXX")));
    if (!out.open())
        return {};
    orvtest::ChildProcess child;
    if (!child.start(QStringLiteral("ffprobe"),
                     {"-v", "error", "-show_entries", entries, "-of", "csv=p=0", file},
                     QProcessEnvironment::systemEnvironment(), out.fileName()))
        return {};
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished(3000);
        return {};
    }
    return QString::fromLatin1(out.readAll()).trimmed();
}

// ffprobe's streams of a file, one "codec,type" line each, in file order.
QString streams(const QString& file)
{
    return probe(file, QStringLiteral("stream=codec_type,codec_name"));
}

class ExportPopupToFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QQmlComponent component(g_program.engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport com.zolt.exportControl 1.0\nimport \"qrc:/dialog\"\n"
                          "Window { width: 400; height: 300; visible: true\n"
                          "  property alias popup: popup\n  property alias queue: queue\n"
                          "  QExportControl { id: queue }\n"
                          "  ExportPopup { id: popup; exportControl: queue } }",
                          QUrl("qrc:/timeline_export_popup_test.qml"));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
        m_popup = m_window->property("popup").value<QObject*>();
        m_queue = qobject_cast<QExportControl*>(m_window->property("queue").value<QObject*>());
        ASSERT_TRUE(m_popup && m_queue);
        m_channel = channelNamed(QStringLiteral("Yard"));
        ASSERT_FALSE(m_channel.isEmpty());
    }
    void TearDown() override
    {
        m_window.reset();
        orvtest::pump(50);
    }
    QVariant js(const QString& e) { return orvtest::evalQml(m_popup, e); }

    // Opens the popup on 30 s of Yard's recording in the last whole hour, with
    // the advanced settings on, and waits for the range's codec information.
    void open()
    {
        m_popup->setProperty("channelID", m_channel);
        m_popup->setProperty("channelIndex", 1);
        m_popup->setProperty("channelName", "Yard");
        m_popup->setProperty("folder", m_dir.path());
        js("show()");
        // The simulator's timeline records the first 50 minutes of every
        // hour: ten minutes into the last whole hour is always recorded
        // (ten minutes before now is not, during the first ten of an hour).
        constexpr qint64 kHour = 3600 * 1000;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() / kHour * kHour - kHour + 10 * 60 * 1000;
        js(QStringLiteral("setRange(new Date(%1), new Date(%2))").arg(start).arg(start + 30000));
        ASSERT_TRUE(orvtest::waitFor([&] { return js("audioFormats.length").toInt() == 1; }, 15000))
            << "codec information: " << js("JSON.stringify([videoFormats, audioFormats])").toString().toStdString();
        js("advanced = true");
    }
    // Starts and waits for the task to end; the files it wrote.
    QStringList startAndWait()
    {
        QSignalSpy added(m_queue, &QExportControl::exportTaskAdded);
        EXPECT_TRUE(js("startEnabled").toBool());
        js("start()");
        if (!orvtest::waitFor([&] { return added.count() == 1; }, 10000))
            return {};
        auto* task = added.at(0).at(0).value<QExportObject*>();
        const bool ended = orvtest::waitFor(
            [task] { return task->taskState() >= BackgroundTaskObject::UserCanceled && !task->isBusy(); }, 120000);
        EXPECT_TRUE(ended);
        EXPECT_EQ(task->taskState(), BackgroundTaskObject::Finished);
        m_task = task;
        return task->pathList();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickWindow> m_window;
    QObject* m_popup = nullptr;
    QExportControl* m_queue = nullptr;
    QExportObject* m_task = nullptr;
    QString m_channel;
};

TEST_F(ExportPopupToFile, Mp4KeepingTheRecordedAudio)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(js("JSON.stringify(videoFormats)").toString(), "[\"H.264\"]");
    EXPECT_EQ(js("JSON.stringify(audioOptions.map(function(o) { return o.text }))").toString(),
              "[\"Original (AAC)\",\"Auto\"]");
    js("fileName = 'kept'; setFormat('mp4'); chooseAudio('original')");
    const QStringList files = startAndWait();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files.at(0)).fileName(), "kept_S1.mp4");
    EXPECT_EQ(m_task->fileFormat(), QExportControl::MFF_MP4);
    EXPECT_TRUE(m_task->hasComment()) << "the recorded audio is kept";
    EXPECT_FALSE(m_task->isMute());
    EXPECT_EQ(streams(files.at(0)), "h264,video\naac,audio");
    // Yard records 16 kHz mono AAC and the channel knows no more than
    // "AAC": the copy is still described as recorded, not as 8 kHz.
    EXPECT_EQ(probe(files.at(0), QStringLiteral("stream=sample_rate,channels")).toStdString(), "16000,1");
}

// The digital watermark ticked in the popup: the written file passes the
// engine's full check, in AVI (MJPEG) and, with the H.264 watermark setting
// on, in MP4.
TEST_F(ExportPopupToFile, WatermarkTickedInThePopupVerifies)
{
    if (!g_media)
        GTEST_SKIP() << "no media engine";
    ZoltSetting* setting = ZoltSetting::instance();
    const bool h264Watermark = setting->enableH264Watermark();
    setting->setEnableH264Watermark(true);
    struct Case {
        const char* format;
        const char* file;
        const char* video;
    };
    for (const Case& c : {Case{"avi", "sealed_S1.avi", "mjpeg"}, Case{"mp4", "sealed_S1.mp4", "h264"}}) {
        SCOPED_TRACE(c.format);
        ASSERT_NO_FATAL_FAILURE(open());
        js(QStringLiteral("fileName = 'sealed'; setFormat('%1')").arg(QLatin1String(c.format)));
        auto* box = orvtest::findItem(qobject_cast<QQuickWindow*>(m_popup)->contentItem(),
                                           QStringLiteral("exportWatermark"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        // The popup keeps its choices from one opening to the next.
        if (!box->property("checked").toBool()) {
            ASSERT_TRUE(QMetaObject::invokeMethod(box, "clicked"));
        }
        EXPECT_TRUE(box->property("checked").toBool());
        ASSERT_TRUE(js("choices.watermark").toBool());
        const QStringList files = startAndWait();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(QFileInfo(files.at(0)).fileName(), QLatin1String(c.file));
        EXPECT_TRUE(m_task->hasWaterMark());
        EXPECT_EQ(streams(files.at(0)).section(',', 0, 0), QLatin1String(c.video)) << "ffprobe reads it";
        const ZRESULT r = verifyWatermark(files.at(0));
        EXPECT_GE(r, 0) << "verifier: 0x" << std::hex << uint32_t(r);
        QFile::remove(files.at(0));
    }
    setting->setEnableH264Watermark(h264Watermark);
}

TEST_F(ExportPopupToFile, MutedAviWithTheTimeDrawnIn)
{
    ASSERT_NO_FATAL_FAILURE(open());
    js("fileName = 'muted'; setFormat('avi'); setChoice('mute', true); setChoice('timestamp', true)");
    const QStringList files = startAndWait();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files.at(0)).fileName(), "muted_S1.avi");
    EXPECT_TRUE(m_task->isMute());
    EXPECT_TRUE(m_task->hasTimestamp());
    EXPECT_EQ(streams(files.at(0)), "mjpeg,video");
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "timeline_export_popup_test";
    run.scenario = orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/timeline/export.json";
    run.cameras = 2;
    run.ready = [] { return !channelNamed(QStringLiteral("Yard")).isEmpty(); };
    run.notReady = "no Yard camera";
    return livegridtest::runTests(argc, argv, run);
}
