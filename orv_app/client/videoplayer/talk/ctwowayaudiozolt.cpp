/*
 * Runs a talk session: captures audio, asks the server for permission, then streams the audio in
 * one long HTTP POST. Init() opens the capture and starts a verification thread; its reply yields
 * a token, and the resulting notice makes OnRecvNotifyResult() start the upload thread. Capture
 * fills a locked queue on the session's own thread, and the upload thread empties it from
 * libcurl's read callback. The workers report back only through the notice queue, which a timer
 * drains. UnInit() sets the stop flag first, then joins both workers before freeing what they use.
 */
#include "videoplayer/talk/ctwowayaudiozolt.h"

#include "LogRedaction.h"
#include "serveragent/proxyconfig.h"
#include "videoplayer/audionoiseprocessor.h"
#include "videoplayer/talk/audioinfo.h"
#include "videoplayer/talk/captureconverter.h"

#include <zcodec/zcodec.h>

#include <QAudioDevice>
#include <QAudioSource>
#include <QDebug>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QDateTime>
#include <QTime>
#include <QXmlStreamReader>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Connecting may take this long; the verification as a whole the second.
constexpr long ConnectTimeoutSeconds = 10;
constexpr long VerificationTimeoutSeconds = 30;
// Both the timer interval and the amount read per tick, so a file plays at its natural speed: 50
// ms at 8000 Hz mono 16-bit is 800 bytes.
constexpr int PcmChunkMs = 50;

// The sessions made by CreateTwoWayAudio() and not yet released. The list has no lock, so
// creating, releasing and stopping all belong on one thread.
std::vector<ITwoWayAudioInterface*>& sessions()
{
    static std::vector<ITwoWayAudioInterface*> list;
    return list;
}

// These settings are process-wide and are read while a session opens its capture, so a change
// reaches the next Init() and not a capture already running.
TalkInput g_input = TalkInput::Microphone;
QString g_pcmFile;
QAudioFormat g_captureFormat;

// UTC: the workers log too, and local time would read the time zone (tzset)
// on their threads while the GUI thread may do the same.
QString now()
{
    return QDateTime::currentDateTimeUtc().time().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// The stop flag also ends a transfer that waits for the server.
int progressAbort(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return makes libcurl end the transfer with an error, which curl_easy_perform()
    // then returns to the worker.
    return static_cast<CTwoWayAudioZolt*>(self)->stopRequested() ? 1 : 0;
}

// libcurl's verbose trace, through the log redaction (URLs carry the session).
int debugTrace(CURL*, curl_infotype type, char* data, size_t size, void*)
{
    if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT)
        qDebug().noquote() << "Two Way Audio trace:"
                           << QString::fromUtf8(redactForLog(QString::fromLatin1(data, int(size)))).trimmed();
    return 0;
}

// libcurl's global setup has to run once, before the first handle is made; call_once holds back a
// second caller until it is finished.
void globalCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The caller gets a plain pointer and hands it back through ReleaseTwoWayAudio(); the list keeps
// it reachable for StopAllTwoWayAudio().
ITwoWayAudioInterface* CreateTwoWayAudio(const std::string& credential)
{
    auto* session = new CTwoWayAudioZolt(credential);
    sessions().push_back(session);
    return session;
}

void ReleaseTwoWayAudio(ITwoWayAudioInterface* session)
{
    if (!session)
        return;
    // The pointer is looked up before it is used, so a session that was already released or
    // stopped with the others is ignored instead of being torn down again.
    auto& list = sessions();
    const auto it = std::find(list.begin(), list.end(), session);
    if (it == list.end())
        return;
    list.erase(it);
    session->UnInit();
    // Later: the owner usually releases from within the session's callback.
    static_cast<CTwoWayAudioZolt*>(session)->deleteLater();
}

void StopAllTwoWayAudio()
{
    // The list is emptied before the first UnInit(), so a release triggered during the loop finds
    // nothing and cannot delete a session twice or disturb the iteration.
    auto list = std::move(sessions());
    sessions().clear();
    for (ITwoWayAudioInterface* s : list) {
        s->UnInit();
        static_cast<CTwoWayAudioZolt*>(s)->deleteLater();
    }
}

int TwoWayAudioSessionCount()
{
    return int(sessions().size());
}

void setTalkInput(TalkInput input, const QString& pcmFile)
{
    g_input = input;
    g_pcmFile = pcmFile;
}

void setTalkCaptureFormat(const QAudioFormat& format)
{
    g_captureFormat = format;
}

// ---- construction and URLs ----

CTwoWayAudioZolt::CTwoWayAudioZolt(const std::string& credential) : QObject(nullptr)
{
    globalCurlInit();
    m_credential = credential;
    m_sAudioFormat.setSampleRate(8000);
    m_sAudioFormat.setChannelCount(1);
    m_sAudioFormat.setSampleFormat(QAudioFormat::Int16);
    // One notice is delivered per tick, so three waiting notices take about 300 ms to reach the
    // owner.
    m_noticeTimer.setInterval(100);
    m_pcmTimer.setInterval(PcmChunkMs);
    connect(&m_pcmTimer, &QTimer::timeout, this, &CTwoWayAudioZolt::readMore);
}

CTwoWayAudioZolt::~CTwoWayAudioZolt()
{
    // Needed even when the owner forgot it: destroying a std::thread that is still joinable would
    // terminate the process.
    UnInit();
    qDebug() << "~CTwoWayAudioZolt()";
}

// Works byte by byte and leaves only letters, digits and "-._~" as they are, so "a+b" becomes
// "a%2Bb". The unsigned char keeps bytes above 127 from turning negative, which isalnum() and the
// table index could not take.
std::string CTwoWayAudioZolt::percentEncoded(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The first match wins, so NAS type 3 outranks the kind of credential. The result ends without
// "=", because baseUrl() adds that together with the encoded credential.
std::string CTwoWayAudioZolt::AuthQueryKey() const
{
    if (m_nasType == 3)
        return "zsauth_type=3&zsauth_token";
    if (m_credential.find("ZOLT_JWS") != std::string::npos)
        return "zsauth_type=1&zsauth_token";
    if (m_zsauth)
        return "zsauth_type=0&zsauth_token";
    return "sid";
}

std::string CTwoWayAudioZolt::baseUrl() const
{
    const int defaultPort = m_https ? 443 : 80;
    std::string out = std::string("http") + (m_https ? "s" : "") + "://" + m_host;
    // The port appears only when it differs from the scheme's own: https with 443 gives no suffix,
    // https with 8443 gives ":8443".
    if (m_port != defaultPort)
        out += ":" + std::to_string(m_port);
    // Every value is encoded: a token may hold "+", "/" or "=", and the
    // notice id comes from a server notice.
    return out + "/" + m_pathPrefix + "/apis/putaudiostream.cgi?" + AuthQueryKey() + "=" + percentEncoded(m_credential) +
           "&guid=" + percentEncoded(m_guid);
}

std::string CTwoWayAudioZolt::verificationUrl() const
{
    return baseUrl() + "&sip_conn=" + (m_sipMode ? "1" : "0") + "&sip_notify_id=" + percentEncoded(m_sipNotifyId);
}

// Usable only after a successful verification, since the token comes from that reply.
std::string CTwoWayAudioZolt::uploadUrl(uint32_t ts) const
{
    return baseUrl() + "&ts=" + std::to_string(ts) + "&token=" + percentEncoded(m_responseToken) +
           "&sip_conn=" + (m_sipMode ? "1" : "0") + "&sip_notify_id=" + percentEncoded(m_sipNotifyId);
}

// ---- interface ----

void CTwoWayAudioZolt::Init(const std::string& cameraBrand, const std::string& cameraModel, const std::string& host,
                            int port, const std::string& recordText1, const std::string& recordText2,
                            const std::string& guid, bool https, int audioType, bool sipMode,
                            const std::optional<std::string>& sipNotifyId, const std::string& pathPrefix,
                            int nasType, bool zsauthSupported, std::shared_ptr<ArdunAgentData::ProxyConfig> proxy)
{
    m_cameraBrand = cameraBrand;
    m_cameraModel = cameraModel;
    m_host = host;
    m_port = port;
    m_recordText1 = recordText1;
    m_recordText2 = recordText2;
    m_guid = guid;
    m_https = https;
    m_audioType = audioType;
    m_sipMode = sipMode;
    if (sipNotifyId)
        m_sipNotifyId = *sipNotifyId;
    m_pathPrefix = pathPrefix;
    m_nasType = nasType;
    m_zsauth = zsauthSupported;
    m_proxy = std::move(proxy);
    // Lets the next UnInit() do its work again; without this the guard there would return at once
    // and leave threads and handles behind.
    m_unInitDone = false;
    qDebug() << "two way audio init! sip mode:" << sipMode << "nas type:" << nasType << "support ZSAuth"
             << zsauthSupported;
    // The unique connection keeps a repeated Init() from delivering twice per tick. The timer
    // starts before the device is opened, so that a failure to open it can still be reported.
    connect(&m_noticeTimer, &QTimer::timeout, this, &CTwoWayAudioZolt::OnRecvNotifyResult, Qt::UniqueConnection);
    m_noticeTimer.start();
    if (!InitAudioDevice()) {
        qDebug() << "two way audio initalize local pc audio device error.";
        return;
    }
    // Comes after the audio device, because the encoder is set up with the rate and channel count
    // that sentFormat() derives from the chosen capture format and converter.
    InitEncode();
    VerificationIsBusy();
    // Assigning to a std::thread that is still joinable terminates the process, so a verification
    // thread that has not been joined is left in place.
    if (!m_verifyHandle || m_thPrcoessVerificationThread.joinable())
        return;
    m_thPrcoessVerificationThread = std::thread([this] { ProcessVerification(); });
    qDebug().noquote() << "m_thPrcoessVerificationThread start Time:" << now();
}

void CTwoWayAudioZolt::UnInit()
{
    if (m_unInitDone)
        return;
    m_unInitDone = true;
    m_noticeTimer.stop();
    // Set before any join: the upload worker loops until it sees the flag, and a transfer waiting
    // on the network notices it through the progress callback.
    m_stop.exchange(1);
    closeCapture();
    // The upload worker encodes: it ends before the encoder goes.
    CloseUploadTransfer();
    releaseEncoder();
    // The stop flag aborts a verification still under way (progress
    // callback), so this wait is short.
    if (m_thPrcoessVerificationThread.joinable())
        m_thPrcoessVerificationThread.join();
    if (m_verifyHeaders)
        curl_slist_free_all(m_verifyHeaders);
    // The header list and the handle are freed only after the join, because libcurl reads both for
    // as long as the transfer runs.
    m_verifyHeaders = nullptr;
    if (m_verifyHandle)
        curl_easy_cleanup(m_verifyHandle);
    m_verifyHandle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_captureQueue.clear();
        m_queuedBytes = 0;
    }
    // Belongs to the upload worker while that runs, so it may be touched without a lock only now
    // that the worker has been joined.
    m_pending.clear();
    qDebug().noquote() << "CTwoWayAudioZolt::UnInit() Time:" << now();
}

void CTwoWayAudioZolt::SetNotifyCallback(NotifyCallback callback)
{
    m_callback = std::move(callback);
}

// Only raises the flag and returns at once. A running upload then ends by itself and reports
// eNotifyUploadEnded; threads and handles stay until UnInit().
void CTwoWayAudioZolt::Stop()
{
    m_stop.exchange(1);
}

// Read when a transfer's options are set, so it affects transfers prepared after the call and not
// one already running.
void CTwoWayAudioZolt::SetVerbose(bool on)
{
    m_verbose.exchange(on ? 1 : 0);
}

void CTwoWayAudioZolt::SetNoiseReductionEnabled(bool on)
{
    m_noiseReduction = on;
    if (m_noise) {
        m_noise->setNoiseSuppressionEnabled(on);
        m_noise->setAgcEnabled(on);
        qDebug() << "Two Way Audio: Noise reduction" << (on ? "ENABLED" : "DISABLED");
    }
}

// Takes effect with the next captured chunk; what is already queued still goes out as it was
// recorded.
void CTwoWayAudioZolt::SetMicTransmitting(bool on)
{
    m_micTransmitting.exchange(on ? 1 : 0);
    qDebug() << "Two Way Audio: Mic transmitting"
             << (on ? "ON" : "OFF (warm-session gate: silence sent, session stays connected)");
}

void CTwoWayAudioZolt::SetPeakLevelMeterEnabled(bool on)
{
    m_peakLevelMeter.exchange(on ? 1 : 0);
    qDebug() << "Two Way Audio: Peak level meter" << (on ? "ENABLED (dB-mapped AudioInfo peak)" : "DISABLED (legacy mean-abs)");
}

// ---- capture ----

bool CTwoWayAudioZolt::InitAudioDevice()
{
    if (m_audioInfo || m_input || m_capturing)
        return false; // a second Init while capturing
    QAudioFormat wanted;
    wanted.setSampleRate(8000);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    m_sAudioFormat = wanted;
    // Tries three formats in turn: the one talk sends, the device's preferred format with rate,
    // channels and sample type overwritten, and last the preferred format untouched, which usually
    // calls for the converter below.
    if (g_input == TalkInput::Microphone) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!device.isNull() && !device.isFormatSupported(wanted)) {
            qWarning() << "Default format not supported - trying to use nearest";
            QAudioFormat nearest = device.preferredFormat();
            nearest.setSampleRate(8000);
            nearest.setChannelCount(1);
            nearest.setSampleFormat(QAudioFormat::Int16);
            if (device.isFormatSupported(nearest)) {
                m_sAudioFormat = nearest;
            } else {
                qWarning() << "Preferred fallback also not supported, using device default";
                m_sAudioFormat = device.preferredFormat();
            }
        }
    }
    // An explicitly set format overrides the choice above and also tells readMore() how to cut a
    // PCM file into chunks.
    if (g_captureFormat.isValid())
        m_sAudioFormat = g_captureFormat;
    // Whether m_converter is null decides sentFormat(), and with it the encoder setup, the queue
    // limit and where noise processing happens, so it is settled before any of them.
    m_converter.reset();
    if (CaptureConverter::needed(m_sAudioFormat)) {
        auto converter = std::make_unique<CaptureConverter>();
        if (converter->init(m_sAudioFormat)) {
            qDebug() << "Two Way Audio: captured" << m_sAudioFormat << "is converted to 8000 Hz mono 16-bit";
            m_converter = std::move(converter);
        } else {
            qWarning() << "Two Way Audio: captured" << m_sAudioFormat << "cannot be converted; sent as it is";
        }
    }
    int bits = 0;
    switch (m_sAudioFormat.sampleFormat()) {
    case QAudioFormat::UInt8:
        bits = 8;
        break;
    case QAudioFormat::Int16:
        bits = 16;
        break;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        bits = 32;
        break;
    default:
        break;
    }
    // Noise processing is optional: when its init fails the pointer is reset, and the null checks
    // elsewhere let the capture go on without it.
    m_noise = std::make_unique<AudioNoiseProcessor>();
    if (m_noise->init(m_sAudioFormat.sampleRate(), m_sAudioFormat.channelCount(), bits)) {
        qDebug() << "Two Way Audio: Noise processor ready (disabled by default, call SetNoiseReductionEnabled to "
                    "toggle)";
    } else {
        qWarning() << "Two Way Audio: Noise processor init failed, continuing without noise reduction";
        m_noise.reset();
    }
    return OpenAudioInput();
}

bool CTwoWayAudioZolt::OpenAudioInput()
{
    m_audioInfo = new AudioInfo(m_sAudioFormat, this);
    // A file that cannot be opened falls through to the device loop, whose list is empty in this
    // mode, and so ends in the same "no input device" notice.
    if (g_input == TalkInput::PcmFile) {
        m_pcmFile.setFileName(g_pcmFile);
        if (m_pcmFile.open(QIODevice::ReadOnly)) {
            m_audioInfo->open(QIODevice::WriteOnly);
            m_pcmTimer.start();
            m_capturing = true;
            return true;
        }
    }
    const QList<QAudioDevice> inputs =
        g_input == TalkInput::Microphone ? QMediaDevices::audioInputs() : QList<QAudioDevice>();
    // Tries the inputs in the order the system lists them and keeps the first that starts; start()
    // returns null when a device cannot be opened.
    for (const QAudioDevice& device : inputs) {
        m_inputDevice = device;
        m_source = new QAudioSource(device, m_sAudioFormat, this);
        if (!m_audioInfo->isOpen())
            m_audioInfo->open(QIODevice::WriteOnly);
        m_source->setVolume(1.0);
        m_input = m_source->start();
        if (m_input) {
            connect(m_input, &QIODevice::readyRead, this, &CTwoWayAudioZolt::readMore);
            qDebug() << "Two Way Audio / Audio input device:" << device.description();
            qDebug() << "Two Way Audio / m_sAudioFormat:" << m_sAudioFormat;
            m_capturing = true;
            return true;
        }
        qWarning() << "Two Way Audio: Failed to get audio input device handle";
        delete m_source;
    }
    // Queued instead of calling back directly, so the owner hears of it from the timer after
    // Init() has returned.
    PostNotify(eNotifyNoInputDevice, -1);
    qWarning() << "No audio input device found.";
    return false;
}

// Tears down in the reverse direction of the data: first the timer and file that produce chunks,
// then the meter and the source, and last the processors.
void CTwoWayAudioZolt::closeCapture()
{
    m_pcmTimer.stop();
    if (m_pcmFile.isOpen())
        m_pcmFile.close();
    if (m_audioInfo) {
        m_audioInfo->close();
        delete m_audioInfo;
    }
    if (m_source) {
        m_source->stop();
        // Cut before the source is deleted, so no late readyRead can enter readMore() during
        // teardown.
        if (m_input)
            disconnect(m_input, nullptr, this, nullptr);
        delete m_source;
    }
    // The device returned by start() belongs to the source, so it is only forgotten here and not
    // deleted.
    m_input = nullptr;
    m_noise.reset();
    m_converter.reset();
    m_capturing = false;
}

// Serves both inputs: the timer calls it for a PCM file, readyRead for a microphone.
void CTwoWayAudioZolt::readMore()
{
    QByteArray chunk;
    if (m_pcmFile.isOpen()) {
        // bytesForDuration() takes microseconds, hence the factor of 1000. At the end of the file
        // the chunk is padded to this size, so the upload keeps receiving data at the same pace.
        const int bytes = m_sAudioFormat.bytesForDuration(PcmChunkMs * 1000);
        chunk = m_pcmFile.read(bytes);
        if (chunk.size() < bytes)
            chunk.append(QByteArray(bytes - chunk.size(), '\0')); // silence after the file
    } else if (m_source && m_input) {
        chunk = m_input->readAll();
    } else {
        return;
    }
    if (!chunk.isEmpty())
        takeChunk(std::move(chunk));
}

int CTwoWayAudioZolt::inputLevel(const QByteArray& chunk) const
{
    // The peak was taken by m_audioInfo from the chunk as captured, before any conversion, while
    // the other branch measures the samples passed in.
    if (m_peakLevelMeter.load()) {
        // -50 dBFS and below read 0, full scale 100.
        const double x = m_audioInfo ? m_audioInfo->level() : 0.0;
        if (x <= 0.00316)
            return 0;
        // Each decibel above -50 counts two points, rounded: a peak of 0.1 is -20 dBFS, so (-20 +
        // 50) * 2 gives 60.
        return std::clamp(int((20.0 * std::log10(x) + 50.0) * 2.0 + 0.5), 0, 100);
    }
    // Mean magnitude of the 16-bit samples, unclamped.
    const qint64 bytes = chunk.size();
    if (bytes == 0)
        return 0;
    const auto* samples = reinterpret_cast<const int16_t*>(chunk.constData());
    qint64 sum = 0;
    for (qint64 i = 0; i < bytes / 2; ++i)
        sum += std::abs(int(samples[i]));
    // For 800 bytes holding 400 samples of magnitude 8000 the sum is 3200000; divided by 800 and
    // by 2 it is 2000, and 2000 * 500 / 32768 gives 30. Full scale gives 124, so the result can
    // pass 100.
    return int(((sum / bytes) / 2) * 500 / 32768);
}

QAudioFormat CTwoWayAudioZolt::sentFormat() const
{
    return m_converter ? CaptureConverter::sendFormat() : m_sAudioFormat;
}

// The order matters: the meter sees the raw chunk, conversion follows, the level is reported
// before the gate, and only what the gate lets through is queued for the upload.
void CTwoWayAudioZolt::takeChunk(QByteArray chunk)
{
    if (m_audioInfo)
        m_audioInfo->write(chunk);
    if (m_converter) {
        // The noise processor works in the device's format (16-bit only);
        // what follows sees 8000 Hz mono 16-bit.
        if (m_noise)
            m_noise->process(reinterpret_cast<int16_t*>(chunk.data()), int(chunk.size()));
        chunk = m_converter->convert(chunk);
        if (chunk.isEmpty())
            return; // the resampler is still filling
    }
    const int level = inputLevel(chunk);
    // Called straight from the capture path with a null session, not through the notice queue, so
    // the level display does not wait for the timer.
    if (m_callback)
        m_callback(eNotifyInputLevel, level, nullptr);
    // The gate sends silence: the upload stays connected, the meter still
    // shows the microphone.
    if (!m_micTransmitting.load())
        chunk.fill('\0');
    // Skipped with a converter, as the chunk has then already been processed above in the device's
    // format and would be filtered twice.
    if (m_noise && !m_converter)
        m_noise->process(reinterpret_cast<int16_t*>(chunk.data()), int(chunk.size()));
    // Turns the time limit into bytes of the format being sent: every 1000 ms allowed is 16000
    // bytes at 8000 Hz mono 16-bit.
    const size_t cap = size_t(sentFormat().bytesForDuration(qint64(MaxQueuedMs) * 1000));
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queuedBytes += size_t(chunk.size());
    m_captureQueue.push_back(std::move(chunk));
    // The oldest audio goes first, so a slow connection loses sound instead of falling further and
    // further behind. The newest chunk is kept even when it alone exceeds the limit.
    while (m_queuedBytes > cap && m_captureQueue.size() > 1) {
        m_queuedBytes -= size_t(m_captureQueue.front().size());
        m_captureQueue.pop_front();
    }
}

// Does not wait: an empty queue returns false, and the upload worker decides how long to sleep
// before it asks again.
bool CTwoWayAudioZolt::PopAudioChunk(QByteArray& out)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_captureQueue.empty())
        return false;
    out = std::move(m_captureQueue.front());
    m_captureQueue.pop_front();
    m_queuedBytes -= size_t(out.size());
    return true;
}

// ---- encoding ----

void CTwoWayAudioZolt::releaseEncoder()
{
    if (!m_encoder)
        return;
    m_encoder->Flush(nullptr, nullptr);
    m_encoder->Uninit();
    m_encoder->Release();
    m_encoder = nullptr;
}

void CTwoWayAudioZolt::InitEncode()
{
    releaseEncoder();
    qDebug() << "two way audio inial encode. audio type:" << m_audioType;
    // SIP talk sends the captured PCM itself: no encoder, and no encoder
    // error that the intercom would take for a failed call.
    if (m_sipMode)
        return;
    const ZCLSID* classId = nullptr;
    int bitsPerSample = 0;
    // The bit count is that of one encoded sample and feeds the bit rate below: at 8000 Hz mono,
    // G.726 gives 32000 bits per second and G.711 gives 64000.
    if (m_audioType == 1) {
        classId = &zcodec::CLSID_G726BEAudioEncoder;
        bitsPerSample = 4;
    } else if (m_audioType == 5) {
        classId = &zcodec::CLSID_G711MulawAudioEncoder;
        bitsPerSample = 8;
    } else {
        // An unknown type is reported but does not stop Init(); without an encoder Encode()
        // refuses each chunk, so only the silent lead-in would be sent.
        PostNotify(eNotifyEncoderError, -1);
        return;
    }
    void* object = nullptr;
    if (ZCodecCreateInstance(classId, &IID_IQUnknown, &object) != ZCOM_S_OK || !object) {
        qWarning() << "Two Way Audio: the encoder for audio type" << m_audioType << "could not be created";
        PostNotify(eNotifyEncoderError, -1);
        return;
    }
    // The codec library's objects answer their one interface through the
    // root pointer.
    m_encoder = static_cast<zcodec::IQAudioEncoder*>(static_cast<IQUnknown*>(object));
    const int channels = sentFormat().channelCount();
    const int rate = sentFormat().sampleRate();
    zcodec::AudioEncoderInfo info{zcodec::kTagAudioEncoder, uint16_t(channels), 0, rate,
                                  channels * rate * bitsPerSample};
    m_encoder->Init(&info, sizeof info);
}

bool CTwoWayAudioZolt::Encode(const QByteArray& chunk, CTalkingDataBuffer& out, int& outLength)
{
    outLength = 0;
    // False also covers an encoder that has taken the chunk but has no packet ready yet; the
    // caller then just goes on to the next chunk.
    if (!m_encoder || chunk.isEmpty())
        return false;
    zcodec::CodecInputFrame frame{};
    frame.tag = zcodec::kTagAudioEncoder;
    frame.planes[0] = reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.constData()));
    frame.lineSizes[0] = int32_t(chunk.size());
    if (m_encoder->Encode(&frame, sizeof frame) != ZCOM_S_OK)
        return false;
    const zcodec::CodecOutputData* packet = m_encoder->GetOutput();
    if (!packet || !packet->data || packet->size <= 0)
        return false;
    // The packet stays in the encoder's memory and is only lent out, so the caller has to copy it
    // before encoding again.
    out.data = packet->data;
    out.size = uint32_t(packet->size);
    out.owns = false;
    outLength = packet->size;
    return true;
}

// ---- notifications ----

void CTwoWayAudioZolt::PostNotify(eTwoWayAudioNotify code, int value)
{
    // Called from both workers and from the session's own thread. Queueing the code keeps the
    // owner's callback off the worker threads.
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    m_notices.push_back({int(code), value});
}

// Takes one notice per tick and gives up the lock before the callback, so the callback can cause
// new notices without a deadlock.
void CTwoWayAudioZolt::OnRecvNotifyResult()
{
    Notice n{};
    {
        std::lock_guard<std::mutex> lock(m_noticeMutex);
        if (m_notices.empty())
            return;
        n = m_notices.front();
        m_notices.pop_front();
    }
    // Without a callback the notice is dropped, eNotifyVerifyOK included, so the upload starts
    // only for an owner that has set one.
    if (!m_callback)
        return;
    const NotifyCallback callback = m_callback; // the callback may release this session
    QPointer<CTwoWayAudioZolt> alive(this);
    callback(eTwoWayAudioNotify(n.code), n.value, this);
    // Two checks for a session ended inside the callback: the pointer is null if it was deleted,
    // and m_unInitDone is set if it was released and its deletion is still pending.
    if (alive && !m_unInitDone && n.code == eNotifyVerifyOK) {
        InitalCURL();
        if (m_pURLHandle) {
            // InitalCURL() has joined any earlier upload worker, so this assignment does not hit a
            // joinable thread.
            m_thPrcoessAudioDataThread = std::thread([this] { ProcessAudioData(); });
            qDebug().noquote() << "m_thPrcoessAudioDataThread start Time:" << now();
        }
    }
}

// ---- transfers ----

void CTwoWayAudioZolt::applyCommonOptions(CURL* h, const char* what)
{
    auto logged = [what](const char* option, CURLcode code) {
        qDebug().noquote() << what << option << "code:" << int(code) << " Time:" << now();
    };
    logged("CURLOPT_CONNECTTIMEOUT", curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds));
    // Keeps libcurl from using signals for its timeouts, which must not happen in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Progress reporting is off by default, and progressAbort() would not be called without this.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progressAbort);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    if (m_verbose.load()) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &debugTrace);
        logged("CURLOPT_VERBOSE", curl_easy_setopt(h, CURLOPT_VERBOSE, 1L));
    }
    // Requires at least TLS 1.2 and checks both the certificate chain and that the certificate
    // names the host. SSL_CERT_FILE can supply another set of root certificates.
    if (m_https) {
        curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca)
            curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    }
    const ArdunAgentData::ProxyConfig* p = m_proxy.get();
    // A proxy needs a type, a host and a port; if one is missing, the connection is direct. Type 1
    // is an HTTP proxy, 2 an HTTP proxy with a CONNECT tunnel and 3 SOCKS5.
    if (p && p->proxy_type != 0 && !p->proxy_host.empty() && p->proxy_port != 0) {
        if (p->proxy_type == 1 || p->proxy_type == 2)
            curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (p->proxy_type == 2)
            curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (p->proxy_type == 3)
            curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_SOCKS5));
        curl_easy_setopt(h, CURLOPT_PROXY, p->proxy_host.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, long(p->proxy_port));
        if (!p->proxy_user.empty())
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, p->proxy_user.c_str());
        if (!p->proxy_password.empty())
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, p->proxy_password.c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // no proxy, environment included
    }
}

// Only prepares the request; nothing is sent until the worker performs the handle in
// ProcessVerification().
void CTwoWayAudioZolt::VerificationIsBusy()
{
    m_responseBuffer.clear();
    if (m_verifyHeaders)
        curl_slist_free_all(m_verifyHeaders);
    m_verifyHeaders = nullptr;
    if (m_verifyHandle)
        curl_easy_cleanup(m_verifyHandle);
    m_verifyHandle = curl_easy_init();
    if (!m_verifyHandle) {
        PostNotify(eNotifyTransferInitError, -1);
        return;
    }
    CURL* h = m_verifyHandle;
    const std::string url = verificationUrl();
    qDebug() << "VerificationIsBusy byteAry.size:" << url.size();
    qDebug().noquote() << "VerificationIsBusy CURLOPT_URL code:" << int(curl_easy_setopt(h, CURLOPT_URL, url.c_str()))
                       << " Time:" << now();
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, VerificationTimeoutSeconds);
    // A status of 400 or above becomes a transfer error, so an error page is reported as a
    // transport failure and not searched for an answer.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Always carries the port, even the default one that the URL leaves out. The list is kept in a
    // member because libcurl does not copy it and reads it during the transfer.
    m_verifyHeaders = curl_slist_append(m_verifyHeaders, ("Host: " + m_host + ":" + std::to_string(m_port)).c_str());
    m_verifyHeaders = curl_slist_append(m_verifyHeaders, "Content-Type: application/octet-stream");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_verifyHeaders);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CTwoWayAudioZolt::WriteURLData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    applyCommonOptions(h, "VerificationIsBusy");
}

void CTwoWayAudioZolt::ProcessVerification()
{
    m_replyParsed = false;
    // Blocks until the reply has ended. A readable answer has by then been posted from inside this
    // call, by WriteURLData() and the parser, so below only the failures remain.
    const CURLcode result = curl_easy_perform(m_verifyHandle);
    long status = 0;
    curl_easy_getinfo(m_verifyHandle, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK)
        PostNotify(eNotifyVerifyTransportError, int(result));
    else if (!m_replyParsed)
        PostNotify(eNotifyVerifyFailed, -1); // the reply ended without a readable answer
    qDebug().noquote() << "ProcessVerification CURLINFO_RESPONSE_CODE:" << status << "Time:" << now();
    qDebug().noquote() << "ProcessVerification curl_easy_perform return:" << int(result) << "Time:" << now();
}

size_t CTwoWayAudioZolt::WriteURLData(char* data, size_t size, size_t count, void* selfPtr)
{
    auto* self = static_cast<CTwoWayAudioZolt*>(selfPtr);
    const size_t bytes = size * count;
    qDebug() << "CTwoWayAudioZolt::WriteURLData, bytes:" << bytes;
    // Bytes after the answer are dropped but reported as taken, since any smaller number would
    // make libcurl fail the transfer.
    if (self->m_replyParsed)
        return bytes;
    self->m_responseBuffer.append(data, bytes);
    if (self->m_responseBuffer.size() > 64 * 1024) { // no answer is this long
        self->m_responseBuffer.clear();
        return 0;                                   // ends the transfer as failed
    }
    self->parseVerificationReply();
    return bytes;
}

void CTwoWayAudioZolt::parseVerificationReply()
{
    const size_t start = m_responseBuffer.find("<nvr>");
    const size_t end = m_responseBuffer.find("</nvr>");
    // The reply can arrive in several pieces; until the closing tag is there the buffer is kept
    // and the next piece is appended.
    if (start == std::string::npos || end == std::string::npos || end < start)
        return;
    // The 6 is the length of "</nvr>", so the closing tag is part of the text.
    std::string text = m_responseBuffer.substr(start, end + 6 - start);
    m_responseBuffer.clear();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // Runs before the newlines are removed, since it recognises a "0" only by the newline in front
    // of it. The search restarts after each removal because that can form a new match: "\n\n00"
    // becomes "\n0" and then nothing.
    for (size_t at; (at = text.find("\n0")) != std::string::npos;)
        text.erase(at, 2);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    if (!xml.readNextStartElement())
        return;
    // Stays -1 when the reply has no "return" element, so a missing result counts as a failure.
    int code = -1;
    std::string token;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Reading the text also moves past the element's end, which the loop needs to reach the
        // next sibling.
        const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == QLatin1String("return")) {
            qDebug().noquote() << "strReturn:" << value;
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            code = ok ? n : -1; // no number is no success
        } else if (name == QLatin1String("err_msg")) {
            qDebug().noquote() << "strErrMsg:" << value;
        } else if (name == QLatin1String("token")) {
            token = value.toStdString();
            qDebug() << "token length:" << token.size();
        }
    }
    // Leaves m_replyParsed false, so ProcessVerification() reports the failure once the transfer
    // ends.
    if (xml.hasError())
        return;
    // Stored before the notice is posted: eNotifyVerifyOK makes the session's thread build the
    // upload URL from this token.
    m_responseToken = token;
    m_replyParsed = true;
    if (code == 0)
        PostNotify(eNotifyVerifyOK, 0);
    else if (code == -10001)
        PostNotify(eNotifyBusy, -10001);
    else
        PostNotify(eNotifyVerifyFailed, code);
}

// The join waits for the transfer to end, so a running upload needs the stop flag set first. The
// headers and the handle are in use until then.
void CTwoWayAudioZolt::CloseUploadTransfer()
{
    if (m_thPrcoessAudioDataThread.joinable())
        m_thPrcoessAudioDataThread.join();
    if (m_uploadHeaders)
        curl_slist_free_all(m_uploadHeaders);
    m_uploadHeaders = nullptr;
    if (m_pURLHandle)
        curl_easy_cleanup(m_pURLHandle);
    m_pURLHandle = nullptr;
}

void CTwoWayAudioZolt::InitalCURL()
{
    CloseUploadTransfer();
    m_pURLHandle = curl_easy_init();
    if (!m_pURLHandle) {
        PostNotify(eNotifyTransferInitError, -1);
        return;
    }
    CURL* h = m_pURLHandle;
    // The "ts" value is a random 32-bit number, not a clock reading.
    const std::string url = uploadUrl(QRandomGenerator::system()->generate());
    qDebug() << "InitalCURL byteAry.size:" << url.size();
    qDebug().noquote() << "InitalCURL CURLOPT_URL code:" << int(curl_easy_setopt(h, CURLOPT_URL, url.c_str()))
                       << " Time:" << now();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &CTwoWayAudioZolt::ReadUploadData);
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    m_uploadHeaders = curl_slist_append(m_uploadHeaders, ("Host: " + m_host + ":" + std::to_string(m_port)).c_str());
    // The length of the talk is not known in advance, so the body goes out in chunks until the
    // read callback ends it.
    m_uploadHeaders = curl_slist_append(m_uploadHeaders, "Transfer-Encoding: chunked");
    m_uploadHeaders = curl_slist_append(m_uploadHeaders, "Content-Type: application/octet-stream");
    // No "Expect: 100-continue": libcurl would hold the body up to a second
    // for an interim answer the server never sends, delaying the talk.
    m_uploadHeaders = curl_slist_append(m_uploadHeaders, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_uploadHeaders);
    applyCommonOptions(h, "InitalCURL");
    // Reset while no upload worker exists, so these fields need no lock; from then on only the
    // worker uses them.
    m_leadInDone = false;
    m_leadInPieces = -1;
    m_pending.clear();
}

void CTwoWayAudioZolt::ProcessAudioData()
{
    if (!m_pURLHandle) {
        qWarning() << "Two Way Audio: ProcessAudioData - m_pURLHandle is null!";
        return;
    }
    // Blocks for the whole talk, with libcurl calling ReadUploadData() whenever it can send more.
    const CURLcode result = curl_easy_perform(m_pURLHandle);
    long status = 0;
    curl_easy_getinfo(m_pURLHandle, CURLINFO_RESPONSE_CODE, &status);
    qDebug().noquote() << "ProcessAudioData CURLINFO_RESPONSE_CODE:" << status << "Time:" << now();
    // Posted for every ending, whether by Stop(), the server or a network error; the actual result
    // goes only to the log.
    PostNotify(eNotifyUploadEnded, 0);
    qDebug().noquote() << "curl_easy_perform return:" << int(result) << "Time:" << now();
}

size_t CTwoWayAudioZolt::ReadUploadData(char* buffer, size_t size, size_t count, void* selfPtr)
{
    auto* self = static_cast<CTwoWayAudioZolt*>(selfPtr);
    const size_t capacity = size * count;
    if (capacity == 0)
        return 0;
    // Sends LeadInBytes of zeros before any captured sound. If that were 10000 bytes and the first
    // buffer held 4096, it would go out as 4096, 4096 and 1808.
    if (!self->m_leadInDone) {
        if (self->m_leadInPieces < 0) {
            // Piece sizes fixed by the first capacity: full pieces, then the rest.
            self->m_leadInPieceSize = std::min<size_t>(capacity, LeadInBytes);
            self->m_leadInPieces = int(LeadInBytes / self->m_leadInPieceSize);
            self->m_leadInLastSize = LeadInBytes % self->m_leadInPieceSize;
            if (self->m_leadInLastSize)
                ++self->m_leadInPieces;
        }
        if (self->m_leadInPieces > 0) {
            size_t n = (self->m_leadInPieces == 1 && self->m_leadInLastSize) ? self->m_leadInLastSize
                                                                             : self->m_leadInPieceSize;
            n = std::min(n, capacity);
            std::memset(buffer, 0, n);
            --self->m_leadInPieces;
            return n;
        }
        // Reached once, on the first call after the last silent piece, so eNotifyStreaming tells
        // the owner that captured sound comes next.
        self->m_leadInDone = true;
        self->PostNotify(eNotifyStreaming, 0);
    }
    for (;;) {
        // Checked on each round, because the progress callback cannot run while this loop waits
        // for audio. The abort code ends the transfer at once and drops whatever is still queued.
        if (self->m_stop.load())
            return CURL_READFUNC_ABORT;
        // The rest of an oversized packet goes out before a new chunk is taken, which keeps the
        // bytes in order.
        if (!self->m_pending.isEmpty()) {
            const size_t n = std::min(capacity, size_t(self->m_pending.size()));
            std::memcpy(buffer, self->m_pending.constData(), n);
            self->m_pending.remove(0, qsizetype(n));
            return n;
        }
        QByteArray chunk;
        if (!self->PopAudioChunk(chunk)) {
            // An empty queue is waited out here, as returning 0 would tell libcurl that the body
            // is complete and end the upload.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        if (chunk.isEmpty())
            continue;
        const char* out = chunk.constData();
        size_t length = size_t(chunk.size());
        CTalkingDataBuffer encoded;
        if (!self->m_sipMode) {
            // A chunk without encoded output (no encoder, or the encoder
            // still filling a frame) is skipped, never sent raw.
            int encodedLength = 0;
            if (!self->Encode(chunk, encoded, encodedLength))
                continue;
            out = reinterpret_cast<const char*>(encoded.data);
            length = size_t(encodedLength);
        }
        // A packet of 5000 bytes with room for 4096 sends 4096 and keeps 904. The rest is copied,
        // because the chunk goes away on return and the encoder's memory is only borrowed.
        if (length > capacity) {
            std::memcpy(buffer, out, capacity);
            self->m_pending = QByteArray(out + capacity, qsizetype(length - capacity));
            return capacity;
        }
        std::memcpy(buffer, out, length);
        return length;
    }
}
