// The live grid benchmark's reference: the same clips the simulator streams,
// played by standard tools on the same X server: one GStreamer pipeline that
// decodes every camera (avdec_h264, one thread each), scales each picture to
// its tile on that camera's own thread (videoscale), composes the tiles into
// one 1920 x 1080 picture (compositor), converts it once and shows it in one
// X window (ximagesink, paced by the clock, late pictures dropped and
// counted). Its figures stand beside the grid's: what a machine like this one
// does with the same work and no more than that work.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "clienttestsupport.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace gridbench {

// The process's resident memory now (kB), from /proc; -1 when unreadable.
inline long residentKbOf(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The same in MB.
inline long residentMbOf(qint64 pid)
{
    const long kb = residentKbOf(pid);
    return kb < 0 ? -1 : kb / 1024;
}

// CPU seconds (user + system) the process has used, from /proc; -1 when unreadable.
inline double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start past ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? QString::fromLatin1(parts[0] + " " + parts[1] + " " + parts[2]) : QStringLiteral("?");
}

struct AnchorFigures {
    bool ran = false;
    QString why;              // when it did not run
    double shownPerTile = 0;  // pictures each tile showed per second
    double cpuMsPerShown = 0; // CPU of the whole process per tile picture shown
    long rssMb = 0;
    double firstMs = -1; // start to the first window picture (every tile in it)
    long dropped = 0;    // late window pictures the sink dropped while measuring
};

class GstAnchor {
public:
    // The clips of the simulator's media cache, remuxed once into files that
    // GStreamer reads at their own pace (a minute long, no re-encoding).
    bool prepare(const QString& cacheDir)
    {
        m_gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
        if (m_gst.isEmpty()) {
            m_why = QStringLiteral("gst-launch-1.0 not installed (scripts/setup-deps.sh)");
            return false;
        }
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty() || !m_dir.isValid()) {
            m_why = QStringLiteral("no ffmpeg or no scratch folder");
            return false;
        }
        m_cacheDir = cacheDir;
        m_ffmpeg = ffmpeg;
        return true;
    }
    QString why() const { return m_why; }

    // The clip file for the stream of `size`, made on first use; empty when
    // the simulator's cache has none.
    QString clip(const QSize& size)
    {
        const QString name = QStringLiteral("h264_%1x%2_25fps_g25").arg(size.width()).arg(size.height());
        const QString made = m_dir.filePath(name + QStringLiteral(".mkv"));
        if (QFileInfo::exists(made))
            return made;
        const QStringList found =
            QDir(m_cacheDir).entryList({name + QStringLiteral("_*f.h264")}, QDir::Files, QDir::Name);
        if (found.isEmpty())
            return {};
        // Fifteen copies of the elementary stream one after the other, then
        // timestamps at 25 per second: one minute of continuous time (a
        // looped input would restart its clock at every copy).
        QFile source(QDir(m_cacheDir).filePath(found.first()));
        QFile joined(m_dir.filePath(name + QStringLiteral(".h264")));
        if (!source.open(QIODevice::ReadOnly) || !joined.open(QIODevice::WriteOnly))
            return {};
        const QByteArray once = source.readAll();
        for (int i = 0; i < 15; ++i)
            joined.write(once);
        joined.close();
        QProcess remux;
        remux.start(m_ffmpeg,
                    {"-y", "-loglevel", "error", "-framerate", "25", "-i", joined.fileName(), "-c", "copy", made});
        if (!remux.waitForFinished(60000) || remux.exitCode() != 0)
            return {};
        return made;
    }

    // Plays `n` copies of `clip` in tiles of a cols x rows matrix over the
    // 1920 x 1080 window; measures `seconds` after `warmUpMs`.
    AnchorFigures run(int n, const QString& clip, int warmUpMs, int seconds)
    {
        AnchorFigures out;
        if (clip.isEmpty()) {
            out.why = QStringLiteral("no clip");
            return out;
        }
        const int cols = int(std::ceil(std::sqrt(double(n))));
        const int rows = (n + cols - 1) / cols;
        const int cellW = 1920 / cols, cellH = 1080 / rows;
        const int tileW = cellW & ~1, tileH = cellH & ~1;
        QStringList args{"-v", "compositor", "name=mix", "background=black"};
        for (int i = 0; i < n; ++i) {
            args << QStringLiteral("sink_%1::xpos=%2").arg(i).arg((i % cols) * cellW)
                 << QStringLiteral("sink_%1::ypos=%2").arg(i).arg((i / cols) * cellH);
        }
        args << "!" << "video/x-raw,width=1920,height=1080,framerate=25/1" << "!" << "queue" << "!" << "videoconvert"
             << "n-threads=4" << "!" << "fpsdisplaysink" << "name=fps" << "text-overlay=false"
             << "video-sink=ximagesink" << "sync=true" << "fps-update-interval=100";
        for (int i = 0; i < n; ++i)
            args << "filesrc" << QStringLiteral("location=%1").arg(clip) << "!" << "matroskademux" << "!"
                 << "h264parse" << "!" << "avdec_h264" << "max-threads=1" << "!" << "videoscale" << "!"
                 << QStringLiteral("video/x-raw,width=%1,height=%2").arg(tileW).arg(tileH) << "!" << "queue"
                 << "max-size-buffers=3" << "!" << QStringLiteral("mix.sink_%1").arg(i);
        QProcess gst;
        gst.setProcessChannelMode(QProcess::MergedChannels);
        long rendered = 0, dropped = 0;
        QElapsedTimer clock;
        static const QRegularExpression counts(QStringLiteral("rendered: (\\d+), dropped: (\\d+)"));
        QByteArray pending;
        QStringList tail; // the last lines, for a pipeline that ends early
        QObject::connect(&gst, &QProcess::readyRead, [&] {
            pending += gst.readAll();
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                tail.append(line);
                if (tail.size() > 8)
                    tail.removeFirst();
                const QRegularExpressionMatch m = counts.match(line);
                if (!m.hasMatch())
                    continue;
                rendered = m.captured(1).toLong();
                dropped = m.captured(2).toLong();
                if (rendered > 0 && out.firstMs < 0)
                    out.firstMs = double(clock.elapsed());
            }
        });
        clock.start();
        gst.start(m_gst, args);
        if (!gst.waitForStarted(10000)) {
            out.why = QStringLiteral("gst-launch-1.0 did not start");
            return out;
        }
        orvtest::pump(warmUpMs);
        if (gst.state() != QProcess::Running) {
            out.why = QStringLiteral("the pipeline ended early (status %1): ").arg(gst.exitCode()) +
                      tail.join(QLatin1String(" | ")).right(600);
            return out;
        }
        const qint64 pid = gst.processId();
        const long r0 = rendered, d0 = dropped;
        const double cpu0 = cpuSecondsOf(pid);
        orvtest::pump(seconds * 1000);
        const double cpu1 = cpuSecondsOf(pid);
        const long r1 = rendered, d1 = dropped;
        out.rssMb = residentMbOf(pid);
        gst.terminate();
        if (!gst.waitForFinished(5000)) {
            gst.kill();
            gst.waitForFinished(5000);
        }
        // Each window picture shows every tile's newest picture: while no
        // window picture is dropped, every tile shows each of its own.
        out.shownPerTile = double(r1 - r0) / seconds;
        out.dropped = d1 - d0;
        const double shown = double(r1 - r0) * n;
        out.cpuMsPerShown = shown > 0 && cpu0 >= 0 ? (cpu1 - cpu0) * 1000 / shown : 0;
        out.ran = r1 > r0;
        if (!out.ran)
            out.why = QStringLiteral("no window picture while measuring");
        return out;
    }

private:
    QString m_gst, m_ffmpeg, m_cacheDir, m_why;
    QTemporaryDir m_dir;
};

} // namespace gridbench
