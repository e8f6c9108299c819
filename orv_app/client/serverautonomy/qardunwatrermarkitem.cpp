/*
 * Holds the values of one watermark setting and turns them into a document and back. The plain
 * values go through one helper that stores and signals only real changes, so QML bindings and
 * applyContent can write freely. The image path takes its own route, because replacing it may
 * delete a file on disk. contentDocument and applyContent are a pair: they share key names and
 * must be changed together.
 */
#include "serverautonomy/qardunwatrermarkitem.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QJsonDocument>

namespace {

// The member is stored before the signal goes out, so a slot that reads the property sees the new
// value, and one that writes the same value back stops at the comparison instead of looping.
template <typename T, typename S> void change(S* self, T& member, const T& value, void (S::*signal)())
{
    // For QRectF this comparison is fuzzy, so a shift within rounding error is neither stored nor
    // signalled.
    if (member == value)
        return;
    member = value;
    emit(self->*signal)();
}

// The canonical form of a path inside the data folder; empty for anything
// else (or a file that does not exist).
QString insideDataFolder(const QString& path)
{
    GlobalData* gd = GlobalData::instance();
    if (!gd || path.isEmpty())
        return {};
    // Both sides are made canonical, which resolves links and ".." before the prefixes are
    // compared; otherwise a path could begin with the folder's name and still lead out of it.
    const QString dir = QFileInfo(gd->dataDirPath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash keeps sibling folders out: with the folder /d/app, the file /d/app2/a.png
    // does not start with "/d/app/".
    if (dir.isEmpty() || file.isEmpty() || !file.startsWith(dir + QLatin1Char('/')))
        return {};
    return file;
}

} // namespace

using W = QArdunWatrermarkItem;

QArdunWatrermarkItem::QArdunWatrermarkItem(QObject* parent) : QObject(parent) {}

void W::setGuid(const QString& v)
{
    change(this, m_guid, v, &W::guidChanged);
}
void W::setHasTextWaterMark(bool v)
{
    change(this, m_hasText, v, &W::hasTextWaterMarkChanged);
}
void W::setTextWaterMark(const QString& v)
{
    change(this, m_text, v, &W::textWaterMarkChanged);
}
void W::setTextWaterMarkOpacity(int v)
{
    change(this, m_textOpacity, v, &W::textWaterMarkOpacityChanged);
}
void W::setTextWaterMarkColor(const QColor& v)
{
    change(this, m_textColor, v, &W::textWaterMarkColorChanged);
}
void W::setTextWaterMarkFontFmaily(const QString& v)
{
    change(this, m_fontFamily, v, &W::textWaterMarkFontFmailyChanged);
}
void W::setTextWaterMarkFontBold(bool v)
{
    change(this, m_bold, v, &W::textWaterMarkFontBoldChanged);
}
void W::setTextWaterMarkFontItalic(bool v)
{
    change(this, m_italic, v, &W::textWaterMarkFontItalicChanged);
}
void W::setTextWaterMarkFontUnderline(bool v)
{
    change(this, m_underline, v, &W::textWaterMarkFontUnderlineChanged);
}
void W::setTextWaterMarkFonStrikeout(bool v)
{
    change(this, m_strikeout, v, &W::textWaterMarkFonStrikeoutChanged);
}
void W::setTextWaterMarkFontPixelSize(int v)
{
    change(this, m_pixelSize, v, &W::textWaterMarkFontPixelSizeChanged);
}
void W::setTextWaterMarkFontStyleName(const QString& v)
{
    change(this, m_styleName, v, &W::textWaterMarkFontStyleNameChanged);
}
void W::setTextWaterMarkRect(const QRectF& v)
{
    change(this, m_textRect, v, &W::textWaterMarkRectChanged);
}
void W::setHasImageWaterMark(bool v)
{
    change(this, m_hasImage, v, &W::hasImageWaterMarkChanged);
}
void W::setImageWaterMarkOpacity(int v)
{
    change(this, m_imageOpacity, v, &W::imageWaterMarkOpacityChanged);
}
void W::setImageWaterMarkRect(const QRectF& v)
{
    change(this, m_imageRect, v, &W::imageWaterMarkRectChanged);
}

QString W::localPath(QString path)
{
    // A QML file URL keeps the path's own leading "/" after "file://":
    // file:///home/u/wm.png is /home/u/wm.png, never home/u/wm.png.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(path).toLocalFile();
    return path;
}

void W::setImageWaterMarkPath(const QString& v)
{
    replaceImagePath(v, true);
}

void W::replaceImagePath(const QString& v, bool ownCopy)
{
    // An unchanged path returns before ownership is considered, so reading back a document with
    // the same path keeps an own copy registered.
    if (v == m_imagePath)
        return;
    // Only a copy this client's editor made is removed: a path that came in
    // a server's document may name any file.
    const QString previous = insideDataFolder(localPath(m_imagePath));
    if (!previous.isEmpty() && m_ownCopies.contains(previous)) {
        if (QFile::remove(previous))
            qDebug().noquote() << "watermark image removed:" << previous;
        // The entry is dropped even if the removal failed; only another write through the property
        // can register that file again.
        m_ownCopies.remove(previous);
    }
    m_imagePath = v;
    if (ownCopy) {
        // The copy must already exist when its path is written, since a missing file has no
        // canonical path and would not be registered.
        const QString copy = insideDataFolder(localPath(v));
        if (!copy.isEmpty())
            m_ownCopies.insert(copy);
    }
    emit imageWaterMarkPathChanged();
}

void W::setWatermarkTextImage(QString imgPath)
{
    const QString path = localPath(imgPath);
    if (!QFileInfo::exists(path))
        return;
    // Loaded into a local image first, because a failed load leaves its target null; the earlier
    // text image survives an unreadable file.
    QImage image;
    if (image.load(path))
        m_textImage = image;
}

// The guid, the colour's alpha and the two held images are not part of the document.
QJsonObject W::contentDocument() const
{
    return {{"hasTextWaterMark", m_hasText},
            {"textWaterMark", m_text},
            {"textWaterMarkOpacity", m_textOpacity},
            {"textWaterMarkColorR", m_textColor.red()},
            {"textWaterMarkColorG", m_textColor.green()},
            {"textWaterMarkColorB", m_textColor.blue()},
            {"textWaterMarkFontFmaily", m_fontFamily},
            {"textWaterMarkFontBold", m_bold},
            {"textWaterMarkFontItalic", m_italic},
            {"textWaterMarkFontUnderline", m_underline},
            {"textWaterMarkFonStrikeout", m_strikeout},
            {"textWaterMarkFontPixelSize", m_pixelSize},
            {"textWaterMarkFontStyleName", m_styleName},
            {"textWaterMarkRectX", m_textRect.x()},
            {"textWaterMarkRectY", m_textRect.y()},
            {"textWaterMarkRectW", m_textRect.width()},
            {"textWaterMarkRectH", m_textRect.height()},
            {"hasImageWaterMark", m_hasImage},
            {"imageWaterMarkPath", m_imagePath},
            {"imageWaterMarkOpacity", m_imageOpacity},
            {"imageWaterMarkRectX", m_imageRect.x()},
            {"imageWaterMarkRectY", m_imageRect.y()},
            {"imageWaterMarkRectW", m_imageRect.width()},
            {"imageWaterMarkRectH", m_imageRect.height()}};
}

QByteArray W::content() const
{
    return QJsonDocument(contentDocument()).toJson(QJsonDocument::Compact).toBase64();
}

// A missing or mistyped key reads as false, empty or 0, not as the member's initial value: without
// textWaterMarkOpacity the opacity becomes 0, not 100. Signals go out setter by setter, so a slot
// may see new values beside old ones.
void W::applyContent(const QByteArray& base64)
{
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromBase64(base64)).object();
    auto b = [&](const char* k) { return o.value(QLatin1String(k)).toBool(); };
    auto s = [&](const char* k) { return o.value(QLatin1String(k)).toString(); };
    auto i = [&](const char* k) { return o.value(QLatin1String(k)).toInt(); };
    auto d = [&](const char* k) { return o.value(QLatin1String(k)).toDouble(); };
    setHasTextWaterMark(b("hasTextWaterMark"));
    setTextWaterMark(s("textWaterMark"));
    setTextWaterMarkOpacity(i("textWaterMarkOpacity"));
    // The document has no alpha, so the colour is made opaque; with no channels given it becomes
    // black.
    setTextWaterMarkColor(QColor(i("textWaterMarkColorR"), i("textWaterMarkColorG"), i("textWaterMarkColorB"), 255));
    setTextWaterMarkFontFmaily(s("textWaterMarkFontFmaily"));
    setTextWaterMarkFontBold(b("textWaterMarkFontBold"));
    setTextWaterMarkFontItalic(b("textWaterMarkFontItalic"));
    setTextWaterMarkFontUnderline(b("textWaterMarkFontUnderline"));
    setTextWaterMarkFonStrikeout(b("textWaterMarkFonStrikeout"));
    setTextWaterMarkFontPixelSize(i("textWaterMarkFontPixelSize"));
    setTextWaterMarkFontStyleName(s("textWaterMarkFontStyleName"));
    setTextWaterMarkRect(
        QRectF(d("textWaterMarkRectX"), d("textWaterMarkRectY"), d("textWaterMarkRectW"), d("textWaterMarkRectH")));
    setHasImageWaterMark(b("hasImageWaterMark"));
    // Bypasses the property setter, which would register the document's path as an own copy and
    // let a later replacement delete that file. An own copy that this path replaces is still
    // removed.
    replaceImagePath(s("imageWaterMarkPath"), false);
    setImageWaterMarkOpacity(i("imageWaterMarkOpacity"));
    setImageWaterMarkRect(
        QRectF(d("imageWaterMarkRectX"), d("imageWaterMarkRectY"), d("imageWaterMarkRectW"), d("imageWaterMarkRectH")));
}
