/*
 * Opens the two engine libraries from a folder once their hashes match, then forwards every
 * sherpa:: function to the address found in the engine. A successful load records module and
 * version in one process-wide record and raises its generation number. Each forwarder caches its
 * address together with the generation it was looked up in, and looks it up again when the two
 * numbers differ. A failed lookup throws BindingError, which guardedEngineCall turns into false,
 * so a load has to succeed before the first forwarded call, and calls made outside the guard let
 * the exception through.
 */
#include "sherpaengine.h"
#include "sherpaapi.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace sherpaengine {

// The pins live in a function-local static, so the reference returned here stays valid as a
// default argument for every loader.
const EnginePins &bundlePins()
{
    // sherpa-onnx-linux-x64 2.0.3 from npm (integrity pinned in setup-deps.sh).
    static const EnginePins pins{
        QByteArrayLiteral("4b3607aebd1784b26b6f9b20e4bd974c7ab8287043e4d095cb7d2cb40b5e566e"),
        QByteArrayLiteral("0d8f09758e9b04a571a6915eae7f29dcd3489f795b1648563ba4c87f35674f39"),
        QByteArrayLiteral("2.0.3"),
    };
    return pins;
}

// The file is hashed through the device and not read into memory as a whole. An open or read
// failure gives an empty array, which differs from a real hash, so the loader treats an unreadable
// library as a mismatch.
QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

namespace {

// The engine library the functions bind to and the version it must report.
// Bindings are looked up once per engine and cached; a new engine clears them.
struct BoundEngine {
    // Guards module and version, which have to change together. The generation is atomic because
    // bind() reads it without this lock on each engine call.
    std::mutex mutex;
    void *module = nullptr;
    QByteArray version;
    // Starts at 0 while the slots of the forwarders start at -1, so the first call of each
    // function goes through lookup().
    std::atomic<int> generation{0};
};
BoundEngine &bound()
{
    static BoundEngine engine;
    return engine;
}

// Being noreturn, it lets lookup() go on after a failed check without a return of its own. The
// lock held there is released as the exception unwinds.
[[noreturn]] void bindingFailed(const char *what)
{
    throw BindingError(what);
}

// Throws BindingError when no engine is bound, when the version function is absent, when the
// version differs or when the name is not exported. The version check runs on every lookup, so no
// address leaves here unchecked.
void *lookup(const char *name)
{
    BoundEngine &engine = bound();
    std::lock_guard lock(engine.mutex);
    if (!engine.module)
        bindingFailed("engine library not loaded");
    // The version is checked before any other function is handed out: an
    // engine of another version has records of another layout.
    using VersionFn = const char *(*)();
    auto versionFn = reinterpret_cast<VersionFn>(dlsym(engine.module, "SherpaOnnxGetVersionStr"));
    if (!versionFn)
        bindingFailed("SherpaOnnxGetVersionStr not found");
    // The comparison is exact: with a pin of "2.0.3", an engine reporting "2.0.4" is refused.
    if (QByteArray(versionFn()) != engine.version)
        bindingFailed("engine version mismatched");
    // The search goes through the module's own handle, because a library opened with RTLD_LOCAL
    // does not offer its names to a global search.
    void *symbol = dlsym(engine.module, name);
    if (!symbol)
        bindingFailed(name);
    return symbol;
}

// One engine function: its address, bound at the first call after each load.
template <typename Fn>
Fn bind(const char *name, std::atomic<void *> &slot, std::atomic<int> &slotGeneration)
{
    // Read before the lookup on purpose. If a load raises the number meanwhile, the slot is stored
    // under the old one and the next call looks the function up again.
    const int generation = bound().generation.load(std::memory_order_acquire);
    if (slotGeneration.load(std::memory_order_acquire) != generation || !slot.load(std::memory_order_acquire)) {
        // The address is stored before its generation, so a thread that sees the new number also
        // sees the address. When lookup() throws, neither is stored and the next call tries again.
        slot.store(lookup(name), std::memory_order_release);
        slotGeneration.store(generation, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(slot.load(std::memory_order_acquire));
}

} // namespace

SherpaEngineLoader::SherpaEngineLoader(const QString &directory, const EnginePins &pins)
{
    // An engine bound by an earlier loader stays bound; this loader only reports that it loaded
    // nothing itself.
    if (directory.isEmpty())
        return;
    // Gives the paths in the warnings one form: "engine/2.0.3/./" becomes "engine/2.0.3".
    const QString clean = QDir::cleanPath(directory);
    struct Library {
        const char *name;
        const QByteArray &sha256;
        bool isEngine;
    };
    // The order is also the order of the warnings: ONNX Runtime first, then the engine.
    const Library libraries[] = {{kOnnxRuntimeLibrary, pins.onnxRuntimeSha256, false},
                                 {kEngineLibrary, pins.engineSha256, true}};
    void *engineModule = nullptr;
    for (const Library &library : libraries) {
        const QString path = QDir::toNativeSeparators(clean + QLatin1Char('/') + QLatin1String(library.name));
        if (!QFileInfo::exists(path)) {
            qWarning().noquote() << "[SherpaEngineLoader] engine DLL missing:" << path;
            // Goes on instead of returning, so that one attempt reports the state of both
            // libraries.
            continue;
        }
        // Code the client runs: only the files of the bundle it was built
        // for, whatever a server's manifest said about them.
        if (fileSha256(path) != library.sha256) {
            qWarning().noquote() << "[SherpaEngineLoader] checksum mismatch on" << path;
            continue;
        }
        // RTLD_NOW resolves the library's function references here, so an unresolved one is
        // reported as a load failure and not in the middle of a later engine call.
        void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // dlerror() clears its message when read, so it is called once and the result kept; a
            // second call could return null.
            const char *error = dlerror();
            qWarning().noquote() << "[SherpaEngineLoader] LoadLibrary failed:" << path
                                 << "err=" << QString::fromLocal8Bit(error ? error : "unknown");
            continue;
        }
        if (library.isEngine)
            engineModule = module;
    }
    if (!engineModule)
        return;
    BoundEngine &engine = bound();
    std::lock_guard lock(engine.mutex);
    // dlopen returns the same handle for a library that is already open. Loading the same bundle
    // again therefore keeps the cached addresses, while another module or another pinned version
    // makes them stale.
    if (engine.module != engineModule || engine.version != pins.version) {
        engine.module = engineModule;
        engine.version = pins.version;
        engine.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_loaded = true;
}

// False means either that init itself returned false or that a function could not be bound; only
// the second case writes the warning.
bool guardedEngineCall(const std::function<bool()> &init)
{
    try {
        return init();
    } catch (const BindingError &) {
        qWarning("SherpaEngineLoader: delay-load of libsherpa-onnx-c-api.so failed (module/proc not found) "
                 "-- engine bundle missing or mismatched");
        return false;
    }
}

// Raising the generation makes the cached addresses stale, so the next engine call reaches
// lookup() and throws until a loader binds an engine again.
void forgetBoundEngineForTest()
{
    BoundEngine &engine = bound();
    std::lock_guard lock(engine.mutex);
    engine.module = nullptr;
    engine.version.clear();
    engine.generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace sherpaengine

// Each wrapper binds its function on first use and forwards its arguments.
#define ORV_SHERPA_FORWARD(ret, name, params, args)                                                                    \
    ret sherpa::name params                                                                                            \
    {                                                                                                                  \
        static std::atomic<void *> slot{nullptr};                                                                      \
        static std::atomic<int> slotGeneration{-1};                                                                    \
        using Fn = ret(*) params;                                                                                      \
        return sherpaengine::bind<Fn>(#name, slot, slotGeneration) args;                                              \
    }

// The name given here is also the string passed to dlsym, and the cast of the found address checks
// nothing, so name and parameter types must agree with the C interface. Each expansion has its own
// slot. The parentheses around the lists keep their commas from splitting the macro arguments.
ORV_SHERPA_FORWARD(const SherpaOnnxOnlineRecognizer *, SherpaOnnxCreateOnlineRecognizer,
                   (const SherpaOnnxOnlineRecognizerConfig *config), (config))
ORV_SHERPA_FORWARD(void, SherpaOnnxDestroyOnlineRecognizer, (const SherpaOnnxOnlineRecognizer *recognizer),
                   (recognizer))
ORV_SHERPA_FORWARD(const SherpaOnnxOnlineStream *, SherpaOnnxCreateOnlineStream,
                   (const SherpaOnnxOnlineRecognizer *recognizer), (recognizer))
ORV_SHERPA_FORWARD(void, SherpaOnnxDestroyOnlineStream, (const SherpaOnnxOnlineStream *stream), (stream))
ORV_SHERPA_FORWARD(void, SherpaOnnxOnlineStreamAcceptWaveform,
                   (const SherpaOnnxOnlineStream *stream, int32_t sampleRate, const float *samples, int32_t n),
                   (stream, sampleRate, samples, n))
ORV_SHERPA_FORWARD(int32_t, SherpaOnnxIsOnlineStreamReady,
                   (const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream),
                   (recognizer, stream))
ORV_SHERPA_FORWARD(void, SherpaOnnxDecodeOnlineStream,
                   (const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream),
                   (recognizer, stream))
ORV_SHERPA_FORWARD(const SherpaOnnxOnlineRecognizerResult *, SherpaOnnxGetOnlineStreamResult,
                   (const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream),
                   (recognizer, stream))
ORV_SHERPA_FORWARD(void, SherpaOnnxDestroyOnlineRecognizerResult, (const SherpaOnnxOnlineRecognizerResult *result),
                   (result))
ORV_SHERPA_FORWARD(int32_t, SherpaOnnxOnlineStreamIsEndpoint,
                   (const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream),
                   (recognizer, stream))
ORV_SHERPA_FORWARD(void, SherpaOnnxOnlineStreamReset,
                   (const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream),
                   (recognizer, stream))
ORV_SHERPA_FORWARD(void, SherpaOnnxOnlineStreamInputFinished, (const SherpaOnnxOnlineStream *stream), (stream))
ORV_SHERPA_FORWARD(const SherpaOnnxAudioTagging *, SherpaOnnxCreateAudioTagging,
                   (const SherpaOnnxAudioTaggingConfig *config), (config))
ORV_SHERPA_FORWARD(void, SherpaOnnxDestroyAudioTagging, (const SherpaOnnxAudioTagging *tagger), (tagger))
ORV_SHERPA_FORWARD(const SherpaOnnxOfflineStream *, SherpaOnnxAudioTaggingCreateOfflineStream,
                   (const SherpaOnnxAudioTagging *tagger), (tagger))
ORV_SHERPA_FORWARD(void, SherpaOnnxAcceptWaveformOffline,
                   (const SherpaOnnxOfflineStream *stream, int32_t sampleRate, const float *samples, int32_t n),
                   (stream, sampleRate, samples, n))
ORV_SHERPA_FORWARD(const SherpaOnnxAudioEvent *const *, SherpaOnnxAudioTaggingCompute,
                   (const SherpaOnnxAudioTagging *tagger, const SherpaOnnxOfflineStream *stream, int32_t topK),
                   (tagger, stream, topK))
ORV_SHERPA_FORWARD(void, SherpaOnnxAudioTaggingFreeResults, (const SherpaOnnxAudioEvent *const *events), (events))
ORV_SHERPA_FORWARD(void, SherpaOnnxDestroyOfflineStream, (const SherpaOnnxOfflineStream *stream), (stream))
