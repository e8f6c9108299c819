/*
 * Reads and sets a local display's language through shell commands and reads its second-screen
 * mode from an INI file. Device picks the command for its kind and passes it to a Runner, which
 * does all the process and file access. Each Device call first checks for a kind and a runner, so
 * a default-made Device runs nothing. Queries wait for their answer; the language change is
 * started and left to run.
 */
#include "localdisplay.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>

namespace LocalDisplay {

namespace {

const char kDarosSystemConfig[] = "/etc/video-conf/system/system_initial.conf";
const char kScreenConfig[] = "/root/.config/ZOLT/screen.conf";

class SystemRunner final : public Runner {
public:
    // One time budget covers both waits: with 2000 ms, a start that took 300 ms leaves 1700 ms to
    // finish. The exit code is not looked at, so a command that fails in time still yields its
    // output.
    std::optional<QByteArray> run(const QString& commandLine, int timeoutMs) override
    {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), commandLine});
        if (!process.waitForStarted(timeoutMs))
            return std::nullopt;
        // The floor of 0 matters because QProcess takes -1 as "wait without limit".
        if (!process.waitForFinished(std::max(0, timeoutMs - int(clock.elapsed())))) {
            process.kill();
            // Gives the killed process a moment to be collected before the QProcess object is
            // destroyed.
            process.waitForFinished(1000);
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }
    void startDetached(const QString& commandLine) override
    {
        QProcess::startDetached(QStringLiteral("bash"), {QStringLiteral("-c"), commandLine});
    }
    QString iniValue(const QString& path, const QString& key, const QString& fallback) override
    {
        return QSettings(path, QSettings::IniFormat).value(key, fallback).toString();
    }
};

} // namespace

std::shared_ptr<Runner> systemRunner()
{
    return std::make_shared<SystemRunner>();
}

Device::Device(Kind kind, std::shared_ptr<Runner> runner) : m_kind(kind), m_runner(std::move(runner)) {}

QString Device::languageCode() const
{
    if (!isLocalDisplay())
        return {};
    const QString command =
        m_kind == Kind::Daros
            ? QStringLiteral("/sbin/getcfg -f %1 \"Initial Info\" Language").arg(QLatin1String(kDarosSystemConfig))
            : QStringLiteral("/sbin/getcfg Preference Language -d eng -f ~/.config/ZOLT/VXT.conf");
    const std::optional<QByteArray> out = m_runner->run(command, kLanguageQueryMs);
    // The fallback covers a run without a result; output that did arrive is used as it is, so
    // "ENG\n" becomes "eng".
    if (!out)
        return QStringLiteral("eng");
    return QString::fromLocal8Bit(*out).trimmed().toLower();
}

void Device::followLanguage(const QString& serverCode) const
{
    if (!isLocalDisplay() || m_kind != Kind::Daros)
        return;
    // (The code is one of the client's own table, never a peer's text.)
    m_runner->startDetached(QStringLiteral("/sbin/setcfg -f %1 \"Initial Info\" Language %2")
                                .arg(QLatin1String(kDarosSystemConfig), serverCode));
}

QString Device::secondScreenMode() const
{
    if (!isLocalDisplay())
        return {};
    return m_runner->iniValue(QLatin1String(kScreenConfig), QStringLiteral("Screen2/ExtendMode"),
                              QStringLiteral("clone"));
}

} // namespace LocalDisplay
