#pragma once

// A private PulseAudio server with a null sink, for tests that play sound:
// started in a temporary folder, reached through PULSE_SERVER (set before
// anything opens an audio device), stopped with the fixture. What reaches
// a sink is read back from its monitor with parec.
//
// Needs the pulseaudio and pulseaudio-utils packages. The programs are
// started as ChildProcess, not QProcess (see there: the thread checker).

#include "childprocess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace orvtest {

class PulseNullSink {
public:
    // Starts the server with one null sink, `sinkName`, as the default output.
    explicit PulseNullSink(const QString& sinkName = QStringLiteral("orvnull")) : m_sinkName(sinkName)
    {
        if (!m_dir.isValid() || QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return;
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.remove(QStringLiteral("DISPLAY"));
        // A test that crashes or is killed never runs the destructor: with no
        // client left (Qt's audio keeps one connected while the program
        // lives) the server ends by itself 30 s later.
        // Into a file: a pipe nobody reads would fill and stall the server.
        if (!m_server.start(QStringLiteral("pulseaudio"),
                            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=30"), QStringLiteral("--disable-shm=yes"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket),
                             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=%1").arg(sinkName)},
                            env, m_dir.filePath(QStringLiteral("pulseaudio.log")), true))
            return;
        qputenv("PULSE_SERVER", serverString().toLocal8Bit());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end && m_server.running()) {
            if (pactl({QStringLiteral("info")})) {
                m_ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A fresh null sink's monitor delivers its first bytes only after
        // about two seconds; later recordings start at once.
        if (m_ready)
            record(8000, m_sinkName, true);
    }
    ~PulseNullSink()
    {
        if (m_server.running()) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000)) {
                m_server.kill();
                m_server.waitForFinished(3000);
            }
        }
    }
    PulseNullSink(const PulseNullSink&) = delete;
    PulseNullSink& operator=(const PulseNullSink&) = delete;

    bool ready() const { return m_ready; }
    QString serverString() const { return QStringLiteral("unix:") + m_socket; }
    QString sinkName() const { return m_sinkName; }

    // Runs pactl against this server; true when it exits with 0.
    bool pactl(const QStringList& args, QByteArray* output = nullptr) const
    {
        ChildProcess p;
        const QString out = m_dir.filePath(QStringLiteral("pactl.out"));
        if (!p.start(QStringLiteral("pactl"), args, clientEnvironment(), out))
            return false;
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(1000);
            return false;
        }
        if (output) {
            QFile in(out);
            *output = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }
        return p.exitedWithZero();
    }
    // Another null sink, made the default output when `makeDefault`.
    bool addSink(const QString& name, bool makeDefault)
    {
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=") + name}))
            return false;
        return !makeDefault || pactl({QStringLiteral("set-default-sink"), name});
    }

    // Records `ms` of what `sink` plays (16-bit mono, 16 kHz) from its
    // monitor, keeping the event loop turning, and returns the RMS level
    // (0..32767); -1 when parec could not run.
    double playedLevel(int ms, const QString& sink = QString()) const
    {
        const QByteArray pcm = record(ms, sink.isEmpty() ? m_sinkName : sink, false);
        if (pcm.isNull())
            return -1;
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
        const qsizetype n = pcm.size() / 2;
        if (n == 0)
            return 0;
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i)
            sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(n));
    }

private:
    // parec writes what it records into a file as it comes (into a pipe it
    // drops what it holds when stopped). With `untilData` it stops at the
    // first bytes (or after `ms`).
    QByteArray record(int ms, const QString& sink, bool untilData) const
    {
        ChildProcess rec;
        const QString file = m_dir.filePath(QStringLiteral("recorded.raw"));
        QFile::remove(file);
        // Under timeout(1): a recorder outliving a killed test would keep the
        // server from ending.
        if (!rec.start(QStringLiteral("timeout"),
                       {QString::number(ms / 1000 + 5), QStringLiteral("parec"), QStringLiteral("--raw"),
                        QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                        QStringLiteral("--device=%1.monitor").arg(sink)},
                       clientEnvironment(), file))
            return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (untilData && QFileInfo(file).size() > 0)
                break;
        }
        rec.terminate();
        if (!rec.waitForFinished(3000)) {
            rec.kill();
            rec.waitForFinished(1000);
        }
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("");
    }

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), serverString());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        return env;
    }

    QTemporaryDir m_dir;
    QString m_sinkName;
    QString m_socket;
    ChildProcess m_server;
    bool m_ready = false;
};

} // namespace orvtest
