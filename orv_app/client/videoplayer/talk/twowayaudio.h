// One talk-to-camera session: the microphone is captured as soon as the
// session is initialised, the server is asked whether the camera may be
// talked to (putaudiostream.cgi verification GET, which hands out an upload
// token), and then one long chunked POST carries a silence lead-in and the
// captured audio until the session stops. The SIP intercom uses it in SIP
// mode (raw 16-bit PCM, sip_conn=1).
//
// Every operation and the notification callback run on the GUI thread; the
// two transfers run on worker threads of the session.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAudioFormat>
#include <QString>

namespace ArdunAgentData {
struct ProxyConfig;
}

class ITwoWayAudioInterface {
public:
    enum eTwoWayAudioNotify {
        eNotifyStreaming = 0,            // lead-in handed to the transport; audio follows
        eNotifyUploadEnded = 1,          // the upload returned, for whatever reason
        eNotifyEncoderError = 2,         // no encoder for the audio type
        eNotifyTransferInitError = 3,    // a transfer handle could not be created
        eNotifyVerifyTransportError = 5, // value: libcurl result (22 for HTTP >= 400, 28 time-out)
        eNotifyVerifyOK = 8,             // "return" 0: the upload starts
        eNotifyBusy = 9,                 // "return" -10001: another user talks to the camera
        eNotifyVerifyFailed = 10,        // another "return", or none readable (-1)
        eNotifyNoInputDevice = 11,       // no audio input could be started
        eNotifyInputLevel = 12,          // value: level 0-100 of a captured chunk; not queued
    };
    using NotifyCallback = std::function<void(eTwoWayAudioNotify, int, ITwoWayAudioInterface*)>;

    virtual ~ITwoWayAudioInterface() = default;
    // sipNotifyId: std::nullopt sends "none"; an empty text stays empty.
    virtual void Init(const std::string& cameraBrand, const std::string& cameraModel, const std::string& host,
                      int port, const std::string& recordText1, const std::string& recordText2,
                      const std::string& guid, bool https, int audioType, bool sipMode,
                      const std::optional<std::string>& sipNotifyId, const std::string& pathPrefix, int nasType,
                      bool zsauthSupported, std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) = 0;
    // Ends the session: timer, capture and both workers; safe to call twice.
    virtual void UnInit() = 0;
    virtual void SetNotifyCallback(NotifyCallback callback) = 0;
    // Ends the upload at its next read (notification 1 follows) and aborts a
    // verification still waiting for the server.
    virtual void Stop() = 0;
    virtual void SetVerbose(bool on) = 0;
    void SetDebugMode(bool on) { SetVerbose(on); }
    virtual void SetNoiseReductionEnabled(bool on) = 0;
    virtual void SetMicTransmitting(bool on) = 0;
    virtual void SetPeakLevelMeterEnabled(bool on) = 0;
};

// Process-wide session list (GUI thread only).
ITwoWayAudioInterface* CreateTwoWayAudio(const std::string& credential);
// UnInit, out of the list, and deleted later on the GUI thread; safe from
// within the session's own callback.
void ReleaseTwoWayAudio(ITwoWayAudioInterface* session);
void StopAllTwoWayAudio();
int TwoWayAudioSessionCount();

// Where sessions capture from. Tests play a raw PCM file (16-bit little-endian
// mono at 8000 Hz, the capture format) at its real pace, followed by silence,
// or pretend that there is no input device.
enum class TalkInput { Microphone, PcmFile, NoDevice };
void setTalkInput(TalkInput input, const QString& pcmFile = {});
// Tests: the format captured instead of the one chosen for the device (a
// device that offers only that format); the PCM file is read in it too. An
// invalid format restores the choice.
void setTalkCaptureFormat(const QAudioFormat& format);
