#pragma once
// GPU usage of the display adapters, where the kernel driver publishes it
// (amdgpu: gpu_busy_percent, mem_info_vram_used). Other drivers give no data.

#include <QMap>
#include <QString>
#include <memory>

class CGpuUsage : public std::enable_shared_from_this<CGpuUsage> {
public:
    struct Adapter {
        int wddmVersion = 0; // no WDDM on Linux: always 0
        QString description;
        quint64 dedicatedBytes = 0;
        quint64 sharedBytes = 0;
    };

    // `drmRoot`: the DRM class folder (tests pass a tree of their own).
    explicit CGpuUsage(const QString& drmRoot = QStringLiteral("/sys/class/drm"));

    // Records every hardware adapter; shared memory is capped at half of
    // `installedMemoryBytes`. True when at least one adapter was recorded;
    // once true, later calls answer true at once.
    bool queryAdapter(quint64 installedMemoryBytes);
    // Busy percent 0..100 of one adapter (amdgpu's gpu_busy_percent as it
    // is); 0 on failure (counted) and for an unknown index (not counted).
    int queryNodeUsage(int adapterIndex);
    // Dedicated and shared bytes in use (0 where a reading fails, counted);
    // false for an unknown index or after more than 5 failed queries since
    // the last good node reading.
    bool querySegmentUsage(int adapterIndex, quint64& dedicatedInUse, quint64& sharedInUse);

    const QMap<int, Adapter>& adapters() const { return m_adapters; }
    quint64 totalDedicated() const { return m_totalDedicated; }
    quint64 totalShared() const { return m_totalShared; }
    // Failed queries in a row; more than 5 and the monitor answers no more.
    int failedQueries() const { return m_failures; }

private:
    QString devicePath(int index) const;
    bool failed();

    QString m_drmRoot;
    QMap<int, Adapter> m_adapters;
    QMap<int, int> m_cardOfIndex;
    quint64 m_totalDedicated = 0;
    quint64 m_totalShared = 0;
    int m_failures = 0;
    bool m_initialised = false;
};
