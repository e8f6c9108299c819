#pragma once

// What an export draws into its pictures before the engine encodes them:
// the server's visual watermark (an image and a text picture), a 4 x 4
// mosaic over detected faces, and the camera name with the recording time in
// yellow. One overlay per pass, used on the engine's export thread only.

#include "timeline/exporthost.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimeZone>

#include <memory>

class QFaceDetector;

struct ExportOverlaySettings {
    bool firstGeneration = false; // frame times are local times
    qint64 utcOffsetMs = 0;       // of the system time zone at pass start
    bool timestamp = false;
    QString nameText; // the camera name, or "" when not drawn
    ExportWatermark watermark;
    bool faceBlur = false;
    QString dateFormat = QStringLiteral("yyyy/MM/dd");
    bool showMilliSec = false;
    QTimeZone displayZone = QTimeZone::systemTimeZone();
};

class ExportFrameOverlay {
public:
    // Measures the sample text (the name and the current time) once.
    explicit ExportFrameOverlay(ExportOverlaySettings settings);
    ~ExportFrameOverlay();

    // Whether draw() changes anything (the watermark is on, faces are
    // blurred, or a text is drawn).
    bool active() const;
    // Draws into a 32-bit picture of the frame at frameTimeMs (ms since the
    // epoch as the frame carries it).
    void draw(QImage& picture, qint64 frameTimeMs);

    QSize sampleTextSize() const { return m_textSize; }
    // The point size of the text, 0 until the first frame.
    int fontSize() const { return m_fontSize; }
    // 14 x min(W / text width, (H / text height) / 16), integer divisions.
    static int fontPointSize(const QSize& picture, const QSize& text);
    // The text drawn on a frame.
    QString frameText(qint64 frameTimeMs) const;
    // The face rectangles of the last detection.
    QList<QRect> faceRects() const { return m_faces; }
    // Minimum recording time between two detections, ms.
    static constexpr qint64 kDetectionIntervalMs = 200;

private:
    void paintWatermark(QImage& picture, const ExportWatermarkPicture& mark);
    void blurFaces(QImage& picture, qint64 frameTimeMs);

    ExportOverlaySettings m_settings;
    QSize m_textSize;
    int m_fontSize = 0;
    std::unique_ptr<QFaceDetector> m_detector;
    QList<QRect> m_faces;
    qint64 m_lastDetection = -1;
    QSize m_lastDetectionSize;
    QImage m_mosaic;
};
