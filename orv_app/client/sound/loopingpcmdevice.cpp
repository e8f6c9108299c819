/*
 * Streams a sound from memory: readData copies from the clip, rewinds at its end while plays are
 * left, then pads with silence. remaining() counts the bytes still due, which lets atEnd() tell a
 * finished sound from a momentary gap.
 */
#include "sound/loopingpcmdevice.h"

#include <algorithm>
#include <cstring>

LoopingPcmDevice::LoopingPcmDevice(const QByteArray& pcm, bool endless, int extraLoops, qint64 trailingSilence,
                                   char fill, QObject* parent)
    : QIODevice(parent), m_pcm(pcm), m_endless(endless), m_fill(fill), m_extraLoops(endless ? 0 : extraLoops),
      m_trailingSilence(endless ? 0 : std::max<qint64>(0, trailingSilence))
{
}

qint64 LoopingPcmDevice::remaining() const
{
    const qint64 size = m_pcm.size();
    // With a clip of 1000 bytes, position 400, two extra loops and 300 bytes of silence, this
    // gives 2000 + 600 + 300 = 2900.
    return qint64(m_extraLoops) * size + (size - m_position) + m_trailingSilence;
}

qint64 LoopingPcmDevice::bytesAvailable() const
{
    return (m_endless ? m_pcm.size() : remaining()) + QIODevice::bytesAvailable();
}

bool LoopingPcmDevice::atEnd() const
{
    return !m_endless && remaining() == 0 && QIODevice::bytesAvailable() == 0;
}

qint64 LoopingPcmDevice::deliverSilence(char* data, qint64 n)
{
    const qint64 k = std::min(n, m_trailingSilence);
    std::memset(data, static_cast<unsigned char>(m_fill), size_t(k));
    m_trailingSilence -= k;
    return k;
}

qint64 LoopingPcmDevice::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    qint64 produced = 0;
    const qint64 size = m_pcm.size();
    while (produced < maxSize) {
        if (m_position < size) {
            const qint64 k = std::min(maxSize - produced, size - m_position);
            std::memcpy(data + produced, m_pcm.constData() + m_position, size_t(k));
            m_position += k;
            produced += k;
        } else if (size == 0 || (!m_endless && m_extraLoops == 0)) {
            const qint64 k = deliverSilence(data + produced, maxSize - produced);
            produced += k;
            if (k == 0 || m_trailingSilence == 0)
                break;
        } else if (m_endless) {
            m_position = 0;
        } else {
            --m_extraLoops;
            m_position = 0;
        }
    }
    return produced;
}
