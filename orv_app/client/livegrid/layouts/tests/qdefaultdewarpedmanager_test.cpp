// The default dewarped views: the templates shipped in the source tree, the
// region tables per mount, and templates that are broken or odd.
#include "livegrid/layouts/qdefaultdewarpedmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder is found through the ORV_SOURCE_DIR environment variable, so the test run must set it
// to the source root; when it is unset the path begins at /orv_app.
QString shippedFolder()
{
    return QString::fromLocal8Bit(qgetenv("ORV_SOURCE_DIR")) + QStringLiteral("/orv_app/client/qml/viewXML/dewarpedView");
}

// One expected cell; the rows below fill it by position, so the order of these fields must not
// change without them.
struct Cell {
    int col, colSpan, row, rowSpan, viewType, region;
};

// The size is asserted first because the loop indexes the layout by the expected count. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void expectCells(const DewarpedLayoutInfo& layout, const std::vector<Cell>& want)
{
    ASSERT_EQ(layout.cells.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const DewarpedCellInfo& c = layout.cells[qsizetype(i)];
        const Cell& w = want[i];
        // The six values are compared as one array, so a wrong cell gives one failure that shows
        // all of them together with the cell's index.
        EXPECT_EQ((std::array<int, 6>{c.col, c.colSpan, c.row, c.rowSpan, c.viewType, c.regionIndex}),
                  (std::array<int, 6>{w.col, w.colSpan, w.row, w.rowSpan, w.viewType, w.region}))
            << "cell " << i;
    }
}

TEST(DefaultDewarpedViews, ShippedTemplates)
{
    QDefaultDewarpedManager manager(nullptr, shippedFolder());
    const auto one = manager.findLayout(QStringLiteral("1O3R"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->cols, 2);
    EXPECT_EQ(one->rows, 2);
    // A two by two grid: the cell at column 0, row 0 has view type 0 and region -1, and the other
    // three have view type 1 with regions 0 to 2.
    expectCells(*one, {{0, 1, 0, 1, 0, -1}, {1, 1, 0, 1, 1, 0}, {0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2}});
    const auto eight = manager.findLayout(QStringLiteral("1O8R"));
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->cols, 3);
    // Asserted, not just expected, since cells[8] is read below. One view without a dewarped
    // region plus eight with one makes nine cells, so the last has region 7.
    ASSERT_EQ(eight->cells.size(), 9);
    EXPECT_EQ(eight->cells[0].viewType, 0);
    EXPECT_EQ(eight->cells[8].regionIndex, 7);
    const auto orp = manager.findLayout(QStringLiteral("ORP"));
    ASSERT_NE(orp, nullptr);
    // The third cell starts at column 0 of row 1 and spans both columns.
    expectCells(*orp, {{0, 1, 0, 1, 0, -1}, {1, 1, 0, 1, 1, 0}, {0, 2, 1, 1, 16, 1}});
    EXPECT_EQ(manager.findLayout(QStringLiteral("1O4R")), nullptr);
}

TEST(DefaultDewarpedViews, RegionsPerMount)
{
    QDefaultDewarpedManager manager(nullptr, shippedFolder());
    // The three rows that expect a zero vector are pairs without an entry: mount 1 has region 9
    // but not 12, mount 3 has no region 0, and -1 is no region.
    const struct {
        int mount, region;
        QVector3D want;
    } cases[] = {{2, 0, {60, 70, 7}},  {2, 10, {0, 70, 7}},   {2, 11, {30, 70, 7}}, {4, 10, {180, -70, 7}},
                 {4, 4, {0, -70, 7}},  {4, 7, {-90, -70, 7}}, {1, 4, {0, -70, 7}},  {1, 0, {70, 35, 7}},
                 {1, 9, {-70, 55, 7}}, {1, 12, {0, 0, 0}},    {3, 0, {0, 0, 0}},    {2, -1, {0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(manager.regionPtz(c.mount, c.region), c.want) << c.mount << " " << c.region;
}

TEST(DefaultDewarpedViews, BrokenAndOddTemplates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when f goes out of scope, so its text is on disk before the manager is
    // built.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("a.json", R"({"Name": "odd", "Cols": 2.5, "Rows": "3", "Cell": [
        {"Col": 1, "ColSpan": 1, "Row": 0, "RowSpan": 1, "ViewType": "QUADVCAM", "RegionIndex": 4},
        7,
        {"Col": 0, "ViewType": "QUAD_VCAM"}]})");
    write("b.json", R"({"Name": "odd", "Cols": 4, "Rows": 1, "Cell": {}})"); // a later file replaces
    write("c.json", "");
    write("d.json", "{ not json");
    write("e.json", "[1, 2]");
    write("f.json.bak", R"({"Name": "backup", "Cols": 1, "Rows": 1})");
    write("g.txt", R"({"Name": "text", "Cols": 1, "Rows": 1})");
    write("h.json", R"({"Cols": 1, "Rows": 1, "Cell": [{"ViewType": "DUAL_PANORAMA"}]})");
    // The same text as a.json under a name of its own: b.json replaces the layout called "odd", so
    // the odd sizes and cells can be checked only through this one.
    write("i.json", R"({"Name": "first", "Cols": 2.5, "Rows": "3", "Cell": [
        {"Col": 1, "ColSpan": 1, "Row": 0, "RowSpan": 1, "ViewType": "QUADVCAM", "RegionIndex": 4},
        7,
        {"Col": 0, "ViewType": "QUAD_VCAM"}]})");
    QDefaultDewarpedManager manager(nullptr, dir.path());
    const auto odd = manager.findLayout(QStringLiteral("odd"));
    ASSERT_NE(odd, nullptr);
    // Four columns come from b.json; a.json's 2.5 would have given 0, as the layout "first" shows.
    EXPECT_EQ(odd->cols, 4);
    EXPECT_TRUE(odd->cells.isEmpty()) << "a Cell that is no array gives no cells";
    const auto first = manager.findLayout(QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cols, 0) << "not an integer";
    EXPECT_EQ(first->rows, 0);
    // Each array entry gives a cell, even the bare 7, which becomes all zeros. Missing fields are
    // 0 too, and the unknown name QUADVCAM falls back to view type 0 while QUAD_VCAM gives 2.
    expectCells(*first, {{1, 1, 0, 1, 0, 4}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 0}});
    EXPECT_EQ(manager.findLayout(QStringLiteral("backup")), nullptr) << "suffix must be exactly json";
    EXPECT_EQ(manager.findLayout(QStringLiteral("text")), nullptr);
    const auto unnamed = manager.findLayout(QString());
    ASSERT_NE(unnamed, nullptr) << "stored under the empty name";
    EXPECT_EQ(unnamed->cells[0].viewType, 8);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
