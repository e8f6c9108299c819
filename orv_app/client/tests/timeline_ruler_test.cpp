// The timeline ruler painted into a QImage and its marks as tables: the major
// step for the zoom, tick positions, labels and their formats, labels pinned
// at the left edge or cut at the right edge, midnight marks, and the display
// time zone.
#include "appstate/globaldata.h"
#include "timeline/timelinemodel.h"
#include "timeline/timelineruler.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using Mark = ZoltTimelineRuler::Mark;

// 2026-06-10 00:00:00 UTC.
constexpr qint64 kDay = 1781049600;
constexpr int kWidth = 1000;
constexpr int kHeight = 30;

struct Layout {
    std::vector<int> major, minor, midnight;
    std::vector<std::pair<int, QString>> labels; // box left, text
};

QFont rulerFont()
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(12);
    return font;
}

Layout layoutOf(qint64 startTime, int startPos, int endPos, const QTimeZone& zone = QTimeZone::utc())
{
    Layout out;
    for (const Mark& m :
         ZoltTimelineRuler::layout(startTime, startPos, endPos, kWidth, kHeight, QFontMetrics(rulerFont()), zone)) {
        switch (m.kind) {
        case Mark::Major: out.major.push_back(m.rect.x()); break;
        case Mark::Minor: out.minor.push_back(m.rect.x()); break;
        case Mark::Midnight: out.midnight.push_back(m.rect.x()); break;
        case Mark::Label: out.labels.emplace_back(m.rect.x(), m.text); break;
        }
    }
    return out;
}

std::vector<QString> texts(const Layout& l)
{
    std::vector<QString> out;
    for (const auto& [x, t] : l.labels)
        out.push_back(t);
    return out;
}

TEST(TimelineRuler, MajorAndMinorSteps)
{
    struct Row {
        int secondsPer200Px, major, minor;
    } rows[] = {{86400, 28800, 14400}, {17279, 14400, 3600}, {14400, 7200, 3600}, {7201, 7200, 3600},
                {5760, 3600, 1800},    {3600, 1800, 900},    {1000, 900, 300},    {720, 600, 300},
                {400, 300, 60},        {200, 180, 60},       {150, 120, 60},      {61, 60, 30},
                {36, 30, 10},          {30, 30, 10},         {1, 30, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.secondsPer200Px);
        EXPECT_EQ(r.major, ZoltTimelineRuler::majorStep(r.secondsPer200Px));
        EXPECT_EQ(r.minor, ZoltTimelineRuler::minorStep(r.major));
    }
}

// A day on 1000 px: a major tick every four hours ("hh"), a minor one every
// hour; the first tick at x = 0 has no line and an ordinary label.
TEST(TimelineRuler, ADayOnAThousandPixels)
{
    const Layout l = layoutOf(kDay, 0, 86399);
    EXPECT_EQ((std::vector<int>{166, 333, 500, 666, 833}), l.major);
    EXPECT_EQ(18u, l.minor.size());
    EXPECT_EQ(41, l.minor.front()) << "01:00";
    EXPECT_TRUE(l.midnight.empty());
    EXPECT_EQ((std::vector<QString>{"00", "04", "08", "12", "16", "20"}), texts(l));
    EXPECT_EQ(2, l.labels.front().first);
    EXPECT_EQ(168, l.labels[1].first);
}

// Three minutes on 1000 px: a major tick every 30 s with seconds, minor ones
// every 10 s; a label that would pass the right edge is left out.
TEST(TimelineRuler, ThreeMinutesAndTheRightEdge)
{
    const Layout l = layoutOf(kDay + 36000, 0, 180);
    EXPECT_EQ((std::vector<int>{166, 333, 500, 666, 833}), l.major);
    EXPECT_EQ(12u, l.minor.size());
    EXPECT_EQ((std::vector<QString>{"10:00:00", "10:00:30", "10:01:00", "10:01:30", "10:02:00", "10:02:30"}),
              texts(l));
    // From 10:00:05 the last tick (10:03:00) stands at x = 972: its label would be cut.
    const Layout cut = layoutOf(kDay + 36005, 0, 180);
    EXPECT_EQ(972, cut.major.back());
    EXPECT_EQ(QString("10:02:30"), texts(cut).back());
}

// The left edge between two ticks (m = 600): the tick before it is left of
// the view and its label is pinned at x = 2 only if it ends before the next
// tick's label.
TEST(TimelineRuler, LabelPinnedAtTheLeftEdge)
{
    struct Row {
        qint64 leftEdge;
        bool pinned;
        int firstMajor;
        const char* why;
    } rows[] = {
        {kDay + 10 * 3600 + 7 * 60, true, -116, "10:07: 10:00 fits before 10:10's label at 52"},
        {kDay + 10 * 3600 + 9 * 60 + 30, false, -158, "10:09:30: 10:10's label at 10 leaves no room"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const Layout l = layoutOf(r.leftEdge, 0, 3600);
        ASSERT_FALSE(l.major.empty());
        EXPECT_EQ(r.firstMajor, l.major.front()) << "the first tick is the multiple of 600 before the edge";
        ASSERT_FALSE(l.labels.empty());
        EXPECT_EQ(r.pinned, l.labels.front() == std::make_pair(2, QString("10:00")));
        if (!r.pinned) {
            EXPECT_EQ(QString("10:10"), l.labels.front().second);
        }
    }
}

// Midnight ticks: a white mark and the date in the label, in the display time
// zone's local time.
TEST(TimelineRuler, MidnightInTwoTimeZones)
{
    struct Row {
        QTimeZone zone;
        qint64 leftEdge;
        std::vector<QString> labels;
    } rows[] = {
        {QTimeZone::utc(), kDay - 4 * 3600, {"20", "21", "22", "23", "00 (06/10)", "01", "02", "03"}},
        {QTimeZone(8 * 3600), kDay - 4 * 3600, {"04", "05", "06", "07", "08", "09", "10", "11"}},
        {QTimeZone(8 * 3600), kDay - 12 * 3600, {"20", "21", "22", "23", "00 (06/10)", "01", "02", "03"}},
        {QTimeZone(-4 * 3600), kDay - 12 * 3600, {"08", "09", "10", "11", "12", "13", "14", "15"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zone.id().toStdString() + " " + std::to_string(r.leftEdge));
        EXPECT_EQ(r.labels, texts(layoutOf(r.leftEdge, 0, 28800, r.zone)));
    }
    // Midnight of 06/10 in UTC+8 is 16:00 UTC of 06/09; m = 3600.
    EXPECT_EQ((std::vector<int>{500}), layoutOf(kDay - 12 * 3600, 0, 28800, QTimeZone(8 * 3600)).midnight);
    EXPECT_TRUE(layoutOf(kDay - 12 * 3600, 0, 28800, QTimeZone(-4 * 3600)).midnight.empty());
    // Under an hour per 200 px the midnight label keeps its minutes.
    const Layout fine = layoutOf(kDay - 1800, 0, 3600);
    EXPECT_EQ((std::vector<int>{500}), fine.midnight);
    EXPECT_EQ((std::vector<QString>{"23:30", "23:40", "23:50", "00:00 (06/10)", "00:10", "00:20"}), texts(fine));
}

TEST(TimelineRuler, EmptyRangeDrawsNothing)
{
    EXPECT_TRUE(ZoltTimelineRuler::layout(kDay, 100, 100, kWidth, kHeight, QFontMetrics(rulerFont()),
                                          QTimeZone::utc())
                    .isEmpty());
    EXPECT_TRUE(ZoltTimelineRuler::layout(kDay, 100, 50, kWidth, kHeight, QFontMetrics(rulerFont()),
                                          QTimeZone::utc())
                    .isEmpty());
}

// The painted picture: ticks in their colours at the laid-out columns, the
// midnight mark in white, label text in the font colour, nothing else.
TEST(TimelineRuler, PaintedIntoAnImage)
{
    GlobalData::instance()->setDisplayTimeZone(QTimeZone::utc());
    ZoltTimelineModel model;
    model.setStartTime(kDay - 4 * 3600);
    model.setStartPos(0);
    model.setEndPos(28800);
    ZoltTimelineRuler ruler;
    ruler.setModel(&model);
    ruler.setSize(QSizeF(kWidth, kHeight));
    const QColor background(QStringLiteral("#28292C"));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        ruler.paint(&painter);
    }
    const Layout l = layoutOf(kDay - 4 * 3600, 0, 28800);
    const auto columns = [&](int y, QRgb colour) {
        std::vector<int> out;
        for (int x = 0; x < kWidth; ++x)
            if (image.pixel(x, y) == colour)
                out.push_back(x);
        return out;
    };
    const int majorRow = int(kHeight * 0.75); // below the labels, above the minor ticks
    std::vector<int> majorOnly;
    for (int x : l.major)
        if (std::find(l.midnight.begin(), l.midnight.end(), x) == l.midnight.end())
            majorOnly.push_back(x);
    EXPECT_EQ(majorOnly, columns(majorRow, qRgb(170, 170, 170)));
    EXPECT_EQ(l.midnight, columns(majorRow, qRgb(255, 255, 255)));
    EXPECT_EQ(l.minor, columns(kHeight - 1, qRgb(119, 119, 119)));
    // Text pixels only inside the label boxes.
    const QFontMetrics fm(rulerFont());
    int inside = 0, outside = 0;
    for (int y = 0; y < majorRow - 1; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (image.pixel(x, y) == background.rgb())
                continue;
            bool inBox = false;
            for (const auto& [left, text] : l.labels)
                inBox |= x >= left - 1 && x < left + fm.horizontalAdvance(text) + 2;
            (inBox ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(0, outside);

    // No range: nothing painted.
    model.setEndPos(0);
    image.fill(background);
    {
        QPainter painter(&image);
        ruler.paint(&painter);
    }
    int painted = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            painted += image.pixel(x, y) != background.rgb();
    EXPECT_EQ(0, painted);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
