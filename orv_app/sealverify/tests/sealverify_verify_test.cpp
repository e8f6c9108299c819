// The verification call on files the engine's own export writers made
// (sealverify_fixtures), through libzplayer.so as the program loads it: intact
// exports pass, altered copies and files of other kinds fail, with the log
// lines the outcome writes; the queued form answers in list order.
#include "sealverify.h"

#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include "enginelibrary.h"
#include "sealverify_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one folder of intact, altered and foreign-key media for the suite, then holds
// sealverify's verdicts, log lines and queued signals against expected outcomes. SetUpTestSuite
// fills the folder with the fixture maker, ffmpeg and the engine's own toolkit, and the tests find
// the files through path(). Each test object carries a LogCapture, so the Qt messages of a call to
// proof() collect in one shared list, which this function returns and empties. The folder has to
// be complete before the first test, and the tests only read from it.
QStringList takeLog()
{
    const QStringList lines = svtest::LogCapture::text().split(QLatin1Char('\n'));
    svtest::LogCapture::clear();
    return lines;
}

class Verification : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. The order matters:
    // wm-h264.mp4 must exist before it is copied, and still.jpg before it can be watermarked. A
    // failed ASSERT returns at once and leaves the later files unmade.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        const QString bin = QString::fromLocal8Bit(std::getenv("ORV_BINARY_DIR")) + QStringLiteral("/bin");
        const QString maker = bin + QStringLiteral("/sealverify_fixtures");
        ASSERT_EQ(std::system((maker + " " + dir->path()).toLocal8Bit().constData()), 0);
        // The same source signed under a key of another site.
        const QString other = dir->filePath(QStringLiteral("otherkey"));
        QDir().mkpath(other);
        QFile cfg(other + QStringLiteral("/libzplayer.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("log4cplus.rootLogger=OFF\n[watermark]\nkey=00112233445566778899aabbccddeeff\n");
        // Closing writes out the buffered text, so the process started next finds the whole
        // configuration.
        cfg.close();
        // The variable in front of the command holds for that one shell command, so this test
        // process keeps its own configuration and key.
        const QString foreign = QStringLiteral("LIBZPLAYER_CFG_PATH=") + other + " " + maker + " --foreign " + dir->path();
        ASSERT_EQ(std::system(foreign.toLocal8Bit().constData()), 0);

        // A still, and the same still watermarked by the engine.
        const QString still = dir->filePath(QStringLiteral("still.jpg"));
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120 -frames:v 1 " + still)
                                  .toLocal8Bit()
                                  .constData()),
                  0);
        QFile in(still);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray jpeg = in.readAll();
        // The length goes in as the size of the picture and is used afterwards as the number of
        // bytes to save. The buffer is enlarged first, because the toolkit writes the longer
        // picture in place.
        uint32_t length = uint32_t(jpeg.size());
        jpeg.resize(jpeg.size() + 606);
        void* out = nullptr;
        ASSERT_EQ(svengine::createEngineObject(zplayer::CLSID_WatermarkToolkit, zplayer::IID_IQWatermarkToolkit, &out),
                  0);
        auto* toolkit = static_cast<zplayer::IQWatermarkToolkit*>(out);
        ASSERT_EQ(toolkit->WatermarkJpegBuffer(reinterpret_cast<uint8_t*>(jpeg.data()), uint32_t(jpeg.size()), &length),
                  0);
        toolkit->Release();
        QFile marked(dir->filePath(QStringLiteral("marked.jpg")));
        ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
        // Saves just the length the toolkit reported, not the whole enlarged buffer.
        marked.write(jpeg.constData(), length);
        marked.close();

        // The same bytes under other names: kRows expects CLIP.MP4 to pass, but export.ovx and
        // export.mkv to fail with d100000a, so only the name can make the difference.
        QFile::copy(dir->filePath(QStringLiteral("wm-h264.mp4")), dir->filePath(QStringLiteral("CLIP.MP4")));
        QFile::copy(dir->filePath(QStringLiteral("wm-h264.mp4")), dir->filePath(QStringLiteral("export.ovx")));
        QFile::copy(dir->filePath(QStringLiteral("wm-h264.mp4")), dir->filePath(QStringLiteral("export.mkv")));
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement, leaving zero bytes.
        QFile(dir->filePath(QStringLiteral("empty.mp4"))).open(QIODevice::WriteOnly);
        QFile junk(dir->filePath(QStringLiteral("junk.mp4")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a media file of any kind");
        junk.close();
        QDir().mkpath(dir->filePath(QStringLiteral("folder")));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder and its contents from disk as well.
        delete dir;
        dir = nullptr;
    }

    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }
    static bool have(const char* name) { return QFile::exists(path(name)); }

    static QTemporaryDir* dir;
    // GoogleTest makes a new fixture object for each test, so the capture starts empty and the
    // earlier message handler returns when the test ends.
    svtest::LogCapture log;
};

QTemporaryDir* Verification::dir = nullptr;

// One expected outcome. The fields code and openFailLine are read only when passed is false, since
// the loop moves on right after a passing row.
struct Row {
    const char* file;
    bool passed;
    // The code the log line names (lower-case hexadecimal), or null.
    const char* code;
    bool openFailLine;
};

// What the toolkit answers for each kind of file and alteration.
const Row kRows[] = {
    {"wm-h264.mp4", true, nullptr, false},
    {"wm-hevc.mp4", true, nullptr, false},
    {"wm-av1.mp4", true, nullptr, false},
    {"wm-mjpeg.avi", true, nullptr, false},
    {"marked.jpg", true, nullptr, false},
    {"CLIP.MP4", true, nullptr, false},
    {"wm-h264-remuxed.mp4", true, nullptr, false},
    {"wm-mjpeg-remuxed.avi", true, nullptr, false},
    {"wm-h264-pframe.mp4", false, "d1000008", false},
    {"wm-hevc-pframe.mp4", false, "d1000008", false},
    {"wm-h264-removed.mp4", false, "d1000008", false},
    {"wm-hevc-removed.mp4", false, "d1000008", false},
    {"wm-av1-removed.mp4", false, "d1000008", false},
    {"wm-mjpeg-removed.avi", false, "d1000008", false},
    {"wm-h264-stripped.mp4", false, "d100ffff", false},
    {"wm-hevc-stripped.mp4", false, "d100ffff", false},
    {"foreign-key.mp4", false, "d1000008", false},
    {"still.jpg", false, "d1000008", false},
    {"export.ovx", false, "d100000a", false},
    {"export.mkv", false, "d100000a", false},
    {"missing.mp4", false, "d1000003", false},
    {"folder", false, "d1000003", false},
    {"junk.mp4", false, "d1040001", true},
    {"empty.mp4", false, "d1040001", true},
};

// Takes wm-h264-pframe.mp4 as an example: proof() must return false, the log must name the quoted
// full path as NOT watermark with the code "d1000008", and "Open file fail." must be absent.
TEST_F(Verification, VerdictsAndLogLines)
{
    sealverify wm;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.file);
        const bool needsEncoder = QString::fromLatin1(row.file).contains(QStringLiteral("hevc")) ||
                                  QString::fromLatin1(row.file).contains(QStringLiteral("av1"));
        if (needsEncoder && !have(row.file))
            continue; // made only where this ffmpeg has the encoder
        // A file expected to pass has to exist. A failing row may lack its file, as missing.mp4
        // does on purpose, and the code then expected is d1000003.
        ASSERT_TRUE(have(row.file) || !row.passed) << "fixture missing";
        const QString file = path(row.file);
        EXPECT_EQ(wm.proof(file), row.passed);
        // Taking the log also empties it, so a line left by one row cannot satisfy the checks of
        // the next.
        const QString log = takeLog().join(QLatin1Char('\n'));
        const QString quoted = QLatin1Char('"') + file + QLatin1Char('"');
        if (row.passed) {
            EXPECT_TRUE(log.contains(QStringLiteral("Video  ") + quoted + QStringLiteral("  is watermark."))) << qPrintable(log);
            continue;
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Video  ") + quoted + QStringLiteral("  is NOT watermark. Error code ="))) << qPrintable(log);
        if (row.code) {
            EXPECT_TRUE(log.contains(QStringLiteral("Error code = \"%1\"").arg(QLatin1String(row.code))))
                << qPrintable(log);
        }
        // Compares both ways: the line must appear for junk.mp4 and empty.mp4, and must not appear
        // for the other failing rows.
        EXPECT_EQ(log.contains(QStringLiteral("Open file fail.")), row.openFailLine) << qPrintable(log);
    }
    // Nothing is remembered between calls.
    EXPECT_TRUE(wm.proof(path("wm-h264.mp4")));
    // A rejected file between two accepted ones, on the same object, would show a verdict carried
    // over in either direction.
    EXPECT_FALSE(wm.proof(path("wm-h264-pframe.mp4")));
    EXPECT_TRUE(wm.proof(path("wm-h264.mp4")));
}

TEST_F(Verification, QueuedChecksAnswerInListOrder)
{
    sealverify wm;
    const QStringList paths = {path("wm-h264-pframe.mp4"), path("wm-h264.mp4"), path("missing.mp4"),
                               path("wm-mjpeg.avi"), path("wm-h264.mp4")};
    QStringList answered;
    QList<bool> verdicts;
    // Connected without a context object, the lambda runs on whichever thread emits the signal.
    // The thread check inside therefore proves that the results are emitted on the thread wm
    // belongs to.
    QObject::connect(&wm, &sealverify::proofFinished, [&](const QString& p, bool passed) {
        EXPECT_EQ(QThread::currentThread(), wm.thread());
        answered << p;
        verdicts << passed;
    });
    wm.proofAsync(paths);
    QElapsedTimer timer;
    timer.start();
    // The results need a running event loop, which this loop stands in for. After 60 seconds it
    // gives up, and the comparison below then fails on the shorter list.
    while (answered.size() < paths.size() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(answered, paths);
    // One verdict per entry, in the order of paths: altered false, intact true, missing false,
    // then true twice. wm-h264.mp4 is listed twice and must be answered twice.
    EXPECT_EQ(verdicts, (QList<bool>{false, true, false, true, true}));
}

// The counter is declared outside the inner block because the lambda refers to it and must not
// outlive it. No events are processed before wm is destroyed, so a count above zero would mean a
// signal sent directly or delivered late.
TEST_F(Verification, DestroyedWhileQueuedStopsCleanly)
{
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << path("wm-h264.mp4");
    int answered = 0;
    {
        sealverify wm;
        QObject::connect(&wm, &sealverify::proofFinished, [&] { ++answered; });
        wm.proofAsync(many);
    }
    // Results still queued for the destroyed object are never delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);
}

// Uses plain TEST under another suite name, so it runs without the media folder. The escaped %20
// must come back as a space, while a web address and an empty URL both give an empty string.
TEST(VerificationUrls, OnlyFileUrlsHaveALocalPath)
{
    sealverify wm;
    EXPECT_EQ(wm.toLocalFile(QUrl(QStringLiteral("file:///tmp/a%20b.mp4"))), QStringLiteral("/tmp/a b.mp4"));
    EXPECT_EQ(wm.toLocalFile(QUrl(QStringLiteral("https://example.com/clip.mp4"))), QString());
    EXPECT_EQ(wm.toLocalFile(QUrl()), QString());
}

} // namespace

// The tests are passed as a function because testMain must first set the log folder, create the
// application object and initialise GoogleTest.
int main(int argc, char** argv)
{
    return svtest::testMain(argc, argv, [] { return RUN_ALL_TESTS(); });
}
