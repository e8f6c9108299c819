#pragma once

// A helper program of a test (a sound server, a recorder, a tone source),
// started with fork and exec.
//
// Not QProcess: on Linux Qt 6.4 starts programs with
// clone(CLONE_VM | CLONE_VFORK), and until exec the child runs in the
// parent's memory through the thread checker's hooks (every libc call it
// makes). They leave the parent's calling thread marked as ignoring
// synchronisation: from then on ThreadSanitizer sees none of that thread's
// locks and hand-offs, and reports every later exchange with it as a race.
// fork is one the checker follows; the child only sets up its descriptors
// and execs.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvtest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess()
    {
        if (running()) {
            kill();
            waitForFinished(3000);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (looked up in PATH) with `args` and `env`; its
    // standard output (and error, with `mergeErrors`) goes to `outputFile`
    // when one is named, else to /dev/null; its standard error, unless
    // merged, to `errorFile` when one is named, else where this process's
    // goes; standard input is /dev/null. False when it could not be started
    // (a program that cannot be run exits with 127).
    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& outputFile = QString(), bool mergeErrors = false, const QString& errorFile = QString())
    {
        if (m_pid > 0)
            return false;
        // Everything the child needs is made before the fork.
        std::vector<std::string> argStore{program.toStdString()};
        for (const QString& a : args)
            argStore.push_back(a.toStdString());
        std::vector<std::string> envStore;
        for (const QString& e : env.toStringList())
            envStore.push_back(e.toStdString());
        std::vector<char*> argv, envp;
        for (std::string& s : argStore)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : envStore)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const std::string out = outputFile.isEmpty() ? std::string("/dev/null") : outputFile.toStdString();
        const std::string err = errorFile.toStdString();
        m_status = -1;
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in >= 0)
                ::dup2(in, 0);
            if (o >= 0) {
                ::dup2(o, 1);
                if (mergeErrors)
                    ::dup2(o, 2);
            }
            if (!mergeErrors && !err.empty()) {
                const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (e >= 0)
                    ::dup2(e, 2);
            }
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        m_pid = pid;
        return true;
    }

    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_status = r == m_pid ? status : -1;
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Waits at most `ms` for the program to end; true when it has.
    bool waitForFinished(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (running()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void terminate()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    void kill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
    void sendSignal(int signal)
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }
    // Asks the program to end, and kills it when it has not within `ms`.
    void stop(int ms = 5000)
    {
        terminate();
        if (!waitForFinished(ms)) {
            kill();
            waitForFinished(5000);
        }
    }
    // After it ended: true for an exit with status 0.
    bool exitedWithZero() const { return m_pid <= 0 && m_status >= 0 && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

    // Runs `program` to its end (killed after `ms`), its standard output to
    // `outputFile` as start() does; true when it exited with status 0.
    static bool run(const QString& program, const QStringList& args, int ms,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    const QString& outputFile = QString())
    {
        ChildProcess child;
        if (!child.start(program, args, env, outputFile))
            return false;
        if (!child.waitForFinished(ms)) {
            child.kill();
            child.waitForFinished(5000);
            return false;
        }
        return child.exitedWithZero();
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

} // namespace orvtest
