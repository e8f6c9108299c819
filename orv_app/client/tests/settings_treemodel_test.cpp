// TreeModel under QAbstractItemModelTester: guarded object rows, insertions,
// removals, moves, columns and the expanded flags.
#include "settings/treemodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {
// The tester's reports, but for its wish that the display role converts to a
// text: this model's display role is the row's object, for QML delegates.
QStringList g_testerFailures;
// Messages that are not tester failures are dropped, so ordinary warnings do not show in this
// program's output.
void collectTesterFailures(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("FAIL!")) && !message.contains(QLatin1String("canConvert<QString>")))
        g_testerFailures << message;
}

struct Fixture {
    Fixture() { g_testerFailures.clear(); }
    // Google Test's fatal assertions return from the function and cannot be used in a destructor,
    // hence EXPECT.
    ~Fixture() { EXPECT_TRUE(g_testerFailures.isEmpty()) << g_testerFailures.join('\n').toStdString(); }
    TreeModel model{{QStringLiteral("Name")}, nullptr};
    // Warning mode reports through Qt's message system instead of aborting, so failures are
    // noticed only because main installs the collecting handler. Being declared after the model,
    // the tester is destroyed before it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
    // The fixture owns the objects, not the model, so a test can destroy one while its row
    // remains. Growing the vector does not move the objects, so pointers returned by add() stay
    // valid.
    std::vector<std::unique_ptr<QObject>> objects;

    QObject* add(const QString& name, const QModelIndex& parent = {})
    {
        objects.push_back(std::make_unique<QObject>());
        objects.back()->setObjectName(name);
        // The current row count is the position just past the last row, so this appends.
        EXPECT_TRUE(model.insertRow(model.rowCount(parent), QVariant::fromValue(objects.back().get()), parent));
        return objects.back().get();
    }
    // A row without a live object gives a null pointer and reads as "-". So does a row holding a
    // plain text.
    QString nameAt(int row, const QModelIndex& parent = {}) const
    {
        QObject* o = model.data(model.index(row, 0, parent), Qt::DisplayRole).value<QObject*>();
        return o ? o->objectName() : QStringLiteral("-");
    }
    // Lists the direct rows of one parent only; children need a call with their own parent.
    QString names(const QModelIndex& parent = {}) const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << nameAt(r, parent);
        return out.join(QLatin1Char(','));
    }
};
} // namespace

TEST(TreeModel, RowsOutliveTheirObjectsAndReadInvalid)
{
    Fixture f;
    QObject* a = f.add(QStringLiteral("a"));
    f.add(QStringLiteral("b"));
    ASSERT_TRUE(f.model.insertRow(2, QStringLiteral("text")));
    // Only the owning pointer is emptied; the model gets no call and must notice the destruction
    // itself.
    f.objects.front().reset(); // "a" is gone; its row stays
    EXPECT_EQ(f.model.rowCount(), 3);
    EXPECT_FALSE(f.model.data(f.model.index(0, 0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(f.model.itemAt(0).isValid());
    // A row of a destroyed object never matches a live one.
    EXPECT_FALSE(f.model.removeRowByData(QVariant::fromValue(a)));
    // Plain values are untouched by any object's fate.
    EXPECT_EQ(f.model.data(f.model.index(2, 0), Qt::EditRole).toString(), QStringLiteral("text"));
    // A live object stored again reads normally.
    QObject c;
    c.setObjectName(QStringLiteral("c"));
    EXPECT_TRUE(f.model.setData(f.model.index(0, 0), QVariant::fromValue(&c)));
    EXPECT_EQ(f.nameAt(0), QStringLiteral("c"));
    // Only the edit role, the default used above, can be written. The display role is for reading
    // and is refused even with a valid value.
    EXPECT_FALSE(f.model.setData(f.model.index(0, 0), QVariant::fromValue(&c), Qt::DisplayRole));
    EXPECT_TRUE(f.model.removeRowByData(QVariant::fromValue(&c)));
    EXPECT_EQ(f.model.rowCount(), 2);
    // The invokable read of a row that does not exist gives the root's value.
    EXPECT_EQ(f.model.data(42).toString(), QStringLiteral("Name"));
    EXPECT_EQ(f.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // Row 0 exists, so here it is the unsupported role that gives the invalid value.
    EXPECT_FALSE(f.model.data(0, Qt::UserRole).isValid());
    EXPECT_TRUE(f.model.roleNames().value(Qt::DisplayRole) == "display");
}

TEST(TreeModel, InsertAndRemoveGuardsAndRootCount)
{
    Fixture f;
    QSignalSpy rootCount(&f.model, &TreeModel::rootRowCountChanged);
    QSignalSpy reset(&f.model, &TreeModel::aboutToReset);
    f.model.removeAllRows(); // nothing to remove: no signal
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(rootCount.count(), 0);

    f.add(QStringLiteral("a"));
    f.add(QStringLiteral("b"));
    EXPECT_EQ(rootCount.count(), 2);
    // This index is good while only children are added below it. Rows inserted above it later
    // shift the row, so aNow is fetched again after those changes.
    const QModelIndex a = f.model.index(0, 0);
    f.add(QStringLiteral("a1"), a);
    f.add(QStringLiteral("a2"), a);
    EXPECT_EQ(rootCount.count(), 2); // children do not count
    EXPECT_EQ(f.names(a), QStringLiteral("a1,a2"));
    EXPECT_EQ(f.model.parent(f.model.index(1, 0, a)), a);
    EXPECT_EQ(f.model.rootRowCount(), 2);

    // The cases build on each other. With two rows, positions 0 to 2 are valid, so -1 and 3 are
    // refused; appending one row gives three, and two more at the front give five.
    const struct {
        int position, rows;
        bool ok;
    } cases[] = {{-1, 1, false}, {3, 1, false}, {2, 1, true}, {0, 2, true}};
    for (const auto& c : cases)
        EXPECT_EQ(f.model.insertRows(c.position, c.rows), c.ok) << c.position;
    EXPECT_FALSE(f.model.insertRow(9, QStringLiteral("x")));
    EXPECT_EQ(f.model.rowCount(), 5);
    // Rows 4 and 5 are asked for but the last row is 4. The request is refused whole rather than
    // cut to what exists.
    EXPECT_FALSE(f.model.removeRows(4, 2));
    // Takes away the two empty rows just inserted at the front, which brings "a" back to row 0.
    EXPECT_TRUE(f.model.removeRows(0, 2));
    const QModelIndex aNow = f.model.index(0, 0);
    EXPECT_EQ(f.nameAt(0), QStringLiteral("a"));
    // Top-level insertions and removals have already raised the count, so the child removal is
    // measured against this value.
    const int before = int(rootCount.count());
    EXPECT_TRUE(f.model.removeRows(0, 1, aNow));
    EXPECT_EQ(f.names(aNow), QStringLiteral("a2"));
    EXPECT_EQ(rootCount.count(), before);

    f.model.removeAllRows();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(f.model.rowCount(), 0);

    // A root without columns takes no rows; the last column gone takes every row.
    TreeModel bare;
    EXPECT_FALSE(bare.insertRow(0, QStringLiteral("x")));
    Fixture g;
    g.add(QStringLiteral("a"));
    g.add(QStringLiteral("b"));
    // The new columns go in at 1 and 2, behind the objects held in column 0.
    EXPECT_TRUE(g.model.insertColumns(1, 2));
    EXPECT_EQ(g.model.columnCount(), 3);
    EXPECT_EQ(g.nameAt(1), QStringLiteral("b")); // column 0 keeps its objects
    // Columns 2 and 3 are asked for but only 0 to 2 exist, so nothing is removed.
    EXPECT_FALSE(g.model.removeColumns(2, 2));
    EXPECT_TRUE(g.model.removeColumns(0, 3));
    EXPECT_EQ(g.model.rowCount(), 0);
}

TEST(TreeModel, MovesLandBeforeTheTargetRow)
{
    // The target is a row number from before the move. Moving 2 to 5 puts r2 before r5, so it ends
    // at row 4; with the after flag it ends at row 5. Moving 2 to 3 without the flag means "before
    // r3", where r2 already stands, so it returns false and stays silent.
    const struct {
        int src, dst;
        bool after, ok, signal;
        const char* order;
    } cases[] = {
        {2, 3, false, false, false, "r0,r1,r2,r3,r4,r5"}, // onto itself
        {2, 2, false, false, false, "r0,r1,r2,r3,r4,r5"}, {2, 5, false, true, true, "r0,r1,r3,r4,r2,r5"},
        {2, 5, true, true, true, "r0,r1,r3,r4,r5,r2"},    {4, 0, false, true, true, "r4,r0,r1,r2,r3,r5"},
        {1, 9, false, false, true, "r0,r1,r2,r3,r4,r5"}, // out of range: announced, nothing moves
    };
    for (const auto& c : cases) {
        Fixture f;
        for (int i = 0; i < 6; ++i)
            f.add(QStringLiteral("r%1").arg(i));
        // Attached once the rows exist, so that only the move can be counted.
        QSignalSpy order(&f.model, &TreeModel::orderChanged);
        EXPECT_EQ(f.model.moveRow({}, c.src, {}, c.dst, c.after), c.ok) << c.src << "->" << c.dst;
        EXPECT_EQ(order.count(), c.signal ? 1 : 0) << c.src << "->" << c.dst;
        EXPECT_EQ(f.names(), QString::fromLatin1(c.order)) << c.src << "->" << c.dst;
    }
    // Between parents, and never into the moved row's own subtree.
    Fixture f;
    f.add(QStringLiteral("a"));
    f.add(QStringLiteral("b"));
    f.add(QStringLiteral("a1"), f.model.index(0, 0));
    EXPECT_TRUE(f.model.moveRow({}, 1, f.model.index(0, 0), 0));
    EXPECT_EQ(f.names(f.model.index(0, 0)), QStringLiteral("b,a1"));
    // Taken after the move, because "b" went in front and pushed "a1" from row 0 to row 1.
    const QModelIndex a1 = f.model.index(1, 0, f.model.index(0, 0));
    // Putting "a" below its own child would form a loop cut off from the root. The checks that
    // follow show that the refusal left both levels as they were.
    EXPECT_FALSE(f.model.moveRow({}, 0, a1, 0));
    EXPECT_EQ(f.names(), QStringLiteral("a"));
    EXPECT_EQ(f.model.rowCount(f.model.index(0, 0)), 2);
}

TEST(TreeModel, ExpandedFlagsBelongToTheirRows)
{
    Fixture f;
    f.add(QStringLiteral("a"));
    f.add(QStringLiteral("b"));
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // The number is a row at the top level, so this marks "b".
    f.model.setExpanded(true, 1);
    EXPECT_TRUE(f.model.isExpanded(1));
    EXPECT_FALSE(f.model.isExpanded(0));
    EXPECT_FALSE(f.model.isExpanded(-1));
    f.model.setExpanded(true, -1); // the root's own flag
    EXPECT_TRUE(f.model.isExpanded(-1));
    // Changing a flag sends no dataChanged, so code showing the expanded state cannot rely on that
    // signal to refresh.
    EXPECT_EQ(changed.count(), 0);
    // The flag moves with its row.
    EXPECT_TRUE(f.model.moveRow({}, 1, {}, 0));
    EXPECT_TRUE(f.model.isExpanded(0));
    EXPECT_FALSE(f.model.isExpanded(1));
    EXPECT_TRUE(f.model.flags(f.model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(f.model.flags({}), Qt::NoItemFlags);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must be in place before the first fixture, or the tester's reports would go to the default
    // output and no test would fail from them.
    qInstallMessageHandler(collectTesterFailures);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
