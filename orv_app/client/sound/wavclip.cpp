/*
 * Turns the bytes of a WAV file into a WavClip by walking its chunks, keeping the format fields
 * and the first data chunk, and then checking what was found. The clip is written only after every
 * check has passed, so a failed parse leaves the caller's clip as it was.
 */
#include "sound/wavclip.h"

#include <QtEndian>

namespace {

quint32 u32(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool parseWav(const QByteArray& bytes, WavClip* clip, QString* error)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail(error, QStringLiteral("not a RIFF/WAVE file"));

    bool haveFormat = false, haveData = false;
    quint16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
    quint32 rate = 0;
    QByteArray pcm;
    // Offsets are 64-bit: a chunk size near 4 GiB must not wrap the walk back
    // to an earlier chunk (which would loop for ever).
    const qint64 total = bytes.size();
    // The first payload starts at 20: 12 bytes of RIFF header plus an 8-byte chunk header. While
    // payload <= total, the id and size just before it can be read without leaving the buffer.
    qint64 payload = 20;
    while (payload <= total) {
        const QByteArray id = bytes.mid(payload - 8, 4);
        const qint64 size = u32(bytes, payload - 4);
        const bool cut = payload + size > total;
        if (cut && id != "data")
            break;
        if (id == "fmt " && size >= 16) {
            tag = u16(bytes, payload);
            channels = u16(bytes, payload + 2);
            rate = u32(bytes, payload + 4);
            blockAlign = u16(bytes, payload + 12);
            bits = u16(bytes, payload + 14);
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            pcm = bytes.mid(payload, cut ? total - payload : size);
            haveData = true;
        }
        if (cut)
            break;
        // Chunks are padded to an even length: a size of 5 moves on by 5 + 1 + 8 = 14, past the
        // pad byte and the next chunk's header.
        payload += size + (size & 1) + 8;
    }

    if (!haveFormat)
        return fail(error, QStringLiteral("no fmt chunk"));
    if (!haveData)
        return fail(error, QStringLiteral("no data chunk"));
    if (tag != 1)
        return fail(error, QStringLiteral("format tag %1 is not PCM").arg(tag));
    if (channels != 1 && channels != 2)
        return fail(error, QStringLiteral("%1 channels are not supported").arg(channels));
    if (bits != 8 && bits != 16)
        return fail(error, QStringLiteral("%1-bit samples are not supported").arg(bits));
    if (rate < 8000 || rate > 192000)
        return fail(error, QStringLiteral("sample rate %1 is not supported").arg(rate));
    // 16-bit stereo must give 16 * 2 / 8 = 4. Past this check blockAlign is at least 1, so the
    // remainder and the division below cannot divide by zero.
    if (blockAlign != bits * channels / 8)
        return fail(error, QStringLiteral("block align %1 does not match the format").arg(blockAlign));
    pcm.truncate(pcm.size() - pcm.size() % blockAlign);
    if (pcm.isEmpty())
        return fail(error, QStringLiteral("no audio in the data chunk"));

    clip->format = QAudioFormat();
    clip->format.setSampleRate(int(rate));
    clip->format.setChannelCount(channels);
    clip->format.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    clip->format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    clip->pcm = pcm;
    // 176400 bytes of 16-bit stereo at 44100 Hz give 176400 * 1000 / (4 * 44100) = 1000 ms.
    clip->durationMs = qint64(pcm.size()) * 1000 / (qint64(blockAlign) * rate);
    return true;
}
