/*
 * Turns single frame delays into speed reports by averaging blocks of ten and comparing each mean
 * with the one before. Another thread only sets the restart flag; the counters are cleared here,
 * on the feeding thread, so they need no lock.
 */
#include "videoplayer/syncdelaymeter.h"

#include <algorithm>

SyncDelayMeter::Report SyncDelayMeter::add(int64_t delay, int64_t nowMs)
{
    if (m_restart.exchange(false)) {
        m_count = 0;
        m_runLength = 0;
        m_runSum = 0;
        m_previousMean = 0;
        m_lastUnderSpeed = nowMs;
    }
    m_block[m_count++] = delay;
    if (m_count < kBlock)
        return {};
    int64_t sum = 0;
    for (int64_t d : m_block)
        sum += d;
    const int64_t mean = sum / kBlock;
    m_count = 0;

    if (mean < m_previousMean) {
        if (m_runLength == 0)
            m_runStart = nowMs;
        ++m_runLength;
        // The differences add up to the whole fall: means 0, -20, -50 add -20 and -30, giving -50.
        m_runSum += mean - m_previousMean;
    } else {
        m_runLength = 0;
        m_runSum = 0;
    }

    Report report;
    // Takes eight falling blocks in a row, so at least 80 frames.
    if (m_runLength > 7 && mean < -100) {
        report.kind = Report::OverSpeed;
        report.delay = mean;
        // A run whose blocks all came within one millisecond counts as one.
        report.delayRate = double(m_runSum) / double(std::max<int64_t>(1, nowMs - m_runStart));
        m_runLength = 0;
        m_runSum = 0;
    } else if (mean > 9 && m_previousMean >= 0 && mean >= m_previousMean && nowMs - m_lastUnderSpeed >= 4000) {
        report.kind = Report::UnderSpeed;
        report.delay = mean;
        m_lastUnderSpeed = nowMs;
    }
    m_previousMean = mean;
    return report;
}
