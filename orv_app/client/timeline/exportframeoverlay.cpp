/*
 * Paints the watermark, the face mosaic and the name and time line into a picture, in that order.
 * The constructor measures a sample of the text once, and the first draw that shows text turns
 * that into a font size for the picture. Face boxes are kept from one detection to the next.
 * Because of this carried state, one object should serve one pass, with its frames given in time
 * order.
 */
#include "timeline/exportframeoverlay.h"

#include "ondeviceai/qfacedetector.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kFontFamily = QStringLiteral("Roboto");
// Used both to measure the sample and to scale from it; the two must agree, or the computed font
// size no longer fits the measured width.
constexpr int kSampleFontPoints = 14;

QString formatTime(qint64 ms, const QString& format, const QTimeZone& zone)
{
    // The C locale keeps day and month names independent of the user's system language.
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, zone), format);
}

} // namespace

ExportFrameOverlay::ExportFrameOverlay(ExportOverlaySettings settings)
    : m_settings(std::move(settings)), m_mosaic(4, 4, QImage::Format_RGB32)
{
    QString sample = m_settings.nameText;
    if (m_settings.timestamp) {
        if (!sample.isEmpty())
            sample += QLatin1Char(' ');
        // No frame is known yet, so the current time stands in; only its width matters.
        sample += formatTime(QDateTime::currentMSecsSinceEpoch(),
                             QStringLiteral("%1 hh:mm:ss").arg(m_settings.dateFormat), m_settings.displayZone);
    }
    QFont font(kFontFamily);
    font.setPointSize(kSampleFontPoints);
    const QFontMetrics metrics(font);
    m_textSize = QSize(metrics.horizontalAdvance(sample), metrics.height());
}

ExportFrameOverlay::~ExportFrameOverlay() = default;

bool ExportFrameOverlay::active() const
{
    return m_settings.watermark.enabled || m_settings.faceBlur || m_settings.timestamp ||
           !m_settings.nameText.isEmpty();
}

int ExportFrameOverlay::fontPointSize(const QSize& picture, const QSize& text)
{
    // Guards the divisions below; an empty text measures 0 wide.
    if (text.width() <= 0 || text.height() <= 0)
        return 0;
    // Whole-number division, so the size grows in steps of 14 points. For a 1920x1080 picture and
    // a 300x20 text, the width allows 1920 / 300 = 6 and the height 1080 / 20 = 54, then 54 / 16 =
    // 3; the smaller gives 42 points. A picture less than 16 text lines high gives 0, as does a
    // text wider than the picture.
    return kSampleFontPoints * std::min(picture.width() / text.width(), (picture.height() / text.height()) / 16);
}

QString ExportFrameOverlay::frameText(qint64 frameTimeMs) const
{
    QString text = m_settings.nameText;
    if (m_settings.timestamp) {
        // First-generation times have the UTC offset taken off before the display zone is applied:
        // 10,000,000 ms with an offset of 3,600,000 becomes 6,400,000.
        const qint64 t = m_settings.firstGeneration ? frameTimeMs - m_settings.utcOffsetMs : frameTimeMs;
        const QString format = m_settings.showMilliSec ? QStringLiteral(" %1 hh:mm:ss.zzz") : QStringLiteral(" %1 hh:mm:ss");
        text += formatTime(t, format.arg(m_settings.dateFormat), m_settings.displayZone);
    }
    return text;
}

void ExportFrameOverlay::paintWatermark(QImage& picture, const ExportWatermarkPicture& mark)
{
    if (mark.image.isNull() || mark.rect.width() <= 0 || mark.rect.height() <= 0)
        return;
    const qreal w = picture.width();
    const qreal h = picture.height();
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Opacity is stored in percent, while the painter wants 0 to 1.
    painter.setOpacity(mark.opacity / 100.0);
    // The rectangle holds fractions of the picture, so it fits any size: x = 0.25 lands at pixel
    // 480 of 1920.
    painter.drawImage(QRectF(mark.rect.x() * w, mark.rect.y() * h, mark.rect.width() * w, mark.rect.height() * h),
                      mark.image);
}

void ExportFrameOverlay::blurFaces(QImage& picture, qint64 t)
{
    const QSize size = picture.size();
    // Detects on the first frame, after a jump back in time, once the interval has passed and when
    // the picture size changes. Frames in between reuse the boxes found last.
    if (m_lastDetection < 0 || t < m_lastDetection || t - m_lastDetection >= kDetectionIntervalMs ||
        size != m_lastDetectionSize) {
        if (!m_detector)
            m_detector = QFaceDetector::create();
        // Noted before detecting, so that a result without faces also holds for the whole
        // interval.
        m_lastDetection = t;
        m_lastDetectionSize = size;
        m_faces.clear();
        const QRect bounds(QPoint(0, 0), size);
        for (const DetectedFace& face : m_detector->detectFaces(picture, 0.5)) {
            const QRectF box = face.rect;
            // Adds a fifth of the box on each side: x = 100 with width 50 becomes x = 90 with
            // width 70.
            const QRectF grown(box.x() - 0.2 * box.width(), box.y() - 0.2 * box.height(), box.width() * 1.4,
                               box.height() * 1.4);
            // Rounds outward to whole pixels. QRect's second corner is inclusive, hence the - 1: a
            // right edge of 160 gives 159, and 90 to 159 is 70 pixels.
            const QRect enclosing(QPoint(int(std::floor(grown.left())), int(std::floor(grown.top()))),
                                  QPoint(int(std::ceil(grown.right())) - 1, int(std::ceil(grown.bottom())) - 1));
            const QRect cut = enclosing.intersected(bounds);
            if (cut.width() > 1 && cut.height() > 1)
                m_faces << cut;
        }
    }
    if (m_faces.isEmpty())
        return;
    for (const QRect& rect : std::as_const(m_faces)) {
        {
            // Shrinks the face to 4 by 4 pixels; the second painter stretches these without
            // smoothing into 16 flat blocks. The inner scope ends this painter before the mosaic
            // is read as a source.
            QPainter down(&m_mosaic);
            down.setRenderHint(QPainter::SmoothPixmapTransform, true);
            down.drawImage(QRect(0, 0, 4, 4), picture, rect);
        }
        QPainter up(&picture);
        up.setRenderHint(QPainter::SmoothPixmapTransform, false);
        up.drawImage(rect, m_mosaic);
    }
}

void ExportFrameOverlay::draw(QImage& picture, qint64 frameTimeMs)
{
    if (m_settings.watermark.enabled) {
        if (m_settings.watermark.image)
            paintWatermark(picture, *m_settings.watermark.image);
        if (m_settings.watermark.text)
            paintWatermark(picture, *m_settings.watermark.text);
    }
    // Runs after the watermark, so a mark lying over a face is blurred with it, and before the
    // text, which stays readable.
    if (m_settings.faceBlur)
        blurFaces(picture, frameTimeMs);
    if (m_settings.timestamp || !m_settings.nameText.isEmpty()) {
        // Computed from the first picture and then kept, so the text does not change size during
        // the pass. A result of 0 is computed again at the next frame.
        if (m_fontSize == 0)
            m_fontSize = fontPointSize(picture.size(), m_textSize);
        QPainter painter(&picture);
        QFont font(kFontFamily);
        // A size of 0 (a text wider than the picture) is no point size: the
        // painter's default size stays.
        if (m_fontSize > 0)
            font.setPointSize(m_fontSize);
        painter.setFont(font);
        painter.setOpacity(0.7);
        painter.setPen(QColor(255, 255, 0, 255));
        painter.drawText(picture.rect(), Qt::AlignLeft | Qt::AlignTop, frameText(frameTimeMs));
    }
}
