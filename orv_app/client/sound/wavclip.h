#pragma once
// Sound-effect clips: plain PCM WAV files (8- or 16-bit, mono or stereo,
// 8 to 192 kHz) read once and held in memory in the file's own format, so
// the audio sink is opened in that format without conversion.

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

struct WavClip {
    QAudioFormat format;
    QByteArray pcm; // the first data chunk, cut to whole frames
    qint64 durationMs = 0;
};

// Fills `clip` from the bytes of a RIFF/WAVE file, or returns false with the
// reason in `error` (when not null). A chunk that claims more bytes than the
// file holds ends the walk; a data chunk is cut to the bytes present.
bool parseWav(const QByteArray& bytes, WavClip* clip, QString* error);
