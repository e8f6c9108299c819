// The NAS local display: the client on the screen of the maker's device,
// either as the local display of the NAS desktop application (Duvra Station)
// or on the network device's own operating system (Daros). Such a device
// keeps its language and its second screen's mode in its own configuration:
// this layer runs the device's configuration tools and reads its INI files.
// Elsewhere (Kind::None) it does nothing. Tests give it a scripted Runner.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace LocalDisplay {

enum class Kind { None, Duvra, Daros };

// Runs the device's tools and reads its files. Called on the GUI thread.
class Runner {
public:
    virtual ~Runner() = default;
    // Runs commandLine with "bash -c" and waits at most timeoutMs: its
    // standard output, or nothing when it could not start or did not end in
    // time (it is killed then).
    virtual std::optional<QByteArray> run(const QString& commandLine, int timeoutMs) = 0;
    // Starts commandLine with "bash -c" and does not wait for it.
    virtual void startDetached(const QString& commandLine) = 0;
    // The value of key ("Group/Name") in the INI file at path, or fallback
    // when the file or the key is absent.
    virtual QString iniValue(const QString& path, const QString& key, const QString& fallback) = 0;
};

// bash and QSettings on this machine.
std::shared_ptr<Runner> systemRunner();

class Device {
public:
    static constexpr int kLanguageQueryMs = 2000;

    Device() = default; // not a local display
    Device(Kind kind, std::shared_ptr<Runner> runner);

    Kind kind() const { return m_kind; }
    bool isLocalDisplay() const { return m_kind != Kind::None && m_runner; }

    // The device's language as its three-letter code, trimmed and in lower
    // case; "eng" when the query did not end within kLanguageQueryMs; empty
    // when this is not a local display.
    QString languageCode() const;
    // On Daros the device follows the client's language (a server language
    // code such as "GER"); nothing elsewhere.
    void followLanguage(const QString& serverCode) const;
    // "Screen2/ExtendMode" of the device's screen configuration, "clone" when
    // it is absent; empty when this is not a local display.
    QString secondScreenMode() const;

private:
    Kind m_kind = Kind::None;
    std::shared_ptr<Runner> m_runner;
};

} // namespace LocalDisplay
