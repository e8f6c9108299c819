// Figures of the speech model manager and the model store (not a test):
// downloading an artifact of about 800 MB from the loopback model file server
// (MB/s, process CPU, the GUI thread's CPU per MB and its longest stall), then
// verifying the installed 800 MB folder with the verify job (seconds, MB/s,
// the GUI thread's longest stall meanwhile).
//   orv_sttmanager_bench [megabytes]
#include "ondeviceai/modelstore.h"
#include "ondeviceai/zoltsttmanager.h"
#include "modelfileserver_testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <random>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The longest gap between the ticks of a 5 ms timer on the GUI thread.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// `megabytes` of pseudo-random bytes in files of at most 200 MB.
bool makeFiles(const QString& folder, int megabytes, QList<modelfiletest::Published>& names)
{
    std::mt19937_64 random(7);
    QByteArray block(1 << 20, Qt::Uninitialized);
    int left = megabytes;
    for (int i = 0; left > 0; ++i) {
        const int mb = std::min(left, 200);
        const QString name = QStringLiteral("part%1.onnx").arg(i);
        const QString path = modelfiletest::g_server->served(folder + "/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int m = 0; m < mb; ++m) {
            auto* words = reinterpret_cast<quint64*>(block.data());
            for (int w = 0; w < block.size() / 8; ++w)
                words[w] = random();
            hash.addData(block);
            if (f.write(block) != block.size())
                return false;
        }
        names.append({name, hash.result().toHex()});
        left -= mb;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 800;
    modelfiletest::ModelServer server;
    if (!server.up()) {
        std::fprintf(stderr, "the model file server did not start\n");
        return 1;
    }
    modelfiletest::g_server = &server;
    modelfiletest::trustServer(server);

    // The files are written straight into the served folder (a manifest of
    // this size is made here: publish would hold them in memory).
    const QString key = QStringLiteral("bench-model");
    QList<modelfiletest::Published> files; // name, sha256 hex
    if (!makeFiles(key, megabytes, files))
        return 1;
    QJsonObject byRole;
    for (const auto& f : files)
        byRole.insert(f.name, QJsonObject{{"path", f.name}, {"sha256", QString::fromLatin1(f.data)},
                                          {"size", double(QFileInfo(server.served(key + "/" + f.name)).size())}});
    modelfiletest::writeFile(server.served(key + "/manifest.json"),
                             QJsonDocument(QJsonObject{{"modelId", key}, {"files", byRole}}).toJson());

    QTemporaryDir root;
    ZoltSttManager::Options options;
    options.baseUrl = server.baseUrl();
    options.root = root.path();
    ZoltSttManager manager(options, nullptr);
    StallMeter meter;
    QEventLoop loop;
    QObject::connect(&manager, &ZoltSttManager::modelStateChanged, &loop, [&](const QString& id) {
        if (id == key && manager.modelState(key) != ZoltSttManager::Downloading)
            loop.quit();
    });
    QElapsedTimer wall;
    const double cpu0 = processCpuSeconds();
    const double gui0 = threadCpuSeconds();
    meter.start();
    wall.start();
    manager.downloadModel(key);
    loop.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const qint64 stall = meter.stop();
    const double gui = threadCpuSeconds() - gui0;
    const double cpu = processCpuSeconds() - cpu0;
    if (manager.modelState(key) != ZoltSttManager::Ready) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    std::printf("download %d MB: %.2f s, %.0f MB/s, process CPU %.2f s (%.0f%% of one core), "
                "GUI thread CPU %.2f ms per MB, longest GUI stall %lld ms\n",
                megabytes, seconds, megabytes / seconds, cpu, 100.0 * cpu / seconds, 1000.0 * gui / megabytes,
                static_cast<long long>(stall));

    // Verification of the installed folder (the job's private thread).
    const QString dir = manager.modelDir(key);
    const ModelManifest manifest = ModelStore::loadManifestFromDir(dir);
    ModelVerifyJob job;
    bool ok = false;
    QObject::connect(&job, &ModelVerifyJob::finished, &loop, [&](const ModelVerifyResult& r) {
        ok = r.ok;
        loop.quit();
    });
    const double verifyGui0 = threadCpuSeconds();
    meter.start();
    wall.restart();
    job.start(dir, manifest);
    loop.exec();
    const double verifySeconds = double(wall.nsecsElapsed()) / 1e9;
    const qint64 verifyStall = meter.stop();
    std::printf("verify %d MB in %lld files: %s, %.2f s, %.0f MB/s, GUI thread CPU %.1f ms, longest GUI stall %lld ms\n",
                megabytes, static_cast<long long>(manifest.files.size()), ok ? "ok" : "FAILED", verifySeconds,
                megabytes / verifySeconds, 1000.0 * (threadCpuSeconds() - verifyGui0),
                static_cast<long long>(verifyStall));
    modelfiletest::g_server = nullptr;
    return ok ? 0 : 1;
}
