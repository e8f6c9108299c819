// The file drop area in an offscreen window, fed real drag and drop events
// with temporary files: one allowed file (suffix in any case) is copied into
// the cache folder and replaces an older copy; two files or another suffix are
// refused; leaving resets the hover state.
#include "appstate/globaldata.h"
#include "registry/zoltdropfilearea.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class DropAreaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
        static int argc = 1;
        static char a0[] = "shell_dropfilearea_test";
        static char* argv[] = {a0, nullptr};
        // Kept to the end: destroying it in the exit handlers, after Qt's
        // thread data, crashes.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        Q_UNUSED(app);
    }
    void SetUp() override
    {
        m_window.resize(200, 200);
        m_area = new ZoltDropFileArea(m_window.contentItem());
        m_area->setSize(QSizeF(200, 200));
        m_area->setSubFileNameList({QStringLiteral("jpg"), QStringLiteral("png")});
        m_window.show();
    }
    void TearDown() override { delete m_area; }

    QString file(const char* name, const QByteArray& content)
    {
        const QString path = m_files.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    bool enter(const QStringList& paths)
    {
        m_mime.reset(new QMimeData);
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        m_mime->setUrls(urls);
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction, m_mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &event);
        return event.isAccepted();
    }
    void drop()
    {
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, m_mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &event);
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&m_window, &event);
    }

    QQuickWindow m_window;
    ZoltDropFileArea* m_area = nullptr;
    QTemporaryDir m_files;
    std::unique_ptr<QMimeData> m_mime;
};

TEST_F(DropAreaTest, OneAllowedFileIsCopiedIntoTheCacheReplacingAnOlderCopy)
{
    const QString photo = file("PHOTO.JPG", "new picture");
    const QString cached = GlobalData::instance()->cacheDirPath() + QStringLiteral("/PHOTO.JPG");
    {
        QFile old(cached);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older copy");
    }
    QSignalSpy dropped(m_area, &ZoltDropFileArea::dropFile);
    QSignalSpy hover(m_area, &ZoltDropFileArea::dragingChanged);
    ASSERT_TRUE(enter({photo})) << "the suffix is compared in lower case";
    EXPECT_TRUE(m_area->draging());
    drop();
    EXPECT_FALSE(m_area->draging());
    EXPECT_EQ(hover.count(), 2);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), cached);
    QFile copy(cached);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "new picture");
}

TEST_F(DropAreaTest, RefusedDragsAndLeaving)
{
    const QString a = file("a.jpg", "a"), b = file("b.png", "b"), gif = file("c.gif", "c");
    QSignalSpy dropped(m_area, &ZoltDropFileArea::dropFile);
    QSignalSpy hover(m_area, &ZoltDropFileArea::dragingChanged);
    // A refused drag goes on to leave the window.
    EXPECT_FALSE(enter({a, b})) << "two files at once";
    leave();
    EXPECT_FALSE(enter({gif})) << "a suffix not in the list";
    leave();
    EXPECT_FALSE(m_area->draging());
    EXPECT_EQ(hover.count(), 0);

    ASSERT_TRUE(enter({a}));
    leave();
    EXPECT_FALSE(m_area->draging());
    EXPECT_EQ(hover.count(), 2) << "on at enter, off once at leave";
    EXPECT_EQ(dropped.count(), 0);

    // A source gone before the drop: nothing is reported.
    const QString gone = file("gone.png", "g");
    ASSERT_TRUE(enter({gone}));
    QFile::remove(gone);
    drop();
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_FALSE(m_area->draging());

    // A list written again unchanged notifies nothing.
    QSignalSpy list(m_area, &ZoltDropFileArea::subFileNameListChanged);
    m_area->setSubFileNameList({QStringLiteral("jpg"), QStringLiteral("png")});
    m_area->setSubFileNameList({QStringLiteral("webp")});
    EXPECT_EQ(list.count(), 1);
}

} // namespace
