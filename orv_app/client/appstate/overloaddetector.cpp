#include "overloaddetector.h"

OverloadDetector::Signal OverloadDetector::check(const Sample& s, QString* log)
{
    if (!s.loadBalanceEnabled)
        return s.hasLoadBalance ? Signal::CpuLowloading : Signal::None;
    if (s.cpu >= 90) {
        // The first busy sample jumps the counter to 5; two more are logged;
        // from the fourth on each one asks for less decoding.
        if (m_highLoad < 5) {
            m_highLoad = 5;
            return Signal::None;
        }
        if (m_highLoad <= 6) {
            if (log)
                *log = QStringLiteral("High cpu usage: %1 %2").arg(s.cpu).arg(m_highLoad);
            ++m_highLoad;
            return Signal::None;
        }
        return Signal::CpuOverload;
    }
    if (s.cpu < 70 && !s.softwareRendering && s.frameRate <= 6) {
        if (m_lowFrameRate < 3) {
            ++m_lowFrameRate;
            return Signal::None;
        }
        return Signal::GpuOverload;
    }
    if (s.cpu > 70) {
        m_highLoad = 2;
        return Signal::None;
    }
    if (m_highLoad > 0)
        --m_highLoad;
    if (m_lowFrameRate > 0)
        --m_lowFrameRate;
    return m_highLoad == 0 && s.hasLoadBalance ? Signal::CpuLowloading : Signal::None;
}
