// The talk session behind ITwoWayAudioInterface (see twowayaudio.h).
#pragma once

#include "videoplayer/talk/twowayaudio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AudioInfo;
class AudioNoiseProcessor;
class CaptureConverter;
class QAudioSource;
class QIODevice;
typedef void CURL;
struct curl_slist;
namespace zcodec {
struct IQAudioEncoder;
}

// Target of one encoding: points at the encoder's output, which it does not
// own, or at data of its own.
struct CTalkingDataBuffer {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool owns = false;
    CTalkingDataBuffer() = default;
    CTalkingDataBuffer(const CTalkingDataBuffer&) = delete;
    CTalkingDataBuffer& operator=(const CTalkingDataBuffer&) = delete;
    ~CTalkingDataBuffer()
    {
        if (owns)
            delete[] data;
    }
};

class CTwoWayAudioZolt : public QObject, public ITwoWayAudioInterface {
    Q_OBJECT
public:
    // Upper bound of captured audio kept for the upload (oldest dropped).
    static constexpr int MaxQueuedMs = 5000;
    static constexpr int LeadInBytes = 16192;

    explicit CTwoWayAudioZolt(const std::string& credential);
    ~CTwoWayAudioZolt() override;

    void Init(const std::string& cameraBrand, const std::string& cameraModel, const std::string& host, int port,
              const std::string& recordText1, const std::string& recordText2, const std::string& guid, bool https,
              int audioType, bool sipMode, const std::optional<std::string>& sipNotifyId,
              const std::string& pathPrefix, int nasType, bool zsauthSupported,
              std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) override;
    void UnInit() override;
    void SetNotifyCallback(NotifyCallback callback) override;
    void Stop() override;
    void SetVerbose(bool on) override;
    void SetNoiseReductionEnabled(bool on) override;
    void SetMicTransmitting(bool on) override;
    void SetPeakLevelMeterEnabled(bool on) override;

    // The request URLs (also for tests): the credential key and value, guid,
    // sip_conn and sip_notify_id; the upload adds ts and token.
    std::string verificationUrl() const;
    std::string uploadUrl(uint32_t ts) const;
    std::string AuthQueryKey() const;
    static std::string percentEncoded(const std::string& text);
    bool stopRequested() const { return m_stop.load() != 0; }
    // The capture format (8000 Hz mono 16-bit unless the device refused it).
    QAudioFormat captureFormat() const { return m_sAudioFormat; }

protected:
    virtual void InitEncode();
    virtual void ProcessAudioData();
    virtual void ProcessVerification();
    // Bytes an encoding of `pcmBytes` of 16-bit audio may take (G.711's
    // exact length; G.726 needs half of it).
    virtual int EncodedSizeFor(int pcmBytes) const { return pcmBytes / 2; }
    // Encodes one captured chunk; false (outLength 0) without output.
    virtual bool Encode(const QByteArray& chunk, CTalkingDataBuffer& out, int& outLength);

private slots:
    void readMore();
    void OnRecvNotifyResult();

private:
    struct Notice {
        int code;
        int value;
    };
    void PostNotify(eTwoWayAudioNotify code, int value);
    bool InitAudioDevice();
    bool OpenAudioInput();
    void closeCapture();
    void releaseEncoder();
    void VerificationIsBusy();
    void InitalCURL();
    void CloseUploadTransfer();
    void applyCommonOptions(CURL* handle, const char* what);
    void takeChunk(QByteArray chunk);
    int inputLevel(const QByteArray& chunk) const;
    bool PopAudioChunk(QByteArray& out);
    void parseVerificationReply();
    static size_t WriteURLData(char* data, size_t size, size_t count, void* self);
    static size_t ReadUploadData(char* buffer, size_t size, size_t count, void* self);
    std::string baseUrl() const;

    // From construction and Init.
    std::string m_credential;
    std::string m_cameraBrand, m_cameraModel, m_host, m_recordText1, m_recordText2, m_guid;
    int m_port = 0;
    bool m_https = false;
    int m_audioType = 0;
    bool m_sipMode = false;
    std::string m_sipNotifyId = "none";
    std::string m_pathPrefix = "orvpro";
    int m_nasType = 0;
    bool m_zsauth = false;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;

    // Capture.
    QAudioDevice m_inputDevice;
    QAudioFormat m_sAudioFormat;
    QPointer<AudioInfo> m_audioInfo;
    QPointer<QAudioSource> m_source;
    QPointer<QIODevice> m_input;
    QFile m_pcmFile;
    QTimer m_pcmTimer;
    bool m_capturing = false;
    std::unique_ptr<AudioNoiseProcessor> m_noise;
    // Another capture format than 8000 Hz mono 16-bit is converted to it:
    // the encoders and the SIP upload take only that.
    std::unique_ptr<CaptureConverter> m_converter;
    // The format of the queued audio: the capture format, or the converted one.
    QAudioFormat sentFormat() const;
    bool m_noiseReduction = false;
    zcodec::IQAudioEncoder* m_encoder = nullptr; // used by the upload worker while it runs
    std::mutex m_queueMutex;
    std::deque<QByteArray> m_captureQueue;
    size_t m_queuedBytes = 0;

    // Transfers.
    CURL* m_verifyHandle = nullptr;
    curl_slist* m_verifyHeaders = nullptr;
    std::string m_responseBuffer;
    std::string m_responseToken;
    bool m_replyParsed = false;
    CURL* m_pURLHandle = nullptr;
    curl_slist* m_uploadHeaders = nullptr;
    QByteArray m_pending;
    bool m_leadInDone = false;
    int m_leadInPieces = -1;
    size_t m_leadInPieceSize = 0;
    size_t m_leadInLastSize = 0;
    std::thread m_thPrcoessVerificationThread;
    std::thread m_thPrcoessAudioDataThread;
    std::atomic<char> m_stop{0};
    std::atomic<char> m_micTransmitting{1};
    std::atomic<char> m_peakLevelMeter{0};
    std::atomic<char> m_verbose{0};
    bool m_unInitDone = false;

    // Notifications.
    std::mutex m_noticeMutex;
    std::deque<Notice> m_notices;
    QTimer m_noticeTimer;
    NotifyCallback m_callback;
};
