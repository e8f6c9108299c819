/*
 * Draws a time scale in two stages. layout() turns a visible range of epoch seconds, a pixel size,
 * font metrics and a time zone into a list of marks, and paint() colours and draws that list in
 * order. Tick spacing comes from a fixed table, chosen by how many seconds fit into 200 pixels,
 * and the label format follows that spacing.
 */
#include "timeline/timelineruler.h"

#include "appstate/globaldata.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <climits>

namespace {

struct Step {
    int major, minor;
};
// In seconds, sorted by descending major: majorStep() returns the first match, so a new entry must
// keep the order.
constexpr Step kSteps[] = {{28800, 14400}, {14400, 3600}, {7200, 3600}, {3600, 1800}, {1800, 900}, {900, 300},
                           {600, 300},     {300, 60},     {180, 60},    {120, 60},    {60, 30},    {30, 10}};

} // namespace

ZoltTimelineRuler::ZoltTimelineRuler(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Opaque painting holds only because the solid fill colour covers the item before paint()
    // runs.
    setOpaquePainting(true);
    setFillColor(QColor(QStringLiteral("#28292C")));
}

int ZoltTimelineRuler::majorStep(int secondsPer200Px)
{
    // Picks the largest step strictly below the argument: 720 gives 600, and 30 or less falls
    // through to 30.
    for (const Step& s : kSteps)
        if (s.major < secondsPer200Px)
            return s.major;
    return 30;
}

int ZoltTimelineRuler::minorStep(int major)
{
    for (const Step& s : kSteps)
        if (s.major == major)
            return s.minor;
    return major / 2;
}

QFont ZoltTimelineRuler::labelFont() const
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(std::max(1, m_fontSize));
    font.setBold(m_fontBold);
    return font;
}

QList<ZoltTimelineRuler::Mark> ZoltTimelineRuler::layout(qint64 startTime, int startPos, int endPos, int W, int h,
                                                         const QFontMetrics& metrics, const QTimeZone& zone)
{
    QList<Mark> marks;
    const qint64 R = qint64(endPos) - startPos;
    if (R <= 0 || W <= 0)
        return marks;
    // Clamped in 64 bits before the narrowing cast. One hour across 1000 pixels gives 3600 * 200 /
    // 1000 = 720, hence m = 600 and n = 300.
    const int m = majorStep(int(std::min<qint64>(R * 200 / W, INT_MAX)));
    const int n = minorStep(m);
    // With m = 600, a t0 of 1000 gives f = -400: the loop starts left of the edge, so that tick's
    // label can still be pinned.
    const qint64 t0 = startTime + startPos;
    // The first tick on the multiple of m at or before the left edge.
    qint64 f = (t0 % 3600 != 0 && t0 % m != 0) ? -(t0 % m) : 0;
    const double w = double(W) * m / double(R);
    const QLocale c = QLocale::c();
    const int majorTop = int(h * 0.25 * 3), majorHeight = int(h * 0.25);
    const int minorTop = h / 6 * 5, minorHeight = h / 6;

    const auto label = [&](int x, const QString& text) {
        QRect box(x + 2, 1, 100, h - 5);
        const int advance = metrics.horizontalAdvance(text);
        if (box.left() < 0) {
            // Pinned at the left edge as long as it ends before the next
            // tick's label.
            const int e = box.left();
            box.moveLeft(2);
            // The next label starts at e + w. With e = -60 and w = 166 that is 106, so a 30 pixel
            // text ends well before it and stays.
            if (2 + metrics.averageCharWidth() + advance > e + w)
                return;
        }
        if (box.left() + advance > W)
            return;
        marks.append({Mark::Label, box, text});
    };

    for (; f < R; f += m) {
        const qint64 K = t0 + f;
        // Computed afresh from f, so rounding does not add up from tick to tick.
        const int x = int(double(W) * double(f) / double(R));
        const QDateTime local = QDateTime::fromSecsSinceEpoch(K).toTimeZone(zone);
        bool midnight = false;
        if (x != 0) {
            marks.append({Mark::Major, QRect(x, majorTop, 1, majorHeight), {}});
            midnight = c.toString(local, QStringLiteral("hh:mm:ss")) == QLatin1String("00:00:00");
        }
        if (midnight) {
            label(x, c.toString(local, m >= 3600 ? QStringLiteral("hh (MM/dd)") : QStringLiteral("hh:mm (MM/dd)")));
            // Appended after the major mark at the same x, so it is painted over it.
            marks.append({Mark::Midnight, QRect(x, majorTop, 1, 2 * majorHeight), {}});
        } else {
            label(x, c.toString(local, m < 60     ? QStringLiteral("hh:mm:ss")
                                       : m < 3600 ? QStringLiteral("hh:mm")
                                                  : QStringLiteral("hh")));
        }
        for (int k = 1; k * n < m; ++k) {
            const int mx = int(double(W) * double(f + qint64(k) * n) / double(R));
            marks.append({Mark::Minor, QRect(mx, minorTop, 1, minorHeight), {}});
        }
    }
    return marks;
}

void ZoltTimelineRuler::paint(QPainter* painter)
{
    if (!m_model)
        return;
    const QFont font = labelFont();
    painter->setFont(font);
    painter->setPen(m_fontColor);
    const QList<Mark> marks = layout(m_model->startTime(), m_model->startPos(), m_model->endPos(), int(width()),
                                     int(height()), QFontMetrics(font), GlobalData::instance()->displayTimeZone());
    for (const Mark& mark : marks) {
        switch (mark.kind) {
        case Mark::Major: painter->fillRect(mark.rect, QColor(170, 170, 170)); break;
        case Mark::Minor: painter->fillRect(mark.rect, QColor(119, 119, 119)); break;
        case Mark::Midnight: painter->fillRect(mark.rect, QColor(255, 255, 255)); break;
        case Mark::Label: painter->drawText(QRectF(mark.rect), mark.text, QTextOption()); break;
        }
    }
}
