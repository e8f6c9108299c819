// The zip writer on real files, read back with Python's zipfile.
#include "zip_process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// {"ok": testzip passed, "entries": [[name, content(latin-1), year], ...]}
QJsonObject readBack(const QString& archive)
{
    const char* script =
        "import json,sys,zipfile\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "print(json.dumps({'ok': z.testzip() is None, 'entries': [[i.filename, z.read(i).decode('latin-1'), "
        "i.date_time[0], i.compress_type] for i in z.infolist()]}))\n";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), archive});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

TEST(ZipWriter, FlatArchiveWithSkippedFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("one/app.log"));
    const QString b = dir.filePath(QStringLiteral("two/app.log"));
    const QString c = dir.filePath(QStringLiteral("c.txt"));
    writeFile(a, "line 1\nline 2\n");
    writeFile(b, QByteArray("no newline at end \x01\xff", 20));
    writeFile(c, QByteArray(200000, 'x') + "\n" + QByteArray(10, 'y'));
    // Entries carry the time of archiving, not the sources' times.
    utimbuf old{978307200, 978307200}; // 2001
    ::utime(QFile::encodeName(a).constData(), &old);
    const QString gone = dir.filePath(QStringLiteral("vanished.log"));

    Izip_process_interface* zip = CreateZipProcess();
    ASSERT_NE(zip, nullptr);
    const QString archive = dir.filePath(QStringLiteral("out.zip"));
    // A vanished file is skipped: the archive is valid, but not every file went in.
    EXPECT_FALSE(zip->zipFiles(archive, {a, gone, b, c}));
    EXPECT_EQ(zip->writtenFiles(), (QStringList{a, b, c}));
    const QJsonObject back = readBack(archive);
    ASSERT_TRUE(back.value(QStringLiteral("ok")).toBool());
    const QJsonArray e = back.value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].toArray()[0].toString(), QStringLiteral("app.log"));
    EXPECT_EQ(e[1].toArray()[0].toString(), QStringLiteral("app.log"));
    EXPECT_EQ(e[0].toArray()[1].toString(), QStringLiteral("line 1\nline 2\n"));
    EXPECT_EQ(e[1].toArray()[1].toString().toLatin1(), QByteArray("no newline at end \x01\xff", 20));
    EXPECT_EQ(e[2].toArray()[1].toString().size(), 200011);
    EXPECT_EQ(e[0].toArray()[2].toInt(), QDate::currentDate().year());
    EXPECT_EQ(e[0].toArray()[3].toInt(), 8); // deflate

    // Every file present: true. The same writer serves the next job.
    EXPECT_TRUE(zip->zipFiles(archive, {c}));
    EXPECT_EQ(readBack(archive).value(QStringLiteral("entries")).toArray().size(), 1);
    // An empty list makes an empty, valid archive and answers false.
    EXPECT_FALSE(zip->zipFiles(archive, {}));
    EXPECT_TRUE(readBack(archive).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(zip->writtenFiles().isEmpty());
    // No archive can be made: false, nothing reported written.
    EXPECT_FALSE(zip->zipFiles(dir.filePath(QStringLiteral("missing/folder/x.zip")), {c}));
    EXPECT_TRUE(zip->writtenFiles().isEmpty());
    ReleaseZipProcess();
}

TEST(ZipWriter, FoldersAndStopMidFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("client.log"));
    writeFile(a, "client\n");
    const QString fifo = dir.filePath(QStringLiteral("server.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString later = dir.filePath(QStringLiteral("later.log"));
    writeFile(later, "never\n");

    Izip_process_interface* zip = CreateZipProcess();
    const QString archive = dir.filePath(QStringLiteral("logs.zip"));
    std::atomic<bool> finished{false};
    // The writer closes its end of the FIFO when it stops; later writes must
    // fail with EPIPE rather than end the test.
    ::signal(SIGPIPE, SIG_IGN);
    // The FIFO lets the test stop the writer while it is inside a file.
    std::thread feeder([&] {
        QFile w(fifo);
        if (!w.open(QIODevice::WriteOnly))
            return;
        w.write("first part\n");
        w.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zip->stopZip();
        w.write("second part\n");
        w.flush();
        for (int i = 0; i < 100 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.write("after the stop\n");
    });
    const bool ok = zip->zipFilesWithFolders(
        archive,
        {{a, QStringLiteral("Client")}, {fifo, QStringLiteral("Server/nvr1")}, {later, QStringLiteral("Client")}});
    finished = true;
    feeder.join();
    EXPECT_TRUE(ok); // a stop is no failure
    // Only the whole file counts as written; the cut one must not be deleted.
    EXPECT_EQ(zip->writtenFiles(), QStringList{a});
    const QJsonObject back = readBack(archive);
    ASSERT_TRUE(back.value(QStringLiteral("ok")).toBool());
    const QJsonArray e = back.value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].toArray()[0].toString(), QStringLiteral("Client/client.log"));
    EXPECT_EQ(e[1].toArray()[0].toString(), QStringLiteral("Server/nvr1/server.log"));
    const QString cut = e[1].toArray()[1].toString();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("first part\n"))) << cut.toStdString();
    EXPECT_FALSE(cut.contains(QStringLiteral("after the stop")));
    ReleaseZipProcess();
}
