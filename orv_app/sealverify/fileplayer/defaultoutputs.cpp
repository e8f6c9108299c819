// The program's own outputs behind the player's ports: the video item
// (WMVideoOutput) and the sound sink (WMAudioPlayer) when the output library
// is built, else the silent audio output.
#include "fileplayer/defaultoutputs.h"

#include "fileplayer/nullaudiooutput.h"

#ifdef ORV_SEALVERIFY_OUTPUT
#include "wmaudioplayer.h"
#include "wmvideooutput.h"

#include <zplayer/sampleinterfaces.h>

#include <QPointer>

namespace {

// WMVideoOutput as the player's video port.
class VideoItemPort final : public VideoOutputPort {
public:
    explicit VideoItemPort(WMVideoOutput* item) : m_item(item) {}

    // Decoder thread. The item takes IQMediaSample2, which the engine's
    // picture samples implement; asked for by interface, not by cast.
    void uploadSample(zplayer::IQMediaSample* sample) override
    {
        void* out = nullptr;
        if (!m_raw || sample->QueryInterface(&zplayer::IQMediaSample2::kIid, &out) < 0 || !out)
            return;
        auto* sample2 = static_cast<zplayer::IQMediaSample2*>(out);
        m_raw->uploadSample(sample2);
        sample2->Release();
    }
    void releaseMediaSample() override
    {
        if (m_item)
            m_item->releaseMediaSample();
    }
    void clearVideoSource() override
    {
        if (m_item && m_item->videoSrc())
            m_item->setVideoSrc(nullptr);
    }
    void notifyHasVideoChanged() override
    {
        if (m_item)
            emit m_item->hasVideoChanged();
    }
    int downScale() const override { return m_item ? m_item->downScale() : 1; }

private:
    QPointer<WMVideoOutput> m_item; // GUI thread
    // The decoder thread's view; the player drops this port (under its own
    // lock) before the item can go.
    WMVideoOutput* m_raw = m_item.data();
};

// WMAudioPlayer as the player's audio port.
class SoundSinkPort final : public WMAudioPlayer, public AudioOutputPort {
public:
    bool writeAudioData(bool formatChanged, const char* data, int length) override
    {
        return WMAudioPlayer::writeAudioData(formatChanged, data, length);
    }
    void setVolume(double volume) override { WMAudioPlayer::setVolume(volume); }
};

} // namespace

QObject* createDefaultAudioOutput()
{
    return new SoundSinkPort;
}

std::unique_ptr<VideoOutputPort> videoPortForItem(QObject* item)
{
    if (auto* video = qobject_cast<WMVideoOutput*>(item))
        return std::make_unique<VideoItemPort>(video);
    return nullptr;
}

void registerVideoOutputType(PFN_ZPlayerCreateInstance factory)
{
    WMVideoOutput::setMediaFactory(factory);
    qmlRegisterType<WMVideoOutput>("zolt.fileplayer", 1, 0, "WMVideoOutput");
    qRegisterMetaType<WMVideoOutput*>();
}

#else

QObject* createDefaultAudioOutput()
{
    return new NullAudioOutput;
}

std::unique_ptr<VideoOutputPort> videoPortForItem(QObject*)
{
    return nullptr;
}

void registerVideoOutputType(PFN_ZPlayerCreateInstance) {}

#endif
