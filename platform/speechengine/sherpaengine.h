#pragma once
// Loading of the speech engine bundle (ONNX Runtime and the sherpa-onnx C
// interface) from the engine folder the model manager installs, and the guard
// around engine calls. Linux stand-in for a library loader with an altered
// search path: each library is opened by its full path, and the engine's own
// $ORIGIN run path finds ONNX Runtime beside it.
#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace sherpaengine {

// What the client trusts in an engine folder: the SHA-256 (lower-case hex) of
// each library and the version the engine must report. The defaults are those
// of the bundle the client is built for; tests inject their own.
struct EnginePins {
    QByteArray onnxRuntimeSha256;
    QByteArray engineSha256;
    QByteArray version;
};
const EnginePins &bundlePins();

inline constexpr const char *kOnnxRuntimeLibrary = "libonnxruntime.so";
inline constexpr const char *kEngineLibrary = "libsherpa-onnx-c-api.so";

// Thrown by an engine function that cannot be bound.
class BindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Streamed SHA-256 of a file, lower-case hex; empty when it cannot be read.
QByteArray fileSha256(const QString &path);

// Loads the bundle of `directory`: nothing for an empty directory; for each
// library a warning when it is missing, when its hash differs from the pins
// (it is then not opened) or when opening fails. Libraries stay loaded; the
// last engine library opened is the one the engine functions bind to. Runs on
// the engine's thread (hashing takes a moment).
class SherpaEngineLoader {
public:
    explicit SherpaEngineLoader(const QString &directory, const EnginePins &pins = bundlePins());
    // Whether both libraries were opened by this loader.
    bool loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

// Runs an engine initialisation; a binding failure becomes false with the
// warning "SherpaEngineLoader: delay-load of libsherpa-onnx-c-api.so failed
// (module/proc not found) -- engine bundle missing or mismatched";
// other exceptions pass through.
bool guardedEngineCall(const std::function<bool()> &init);

// Forgets the bound engine (its libraries stay open), so that a test can load
// another bundle in the same process.
void forgetBoundEngineForTest();

} // namespace sherpaengine
