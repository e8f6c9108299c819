#pragma once
// One export watermark setting of a server (text and image watermark with
// their fonts, colours and placement) as a QML object, and its content
// document: the JSON form in which it travels to and from the server.
//
// A replaced image is deleted only when it is a copy this client's editor
// made (the path was written through the property, not read from a
// server's document) and it lies, canonically, inside the data folder.

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

class QArdunWatrermarkItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(bool hasTextWaterMark READ hasTextWaterMark WRITE setHasTextWaterMark NOTIFY hasTextWaterMarkChanged)
    Q_PROPERTY(QString textWaterMark READ textWaterMark WRITE setTextWaterMark NOTIFY textWaterMarkChanged)
    Q_PROPERTY(int textWaterMarkOpacity READ textWaterMarkOpacity WRITE setTextWaterMarkOpacity NOTIFY
                   textWaterMarkOpacityChanged)
    Q_PROPERTY(
        QColor textWaterMarkColor READ textWaterMarkColor WRITE setTextWaterMarkColor NOTIFY textWaterMarkColorChanged)
    Q_PROPERTY(QString textWaterMarkFontFmaily READ textWaterMarkFontFmaily WRITE setTextWaterMarkFontFmaily NOTIFY
                   textWaterMarkFontFmailyChanged)
    Q_PROPERTY(bool textWaterMarkFontBold READ textWaterMarkFontBold WRITE setTextWaterMarkFontBold NOTIFY
                   textWaterMarkFontBoldChanged)
    Q_PROPERTY(bool textWaterMarkFontItalic READ textWaterMarkFontItalic WRITE setTextWaterMarkFontItalic NOTIFY
                   textWaterMarkFontItalicChanged)
    Q_PROPERTY(bool textWaterMarkFontUnderline READ textWaterMarkFontUnderline WRITE setTextWaterMarkFontUnderline
                   NOTIFY textWaterMarkFontUnderlineChanged)
    Q_PROPERTY(bool textWaterMarkFonStrikeout READ textWaterMarkFonStrikeout WRITE setTextWaterMarkFonStrikeout NOTIFY
                   textWaterMarkFonStrikeoutChanged)
    Q_PROPERTY(int textWaterMarkFontPixelSize READ textWaterMarkFontPixelSize WRITE setTextWaterMarkFontPixelSize NOTIFY
                   textWaterMarkFontPixelSizeChanged)
    Q_PROPERTY(QString textWaterMarkFontStyleName READ textWaterMarkFontStyleName WRITE setTextWaterMarkFontStyleName
                   NOTIFY textWaterMarkFontStyleNameChanged)
    Q_PROPERTY(
        QRectF textWaterMarkRect READ textWaterMarkRect WRITE setTextWaterMarkRect NOTIFY textWaterMarkRectChanged)
    Q_PROPERTY(bool hasImageWaterMark READ hasImageWaterMark WRITE setHasImageWaterMark NOTIFY hasImageWaterMarkChanged)
    Q_PROPERTY(
        QString imageWaterMarkPath READ imageWaterMarkPath WRITE setImageWaterMarkPath NOTIFY imageWaterMarkPathChanged)
    Q_PROPERTY(int imageWaterMarkOpacity READ imageWaterMarkOpacity WRITE setImageWaterMarkOpacity NOTIFY
                   imageWaterMarkOpacityChanged)
    Q_PROPERTY(
        QRectF imageWaterMarkRect READ imageWaterMarkRect WRITE setImageWaterMarkRect NOTIFY imageWaterMarkRectChanged)

public:
    explicit QArdunWatrermarkItem(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    bool hasTextWaterMark() const { return m_hasText; }
    QString textWaterMark() const { return m_text; }
    int textWaterMarkOpacity() const { return m_textOpacity; }
    QColor textWaterMarkColor() const { return m_textColor; }
    QString textWaterMarkFontFmaily() const { return m_fontFamily; }
    bool textWaterMarkFontBold() const { return m_bold; }
    bool textWaterMarkFontItalic() const { return m_italic; }
    bool textWaterMarkFontUnderline() const { return m_underline; }
    bool textWaterMarkFonStrikeout() const { return m_strikeout; }
    int textWaterMarkFontPixelSize() const { return m_pixelSize; }
    QString textWaterMarkFontStyleName() const { return m_styleName; }
    QRectF textWaterMarkRect() const { return m_textRect; }
    bool hasImageWaterMark() const { return m_hasImage; }
    QString imageWaterMarkPath() const { return m_imagePath; }
    int imageWaterMarkOpacity() const { return m_imageOpacity; }
    QRectF imageWaterMarkRect() const { return m_imageRect; }

    void setGuid(const QString& v);
    void setHasTextWaterMark(bool v);
    void setTextWaterMark(const QString& v);
    void setTextWaterMarkOpacity(int v);
    void setTextWaterMarkColor(const QColor& v);
    void setTextWaterMarkFontFmaily(const QString& v);
    void setTextWaterMarkFontBold(bool v);
    void setTextWaterMarkFontItalic(bool v);
    void setTextWaterMarkFontUnderline(bool v);
    void setTextWaterMarkFonStrikeout(bool v);
    void setTextWaterMarkFontPixelSize(int v);
    void setTextWaterMarkFontStyleName(const QString& v);
    void setTextWaterMarkRect(const QRectF& v);
    void setHasImageWaterMark(bool v);
    // A path written here (the editor's choice) may be deleted when it is
    // replaced, if it lies in the data folder.
    void setImageWaterMarkPath(const QString& v);
    void setImageWaterMarkOpacity(int v);
    void setImageWaterMarkRect(const QRectF& v);

    Q_INVOKABLE void setWatermarkTextImage(QString imgPath);

    // The local path of a QML file URL ("file:///home/u/wm.png" gives
    // "/home/u/wm.png"); any other text is returned as it is.
    static QString localPath(QString path);

    // The content document of the setting, and the setting read from one
    // (Base64 of compact UTF-8 JSON). Anything unreadable reads as an empty
    // document. The path read from a document is never this client's copy.
    QJsonObject contentDocument() const;
    QByteArray content() const;
    void applyContent(const QByteArray& base64);

    QImage serverImage() const { return m_serverImage; }
    void setServerImage(const QImage& image) { m_serverImage = image; }
    QImage textImage() const { return m_textImage; }

signals:
    void guidChanged();
    void hasTextWaterMarkChanged();
    void textWaterMarkChanged();
    void textWaterMarkOpacityChanged();
    void textWaterMarkColorChanged();
    void textWaterMarkFontFmailyChanged();
    void textWaterMarkFontBoldChanged();
    void textWaterMarkFontItalicChanged();
    void textWaterMarkFontUnderlineChanged();
    void textWaterMarkFonStrikeoutChanged();
    void textWaterMarkFontPixelSizeChanged();
    void textWaterMarkFontStyleNameChanged();
    void textWaterMarkRectChanged();
    void hasImageWaterMarkChanged();
    void imageWaterMarkPathChanged();
    void imageWaterMarkOpacityChanged();
    void imageWaterMarkRectChanged();
    void imageWaterMarkDirPathChanged();

private:
    void replaceImagePath(const QString& v, bool ownCopy);

    QString m_guid;
    bool m_hasText = false;
    QString m_text;
    int m_textOpacity = 100;
    QColor m_textColor = QColor(QStringLiteral("#FFFFFF"));
    QString m_fontFamily;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeout = false;
    int m_pixelSize = 13;
    QString m_styleName;
    QRectF m_textRect{0.1, 0.1, 0.25, 0.1};
    bool m_hasImage = false;
    QString m_imagePath;
    int m_imageOpacity = 100;
    QRectF m_imageRect{0.7, 0.7, 0.2, 0.2};
    QImage m_serverImage;
    QImage m_textImage;
    // Canonical paths of the editor's copies this item was given.
    QSet<QString> m_ownCopies;
};
