// Waiting helpers shared by every test program of the client. A test that
// waits for work done on another thread, or for a queued signal, spins here:
// the calling thread's events are delivered while it waits, so slots and
// deleteLater calls meant for it run.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace orvtest {

// True as soon as `cond` holds; false when it still does not after `ms`.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// A bound for work on the release threads, which run at idle priority: on a
// core that other programs keep busy they get a tiny share (Linux weighs an
// idle thread 3 against 110 for one at nice 10), so beside builds or other
// tests on every core they take many times longer (two box releases that
// take 0.5 s under the thread checker took 13 to 17 s beside 15 busy
// programs at nice 10, 33 s beside 30).
constexpr int kReleaseBoundMs = 60000;

// Delivers the calling thread's events for `ms`.
inline void pump(int ms)
{
    waitFor([] { return false; }, ms);
}

// The program's log lines while one of these lives, from every thread (those
// below `least` left out): Qt calls the message handler on the thread that
// logs (a server agent's socket thread as well as the test's), so the lines
// are kept under a lock and read as copies, and a capture going away waits
// for a line being added. One capture at a time; with `print` the lines go
// on to the handler it replaced as well.
class LogCapture {
public:
    explicit LogCapture(QtMsgType least = QtDebugMsg, bool print = false) : m_least(least), m_print(print)
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_lines;
    }
    // Lines that contain `text`.
    int count(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    int size() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return int(m_lines.size());
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_lines.clear();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    // Qt's message types are not ordered by severity (QtInfoMsg is 4).
    static int rank(QtMsgType t) { return t == QtDebugMsg ? 0 : t == QtInfoMsg ? 1 : t == QtWarningMsg ? 2 : 3; }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            LogCapture* c = current();
            if (!c)
                return;
            if (rank(type) >= rank(c->m_least))
                c->m_lines << text;
            if (c->m_print)
                next = c->m_previous;
        }
        if (next)
            next(type, context, text);
    }

    QtMsgType m_least;
    bool m_print;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Log lines written while `body` runs.
inline QStringList captureLog(const std::function<void()>& body)
{
    LogCapture capture;
    body();
    return capture.lines();
}

} // namespace orvtest
