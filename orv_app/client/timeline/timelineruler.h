#pragma once
// The painted time scale above the recording bars: major ticks with time
// labels, minor ticks between them and a marked tick at each midnight, the
// spacing chosen from the model's visible range so that labels never crowd.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRect>
#include <QTimeZone>

class QFontMetrics;

#include "timeline/timelinemodel.h"

class ZoltTimelineRuler : public QQuickPaintedItem {
    Q_OBJECT
    // Written without a repaint: the hosting QML calls update() when the
    // model's window or range changes.
    Q_PROPERTY(ZoltTimelineModel* model READ model WRITE setModel)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(bool fontBold READ fontBold WRITE setFontBold)
public:
    explicit ZoltTimelineRuler(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    ZoltTimelineModel* model() const { return m_model; }
    void setModel(ZoltTimelineModel* model) { m_model = model; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int size) { m_fontSize = size; }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color) { m_fontColor = color; }
    bool fontBold() const { return m_fontBold; }
    void setFontBold(bool bold) { m_fontBold = bold; }

    // One thing the paint draws, in drawing order.
    struct Mark {
        enum Kind { Major, Minor, Midnight, Label } kind = Major;
        QRect rect; // the tick's rectangle, or the label's box
        QString text;
    };
    // The marks of a visible range [startTime + startPos, startTime + endPos]
    // on a ruler of width x height pixels; labels in the metrics' font and
    // the zone's local time. Nothing for an empty range.
    static QList<Mark> layout(qint64 startTime, int startPos, int endPos, int width, int height,
                              const QFontMetrics& metrics, const QTimeZone& zone);
    QFont labelFont() const;

    // Seconds between major ticks for S seconds per 200 pixels, and the
    // minor step that goes with a major step.
    static int majorStep(int secondsPer200Px);
    static int minorStep(int major);

private:
    QPointer<ZoltTimelineModel> m_model;
    int m_fontSize = 12;
    QColor m_fontColor = QColor(153, 153, 153);
    bool m_fontBold = false;
};
