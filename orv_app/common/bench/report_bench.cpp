// Zip throughput on 200 MB of log text and the upload time of a 10 MB report
// to the simulator's help desk. Prints figures; not a test.
#include "bug_report.h"
#include "zip_process.h"

#include "SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Log-like lines: timestamps, levels, some varying numbers.
void writeLogs(const QString& folder, qint64 totalBytes, int files)
{
    QDir().mkpath(folder);
    QRandomGenerator rng(42);
    for (int f = 0; f < files; ++f) {
        QFile out(QStringLiteral("%1/orvproclient_%2.log").arg(folder).arg(f));
        out.open(QIODevice::WriteOnly);
        QByteArray chunk;
        qint64 written = 0;
        while (written < totalBytes / files) {
            chunk = QByteArray("[D][26/12/19 07:") + QByteArray::number(rng.bounded(60)) + ":" +
                    QByteArray::number(rng.bounded(60)) + "." + QByteArray::number(rng.bounded(1000)) + "][" +
                    QByteArray::number(rng.bounded(30000)) + "] ZoltStreamPlayer channel " +
                    QByteArray::number(rng.bounded(64)) + " frame " + QByteArray::number(rng.generate()) + " pts " +
                    QByteArray::number(rng.generate64()) + " decoded ok\n";
            written += out.write(chunk);
        }
    }
}

QByteArray defaultSecret()
{
    QByteArray b;
    for (int i = 0; i < 72; ++i)
        b.append(char(i));
    return b.toBase64();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("log"));
    writeLogs(logs, 200LL * 1024 * 1024, 20);
    QStringList files;
    for (const QFileInfo& fi : QDir(logs).entryInfoList(QDir::Files))
        files << fi.filePath();

    Izip_process_interface* zip = CreateZipProcess();
    QElapsedTimer t;
    t.start();
    const bool ok = zip->zipFiles(dir.filePath(QStringLiteral("logs.zip")), files);
    const double s = t.elapsed() / 1000.0;
    std::printf("zip: 200 MB of log text in %.2f s = %.1f MB/s, archive %.1f MB, ok=%d\n", s, 200.0 / s,
                QFileInfo(dir.filePath(QStringLiteral("logs.zip"))).size() / 1048576.0, ok ? 1 : 0);
    ReleaseZipProcess();

    // 10 MB report: incompressible attachment, so the archive stays ~10 MB.
    auto sim = orvsim::Simulator::start("demo");
    const QString attachment = dir.filePath(QStringLiteral("capture.bin"));
    {
        QFile f(attachment);
        f.open(QIODevice::WriteOnly);
        QByteArray b(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
        f.write(b);
    }
    const QString ini = dir.filePath(QStringLiteral("helpdesk.ini"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[HelpDesk]\nOrigin=https://127.0.0.1:%1\nApiKey=5f0c2a8e-1d3b-4c7a-9e6f-2b8d4a1c7e90\n"
                               "Secret=%2\nCaFile=%3\n")
                    .arg(sim->httpsPort())
                    .arg(QString::fromLatin1(defaultSecret()), QString::fromStdString(sim->caFile()))
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("ORV_HELPDESK_SETTINGS", ini.toLocal8Bit());
    QDir().mkpath(dir.filePath(QStringLiteral("up")));
    Ibug_report_interface* r = CreateBugReport();
    int last = -1;
    t.restart();
    r->startReport(QStringLiteral("Bench"), QStringLiteral("b@example.com"), QStringLiteral("bench"),
                   QStringLiteral("bench"), {}, {}, {}, dir.filePath(QStringLiteral("up/BenchClientLog_1.zip")), {}, {},
                   {}, {attachment},
                   [&](int status, int) {
                       if (status == Done || status >= AuthError || status == UserCancel)
                           last = status;
                   },
                   {});
    while (last < 0 && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("upload: 10 MB report to the simulator in %.2f s (final status %d)\n", t.elapsed() / 1000.0, last);
    ReleaseBugReport();
    return 0;
}
