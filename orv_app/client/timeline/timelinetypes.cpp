#include "timelinetypes.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

void ZoltTimelineModel::setStartTime(qlonglong v)
{
    if (m_startTime == v)
        return;
    m_startTime = v;
    emit periodChanged();
}

void ZoltTimelineModel::setEndTime(qlonglong v)
{
    if (m_endTime == v)
        return;
    m_endTime = v;
    emit periodChanged();
}

void ZoltTimelineModel::setStartPos(int v)
{
    if (m_startPos == v)
        return;
    m_startPos = v;
    emit displayRangeChanged();
}

void ZoltTimelineModel::setEndPos(int v)
{
    if (m_endPos == v)
        return;
    m_endPos = v;
    emit displayRangeChanged();
}

void ZoltTimelineModel::setCurrentVideoTime(const QDateTime& t)
{
    if (m_currentVideoTime == t)
        return;
    m_currentVideoTime = t;
    emit currentVideoTimeChanged();
}

int ZoltTimelineModel::getCurrentVideoPos() const
{
    if (!m_currentVideoTime.isValid())
        return 0;
    return int(m_currentVideoTime.toSecsSinceEpoch() - m_startTime);
}

QDateTime ZoltTimelineModel::getVideoTimeByRelativePos(double relative) const
{
    const double r = std::clamp(std::isfinite(relative) ? relative : 0.0, 0.0, 1.0);
    return QDateTime::fromSecsSinceEpoch(m_startTime + m_startPos + qlonglong(std::llround(r * displayRange())));
}

void ZoltTimelineModel::changeVideoTimeByRelativePos(double relative)
{
    const QDateTime t = getVideoTimeByRelativePos(relative);
    setCurrentVideoTime(t);
    emit videoTimeChangedFromTimeline(t.toSecsSinceEpoch());
}

void ZoltTimelineModel::setSegments(const QVariantList& segments)
{
    for (QVariantList& list : m_segments)
        list.clear();
    for (const QVariant& v : segments) {
        const QVariantMap m = v.toMap();
        const qlonglong from = std::max(m.value(QStringLiteral("start")).toLongLong() / 1000, m_startTime);
        const qlonglong to = std::min(m.value(QStringLiteral("end")).toLongLong() / 1000, m_endTime);
        if (to <= from)
            continue;
        const int type = m.value(QStringLiteral("kind")).toInt() == 1 ? 1 : 0;
        const bool spare = m.value(QStringLiteral("spare")).toBool();
        m_segments[(spare ? 2 : 0) + type].append(QVariantMap{{QStringLiteral("startPos"), int(from - m_startTime)},
                                                              {QStringLiteral("endPos"), int(to - m_startTime)},
                                                              {QStringLiteral("type"), type}});
    }
    emit segmentListUpdated();
}

void ZoltTimelineRuler::paint(QPainter* painter)
{
    if (!m_model || m_model->displayRange() <= 0 || width() <= 0)
        return;
    static constexpr int kSteps[] = {1, 5, 10, 30, 60, 300, 600, 1800, 3600, 7200, 14400, 28800, 86400};
    const double range = m_model->displayRange();
    int step = kSteps[std::size(kSteps) - 1];
    for (int s : kSteps)
        if (width() * s / range >= 80) {
            step = s;
            break;
        }
    painter->setPen(QColor(0xb0, 0xb8, 0xc0));
    const qlonglong first = m_model->startTime() + m_model->startPos();
    const qlonglong last = first + qlonglong(range);
    for (qlonglong t = (first + step - 1) / step * step; t <= last; t += step) {
        const double x = width() * double(t - first) / range;
        painter->drawLine(QPointF(x, height() - 6), QPointF(x, height()));
        const QString label = QDateTime::fromSecsSinceEpoch(t).toString(step >= 60 ? "hh:mm" : "hh:mm:ss");
        painter->drawText(QPointF(x + 2, height() - 8), label);
    }
}
