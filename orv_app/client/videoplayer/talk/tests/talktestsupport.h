// Shared by the talk tests: the simulator's talk control, one session and
// the notifications it delivered, a test tone and the upload's progress.
#pragma once

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "videoplayer/talk/ctwowayaudiozolt.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talktest {

// Null except while a TalkEnvironment lives; the helpers below use it unchecked.
inline std::unique_ptr<orvsim::Simulator> g_sim;
inline orvtest::LogCapture* g_log = nullptr;

// Asks the simulator afresh on each call, so a stored result does not follow a running upload. An
// answer that is not JSON gives an empty object.
inline QJsonObject talkState()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/talk"))).object();
}

// Clears the recorded talk state before setting the new mode. Tests read entry 0 of "uploads" or
// "verifications" as their own, so call this before the session starts.
inline void talkMode(const QJsonObject& body)
{
    g_sim->control("DELETE", "/talk");
    g_sim->control("POST", "/talk", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// One session and the notifications it delivered, in order.
struct Session {
    // Null once the session has been released, so tests must not use it after an upload end with
    // releaseAtEnd set.
    ITwoWayAudioInterface* talk = nullptr;
    std::vector<std::pair<int, int>> notes;
    int levels = 0;
    int maxLevel = 0;
    bool releaseAtEnd = true;

    explicit Session(const std::string& credential) : talk(CreateTwoWayAudio(credential))
    {
        // The callback is set before Init so that early notifications are kept too. It captures
        // this, so a Session must stay where it was built.
        talk->SetNotifyCallback([this](ITwoWayAudioInterface::eTwoWayAudioNotify kind, int value,
                                       ITwoWayAudioInterface* from) {
            if (kind == ITwoWayAudioInterface::eNotifyInputLevel) {
                ++levels;
                maxLevel = std::max(maxLevel, value);
                EXPECT_EQ(nullptr, from);
                return;
            }
            EXPECT_EQ(talk, from);
            notes.emplace_back(int(kind), value);
            if (kind == ITwoWayAudioInterface::eNotifyUploadEnded && releaseAtEnd) {
                ReleaseTwoWayAudio(talk); // the owner's contract: released from its own callback
                talk = nullptr;
            }
        });
    }
    ~Session()
    {
        if (talk)
            ReleaseTwoWayAudio(talk);
    }
    void init(const std::string& guid = "ch-1", bool sip = true, std::optional<std::string> notify = "N-1",
              int audioType = 0)
    {
        talk->Init("Brand", "Model", "127.0.0.1", g_sim->httpPort(), "admin", "secret", guid, false, audioType, sip,
                   notify, "orvpro", 0, false, nullptr);
    }
    bool has(int kind) const
    {
        // Searches everything delivered so far, so waitFor() returns at once for a notification
        // that has already arrived.
        for (auto& n : notes)
            if (n.first == kind)
                return true;
        return false;
    }
    bool waitFor(int kind, int ms = 10000)
    {
        return orvtest::waitFor([&] { return has(kind); }, ms);
    }
};

inline std::string sid()
{
    return orvsim::adminSessionId(g_sim->httpPort());
}

// Two seconds of a 1 kHz tone, 16-bit mono at 8000 Hz.
inline QByteArray tone()
{
    // 32000 bytes hold 16000 samples, two seconds at 8000 Hz.
    QByteArray pcm(2 * 16000, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    // One period is eight samples, starting 0, 5656, 8000, 5656, 0, so the samples hit the peak
    // itself.
    for (int i = 0; i < 16000; ++i)
        s[i] = int16_t(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
    return pcm;
}

inline QTemporaryDir* g_dir = nullptr;

// The first upload has received `bytes` bytes.
inline bool uploadReached(qsizetype bytes)
{
    // The limit must cover real time, as the file is played at its own pace and two seconds of
    // tone take two seconds to arrive.
    return orvtest::waitFor(
        [&] {
            const QJsonArray up = talkState().value("uploads").toArray();
            return !up.isEmpty() && up.at(0).toObject().value("bytes").toInt() >= bytes;
        },
        15000);
}

// Each call overwrites the same file, so no running session may still be reading it. The file is
// closed on return, before a session opens it.
inline QString writePcm(const QByteArray& pcm)
{
    const QString path = g_dir->filePath("tone.pcm");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pcm);
    return path;
}

// For one program run: the simulator started, the log lines from `least` up
// captured; every session stopped at the end.
class TalkEnvironment {
public:
    explicit TalkEnvironment(QtMsgType least = QtDebugMsg) : m_log(least, false)
    {
        g_log = &m_log;
        g_dir = &m_dir;
        g_sim = orvsim::Simulator::start("demo");
    }
    ~TalkEnvironment()
    {
        // Sessions go first, while the simulator they talk to and the log and directory they may
        // use still exist.
        StopAllTwoWayAudio();
        if (g_sim)
            g_sim->stop();
        g_sim.reset();
        g_log = nullptr;
        g_dir = nullptr;
    }
    // The globals point into this object's members, so a copy's destructor would clear them while
    // the first object still needs them.
    TalkEnvironment(const TalkEnvironment&) = delete;
    TalkEnvironment& operator=(const TalkEnvironment&) = delete;
    bool ready() const { return g_sim != nullptr; }

private:
    orvtest::LogCapture m_log;
    QTemporaryDir m_dir;
};

inline int runTalkTests()
{
    TalkEnvironment env;
    // Without a simulator no test runs and the program ends with 1, a failure and not an empty
    // pass.
    return env.ready() ? RUN_ALL_TESTS() : 1;
}

} // namespace talktest
