// The members of GlobalData that only the QML screens use: folders, platform
// facts, cursors, clipboard, file helpers, the component cache and the camera
// groups of login profiles.

#include "globaldata.h"

#include <bug_report.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringConverter>
#include <QSysInfo>
#include <QTextStream>
#include <QUrl>
#include <QUuid>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

// Gives the QML screens their small helpers for folders, platform facts, cursors, dialogs, files
// and the clipboard. Little state lasts between calls: the blank-cursor flag, the remembered
// volume, the cached version text and the scripted save answers. Values owned by other objects are
// looked up by name in the root context of m_engine, and a missing engine or object simply yields
// an empty value. Camera groups are JSON text in one column of the login profile table, read and
// written through GlobalData's own column operations.
QString firstQmlLocation(QStandardPaths::StandardLocation location)
{
    // value(0) returns an empty string when the platform names no such folder, where indexing an
    // empty list would be invalid.
    return QStandardPaths::standardLocations(location).value(0);
}

// A property of one of the other root-context objects (setting, dataService);
// they live in libraries linked after this one.
QVariant contextObjectProperty(QQmlApplicationEngine* engine, const char* object, const char* property)
{
    if (!engine)
        return {};
    // The lookup is by name at run time, so no header or link dependency on those libraries is
    // needed. The price is that a renamed object or property is not caught by the compiler:
    // callers just get an invalid QVariant, which toString() turns into an empty string.
    QObject* o = qvariant_cast<QObject*>(engine->rootContext()->contextProperty(QString::fromLatin1(object)));
    return o ? o->property(property) : QVariant();
}

const QString kProfileTable = QStringLiteral("loginProfileInfoTable");
const QString kProfileKey = QStringLiteral("profileGUID");
const QString kCameraGroupColumn = QStringLiteral("cameraGroupList");
// Handed out when a profile has no groups stored, so that the QML side always has a JSON object
// with a group_list to parse.
const QString kEmptyCameraGroups = QStringLiteral("{ \"group_list\" : [] }");

} // namespace

QString GlobalData::appDirPath() const
{
    return QCoreApplication::applicationDirPath();
}

QString GlobalData::videoDirPath() const
{
    return firstQmlLocation(QStandardPaths::MoviesLocation);
}

QString GlobalData::imageDirPath() const
{
    return firstQmlLocation(QStandardPaths::PicturesLocation);
}

QString GlobalData::downloadDirPath() const
{
    return firstQmlLocation(QStandardPaths::DownloadLocation);
}

QString GlobalData::aiAgentSkillPath() const
{
    return QDir::toNativeSeparators(QDir::cleanPath(appDirPath() + QStringLiteral("/tools/skills/orv_ctrl")));
}

QString GlobalData::chromiumVersion() const
{
    return QString::fromLatin1(qWebEngineChromiumVersion());
}

QString GlobalData::supportedORVVersion() const
{
    // An empty member means "not parsed yet", so the table is read on the first call only. If the
    // text below stopped being valid JSON, the result would be empty and each call would parse it
    // again.
    if (m_supportedORVVersion.isEmpty()) {
        static const char kVersions[] = R"({
            "orvpro_cms_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"},
            "orvpro_server": {"upper": "0.0.0.0", "lower": "1.0.0.0"},
            "orv5_server": {"upper": "5.1.3", "lower": "5.1.3"},
            "orv5_pc_client": {"upper": "5.1.3", "lower": "5.1.3"}
        })";
        const QJsonObject all = QJsonDocument::fromJson(kVersions).object();
        const QJsonObject client = all.value(QStringLiteral("orv5_pc_client")).toObject();
        // Only the "lower" entry of orv5_pc_client is used, which makes the result "5.1.3"; the
        // other entries have no effect here.
        m_supportedORVVersion = client.value(QStringLiteral("lower")).toString();
    }
    return m_supportedORVVersion;
}

QString GlobalData::localHostname() const
{
    return QHostInfo::localHostName();
}

// Returns a file URL as text, not a plain path. The page in the preferred language is used if its
// file exists; otherwise the English one is returned without checking that it is there.
QString GlobalData::aiAgentReadmePath() const
{
    const QDir i18n(aiAgentSkillPath() + QStringLiteral("/readme_i18n"));
    QString language = contextObjectProperty(m_engine, "setting", "preferLanguage").toString();
    // The file names use underscores, so a setting of "zh-CN" looks for README_zh_CN.html.
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (!language.isEmpty()) {
        const QString localized = i18n.filePath(QStringLiteral("README_%1.html").arg(language));
        if (QFileInfo::exists(localized))
            return QUrl::fromLocalFile(localized).toString();
    }
    return QUrl::fromLocalFile(i18n.filePath(QStringLiteral("README_en.html"))).toString();
}

QString GlobalData::getOSName() const
{
    return QSysInfo::prettyProductName();
}

QString GlobalData::getOSVersion() const
{
    return QSysInfo::productVersion();
}

// The match is case-sensitive and looks at the start only: " MDX1\n" counts because the text is
// trimmed first, "mdx1" does not.
bool GlobalData::isMdxModelName(const QString& modelName)
{
    return modelName.trimmed().startsWith(QLatin1String("MDX"));
}

bool GlobalData::isMDX() const
{
    // The product name cannot change while the program runs, so it is read once and the answer
    // kept. A file that cannot be opened counts as "no" until the next start.
    static const bool mdx = [] {
        QFile f(QStringLiteral("/sys/class/dmi/id/product_name"));
        return f.open(QIODevice::ReadOnly) && isMdxModelName(QString::fromUtf8(f.read(256)));
    }();
    return mdx;
}

// The mere presence of the file is the answer; its content is not read. Unlike isMDX, the check is
// repeated on each call, so a change is seen without a restart.
bool GlobalData::getDarosForceHttps() const
{
    return QFile::exists(QStringLiteral("/etc/nginx/extra/http/force.conf"));
}

// A fixed text in xrandr's output format. HDMI-2 starts at x = 1920, directly to the right of the
// 1920-pixel-wide HDMI-1.
QString GlobalData::queryXrandr() const
{
    // No screen tool runs on this platform; the text keeps the QML parser of
    // the display settings working with two known outputs.
    return QStringLiteral(
        "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384\n"
        "HDMI-1 connected 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n"
        "   1920x1080     60.00*+  50.00    59.94\n"
        "   1680x1050     59.88\n"
        "   1280x1024     75.02    60.02\n"
        "   1280x720      60.00    50.00    59.94\n"
        "   1024x768      75.03    60.00\n"
        "   800x600       75.00    60.32\n"
        "   640x480       75.00    60.00    59.94\n"
        "HDMI-2 connected primary 3840x2160+1920+0 (normal left inverted right x axis y axis) 697mm x 392mm\n"
        "   3840x2160     60.00 +  30.00    25.00    24.00    29.97\n"
        "   2560x1440     59.95\n"
        "   1920x1080     60.00    50.00    59.94    30.00\n"
        "   1600x900      60.00\n"
        "   1280x1024     60.02\n"
        "   1280x720      60.00    50.00    59.94\n"
        "   1024x768      60.00\n"
        "   800x600       60.32\n"
        "   720x400       70.08\n"
        "   640x480       60.00    59.94\n"
        "   640x350       70.07\n");
}

void GlobalData::setScreenResolution(int screen, const QString& mode)
{
    qDebug() << "setScreenResolution" << screen << mode;
}

// The screen index is ignored. The answer matches the HDMI-1 mode that queryXrandr marks as
// current with "*".
QString GlobalData::getScreenResolution(int) const
{
    return QStringLiteral("1920x1080@60");
}

QPoint GlobalData::globalMousePos() const
{
    return QCursor::pos();
}

void GlobalData::setWindowGeometry(QWindow* window, const QRect& rect)
{
    if (window)
        window->setGeometry(rect);
}

void GlobalData::setNativeWindowResizable(QWindow*, bool) {}

// Qt keeps override cursors on a stack, so this takes off only the topmost one. Each
// setOverrideCursor call needs its own restore.
void GlobalData::restoreOverrideCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void GlobalData::setBlankCursor()
{
    // The flag lets repeated calls push the blank cursor only once. Without it, two calls to hide
    // followed by one to restore would leave the pointer invisible.
    if (m_blankCursor)
        return;
    m_blankCursor = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void GlobalData::restoreBlankCursor()
{
    // Does nothing unless setBlankCursor ran before; otherwise it would pop an override cursor
    // that somebody else had set.
    if (!m_blankCursor)
        return;
    m_blankCursor = false;
    QGuiApplication::restoreOverrideCursor();
}

// Shows an SVG file as a 24 x 24 cursor. If the file cannot be read as SVG, the current cursor
// stays and nothing is pushed, so a matching restore would then remove a different override.
void GlobalData::setOverrideCursor(const QString& filePath)
{
    QImageReader reader(filePath, "svg");
    if (!reader.canRead()) {
        qWarning() << "Invalid SVG:" << filePath;
        return;
    }
    // Set before read() so that the drawing is rendered at the target size instead of being scaled
    // as a bitmap afterwards.
    reader.setScaledSize(QSize(24, 24));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        qWarning() << "Invalid SVG:" << filePath;
        return;
    }
    QPixmap pixmap(24, 24);
    // A new QPixmap has undefined content; without the fill, the transparent parts of the picture
    // could show garbage.
    pixmap.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixmap is used for the cursor.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 24, 24), picture);
    }
    // The hot spot (12, 12) is the centre of the picture, not its upper left corner.
    QGuiApplication::setOverrideCursor(QCursor(pixmap, 12, 12));
}

void GlobalData::toggleAudioEnable()
{
    // A volume up to 0.001 counts as muted, which avoids comparing a floating-point value with
    // exact zero. Muting at 0.6 remembers 0.6 for the next unmute. Both branches go through
    // setProperty, so the change takes the property's normal write path.
    if (m_audioVolume > 0.001) {
        m_rememberedVolume = m_audioVolume;
        setProperty("audioVolume", 0.0);
    } else {
        setProperty("audioVolume", m_rememberedVolume);
    }
}

QString GlobalData::getExistingDirectory(const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(nullptr, caption, dir, QFileDialog::DontUseCustomDirectoryIcons);
}

QString GlobalData::getSaveFileName(const QString& caption, const QString& dir, const QString& filters)
{
    // Queued answers replace the dialog: each call takes the first one and records its arguments
    // as "caption|dir|filters". Once the queue is empty, the real dialog opens again.
    if (!m_scriptedSaveAnswers.isEmpty()) {
        m_saveDialogCalls << caption + QLatin1Char('|') + dir + QLatin1Char('|') + filters;
        return m_scriptedSaveAnswers.takeFirst();
    }
    // The filters are lowercased for the dialog only; the recorded calls above keep them as given.
    // A cancelled dialog returns an empty string.
    const QString path = QFileDialog::getSaveFileName(nullptr, caption, dir, filters.toLower(), nullptr,
                                                      QFileDialog::DontUseCustomDirectoryIcons);
    qDebug() << "getSaveFileName :" << path;
    return path;
}

QString GlobalData::getOpenFileName(const QString& caption, const QString& dir, const QString& filters)
{
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filters, nullptr,
                                        QFileDialog::DontUseCustomDirectoryIcons);
}

// Despite the plural, this returns only the first chosen file, or an empty string after a cancel.
// getOpenFileNamesList gives the whole selection.
QString GlobalData::getOpenFileNames(const QString& caption, const QString& dir, const QString& filters)
{
    return getOpenFileNamesList(caption, dir, filters).value(0);
}

QStringList GlobalData::getOpenFileNamesList(const QString& caption, const QString& dir, const QString& filters)
{
    return QFileDialog::getOpenFileNames(nullptr, caption, dir, filters, nullptr,
                                         QFileDialog::DontUseCustomDirectoryIcons);
}

bool GlobalData::copyFile(const QString& soureFile, const QString& destFile)
{
    // QFile::copy does not overwrite, so an existing target has to go first. If the copy then
    // fails, the former target is already gone.
    if (QFile::exists(destFile))
        QFile::remove(destFile);
    if (!QFile::copy(soureFile, destFile)) {
        qDebug() << "copy file fail! soureFile:" << soureFile << "destFile:" << destFile;
        return false;
    }
    return true;
}

// Opening truncates the file, so after a false result the earlier text may be lost even though the
// new text was not saved.
bool GlobalData::saveTextToFile(const QString& filePath, const QString& content, bool ownerOnly)
{
    QFile file(filePath);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text;
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A text holding secrets (camera passwords) is readable by its owner
    // alone: a new file is created so, an existing one narrowed before
    // anything is written into it.
    if (!(ownerOnly ? file.open(mode, owner) : file.open(mode)))
        return false;
    if (ownerOnly && !file.setPermissions(owner)) {
        file.close();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << content;
    // Text waits in the stream's buffer until it is flushed. Without this, the checks below would
    // run before a write error could appear.
    out.flush();
    // A full disk must not pass for a saved file.
    return out.status() == QTextStream::Ok && file.error() == QFile::NoError;
}

// A file that cannot be opened and an empty file both give an empty string; callers that need the
// difference must check separately.
QString GlobalData::readTextFromFile(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    return in.readAll();
}

// True for folders only: the path of an existing regular file gives false.
bool GlobalData::isPathExist(const QString& path) const
{
    QString p = path;
    if (p.startsWith(QLatin1String("file://")))
        p.remove(0, 7);
    return QFileInfo(p).isDir();
}

qint64 GlobalData::getFileSize(const QString& filePath) const
{
    // A file URL from QML keeps its path's leading "/" (file:///home/u/x).
    const QString p = filePath.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(filePath).toLocalFile()
                                                                                         : filePath;
    const QFileInfo info(p);
    // A missing file reports 0, the same as an empty one.
    return info.exists() ? info.size() : 0;
}

QRect GlobalData::getImageRect(const QString& filePath) const
{
    QImageReader reader(filePath);
    // The format is taken from the file's content, so a PNG saved under a .jpg name is still
    // measured.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return QRect();
    return QRect(0, 0, size.width(), size.height());
}

// Returns the path of the copy, or an empty string on failure. Only the file name is kept, so two
// sources with the same name from different folders share one place in the cache, and the later
// one replaces the earlier.
QString GlobalData::copyFileToCache(const QString& filePath)
{
    const QString dest = QStringLiteral("%1/%2").arg(cacheDirPath(), QFileInfo(filePath).fileName());
    if (QFile::exists(dest))
        QFile::remove(dest);
    return QFile::copy(filePath, dest) ? dest : QString();
}

void GlobalData::zipLogFiles(const QString& strPathName)
{
    // The plain log zip: nothing is uploaded and nothing is deleted.
    Ibug_report_interface* report = CreateBugReport();
    if (report)
        report->zipLogs(strPathName, logDirPath(), dataDirPath() + QStringLiteral("/Dmp"));
    // Called even when no report object was obtained, so it pairs with each CreateBugReport call.
    ReleaseBugReport();
}

bool GlobalData::checkEmailFormat(const QString& strEmail) const
{
    // Anchored: an address field holds one address and nothing around it.
    static const QRegularExpression kEmail(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}$"));
    const bool ok = kEmail.match(strEmail).hasMatch();
    qDebug() << "checkEmailFormat:" << ok;
    return ok;
}

void GlobalData::textToClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void GlobalData::imageToClipboard(const QImage& image)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image);
}

// Drops only components no longer in use, so it is the milder of the two calls;
// clearComponentCache discards the cached components so that later loads read the QML files again.
void GlobalData::trimComponentCache()
{
    if (m_engine)
        m_engine->trimComponentCache();
}

void GlobalData::clearComponentCache()
{
    if (!m_engine)
        return;
    qDebug() << "Clear component cache";
    m_engine->clearComponentCache();
}

QString GlobalData::loadCameraGroupJSON(const QString& profileGUID)
{
    const QString stored = readColumnValue(kProfileTable, kProfileKey, profileGUID, kCameraGroupColumn, QString());
    // A missing profile row and an empty column both arrive here as an empty string and get the
    // same empty group list.
    return stored.isEmpty() ? kEmptyCameraGroups : stored;
}

void GlobalData::saveCameraGroupJSON(const QString& profileGUID, const QString& value)
{
    // The entry has to exist before the update, which addresses a row by its profileGUID.
    ensureProfileEntry(profileGUID);
    updateColumnValue(kProfileTable, kProfileKey, profileGUID, kCameraGroupColumn, value);
}

// The argument is ignored: the profile is the one dataService reports as its loginProfileGUID at
// the time of the call. Saving picks the profile in the same way, so both work on the same row as
// long as the login does not change.
QString GlobalData::loadMultiServerLoginCameraGroupJSON(const QString&)
{
    return loadCameraGroupJSON(contextObjectProperty(m_engine, "dataService", "loginProfileGUID").toString());
}

void GlobalData::saveMultiServerLoginCameraGroupJSON(const QString&, const QString& value)
{
    const QString guid = contextObjectProperty(m_engine, "dataService", "loginProfileGUID").toString();
    updateColumnValue(kProfileTable, kProfileKey, guid, kCameraGroupColumn, value);
}

void GlobalData::updateEnterMultiServerTime()
{
    // Stored as decimal text in whole seconds since 1970 UTC, so time zone changes do not affect
    // it.
    writeKeyValue(QStringLiteral("localMultiServerConfig"), QStringLiteral("finalEnterTime"),
                  QString::number(QDateTime::currentSecsSinceEpoch()));
}
