// The dewarp preview: the simulator's snapshot of its fisheye camera
// (getliveimage.cgi) dewarped by the fisheye library on the pool; files,
// errors, the lens values the library refuses, and going away while work runs.
#undef QT_WIDGETS_LIB

#include "livegrid/fisheye/zoltdewarppreview.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Both globals are raw owners: PreviewEnvironment fills them before the first test and deletes
// them after the last, so helpers that use them work only inside a running test.
orvsim::Simulator* g_sim = nullptr;
QTemporaryDir* g_folder = nullptr;

class PreviewEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Preview files go to the temporary-files folder: this test's own.
        g_folder = new QTemporaryDir;
        // On Unix Qt takes its temporary path from TMPDIR, so this has to be set before a preview
        // object or another QTemporaryDir asks for it.
        qputenv("TMPDIR", g_folder->path().toUtf8());
        // ORV_SOURCE_DIR must be set in the environment to the source root, as the scenario path
        // is appended to it.
        const std::string scenario = std::string(std::getenv("ORV_SOURCE_DIR")) +
                                     "/orv_app/client/livegrid/fisheye/tests/fisheyegrid.json";
        // release() hands the simulator over to the raw global, which TearDown deletes.
        g_sim = orvsim::Simulator::start(scenario).release();
        ASSERT_NE(g_sim, nullptr);
    }
    void TearDown() override
    {
        // Pool work can outlive the preview that started it, so the pool is drained before the
        // simulator and the folder go.
        QThreadPool::globalInstance()->waitForDone();
        delete g_sim;
        delete g_folder;
    }
};
// The call runs during static initialisation, before main, and googletest takes ownership of the
// object; the constant exists only to make the call happen.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

using orvtest::waitFor;

QString snapshotUrl(const char* guid = "fe000000000000000000000000000001")
{
    const int port = g_sim->httpPort();
    // The session id and guid go in through one two-string arg() call, so a percent sequence
    // inside the session id can't be taken for the next placeholder.
    return QStringLiteral("http://127.0.0.1:%1/orvpro/apis/getliveimage.cgi?cache_img=yes&default_img=no"
                          "&sid=%2&origin=1&guid=%3&stream_id=0")
        .arg(port)
        .arg(QString::fromStdString(orvsim::adminSessionId(port)), QLatin1String(guid));
}

QStringList previewFiles()
{
    // The pattern matches both dewarp_original_ and dewarp_preview_ names, so one complete pair
    // counts as 2. Subfolders are not searched.
    return QDir(g_folder->path()).entryList({QStringLiteral("dewarp_*.jpg")}, QDir::Files);
}

// Mean absolute difference per colour channel, on a scale of 0 to 255, sampled at every second
// pixel of every second row. A single sample differing by 10, 20 and 30 gives 60 / 3 = 20. Null or
// differently sized pictures give 1e9, so an upper bound fails on them.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    return sum / (3.0 * n);
}

struct PreviewRun {
    // The receiver of the connections: it lives on the GUI thread, so signals emitted on the pool
    // are queued and run only while waitFor or pump turns the event loop. The lists therefore need
    // no lock.
    QObject context;
    std::unique_ptr<ZoltDewarpPreview> preview = std::make_unique<ZoltDewarpPreview>();
    QStringList originals, previews, errors;
    PreviewRun()
    {
        // As QML receives them: on the GUI thread (the dewarp emits from the pool).
        QObject* gui = &context;
        QObject::connect(preview.get(), &ZoltDewarpPreview::originalImageReady, gui,
                         [this](const QString& f) { originals << f; });
        QObject::connect(preview.get(), &ZoltDewarpPreview::previewReady, gui,
                         [this](const QString& f) { previews << f; });
        QObject::connect(preview.get(), &ZoltDewarpPreview::previewError, gui,
                         [this](const QString& e) { errors << e; });
    }
    // Originals are left out because they are an intermediate step: a call that keeps its snapshot
    // can still end in either a preview or an error.
    int answers() const { return int(previews.size() + errors.size()); }
};

TEST(DewarpPreview, PanoramaOfTheCamerasSnapshot)
{
    PreviewRun run;
    EXPECT_EQ(QFileInfo(run.preview->folder()).canonicalFilePath(), QFileInfo(g_folder->path()).canonicalFilePath());
    run.preview->generatePanorama(snapshotUrl(), 2, 0.5, 0.5, 45, 0);
    ASSERT_TRUE(waitFor([&] { return run.answers() == 1; }, 60000)) << run.errors.join(";").toStdString();
    ASSERT_EQ(run.errors, QStringList());
    ASSERT_EQ(run.originals.size(), 1);
    const QString original = QUrl(run.originals.first()).toLocalFile();
    const QString preview = QUrl(run.previews.first()).toLocalFile();
    EXPECT_TRUE(QFileInfo(original).fileName().startsWith("dewarp_original_"));
    EXPECT_TRUE(QFileInfo(preview).fileName().startsWith("dewarp_preview_"));
    const QImage snapshot(original), panorama(preview);
    ASSERT_EQ(snapshot.size(), QSize(320, 320));
    ASSERT_FALSE(panorama.isNull());
    EXPECT_EQ(panorama.width() % 8, 0);
    EXPECT_GT(panorama.width(), panorama.height()) << "a panorama strip";
    // The library's panorama of the same picture (both JPEG-coded once).
    const QImage direct = ZoltDewarpPreview::dewarpPanorama(snapshot, 2, 0.5f, 0.5f, 45, 0);
    // The panorama read from disk went through JPEG, so it is held to a tolerance; two in-memory
    // results can be compared exactly.
    EXPECT_LT(meanDifference(direct, panorama), 6.0);
    // It is a picture, not an empty buffer.
    EXPECT_GT(meanDifference(direct, QImage(direct.size(), direct.format())), 10.0);

    // Lens values the library refuses leave its defaults; other mounts and a
    // mount type from the dewarper's numbering.
    EXPECT_EQ(ZoltDewarpPreview::dewarpPanorama(snapshot, 2, 0.5f, 0.5f, 5, 0), direct) << "latitude 5 refused";
    EXPECT_FALSE(ZoltDewarpPreview::dewarpPanorama(snapshot, 1, 0.5f, 0.5f, 45, 0).isNull());
    EXPECT_FALSE(ZoltDewarpPreview::dewarpPanorama(snapshot, 3, 0.5f, 0.5f, 45, 0.3f).isNull());
    for (int mount : {0, 4, -1})
        EXPECT_TRUE(ZoltDewarpPreview::dewarpPanorama(snapshot, mount, 0.5f, 0.5f, 45, 0).isNull()) << mount;
    EXPECT_TRUE(ZoltDewarpPreview::dewarpPanorama(QImage(), 2, 0.5f, 0.5f, 45, 0).isNull());

    // Its files go with it.
    run.preview.reset();
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_FALSE(QFile::exists(preview));
}

TEST(DewarpPreview, QuickCallsKeepOnlyTheNewestPair)
{
    PreviewRun run;
    // No event loop turns between the calls, so all three are requested before any answer is
    // received.
    for (double radius : {0.5, 0.45, 0.4})
        run.preview->generatePanorama(snapshotUrl(), 2, radius, radius, 45, 0);
    ASSERT_TRUE(waitFor([&] { return run.answers() == 3; }, 60000)) << run.errors.join(";").toStdString();
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(QSet<QString>(run.previews.begin(), run.previews.end()).size(), 3) << "new names each time";
    // Three calls with a snapshot and a panorama each make 6 files; only the last 2 may remain,
    // and heldFiles() must agree with the disk.
    EXPECT_EQ(previewFiles().size(), 2) << previewFiles().join(",").toStdString();
    EXPECT_EQ(run.preview->heldFiles().size(), 2);
    for (const QString& held : run.preview->heldFiles())
        EXPECT_TRUE(QFile::exists(held)) << held.toStdString();
    run.preview.reset();
    EXPECT_EQ(previewFiles(), QStringList());
}

TEST(DewarpPreview, FailuresAreReported)
{
    // TMPDIR points at g_folder, so this folder is created inside it; previewFiles() lists only
    // files directly in g_folder and doesn't see the text file.
    QTemporaryDir other;
    const QString text = other.filePath("not-an-image.jpg");
    {
        // The inner scope closes the file, which flushes the text before the preview reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
    }
    struct Case {
        const char* what;
        QString url;
        int mount;
        // True only for mount 4, where the picture decodes and the dewarp fails afterwards; the
        // other cases fail before there is a snapshot to keep.
        bool original; // the snapshot is still kept
        const char* reason; // null: the network's own text
    } cases[] = {
        {"table mount in the dewarper's numbering", snapshotUrl(), 4, true, "Dewarp processing failed"},
        {"unknown camera", snapshotUrl("fe0000000000000000000000000000ff"), 2, false, nullptr},
        {"no server", QStringLiteral("http://127.0.0.1:1/orvpro/apis/getliveimage.cgi"), 2, false, nullptr},
        {"not a picture", QUrl::fromLocalFile(text).toString(), 2, false, "Failed to decode image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case, destroyed at the end of the iteration; this removes the
        // original kept by the mount 4 case before the folder is checked.
        PreviewRun run;
        run.preview->generatePanorama(c.url, c.mount, 0.5, 0.5, 45, 0);
        ASSERT_TRUE(waitFor([&] { return run.answers() == 1; }, 60000));
        EXPECT_EQ(run.previews, QStringList());
        ASSERT_EQ(run.errors.size(), 1);
        if (c.reason)
            EXPECT_EQ(run.errors.first(), QLatin1String(c.reason));
        else
            EXPECT_FALSE(run.errors.first().isEmpty());
        EXPECT_EQ(run.originals.size(), c.original ? 1 : 0);
    }
    EXPECT_EQ(previewFiles(), QStringList()) << "each object took its files with it";
}

TEST(DewarpPreview, GoingAwayWhileTheDewarpRuns)
{
    // The object goes as soon as the snapshot is kept, the dewarp on the
    // pool still to finish: the work reports to nobody and leaves no file.
    for (int i = 0; i < 3; ++i) {
        PreviewRun run;
        QPointer<ZoltDewarpPreview> guard(run.preview.get());
        // Without a receiver object the lambda runs directly inside the emission, so the preview
        // is destroyed within its own signal and nothing after that emit may touch it.
        QObject::connect(run.preview.get(), &ZoltDewarpPreview::originalImageReady, [&run] { run.preview.reset(); });
        guard->generatePanorama(snapshotUrl(), 2, 0.5, 0.5, 45, 0);
        ASSERT_TRUE(waitFor([&] { return guard.isNull(); }, 60000));
        // The order matters: first the pool finishes, then pump delivers anything it queued. Only
        // then does an empty list or folder prove that nothing came late.
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(20);
        EXPECT_EQ(run.previews, QStringList());
        EXPECT_EQ(previewFiles(), QStringList());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the tests run, because queued signals need its
    // event loop.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
