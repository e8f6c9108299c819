// The image provider: QR codes read back by zbarimg (percent-decoded text),
// the module-size rule, the one-entry cache, object-finder pictures scaled
// into a smaller requested size, the GUI-thread owners, unknown ids; and
// many requests from image threads at once (run under the thread
// sanitizer: label "threaded").
#include "timeline/timelinetypes.h"

#include "clienttestsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The text zbarimg reads from a picture; empty when it reads none.
QString decodeQr(const QImage& image, QString* why)
{
    // The temporary directory is deleted when this function returns, so the picture exists only
    // while zbarimg runs; the wait below has to stay in the same scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(path)) {
        *why = QStringLiteral("picture not saved");
        return {};
    }
    QProcess zbar;
    // Raw mode prints the decoded text without a symbol-type prefix, and the binary setting keeps
    // zbarimg from converting the payload, so multi-byte UTF-8 text arrives as it was encoded.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), path});
    // This is false after ten seconds, and also when the program could not be started; both end as
    // an empty result with the reason in why.
    if (!zbar.waitForFinished(10000)) {
        *why = QStringLiteral("zbarimg did not finish");
        return {};
    }
    *why = QString::fromLocal8Bit(zbar.readAllStandardError());
    // Trimming drops a trailing line end, so the result compares equal to the bare text. Texts
    // with blanks at either end could not be checked this way.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(ImageProvider, QrCodesReadBackWithTheirText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QImageProvider provider;
    // Each id carries its text percent-encoded after the "qrcode/" prefix. In the third row six
    // escaped bytes form two characters, so decoding must give UTF-8 and not one character per
    // byte.
    const struct {
        const char* id;
        const char* text;
    } cases[] = {{"qrcode/abc%20def", "abc def"},
                 {"qrcode/https%3A%2F%2Fnvr.local%3A8080%2F%3Fa%3D1%26b%3D2", "https://nvr.local:8080/?a=1&b=2"},
                 {"qrcode/%E6%97%A5%E6%9C%AC", "\xE6\x97\xA5\xE6\x9C\xAC"},
                 {"qrcode/plain", "plain"}};
    for (const auto& c : cases) {
        QSize size;
        const QImage image = provider.requestImage(QString::fromLatin1(c.id), &size, QSize(300, 300));
        // Stops the test here, because a null image could not be saved and would only show up as a
        // misleading decoding failure.
        ASSERT_FALSE(image.isNull()) << c.id;
        EXPECT_EQ(size, image.size());
        QString why;
        EXPECT_EQ(decodeQr(image, &why), QString::fromUtf8(c.text)) << c.id << " " << why.toStdString();
    }
}

// The longer requested side is divided by 29 and rounded down to whole pixels per module: 300 / 29
// gives 10, so the side is 290. A request of 100x300 also gives 290, and 58x0 gives 2 pixels per
// module. Without a positive side the module is 8 pixels (232), and a request smaller than the
// symbol still gets 1 pixel per module (29).
TEST(ImageProvider, ModuleSizeRule)
{
    // "abc def" is a version-1 symbol (21 modules): 21 + 8 = 29 modules across.
    const struct {
        QSize requested;
        int side;
    } cases[] = {{QSize(300, 300), 290}, {QSize(0, 0), 232},    {QSize(-1, -1), 232}, {QSize(100, 300), 290},
                 {QSize(29, 10), 29},    {QSize(10, 10), 29},   {QSize(58, 0), 58}};
    for (const auto& c : cases) {
        const QImage image = QImageProvider::renderQrCode("abc def", c.requested);
        EXPECT_EQ(image.size(), QSize(c.side, c.side)) << c.requested.width() << "x" << c.requested.height();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // The four-module border is white; the finder pattern's corner black.
        const int module = c.side / 29;
        // With a side of 290 a module is 10 pixels, so pixel 39 is the last one of the border and
        // pixel 40 the first one of the symbol. Testing both sides of the edge catches a border
        // that is too wide or too narrow.
        EXPECT_EQ(image.pixel(4 * module - 1, 4 * module - 1), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(4 * module, 4 * module), qRgb(0, 0, 0));
    }
    EXPECT_TRUE(QImageProvider::renderQrCode("", QSize(100, 100)).isNull());
    // The largest QR symbol holds 2953 bytes, so 4000 bytes cannot be encoded and the result is a
    // null image.
    EXPECT_TRUE(QImageProvider::renderQrCode(QByteArray(4000, 'x'), QSize(100, 100)).isNull()) << "too long";
}

TEST(ImageProvider, QrCacheAndUnknownIds)
{
    QImageProvider provider;
    QSize size;
    const QImage first = provider.requestImage(QStringLiteral("qrcode/abc"), &size, QSize(100, 100));
    const QImage again = provider.requestImage(QStringLiteral("qrcode/abc"), &size, QSize(100, 100));
    // Copies of one QImage share a cache key, while a second rendering would get a new key even
    // with identical pixels. Equal keys therefore prove that the cached picture was returned.
    EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "rendered once";
    const QImage other = provider.requestImage(QStringLiteral("qrcode/abc"), &size, QSize(200, 200));
    EXPECT_NE(other.cacheKey(), first.cacheKey()) << "another size renders again";
    EXPECT_EQ(size, other.size());
    // None of these ids yields a picture: an empty text, an unknown name, prefixes in the wrong
    // case, and owners' pictures from a provider that was built without sources.
    for (const char* id : {"qrcode/", "nothing", "QRCODE/abc", "objectfinder/a/b", "userAvatar", "watermarkImage"}) {
        // Starts from a size that is not zero, so the check below proves that the provider resets
        // it when there is no picture.
        size = QSize(5, 5);
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(id), &size, QSize(100, 100)).isNull()) << id;
        EXPECT_EQ(size, QSize(0, 0)) << id;
    }
}

TEST(ImageProvider, ObjectFinderAndOwnersPictures)
{
    QImage big(1920, 1080, QImage::Format_RGB32);
    big.fill(Qt::red);
    QImage avatar(48, 48, QImage::Format_RGB32);
    avatar.fill(Qt::blue);
    QStringList keys;
    QImageProvider::Sources sources;
    // Records each key it is asked for, so the test can see which part of the id reaches the
    // source. The lambdas capture by reference, so the pictures and the key list are declared
    // before the provider and outlive it.
    sources.objectFinderPicture = [&](const QString& key) {
        keys << key;
        return key == QLatin1String("a/b") ? big : QImage();
    };
    sources.userAvatar = [&] { return avatar; };
    // An id without a known prefix, such as "P-1", is passed to this source whole.
    sources.facePicture = [&](const QString& id) { return id == QLatin1String("P-1") ? avatar : QImage(); };
    QImageProvider provider(sources);
    const struct {
        const char* id;
        QSize requested;
        QSize returned;
        QSize reported;
    } cases[] = {{"objectFinder/a/b/c", QSize(320, 320), QSize(320, 180), QSize(1920, 1080)},
                 {"objectFinder/a/b", QSize(), QSize(1920, 1080), QSize(1920, 1080)},
                 {"objectFinder/a/b", QSize(4000, 4000), QSize(1920, 1080), QSize(1920, 1080)},
                 {"objectFinder/a/x", QSize(320, 320), QSize(0, 0), QSize(0, 0)},
                 {"userAvatar", QSize(10, 10), QSize(48, 48), QSize(48, 48)},
                 {"P-1", QSize(), QSize(48, 48), QSize(48, 48)},
                 {"P-2", QSize(), QSize(0, 0), QSize(0, 0)}};
    // Returned and reported size differ for a scaled picture: 1920x1080 fitted into 320x320 keeps
    // its ratio and becomes 320x180, while the reported size stays 1920x1080. A request of
    // 4000x4000 does not enlarge it, and the avatar ignores the requested 10x10.
    for (const auto& c : cases) {
        QSize size;
        const QImage image = provider.requestImage(QString::fromLatin1(c.id), &size, c.requested);
        EXPECT_EQ(image.size(), c.returned) << c.id;
        EXPECT_EQ(size, c.reported) << c.id;
    }
    // The first row asks for "objectFinder/a/b/c", so the key consists of the first two parts and
    // the third is dropped.
    EXPECT_EQ(keys.first(), QStringLiteral("a/b"));
}

// Image threads ask for QR codes, object-finder pictures and a GUI-thread
// owner's picture at once while the GUI thread changes that picture: every
// answer is whole, and owners are only read on the GUI thread.
TEST(ImageProvider, ManyRequestsFromImageThreads)
{
    // Guards the table picture, which the object-finder source may read on an image thread while
    // the GUI thread replaces it. The avatar has no lock, because its source must run on the GUI
    // thread alone.
    QMutex tableMutex;
    QImage table(64, 64, QImage::Format_RGB32);
    table.fill(Qt::green);
    QImage avatar(32, 32, QImage::Format_RGB32);
    avatar.fill(Qt::blue);
    std::atomic<int> offThreadReads{0};
    QThread* gui = QThread::currentThread();
    QImageProvider::Sources sources;
    sources.objectFinderPicture = [&](const QString&) {
        QMutexLocker lock(&tableMutex);
        return table;
    };
    sources.userAvatar = [&] {
        // Counts reads from a wrong thread instead of asserting, since the check runs inside the
        // provider's call; the total is compared with zero at the end.
        if (QThread::currentThread() != gui)
            ++offThreadReads;
        return avatar;
    };
    QImageProvider provider(sources);
    constexpr int kThreads = 8, kRounds = 40;
    std::atomic<int> done{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                QSize size;
                // Three texts and two sizes keep replacing the single cache entry while other
                // threads use it. The symbol is 29 modules across, so widths of 58 and 87 mean 2
                // and 3 pixels per module; a wrong width would show an answer meant for another
                // request.
                const QImage qr = provider.requestImage(QStringLiteral("qrcode/text-%1").arg(i % 3), &size,
                                                        QSize(58 + 29 * (t % 2), 0));
                if (qr.isNull() || qr.width() != (t % 2 ? 87 : 58))
                    ++wrong;
                if (provider.requestImage(QStringLiteral("objectFinder/k/1"), &size, QSize()).size() != QSize(64, 64))
                    ++wrong;
                // The GUI thread swaps the avatar between 32x32 and 40x40, so either size is
                // right, but a mixed or empty one is not.
                const QImage a = provider.requestImage(QStringLiteral("userAvatar"), &size, QSize());
                if (a.size() != QSize(32, 32) && a.size() != QSize(40, 40))
                    ++wrong;
            }
            ++done;
        });
    }
    int flips = 0;
    // The workers need this thread to answer their avatar requests, so it keeps processing events
    // until every worker has finished. Joining them first would leave both sides waiting for each
    // other.
    while (done.load() < kThreads) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int side = ++flips % 2 ? 40 : 32;
        avatar = QImage(side, side, QImage::Format_RGB32);
        avatar.fill(Qt::blue);
        // The lock lasts until the end of this round and is released before events are processed
        // again.
        QMutexLocker lock(&tableMutex);
        table = QImage(64, 64, QImage::Format_RGB32);
        table.fill(flips % 2 ? Qt::green : Qt::yellow);
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(offThreadReads.load(), 0);
}

int main(int argc, char** argv)
{
    // Has to be set before the application object is created, which picks its platform plugin
    // then; the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
