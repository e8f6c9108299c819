#pragma once
// What the object finder's simulator tests share: one camera recording a
// 7-second 224 x 160 clip with B-frames and a burnt-in frame number, looped
// from a known midnight with a group of pictures a second, so that the key
// frame of second s shows ((s - start) / 1000 mod 7) x 25; the scenario
// file, reading the number back, and the server codes as the error-code
// line carries them (signed 32-bit).

#include "frame_counter_support.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <fstream>
#include <string>
#include <unistd.h>

namespace findertest {

constexpr int kClipSeconds = 7;
constexpr int kSessionFull = int(0x93010007u);
constexpr int kNoRecording = int(0x93010503u);
constexpr int kAuthFailed = int(0x93010006u);

// The scenario file of server "nvr1" (admin/admin) with camera 1 recording
// from `spanStart` on; `serverExtra` and `streamExtra` are JSON members
// (each with its leading comma) added to the server and the stream.
inline std::string writeScenario(const char* name, qint64 spanStart, const std::string& serverExtra = {},
                                 const std::string& streamExtra = {})
{
    const std::string json = std::string(R"({"name": ")") + name +
                             R"(", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro")" + serverExtra +
                             R"(, "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [{"channel": 1, "name": "Gate", "recordings": [[)" +
                             std::to_string(spanStart) + R"(, 0]],
         "streams": [{"index": 0, "codec": "h264", "width": 224, "height": 160, "fps": 25, "gop": 25,
                      "seconds": 7, "bframes": 2, "counter": true)" +
                             streamExtra + "}]}]}]}";
    const std::string path =
        QDir::temp().filePath(QStringLiteral("objectfinder-%1-%2.json").arg(QString::fromLatin1(name)).arg(::getpid()))
            .toStdString();
    std::ofstream(path) << json;
    return path;
}

// The frame number of a picture; -1 when it cannot be read.
inline int frameNumber(const QImage& image)
{
    return countertest::ReadFrameCounter(image.width(), image.height(), [&](int x, int y) {
        const int luma = qGray(image.pixel(x, y));
        return luma > 160 ? 1 : luma < 96 ? 0 : -1;
    });
}

// The number shown by the snapshot of instant t.
inline int expectedFrame(qint64 spanStart, qint64 t)
{
    return int(((t - spanStart) / 1000) % kClipSeconds) * 25;
}

// A snapshot fault answering the server code `code`, `count` times.
inline std::string codeFault(int code, int count = 1)
{
    return R"({"kind":"return_code","cmd":"snapshot","code":)" + std::to_string(code) + R"(,"count":)" +
           std::to_string(count) + "}";
}

} // namespace findertest
