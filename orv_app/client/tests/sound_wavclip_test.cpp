// The WAV clip reader: the acceptance rules as one table of edited files, a
// clip made by ffmpeg, a chunk size that would wrap a 32-bit walk, and the
// worker's clip cache.
#include "sound/soundeffectengine.h"
#include "sound/wavclip.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The bytes come out in WAV's little-endian order whatever the byte order of the host.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
// Without `declared` the chunk is well formed: a payload of 3 bytes gets the size 3 and one zero
// byte of padding that the size does not count. With `declared` the size field holds that number
// whatever the payload is, and no padding is added.
QByteArray chunk(const char* id, const QByteArray& payload, qint64 declared = -1)
{
    // Exactly four bytes of `id` are taken, so "fmt " needs its trailing space. `declared` is 64
    // bits wide so that 0xFFFFFFF4 stays positive and is not taken for the default.
    QByteArray c = QByteArray(id, 4) + le32(quint32(declared < 0 ? payload.size() : declared)) + payload;
    if (declared < 0 && payload.size() % 2)
        c += '\0';
    return c;
}
// For 2 channels of 16 bits at 22050 Hz the block align is 2 * 16 / 8 = 4 and the byte rate 88200.
// A given `align` replaces the computed one and changes the byte rate with it.
QByteArray fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits, int align = -1, int size = 16)
{
    const quint16 a = align < 0 ? quint16(channels * bits / 8) : quint16(align);
    QByteArray p = le16(tag) + le16(channels) + le32(rate) + le32(rate * a) + le16(a) + le16(bits);
    // The fields above fill 16 bytes, so a size of 14 cuts off the bits per sample.
    p.resize(size, '\0');
    return chunk("fmt ", p);
}
QByteArray wav(const QByteArray& chunks)
{
    // The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of the tag and the size
    // itself.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WavClip, AcceptanceRules)
{
    const QByteArray stereo = fmt(1, 2, 22050, 16);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error; // empty: accepted
        qsizetype pcmSize;
    };
    // The first row is one byte short of the 12-byte header. A stereo frame is 4 bytes, so 1001
    // bytes are cut to 1000 and 3 bytes leave nothing to play. The LIST row has 3 bytes and a
    // padding byte; a walk that did not skip the padding would misread the next header. A data
    // chunk that declares 4000 bytes but holds 40 keeps the 40, yet its declared size runs past
    // the end, so a fmt chunk placed after it is not found.
    const Case cases[] = {
        {"11 bytes", QByteArray("RIFF\0\0\0\0WAV", 11), "not a RIFF/WAVE file", 0},
        {"header only", wav({}), "no fmt chunk", 0},
        {"fmt of 14 bytes", wav(fmt(1, 1, 8000, 16, -1, 14) + chunk("data", QByteArray(100, 1))), "no fmt chunk", 0},
        {"no data", wav(stereo), "no data chunk", 0},
        {"extensible", wav(fmt(65534, 2, 22050, 16) + chunk("data", QByteArray(8, 1))),
         "format tag 65534 is not PCM", 0},
        {"3 channels", wav(fmt(1, 3, 22050, 16) + chunk("data", QByteArray(12, 1))), "3 channels are not supported",
         0},
        {"24-bit", wav(fmt(1, 2, 22050, 24) + chunk("data", QByteArray(12, 1))), "24-bit samples are not supported", 0},
        {"7999 Hz", wav(fmt(1, 1, 7999, 16) + chunk("data", QByteArray(8, 1))), "sample rate 7999 is not supported", 0},
        {"8000 Hz", wav(fmt(1, 1, 8000, 16) + chunk("data", QByteArray(8, 1))), {}, 8},
        {"192000 Hz", wav(fmt(1, 1, 192000, 16) + chunk("data", QByteArray(8, 1))), {}, 8},
        {"mono 16-bit, align 4", wav(fmt(1, 1, 8000, 16, 4) + chunk("data", QByteArray(8, 1))),
         "block align 4 does not match the format", 0},
        {"1001 bytes of stereo", wav(stereo + chunk("data", QByteArray(1001, 1))), {}, 1000},
        {"3 bytes of stereo", wav(stereo + chunk("data", QByteArray(3, 1))), "no audio in the data chunk", 0},
        {"odd chunk padded", wav(chunk("LIST", QByteArray(3, 'x')) + stereo + chunk("data", QByteArray(8, 1))), {}, 8},
        {"data cut at the end", wav(stereo + chunk("data", QByteArray(40, 1), 4000)), {}, 40},
        {"fmt after a cut data chunk", wav(chunk("data", QByteArray(40, 1), 4000) + stereo), "no fmt chunk", 0},
        {"second data ignored", wav(stereo + chunk("data", QByteArray(4, 1)) + chunk("data", QByteArray(8, 2))), {},
         4},
        // A size near 4 GiB would wrap a 32-bit offset back to this chunk.
        {"chunk size wraps", wav(stereo + chunk("JUNK", QByteArray(8, 0), 0xFFFFFFF4u) + chunk("data", QByteArray(8, 1))),
         "no data chunk", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clip and error for each row keep a result of an earlier row from passing for this
        // one.
        WavClip clip;
        QString error;
        const bool ok = parseWav(c.bytes, &clip, &error);
        EXPECT_EQ(ok, c.error.isEmpty());
        // This also requires that an accepted file leaves the error text empty.
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(clip.pcm.size(), c.pcmSize);
        }
    }
}

TEST(WavClip, FormatAndDuration)
{
    WavClip clip;
    // One second is 22050 frames of 4 bytes, which is 88200 bytes. The error pointer may be null,
    // at least for a file that is accepted.
    ASSERT_TRUE(parseWav(wav(fmt(1, 2, 22050, 16) + chunk("data", QByteArray(88200, 1))), &clip, nullptr));
    EXPECT_EQ(clip.durationMs, 1000);
    EXPECT_EQ(clip.format.sampleRate(), 22050);
    EXPECT_EQ(clip.format.channelCount(), 2);
    EXPECT_EQ(clip.format.sampleFormat(), QAudioFormat::Int16);
    // The format carries the channel count alone, with no speaker layout set, even for stereo.
    EXPECT_EQ(clip.format.channelConfig(), QAudioFormat::ChannelConfigUnknown);
    // The same clip is filled again, so the second parse has to replace the format and duration of
    // the first. At one byte a frame, 4000 bytes at 8000 Hz last 500 ms.
    ASSERT_TRUE(parseWav(wav(fmt(1, 1, 8000, 8) + chunk("data", QByteArray(4000, 1))), &clip, nullptr));
    EXPECT_EQ(clip.format.sampleFormat(), QAudioFormat::UInt8);
    EXPECT_EQ(clip.durationMs, 500);
}

TEST(WavClip, ReadsWhatFfmpegWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("beep.wav");
    // ffmpeg puts a LIST chunk before the data.
    const int rc = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=0.5:sample_rate=16000", "-ac", "2",
                                                "-c:a", "pcm_s16le", path});
    // QProcess::execute returns a negative code when the program cannot start or crashes, so a
    // machine without ffmpeg fails here and does not skip the test.
    ASSERT_EQ(rc, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    WavClip clip;
    QString error;
    ASSERT_TRUE(parseWav(f.readAll(), &clip, &error)) << error.toStdString();
    // 16000 frames a second, 2 channels and 2 bytes a sample, halved for half a second: 32000
    // bytes. The exact size shows that no bytes of other chunks are taken as audio.
    EXPECT_EQ(clip.pcm.size(), 16000 * 2 * 2 / 2);
    EXPECT_EQ(clip.durationMs, 500);
}

TEST(WavClip, WorkerLoadsEachPathOnce)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.wav");
    const QString bad = dir.filePath("bad.wav");
    {
        // The block closes both files before the worker reads them, so no written bytes are still
        // in a buffer.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav(fmt(1, 1, 8000, 16) + chunk("data", QByteArray(800, 1))));
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("not a wav");
    }
    // The worker is made directly, without the engine, and loadClip is called on the test's own
    // thread.
    SoundEffectWorker worker(std::make_shared<VoiceRequests>());
    const auto first = worker.loadClip(good);
    ASSERT_TRUE(first);
    // With the file gone, a new read could only fail, so the equal result below has to come from
    // the cache.
    QFile::remove(good);
    EXPECT_EQ(worker.loadClip(good), first); // cached: not read again
    // This first failure is what the worker remembers for the path; the valid file written next
    // must not undo it.
    EXPECT_FALSE(worker.loadClip(bad));
    {
        QFile b(bad); // now readable, but a path that failed once stays unusable
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(wav(fmt(1, 1, 8000, 16) + chunk("data", QByteArray(800, 1))));
    }
    EXPECT_FALSE(worker.loadClip(bad));
    EXPECT_FALSE(worker.loadClip(dir.filePath("missing.wav")));
}

} // namespace

int main(int argc, char** argv)
{
    // A core application is enough, as these tests read files and run ffmpeg but show no window.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
