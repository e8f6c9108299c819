// Resource usage of the machine and the client: the sampling loop on the
// UsageLogger thread, the usage log lines, the GPU monitor and its information
// list for the resource dashboard, and the overload check whose signals step
// the decoder load balancer down and back up.

#include "globaldata.h"

#include "machineprobes/cpuusage.h"
#include "machineprobes/gpuusage.h"
#include "machineprobes/memoryusage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

void GlobalData::setUsageSources(UsageSources sources)
{
    m_usageSources = std::move(sources);
    CCpuUsage::setProcRoot(m_usageSources.procRoot);
}

qint64 GlobalData::usageNowSecs() const
{
    return m_usageSources.nowSecs ? m_usageSources.nowSecs() : QDateTime::currentSecsSinceEpoch();
}

void GlobalData::startUsageLogging()
{
    m_usageThread = new QThread(this);
    m_usageThread->setObjectName(QStringLiteral("UsageLogger"));
    m_usageTimer = new QTimer;
    m_usageTimer->setInterval(m_usageSources.intervalMs);
    m_usageTimer->moveToThread(m_usageThread);
    // The sampler's first call only primes it; the first usage lines follow
    // once the start-up has moved on.
    const int primed = CCpuUsage::sample();
    if (m_cpuUsage.exchange(primed) != primed)
        emit cpuUsageChanged();
    connect(m_usageThread, &QThread::finished, m_usageTimer, &QObject::deleteLater);
    // The first usage lines come from the sampler's own thread, like the
    // ticks (the readings' previous values are kept without a lock). Connected
    // before the thread starts, so nothing crosses to it in a call Qt queues.
    connect(m_usageThread, &QThread::started, m_usageTimer, [this] {
        QTimer::singleShot(10, [this] {
            updateCpuUsage(true);
            updateMemoryUsage(true);
        });
    });
    // The timer lives on the UsageLogger thread, so the ticks run there.
    connect(m_usageTimer, &QTimer::timeout, m_usageTimer, [this] { usageTick(); });
    m_usageThread->start(QThread::HighestPriority);

    m_frameRateTimer.setInterval(m_usageSources.intervalMs);
    connect(&m_frameRateTimer, &QTimer::timeout, this, &GlobalData::onFrameRateTick, Qt::UniqueConnection);
    connect(this, &GlobalData::enableProfileChanged, this, [this] {
        if (m_usageTimer && m_usageThread && m_usageThread->isRunning())
            QMetaObject::invokeMethod(m_usageTimer, m_enableProfile ? "start" : "stop", Qt::QueuedConnection);
        if (m_enableProfile)
            m_frameRateTimer.start();
        else
            m_frameRateTimer.stop();
    });
}

void GlobalData::usageTick()
{
    const qint64 now = usageNowSecs();
    const bool writeLog = m_lastUsageLogSecs == 0 || now - m_lastUsageLogSecs >= 900;
    if (writeLog)
        m_lastUsageLogSecs = now;
    updateCpuUsage(writeLog);
    updateMemoryUsage(writeLog);
    const bool gpuProfile = !m_usingSWRender && !m_noGpuProfile;
    // A monitor whose initialisation failed is tried again at the next tick.
    if (gpuProfile && !m_gpuMonitor.load())
        startGpuMonitor();
    if (gpuProfile)
        emit gpuInfoChanged();
    overloadCheck();
}

void GlobalData::onFrameRateTick()
{
    const qint64 frames = m_frameCount.exchange(0);
    if (m_enableDebug && frames != 0)
        qDebug().noquote() << QString::asprintf("total_fps: %lld", frames / 5);
}

void GlobalData::increaseFrameCount()
{
    m_frameCount.fetch_add(1, std::memory_order_relaxed);
}

void GlobalData::updateCpuUsage(bool writeLog)
{
    const int total = CCpuUsage::sample();
    if (m_cpuUsage.exchange(total) != total)
        emit cpuUsageChanged();
    if (!writeLog)
        return;
    // The client's own share: its processor time per processor over the wall
    // clock since the previous logged sample.
    int app = 0;
    const ProcessUsage usage = readProcessUsage(m_usageSources.procRoot);
    const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();
    if (!usage.valid) {
        m_appCpuPrimed = false;
        m_appCpuPrevSecs = 0;
        m_appCpuPrevWallMs = 0;
    } else {
        const int processors = std::max(1, QThread::idealThreadCount());
        const double perProcessor = usage.cpuSeconds / processors;
        if (m_appCpuPrimed && wallMs > m_appCpuPrevWallMs)
            app = int((perProcessor - m_appCpuPrevSecs) * 1000.0 / double(wallMs - m_appCpuPrevWallMs) * 100.0);
        m_appCpuPrimed = true;
        m_appCpuPrevSecs = perProcessor;
        m_appCpuPrevWallMs = wallMs;
    }
    qDebug() << "TOTAL_CPU_USAGE:" << total << "APP_CPU_USAGE:" << std::max(0, app);
}

void GlobalData::updateMemoryUsage(bool writeLog)
{
    const MemoryStatus status = readMemoryStatus(m_usageSources.procRoot);
    const int load = status.loadPercent;
    const int usedMiB = int(status.usedBytes() >> 20);
    bool changed = m_memoryUsagePercent.exchange(load) != load;
    changed = (m_memoryPressureLevel.exchange(0) != 0) || changed;
    changed = (m_memoryUsageInMB.exchange(usedMiB) != usedMiB) || changed;
    if (changed)
        emit memoryUsageChanged();
    if (!writeLog)
        return;
    qDebug().noquote() << "MEM_USAGE:" << load << "%" << status.usedBytes() << "TOTAL_MEM:" << status.totalBytes;
    const ProcessUsage own = readProcessUsage(m_usageSources.procRoot);
    if (own.valid)
        qDebug().noquote() << "APP_USAGE:" << own.peakResidentBytes << "APP_VM:" << own.virtualBytes;
}

void GlobalData::startGpuMonitor()
{
    if (m_usingSWRender || m_noGpuProfile)
        return;
    auto monitor = std::make_shared<CGpuUsage>(m_usageSources.drmRoot);
    if (!monitor->queryAdapter(quint64(m_installedMemoryKiB) * 1024)) {
        m_gpuMonitor.store(nullptr);
        return;
    }
    m_gpuCount = monitor->adapters().size();
    m_gpuDedicatedMemoryLimitInMB = int(monitor->totalDedicated() >> 20);
    m_gpuSharedMemoryLimitInMB = int(monitor->totalShared() >> 20);
    m_gpuMonitor.store(std::move(monitor));
    emit gpuCountChnaged();
}

QVariantList GlobalData::getGpuTotalInfo() const
{
    const std::shared_ptr<CGpuUsage> monitor = m_gpuMonitor.load();
    if (!monitor) {
        qDebug() << "get gpu total info error! gpu monitor is null";
        return {};
    }
    // The driver-model gate, as it reads here: an adapter whose kernel driver
    // publishes no usage figure (its busy reading fails: i915, nouveau and
    // the closed drivers have none) is left out, as an adapter without usage
    // counters would be, rather than listed as idle.
    QVariantList list;
    const auto& adapters = monitor->adapters();
    for (auto it = adapters.cbegin(); it != adapters.cend(); ++it) {
        const int index = it.key();
        if (monitor->failedQueries() > 5)
            continue;
        const int failuresBefore = monitor->failedQueries();
        const int usage = monitor->queryNodeUsage(index);
        if (monitor->failedQueries() > failuresBefore)
            continue;
        quint64 dedicatedUsed = 0;
        quint64 sharedUsed = 0;
        monitor->querySegmentUsage(index, dedicatedUsed, sharedUsed);
        const bool shared = dedicatedUsed == 0 || m_graphicCardModel.contains(QLatin1String("Intel"));
        const quint64 used = shared ? sharedUsed : dedicatedUsed;
        const quint64 total = shared ? it->sharedBytes : it->dedicatedBytes;
        const int percent = total ? int(float(used) / float(total) * 100.0f) : 0;
        const QStringList entry = {QString::number(usage),
                                   shared ? QStringLiteral("shared") : QStringLiteral("dedicate"),
                                   QString::number(percent),
                                   QString::number(used >> 20),
                                   QString::number(total >> 20),
                                   it->description,
                                   QString::number(index)};
        for (const QString& text : entry)
            list.append(text);
        const qint64 now = usageNowSecs();
        if (m_lastGpuInfoLogSecs == 0 || now - m_lastGpuInfoLogSecs >= 900) {
            m_lastGpuInfoLogSecs = now;
            qDebug().noquote() << QStringLiteral("GPU_INFO index:%1 %2 gpu_usge:%3% %4 vram_usage:%5% %6/%7")
                                      .arg(entry[6], entry[5], entry[0], entry[1], entry[2], entry[3], entry[4]);
        }
    }
    return list;
}

void GlobalData::overloadCheck()
{
    OverloadDetector::Sample sample;
    sample.loadBalanceEnabled = readSetting(QStringLiteral("enableLoadBalance")).toBool();
    sample.cpu = m_cpuUsage.load();
    sample.hasLoadBalance = m_hasLoadBalance.load();
    sample.softwareRendering = m_usingSWRender;
    sample.frameRate = m_frameRate.load();
    QString line;
    const OverloadDetector::Signal signal = m_overload.check(sample, &line);
    if (!line.isEmpty())
        qDebug().noquote() << line;
    switch (signal) {
    case OverloadDetector::Signal::CpuOverload:
        emit cpuOverload();
        break;
    case OverloadDetector::Signal::GpuOverload:
        emit gpuOverload();
        break;
    case OverloadDetector::Signal::CpuLowloading:
        emit cpuLowloading();
        break;
    case OverloadDetector::Signal::None:
        break;
    }
}
