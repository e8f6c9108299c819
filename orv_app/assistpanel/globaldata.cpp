#include "globaldata.h"

#include <zip_process.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkInterface>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <cpuid.h>

namespace {

QString firstLocation(QStandardPaths::StandardLocation l)
{
    const QStringList all = QStandardPaths::standardLocations(l);
    return all.isEmpty() ? QDir::tempPath() : all.first();
}

} // namespace

// ---- launch URL ----

void AssistPanelLaunchValues::parse(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    userName = url.userName(QUrl::FullyDecoded);
    if (!url.hasQuery())
        return;
    // Split on the delimiters as they stand, then decode each key and value:
    // an encoded "&", "=" or "#" inside a value stays inside that value.
    const QStringList parts = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString& part : parts) {
        const QStringList kv = part.split(QLatin1Char('='));
        if (kv.size() < 2)
            continue;
        const QString key = QUrl::fromPercentEncoding(kv.at(0).toUtf8());
        const QString value = QUrl::fromPercentEncoding(kv.at(1).toUtf8());
        static const struct {
            const char* key;
            QString AssistPanelLaunchValues::*member;
        } keys[] = {
            {"mail", &AssistPanelLaunchValues::mail},
            {"merosModel", &AssistPanelLaunchValues::merosModel},
            {"merosServerName", &AssistPanelLaunchValues::merosServerName},
            {"merosVersion", &AssistPanelLaunchValues::merosVersion},
            {"orvProBuildDate", &AssistPanelLaunchValues::orvProBuildDate},
            {"orvProVersion", &AssistPanelLaunchValues::orvProVersion},
            {"ardunVersion", &AssistPanelLaunchValues::ardunVersion},
            {"lang", &AssistPanelLaunchValues::lang},
            {"kayakoCustomFieldId", &AssistPanelLaunchValues::kayakoCustomFieldId},
            {"orvProClientVersion", &AssistPanelLaunchValues::orvProClientVersion},
        };
        if (key == QLatin1String("startUpByAgent")) {
            startUpByAgent = value == QLatin1String("1");
            continue;
        }
        for (const auto& k : keys)
            if (key == QLatin1String(k.key))
                this->*(k.member) = value;
    }
}

QString AssistPanelLaunchValues::build() const
{
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QString url = QStringLiteral("assistpanel://") + enc(userName) + QStringLiteral(":plumvx@0.0.0.0:0");
    url += QStringLiteral("?mail=") + enc(mail) + QStringLiteral("&merosModel=") + enc(merosModel) +
           QStringLiteral("&merosServerName=") + enc(merosServerName) + QStringLiteral("&merosVersion=") +
           enc(merosVersion) + QStringLiteral("&orvProBuildDate=") + enc(orvProBuildDate) +
           QStringLiteral("&orvProVersion=") + enc(orvProVersion) + QStringLiteral("&ardunVersion=") +
           enc(ardunVersion) + QStringLiteral("&lang=") + enc(lang) + QStringLiteral("&kayakoCustomFieldId=") +
           enc(kayakoCustomFieldId) + QStringLiteral("&orvProClientVersion=") + enc(orvProClientVersion);
    return url;
}

// ---- GlobalData ----

GlobalData* GlobalData::instance()
{
    static GlobalData g;
    return &g;
}

GlobalData::GlobalData() : m_translator(new QTranslator(this))
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags() & QNetworkInterface::IsLoopBack)
            continue;
        if (i.name().startsWith(QLatin1String("eth"))) {
            m_macAddress = i.hardwareAddress();
            break;
        }
    }
    // Per-run folders of earlier runs go, unless their run still holds the lock.
    m_tempBase = firstLocation(QStandardPaths::CacheLocation) + QStringLiteral("/temp");
    QDir base(m_tempBase);
    for (const QFileInfo& fi : base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.fileName().startsWith(QLatin1Char('.')) || !fi.isDir())
            continue;
        QLockFile lock(fi.filePath() + QStringLiteral("/.lock"));
        if (QFileInfo::exists(fi.filePath() + QStringLiteral("/.lock")) && !lock.tryLock(0))
            continue;
        lock.unlock();
        QDir(fi.filePath()).removeRecursively();
    }
    m_cacheDir = QDir(m_tempBase + QLatin1Char('/') + createGUID());
    QDir().mkpath(m_cacheDir.absolutePath());
    m_cacheLock = std::make_unique<QLockFile>(m_cacheDir.absolutePath() + QStringLiteral("/.lock"));
    m_cacheLock->tryLock(0);
    m_dataDir =
        QDir(QDir::cleanPath(firstLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/../OrvProClient")));
    m_logDir = QDir(QDir::cleanPath(m_dataDir.absolutePath() + QStringLiteral("/../OrvProClient/log")));
    m_documentDir = QDir(firstLocation(QStandardPaths::DocumentsLocation));
    for (const QDir& d : {m_dataDir, m_logDir, m_documentDir})
        QDir().mkpath(d.absolutePath());
}

GlobalData::~GlobalData() = default;

QString GlobalData::appDirPath() const
{
    return QCoreApplication::applicationDirPath();
}

QString GlobalData::cacheDirPath() const
{
    if (!m_cacheDir.exists())
        QDir().mkpath(m_cacheDir.absolutePath());
    return m_cacheDir.absolutePath();
}

QString GlobalData::downloadDirPath() const
{
    return firstLocation(QStandardPaths::DownloadLocation);
}

void GlobalData::setModalDialog(QObject* o)
{
    if (m_modalDialog == o)
        return;
    m_modalDialog = o;
    emit modalDialogChanged();
}

void GlobalData::setVirtualKeyboard(QObject* o)
{
    if (m_virtualKeyboard == o)
        return;
    m_virtualKeyboard = o;
    emit virtualKeyboardChanged();
}

void GlobalData::setShowBgOverlay(bool on)
{
    if (m_showBgOverlay == on)
        return;
    m_showBgOverlay = on;
    emit showBgOverlayChanged();
}

QString GlobalData::createGUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

bool GlobalData::checkEmailFormat(const QString& strEmail) const
{
    static const QRegularExpression re(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}"));
    const bool ok = re.match(strEmail).hasMatch();
    qDebug() << "checkEmailFormat:" << ok;
    return ok;
}

QString GlobalData::getSaveFileName(const QString& caption, const QString& dir, const QString& filters)
{
    const QString r = QFileDialog::getSaveFileName(nullptr, caption, dir, filters.toLower(), nullptr,
                                                   QFileDialog::DontUseCustomDirectoryIcons);
    qDebug().noquote() << "getSaveFileName :" << r;
    return r;
}

QStringList GlobalData::getOpenFileNamesList(const QString& caption, const QString& dir, const QString& filters)
{
    return QFileDialog::getOpenFileNames(nullptr, caption, dir, filters, nullptr,
                                         QFileDialog::DontUseCustomDirectoryIcons);
}

QString GlobalData::cpuBrandString()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000, &a, &b, &c, &d))
        return QString();
    const unsigned highest = a;
    QByteArray brand;
    for (unsigned leaf = 0x80000002; leaf <= 0x80000004 && leaf <= highest; ++leaf) {
        unsigned r[4] = {0, 0, 0, 0};
        __get_cpuid(leaf, &r[0], &r[1], &r[2], &r[3]);
        brand.append(reinterpret_cast<const char*>(r), 16);
    }
    const int nul = brand.indexOf('\0');
    if (nul >= 0)
        brand.truncate(nul);
    return QString::fromLatin1(brand).trimmed();
}

quint64 GlobalData::installedMemoryKb()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("MemTotal:")) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            return cols.size() >= 2 ? cols.at(1).toULongLong() : 0;
        }
    }
    return 0;
}

bool GlobalData::initFromArguments(const QStringList& arguments)
{
    m_cpuBrand = cpuBrandString();
    qDebug().noquote() << "CpuBrandModel:" << m_cpuBrand;
    int major = -1, minor = -1;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QOpenGLContext ctx;
        if (ctx.create()) {
            QOffscreenSurface surface;
            surface.setFormat(ctx.format());
            surface.create();
            if (ctx.makeCurrent(&surface)) {
                auto* gl = ctx.functions();
                m_gpuVendor = QString::fromLocal8Bit(reinterpret_cast<const char*>(gl->glGetString(GL_VENDOR)));
                m_gpuModel = QString::fromLocal8Bit(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
                ctx.doneCurrent();
            }
            major = ctx.format().majorVersion();
            minor = ctx.format().minorVersion();
        }
    }
    qDebug().noquote() << "Graphic Card Vendor:" << m_gpuVendor;
    qDebug().noquote() << "Graphic Card Model:" << m_gpuModel;
    qDebug().noquote() << "OpenGL version:" << QStringLiteral("%1.%2").arg(major).arg(minor);
    m_memoryKb = installedMemoryKb();
    qDebug() << "System Memory:" << m_memoryKb << "KB";
    const QTimeZone zone = QTimeZone::systemTimeZone();
    m_timeZone = QStringLiteral("(%1) %2").arg(
        QString::fromUtf8(zone.id()), zone.displayName(QDateTime::currentDateTime(), QTimeZone::OffsetName, QLocale()));
    qDebug().noquote() << "System Timezone:" << m_timeZone;
    for (const QString& a : arguments)
        if (a.startsWith(QLatin1String("assistpanel")))
            m_values.parse(a);
    loadTranslation();
    return true;
}

void GlobalData::parseLaunchUrl(const QUrl& url)
{
    m_values.parse(url.toString(QUrl::FullyEncoded));
}

void GlobalData::loadTranslation()
{
    if (m_values.lang.isEmpty())
        m_values.lang =
            QLocale::system().uiLanguages().value(0, QStringLiteral("en")).replace(QLatin1Char('_'), QLatin1Char('-'));
    QCoreApplication::removeTranslator(m_translator);
    const QLocale locale(QString(m_values.lang).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (m_translator->load(locale, QStringLiteral("opc"), QStringLiteral("_"), QStringLiteral(":/"),
                           QStringLiteral(".qm")))
        QCoreApplication::installTranslator(m_translator);
    else
        qWarning() << "Load translation file fail";
    qDebug().noquote() << "launch values user:" << m_values.userName << "mail:" << m_values.mail
                       << "model:" << m_values.merosModel << "server:" << m_values.merosServerName
                       << "version:" << m_values.merosVersion << "build:" << m_values.orvProBuildDate
                       << "orvPro:" << m_values.orvProVersion << "ardun:" << m_values.ardunVersion
                       << "lang:" << m_values.lang;
}

void GlobalData::cleanUp()
{
    ReleaseZipProcess();
    m_cacheLock.reset();
    m_cacheDir.removeRecursively();
}
