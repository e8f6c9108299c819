#include "assistpanelcontrol.h"

#include "globaldata.h"

#include <bug_report.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariantMap>

namespace {
// The maker's automatic-report mailbox.
const char kAutoReportMail[] = "autoreport@zolt.example";
} // namespace

AssistPanelControl::AssistPanelControl(QObject* parent) : QObject(parent)
{
    // The Windows program runs "dxdiag /t"; here the OpenGL summary of
    // glxinfo, when installed, goes into the client's log folder instead.
    const QString glxinfo = QStandardPaths::findExecutable(QStringLiteral("glxinfo"));
    if (!glxinfo.isEmpty()) {
        QProcess p;
        p.setProgram(glxinfo);
        p.setArguments({QStringLiteral("-B")});
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(GlobalData::instance()->logDirPath() + QStringLiteral("/dxdialog.txt"));
        p.setStandardErrorFile(QProcess::nullDevice());
        p.startDetached();
    }
}

AssistPanelControl::AddFileResult AssistPanelControl::addNewFile(const QStringList& listFiles)
{
    qDebug() << "AssistPanelControl::addNewFile size:" << listFiles.size();
    m_totalFileSize = 0;
    for (const QString& path : listFiles) {
        if (m_currentFileCount >= m_maxFileCount)
            return OverMaxFileCount;
        const int kb = int(QFileInfo(path).size() / 1024);
        m_totalFileSize += kb;
        const bool over = m_maxFileSize < kb;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        QVariantMap record{
            {QStringLiteral("name"), slash < 0 ? path : path.mid(slash + 1)},
            {QStringLiteral("info"), over ? tr("File size not supported") : QStringLiteral("%1 KB").arg(kb)},
            {QStringLiteral("overMaxSize"), over},
            {QStringLiteral("fullPath"), path},
            {QStringLiteral("fileSize"), kb},
            {QStringLiteral("isFile"), true}};
        emit addFileToFileGrid(record);
    }
    return Success;
}

void AssistPanelControl::clearUserFilesStack()
{
    m_files.clear();
    m_totalFileSize = 0;
}

void AssistPanelControl::appendUserFiles(const QString& strFile, int iFileSize)
{
    m_files << strFile;
    m_totalFileSize += iFileSize;
}

QString AssistPanelControl::subjectPrefix()
{
    return QStringLiteral("[Client][ORVPro][") + GlobalData::instance()->appVersion().left(4) + QStringLiteral("0]");
}

QString AssistPanelControl::systemInformation(const QString& message, const QString& name, const QString& email) const
{
    GlobalData* g = GlobalData::instance();
    QString s;
    if (!message.isEmpty())
        s += QStringLiteral("\n=====================\n");
    s += QStringLiteral("%1 Version: %2(%3)\n").arg(g->clientName(), g->appVersion(), g->gitVersion());
    s += QStringLiteral("System time - time zone: %1\n").arg(g->timeZoneText());
    s += QStringLiteral("PC User Name: %1\n").arg(g->userName());
    s += QStringLiteral("OS Name: %1\n").arg(QSysInfo::prettyProductName());
    s += QStringLiteral("OS Version: %1\n").arg(QSysInfo::productVersion());
    s += QStringLiteral("User Name: %1\n").arg(name);
    s += QStringLiteral("User E-mail: %1\n").arg(email);
    s += QStringLiteral("Dump file path: %1\n").arg(g->dumpDirPath());
    return s;
}

void AssistPanelControl::setUserData(const QString& strName, const QString& strEmail, const QString& strSubject,
                                     const QString& strMessage, bool view, bool camera, bool emap, bool live,
                                     bool playback, bool timeline, bool fullscreen, bool dualMonitor,
                                     bool exportPlayaback, bool other, const QString& strOther, bool withLogFiles)
{
    GlobalData* g = GlobalData::instance();
    const struct {
        bool on;
        const char* tag;
        const char* word;
    } flags[] = {{view, "[View]", "View "},
                 {camera, "[Camera]", "Camera "},
                 {emap, "[Emap]", "Emap "},
                 {live, "[Live]", "Live "},
                 {playback, "[Plakback]", "Plakback "},
                 {timeline, "[Timeline]", "Timeline "},
                 {fullscreen, "[FullScreen]", "FullScreen "},
                 {dualMonitor, "[Dual Monitor]", "Dual Monitor "},
                 {exportPlayaback, "[Export]", "Export "}};
    QString subject = strSubject;
    QString issue;
    for (const auto& f : flags)
        if (f.on)
            issue += QLatin1String(f.word);
    if (other)
        issue += strOther;
    if (subject.isEmpty()) {
        subject = subjectPrefix();
        for (const auto& f : flags)
            if (f.on)
                subject += QLatin1String(f.tag);
        if (other)
            subject += QLatin1Char('[') + strOther + QLatin1Char(']');
    }
    const QString message = strMessage + systemInformation(strMessage, strName, strEmail);
    qDebug().noquote() << "AssistPanelControl::setUserData:"
                       << "strName:" << strName << "strEmail:" << strEmail << "strSubject:" << subject
                       << "strMessage:" << message << "view:" << view << "camera:" << camera << "emap:" << emap
                       << "live:" << live << "playback:" << playback << "timeline:" << timeline
                       << "fullscreen:" << fullscreen << "dualMonitor:" << dualMonitor
                       << "exportPlayaback:" << exportPlayaback << "other:" << other << "strOther:" << strOther;
    QString reportText;
    if (withLogFiles) {
        reportText = QStringLiteral("%1/%2_assistpanel.txt")
                         .arg(g->dataDirPath(),
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss_zzz")));
        QFile f(reportText);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const AssistPanelLaunchValues& v = g->launchValues();
            f.write(QStringLiteral("Name:%1 \n").arg(strName).toUtf8());
            QString rest;
            rest += QStringLiteral("Email:%1\n").arg(strEmail);
            rest += QStringLiteral("Subject:%1\n").arg(subject);
            rest += QStringLiteral("Message:%1\n").arg(message);
            rest += QStringLiteral("Issue:") + issue;
            rest += QStringLiteral("\nCpuBrandModel:%1\n").arg(g->getCpuBrandModel());
            rest += QStringLiteral("Graphic Card Vendor:%1\n").arg(g->getGraphicCardVendor());
            rest += QStringLiteral("Graphic Card Model:%1\n").arg(g->getGraphicCardModel());
            rest += QStringLiteral("System Memory:%1 KB\n").arg(g->getSystemMemory());
            rest += QStringLiteral("Time Zone:%1\n").arg(g->timeZoneText());
            rest += QStringLiteral("Client Version:%1(%2)\n").arg(g->appVersion(), g->gitVersion());
            rest += QStringLiteral("Meros Model Name:%1\n").arg(v.merosModel);
            rest += QStringLiteral("Meros Server Name:%1\n").arg(v.merosServerName);
            rest += QStringLiteral("Meros Version:%1\n").arg(v.merosVersion);
            rest += QStringLiteral("ORV Pro Build Date:%1\n").arg(v.orvProBuildDate);
            rest += QStringLiteral("ORV Pro Ardun Version:%1\n").arg(v.ardunVersion);
            rest += QStringLiteral("ORV Pro Version:%1\n").arg(v.orvProVersion);
            f.write(rest.toLocal8Bit());
        }
    }
    const QString zip =
        QStringLiteral("%1/%2ClientLog_%3_%4.zip")
            .arg(g->dataDirPath(), platformTag(), g->appVersion(), QString(g->buildDate()).remove(QLatin1Char('/')));
    m_lastSubject = subject;
    m_lastMessage = message;
    m_lastReportText = reportText;
    m_lastZip = zip;
    const AssistPanelLaunchValues& v = g->launchValues();
    m_report = CreateBugReport();
    m_report->startReport(
        strName, strEmail, subject, message, v.kayakoCustomFieldId, v.orvProClientVersion, v.orvProVersion, zip,
        withLogFiles ? g->logDirPath() : QString(), withLogFiles ? g->dumpDirPath() : QString(), reportText, m_files,
        // The report object outlives the form; a late status finds no form.
        [self = QPointer<AssistPanelControl>(this)](int type, int progress) {
            if (self)
                self->onBugReportNotify(type, progress);
        },
        [self = QPointer<AssistPanelControl>(this)](const QString& id) {
            if (self)
                self->onTicketNotify(id);
        });
}

void AssistPanelControl::zipLogFiles(const QString& strPathName)
{
    m_report = CreateBugReport();
    m_report->zipLogs(strPathName, GlobalData::instance()->logDirPath(), GlobalData::instance()->dumpDirPath());
}

void AssistPanelControl::onAutoUploadDmpFiles()
{
    qDebug() << "onAutoUploadDmpFiles";
    m_isAutoUpload = true;
    clearUserFilesStack();
    setUserData(QStringLiteral("client"), QString::fromLatin1(kAutoReportMail), subjectPrefix(), QString(), false,
                false, false, false, false, false, false, false, false, false, QString(), false);
}

void AssistPanelControl::cancelUpload()
{
    if (m_report)
        m_report->cancelReport();
}

void AssistPanelControl::onBugReportNotify(int type, int progress)
{
    qDebug() << "AssistPanelControl::onBugReportNotify" << type << progress;
    emit notifyStatus(UploadStatus(type), progress);
}

void AssistPanelControl::onTicketNotify(const QString& ticketId)
{
    qDebug().noquote() << "AssistPanelControl::onTicketNotify" << ticketId;
    m_ticketID = ticketId;
}
