#pragma once
// The service kit. A program derives its service object from QtService<App>,
// overrides start() and stop(), and returns exec() from main.
//
// First argument of exec():
//   (none)            run as the service (under the systemd user manager)
//   -e / -exec        run in the foreground (debug use, tests)
//   -i / -install     write the user unit and enable it when a user manager answers
//   -u / -uninstall   disable and remove the user unit
//   -t / -terminate   SIGTERM the process that holds the runtime lock file
//   -v / -version     print version and state
//   -p, -r, -c N      pause, resume, custom command: nothing to do here
//   -h / -help        usage text
//
// The service log goes to standard error, one line per entry, with the
// sd-daemon priority prefix ("<3>" error, "<4>" warning, "<5>" success,
// "<6>" information) that journald reads. SIGTERM and SIGINT run stop() and
// end the event loop.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

class QtServiceBase {
public:
    enum MessageType { Success = 0, Error, Warning, Information };
    enum ServiceFlag { Default = 0x00, CanBeSuspended = 0x01, CannotBeStopped = 0x02, NeedsStopOnShutdown = 0x04 };

    QtServiceBase(int argc, char** argv, const QString& name);
    virtual ~QtServiceBase();

    QString serviceName() const { return m_name; }
    QString serviceDescription() const { return m_description; }
    void setServiceDescription(const QString& description) { m_description = description; }
    int serviceFlags() const { return m_flags; }
    void setServiceFlags(int flags) { m_flags = flags; }

    // Writes one entry of the service log.
    static void logMessage(const QString& message, MessageType type = Success);

    int exec();

    // Where the unit file and the runtime lock file live (tests redirect them
    // through XDG_CONFIG_HOME and XDG_RUNTIME_DIR).
    QString unitFilePath() const;
    QString lockFilePath() const;
    // The text of the user unit that -install writes.
    QString unitFileText() const;

    // Version printed by -version.
    void setVersionText(const QString& version) { m_version = version; }

    static QtServiceBase* instance() { return s_instance; }

protected:
    virtual void createApplication(int& argc, char** argv) = 0;
    virtual int executeApplication() = 0;
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int /*code*/) {}

    int argc() const { return m_argc; }
    char** argv() const { return m_argv; }

private:
    int runService(bool foreground);
    int install();
    int uninstall();
    int terminate();
    int printVersion();
    bool userManagerAnswers() const;
    int systemctl(const QStringList& args) const;
    void installSignalHandlers();

    int m_argc;
    char** m_argv;
    QString m_name;
    QString m_description;
    QString m_version;
    int m_flags = Default;
    std::unique_ptr<QLockFile> m_lock;
    static QtServiceBase* s_instance;
};

template <typename Application> class QtService : public QtServiceBase {
public:
    QtService(int argc, char** argv, const QString& name) : QtServiceBase(argc, argv, name) {}
    ~QtService() override = default;

protected:
    Application* application() const { return m_app.get(); }
    void createApplication(int& argc, char** argv) override { m_app = std::make_unique<Application>(argc, argv); }
    int executeApplication() override { return Application::exec(); }

private:
    std::unique_ptr<Application> m_app;
};
