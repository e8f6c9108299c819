// The face-profile target model under Qt's model tester: its roles, the
// operator's selection rules (refused while locked, for unknown, locked and
// ineligible rows), the counts and the signals each change emits.
#include "aiservices/qfaceprofiletargetmodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Phase = QFaceProfileTargetModel::Phase;

// Loads small lists of store rows into one model and checks what each change does to its counts,
// row data and signals. The fixture attaches Qt's model tester before the first rows go in, so
// that load and later changes run under it. Signal numbers count from the moment a spy is made, so
// the tests bring the model to its starting state first and create the spies after. The row
// builder derives its texts from the id, which lets a test expect "p-init" for "init", and gives
// an error text to ineligible rows alone.
FaceProfileTargetRow row(const char* id, bool eligible, bool selected, bool locked = false, int phase = 1)
{
    FaceProfileTargetRow r;
    r.storeId = QString::fromLatin1(id);
    r.label = QStringLiteral("Store ") + r.storeId;
    r.channelId = QStringLiteral("ch-") + r.storeId;
    r.subject = QStringLiteral("face.") + r.storeId;
    r.eligible = eligible;
    r.selected = selected;
    r.locked = locked;
    r.profileId = QStringLiteral("p-") + r.storeId;
    r.groupId = QStringLiteral("g-") + r.storeId;
    r.phase = phase;
    r.errorText = eligible ? QString() : QStringLiteral("no");
    return r;
}

// The initiating store, one more chosen, one not chosen, one that cannot
// take part.
QList<FaceProfileTargetRow> fourRows()
{
    return {row("init", true, true, true), row("b", true, true), row("c", true, false), row("off", false, false)};
}

class TargetModel : public ::testing::Test {
protected:
    // The tester watches the still empty model first, so the reset in setRows is checked too. In
    // Fatal mode the first broken model rule ends the program instead of failing one test.
    void SetUp() override
    {
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(fourRows());
    }
    QFaceProfileTargetModel model;
    // Declared after the model, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TargetModel, RolesFrom257To267WithTheirNamesAndTypes)
{
    const QHash<int, QByteArray> names = model.roleNames();
    // The order is part of the check: entry i belongs to role 257 + i, so "storeId" is 257 and
    // "retryable" 267. A role inserted in the middle shifts those after it and fails here.
    const QList<QByteArray> expected = {"storeId", "label",     "channelId", "subject",   "eligible", "selected",
                                        "locked",  "profileId", "phase",     "errorText", "retryable"};
    ASSERT_EQ(names.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names.value(257 + i), expected.at(i)) << 257 + i;
    // The rows carry a group id, but the model must not offer it as a role.
    EXPECT_FALSE(names.values().contains("groupId"));

    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, 257).toString(), "init");
    EXPECT_EQ(model.data(first, 264).toString(), "p-init");
    EXPECT_EQ(model.data(first, 261).typeId(), QMetaType::Bool);
    EXPECT_EQ(model.data(first, 265).typeId(), QMetaType::Int);
    // 256 and 268 lie just outside the role range on either side and must give an invalid
    // QVariant.
    EXPECT_FALSE(model.data(first, 256).isValid());
    EXPECT_FALSE(model.data(first, 268).isValid());
    // With four rows the last index is 3, so index(4) is invalid and must yield no data.
    EXPECT_FALSE(model.data(model.index(4), 257).isValid());
    // A flat list has no children: a valid parent must report 0 rows, or views would take the
    // model for a tree.
    EXPECT_EQ(model.rowCount(first), 0);
    EXPECT_EQ(model.rowIndexOf("off"), 3);
    EXPECT_EQ(model.rowIndexOf("OFF"), -1);
}

TEST_F(TargetModel, SelectionChangesFollowTheRules)
{
    struct Case {
        const char* name;
        std::function<void(QFaceProfileTargetModel&)> act;
        bool locked;
        // fourRows() starts with two chosen stores, "init" and "b", so 2 means that nothing
        // changed.
        int selectedAfter;
        int countsSignals;
        // Both bulk actions change a single row here, "c" for select all and "b" for unselect all,
        // hence one signal.
        int dataSignals;
    } cases[] = {
        {"select an unchosen store", [](auto& m) { m.setSelected("c", true); }, false, 3, 1, 1},
        {"unselect a chosen store", [](auto& m) { m.setSelected("b", false); }, false, 1, 1, 1},
        {"unselect the initiating store", [](auto& m) { m.setSelected("init", false); }, false, 2, 0, 0},
        {"select an ineligible store", [](auto& m) { m.setSelected("off", true); }, false, 2, 0, 0},
        {"an unknown store", [](auto& m) { m.setSelected("zz", true); }, false, 2, 0, 0},
        {"the value it has", [](auto& m) { m.setSelected("b", true); }, false, 2, 0, 0},
        {"select all", [](auto& m) { m.selectAll(); }, false, 3, 1, 1},
        {"unselect all keeps the initiating store", [](auto& m) { m.unselectAll(); }, false, 1, 1, 1},
        {"locked: select", [](auto& m) { m.setSelected("c", true); }, true, 2, 0, 0},
        {"locked: select all", [](auto& m) { m.selectAll(); }, true, 2, 0, 0},
        {"locked: unselect all", [](auto& m) { m.unselectAll(); }, true, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading and locking come before the spies, so their own signals are not counted for
        // the case.
        model.setRows(fourRows());
        model.setSelectionLocked(c.locked);
        QSignalSpy counts(&model, &QFaceProfileTargetModel::countsChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        c.act(model);
        EXPECT_EQ(model.selectedCount(), c.selectedAfter);
        EXPECT_EQ(counts.count(), c.countsSignals);
        EXPECT_EQ(data.count(), c.dataSignals);
        for (const QList<QVariant>& args : data)
            EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{QFaceProfileTargetModel::SelectedRole});
        // The last case ends locked; without this the selectAll() calls after the loop would be
        // refused.
        model.setSelectionLocked(false);
    }

    // Select all when every eligible row is chosen emits nothing.
    model.setRows(fourRows());
    // This first call chooses "c"; the spy is made after it, so just the second call is measured.
    model.selectAll();
    QSignalSpy counts(&model, &QFaceProfileTargetModel::countsChanged);
    model.selectAll();
    EXPECT_EQ(counts.count(), 0);
}

TEST_F(TargetModel, CountsByPhaseAndSelection)
{
    auto selectedIneligible = row("x", false, true);
    // Running counts Pending, Preparing and Applying whether selected or not: "a", "b" and "c"
    // make 3 although "b" is not chosen. Selected are "a", "c", "d" and "f".
    model.setRows({row("a", true, true, true, Phase::Pending), row("b", true, false, false, Phase::Preparing),
                   row("c", true, true, false, Phase::Applying), row("d", true, true, false, Phase::Discovering),
                   row("e", true, false, false, Phase::Succeeded), row("f", true, true, false, Phase::Failed),
                   selectedIneligible});
    EXPECT_EQ(model.count(), 7);
    EXPECT_EQ(model.eligibleCount(), 6);
    EXPECT_EQ(model.selectedCount(), 4); // "x" is selected but cannot take part
    EXPECT_EQ(model.runningCount(), 3);  // not the discovering row
    EXPECT_EQ(model.succeededCount(), 1);
    EXPECT_EQ(model.failedCount(), 1);
}

TEST_F(TargetModel, ControllerChangesSignalWholeRowsAndResets)
{
    QSignalSpy counts(&model, &QFaceProfileTargetModel::countsChanged);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy locks(&model, &QFaceProfileTargetModel::selectionLockedChanged);

    // An unknown id returns false and signals nothing.
    EXPECT_FALSE(model.updateRow("zz", [](FaceProfileTargetRow& r) { r.phase = Phase::Failed; }));
    EXPECT_EQ(data.count(), 0);
    EXPECT_TRUE(model.updateRow("c", [](FaceProfileTargetRow& r) { r.phase = Phase::Failed; }));
    ASSERT_EQ(data.count(), 1);
    // An empty role list is Qt's way to say that any role of the row may have changed.
    EXPECT_TRUE(data.at(0).at(2).value<QList<int>>().isEmpty());
    EXPECT_EQ(data.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(model.failedCount(), 1);

    model.setSelectionLocked(true);
    // Setting the value it already has must not signal again.
    model.setSelectionLocked(true);
    EXPECT_EQ(locks.count(), 1);

    // The lock is still on here: it holds back selection changes, while clear() and setRows() go
    // through. The spies keep running totals, so each step adds one to the numbers before it.
    model.clear();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(counts.count(), 2);
    model.clear(); // already empty: nothing signalled
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(counts.count(), 2);
    model.setRows(fourRows());
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(counts.count(), 3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
