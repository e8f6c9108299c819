// Layout cells and views: record to object to record for every cell kind
// (raw keys kept, cuts at whole characters), the drop and event rules, the
// view's repeated cells, edit backup and recovery, and temporary views.
#include <QRectF>
#include <QSignalSpy>
#include <QVariant>
#include <gtest/gtest.h>

#include "serverobjects/qardunview.h"
#include "serverobjects/viewordering.h"
#include "serverobjects_testsupport.h"

using Cell = QArdunLayoutCell;

namespace {

// Fills the channel, fov and stream fields whatever the type, so that a test can tell the kinds
// that save a channel from those that drop it. With no guid argument the record's guid is the
// empty string.
ArdunCellObjPtr cellRecord(int type, int col, int row, int colSpan = 1, int rowSpan = 1, const char* guid = "")
{
    auto r = std::make_shared<ArdunCellObj>();
    r->cell_type = type;
    r->col = col;
    r->row = row;
    r->col_span = colSpan;
    r->row_span = rowSpan;
    r->guid = guid;
    r->channel_guid = "CH0001";
    r->fov = 90;
    r->auto_stream = true;
    r->showMetaDataOSD = true;
    return r;
}

} // namespace

// Each kind goes record, cell, clone, record. Saving the clone rather than the first cell means
// that a field lost in either createCell or clone shows up in the final checks.
TEST(LayoutCell, RecordRoundTripPerKind)
{
    // recordType is what the record holds, cellType what the created object reports, and savedType
    // what is written back. They differ for a number no class handles: 20 becomes a plain
    // QArdunLayoutCell of type Unknown and is saved as 0, not as 20.
    struct Case {
        int recordType;
        int cellType;
        int savedType;
        const char* className;
    };
    const Case cases[] = {
        {1, Cell::Normal, 1, "QArdunCameraCell"},
        {2, Cell::ROI, 2, "QArdunROICell"},
        {3, Cell::EMap, 3, "QArdunEMapCell"},
        {4, Cell::Fisheye, 4, "QArdunFisheyeCell"},
        {5, Cell::VendorFisheye, 5, "QArdunVendorFisheyeCell"},
        {6, Cell::DZ, 6, "QArdunDZCell"},
        {7, Cell::HideOriginalFisheye, 7, "QArdunHideOriginalFisheyeCell"},
        {8, Cell::WebBrowser, 8, "QArdunWebBrowserCell"},
        {20, Cell::Unknown, 0, "QArdunLayoutCell"},
    };
    for (const Case& c : cases) {
        auto r = cellRecord(c.recordType, 1, 2, 3, 4, "G1");
        // The raw text holds an empty action_icons while the separate field below holds one icon.
        // Both must come back unchanged, so saving may neither rebuild the raw text from the field
        // nor overwrite the field from the raw text.
        r->versatile_prop_raw = R"({"future_key":[1,2],"action_icons":[]})";
        r->action_icons = R"([{"name":"door"}])";
        r->x = 0.25;
        r->w = 0.5;
        r->parent_guid = "P1";
        r->parent_cell_guid = "P2";
        r->emap_guid = "E1";
        r->url = "https://cam.example/";
        r->zoomFactor = 1.5;
        r->dewarp_method = 3;
        // Slot 2 rather than slot 0 shows that list positions are kept. The three numbers are
        // exact in binary floating point, so passing through float and back allows an exact
        // comparison later.
        r->ptz_list[2] = {10.5, -20.25, 2.0};
        // The null parent leaves the caller as owner of the cell, hence the unique_ptr. The clone
        // below is held the same way.
        std::unique_ptr<Cell> cell(QArdunView::createCell(r.get(), nullptr));
        ASSERT_TRUE(cell);
        // createCell returns the base type, so the class name comes from the meta-object of the
        // real object.
        EXPECT_STREQ(cell->metaObject()->className(), c.className);
        EXPECT_EQ(cell->property("type").toInt(), c.cellType);
        std::unique_ptr<Cell> copy(cell->clone());
        EXPECT_STREQ(copy->metaObject()->className(), c.className);
        EXPECT_EQ(copy->guid(), "G1");
        auto saved = copy->toCellObj();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->cell_type, c.savedType) << c.className;
        EXPECT_EQ(saved->guid, "G1");
        EXPECT_EQ(saved->col_span, 3);
        EXPECT_EQ(saved->row_span, 4);
        EXPECT_EQ(saved->versatile_prop_raw, r->versatile_prop_raw); // keys unknown here survive
        EXPECT_EQ(saved->action_icons, r->action_icons);
        // Record types 1, 2 and 4 to 7 show a camera and keep the channel. For 3, 8 and 20 the
        // CH0001 that cellRecord put in must be gone after saving.
        const bool camera = c.recordType == 1 || c.recordType == 2 || (c.recordType >= 4 && c.recordType <= 7);
        EXPECT_EQ(saved->channel_guid, camera ? "CH0001" : "") << c.className;
        if (c.recordType == 2) {
            EXPECT_EQ(saved->parent_guid, "P1");
        }
        if (c.recordType == 2 || c.recordType == 6) {
            EXPECT_EQ(saved->w, 0.5);
        }
        if (c.recordType == 4 || c.recordType == 5) {
            EXPECT_EQ(saved->parent_cell_guid, "P2");
            EXPECT_EQ(saved->ptz_list[2].tilt, -20.25); // through floats and back
        }
        if (c.recordType == 5) {
            EXPECT_EQ(saved->dewarp_method, 3);
        }
        if (c.recordType == 3) {
            EXPECT_EQ(saved->emap_guid, "E1");
        }
        if (c.recordType == 8) {
            EXPECT_EQ(saved->url, "https://cam.example/");
            EXPECT_EQ(saved->zoomFactor, 1.5);
        }
    }
}

TEST(LayoutCell, SavingRules)
{
    // The reported type of an ROI cell follows its width: -1 turns it into Event and 0 turns it
    // back. The saved type stays 2 in the Event state, so the width is what tells the two apart.
    QArdunROICell roi;
    roi.setW(-1);
    EXPECT_EQ(roi.cellType(), Cell::Event);
    EXPECT_EQ(roi.toCellObj()->cell_type, 2);
    roi.setW(0);
    EXPECT_EQ(roi.cellType(), Cell::ROI);

    QArdunCameraCell camera;
    // The chosen index is remembered while automatic selection is on, but 0 is saved in its place.
    // Turning automatic selection off brings the 2 back without setting it again.
    camera.setStreamIndex(2);
    EXPECT_EQ(camera.toCellObj()->stream_idx, 0); // automatic stream
    camera.setAutoStreamEnabled(false);
    EXPECT_EQ(camera.toCellObj()->stream_idx, 2);

    // A drop cell has no record until it has a target, so callers must expect a null result. With
    // only an emap it saves as type 3; once a channel is set too, the channel wins and it saves as
    // type 1.
    QArdunDropTempCell drop;
    EXPECT_FALSE(drop.toCellObj());
    drop.setEmapId("E1");
    EXPECT_EQ(drop.toCellObj()->cell_type, 3);
    drop.setChannelID("CH1");
    EXPECT_EQ(drop.toCellObj()->cell_type, 1);

    // Defaults of a new web cell differ from those of an empty record.
    QArdunWebBrowserCell web;
    EXPECT_FLOAT_EQ(web.zoomFactor(), 1.0f);
    EXPECT_TRUE(web.mute());
    // The record's zoomFactor and mute are left untouched, and createCell copies them as they are
    // instead of keeping the 1.0 and true of a new cell.
    auto empty = cellRecord(8, 0, 0);
    std::unique_ptr<Cell> fromRecord(QArdunView::createCell(empty.get(), nullptr));
    EXPECT_EQ(fromRecord->property("zoomFactor").toFloat(), 0.0f);
    EXPECT_FALSE(fromRecord->property("mute").toBool());
}

TEST(LayoutCell, TextsCutAtWholeCharacters)
{
    QArdunWebBrowserCell web;
    web.setUrl(QString(600, QLatin1Char('a')));
    EXPECT_EQ(web.toCellObj()->url.size(), 511u);
    // 'é' is two bytes: 255 of them fill 510 bytes, one more would split.
    web.setCustomizeTitle(QString(300, QChar(0xE9)));
    const std::string title = web.toCellObj()->customizeTitle;
    EXPECT_EQ(title.size(), 510u);
    EXPECT_EQ(QString::fromStdString(title), QString(255, QChar(0xE9)));
    // A short non-ASCII title survives a save and a reload.
    web.setCustomizeTitle(QStringLiteral("Entrée 北门"));
    auto saved = web.toCellObj();
    std::unique_ptr<Cell> back(QArdunView::createCell(saved.get(), nullptr));
    EXPECT_EQ(back->property("customizeTitle").toString(), QStringLiteral("Entrée 北门"));

    // Each row is text, width, expected bytes. At most width - 1 bytes are kept, so 40 letters in
    // width 40 give 39. For the mixed text a 13th three-byte character would need 41 bytes, so it
    // stops at 38. In width 8 a second four-byte emoji would need 8, one more than the 7 allowed,
    // so one remains.
    const std::tuple<QString, size_t, size_t> cuts[] = {
        {QString(39, QLatin1Char('x')), 40, 39},
        {QString(40, QLatin1Char('x')), 40, 39},
        {QStringLiteral("ab") + QString(20, QChar(0x5317)), 40, 38}, // 2 + 12 * 3 bytes
        {QString::fromUcs4(U"\U0001F600\U0001F600"), 8, 4},
    };
    for (const auto& [text, width, bytes] : cuts)
        EXPECT_EQ(Cell::fitText(text, width).size(), bytes) << text.toStdString();
}

TEST(LayoutCell, ChangeSignalsAndItemLoad)
{
    // The column starts at 0, so setting 0 is no change and sends nothing. The first 3 sends the
    // one signal counted, and repeating it sends none.
    QArdunCameraCell cell;
    QSignalSpy col(&cell, &Cell::colChanged);
    cell.setCol(0);
    cell.setCol(3);
    cell.setCol(3);
    EXPECT_EQ(col.count(), 1);
    // QObject::setProperty returns true only for a declared property, so this also proves that fov
    // is known to the meta-object system.
    EXPECT_TRUE(cell.setProperty("fov", 90.0));
    EXPECT_EQ(cell.fov(), 90.0);

    // A bare QObject stands for the item: undeclared names become dynamic properties, which
    // loadFromItem finds by name. The item's key is cameraSource, while the cell's getter is
    // spelled cameraSoruce.
    QObject item;
    item.setProperty("channelID", "CH9");
    item.setProperty("streamId", 1);
    item.setProperty("cameraSource", 2);
    item.setProperty("autoSelectStreamEnabled", false);
    item.setProperty("cropRect", QRectF(0.1, 0.2, 0.3, 0.4));
    item.setProperty("parentCellGUID", "P9");
    QArdunROICell roi;
    roi.loadFromItem(&item);
    EXPECT_EQ(roi.channelID(), "CH9");
    EXPECT_EQ(roi.cameraSoruce(), 2);
    EXPECT_FALSE(roi.autoStreamEnabled());
    EXPECT_FALSE(roi.showMetaDataOSD()); // missing on the item: false
    // The crop rectangle is spread over the cell's own fields; its height, the fourth number,
    // arrives as h.
    EXPECT_DOUBLE_EQ(roi.h(), 0.4);
    EXPECT_EQ(roi.parentCellId(), "P9");
}

namespace {

// A covers columns 0 and 1 of rows 0 and 1. B lies wholly within it and is dropped. C covers the
// same area but survives because of its type 7. D starts where B does but spans columns 1 and 2,
// so it sticks out of A and stays. The null entry must be skipped, which leaves A, C, D.
ArdunViewObj viewRecord()
{
    ArdunViewObj v;
    v.guid = "V1";
    v.name = "Lobby";
    v.rows = 2;
    v.cols = 2;
    v.create_time = "2026-12-01T10:00:00Z";
    v.create_user = "alice";
    v.raw_json = R"({"guid":"V1","custom":true})";
    v.cell_list = {cellRecord(1, 0, 0, 2, 2, "A"), cellRecord(1, 1, 1, 1, 1, "B") /* inside A */,
                   cellRecord(7, 0, 0, 2, 2, "C") /* hide-original: kept */,
                   cellRecord(1, 1, 1, 2, 1, "D") /* overlaps */, nullptr};
    return v;
}

// Keeps the order of the list, so comparing the result checks the order of the cells as well as
// which ones are present.
QStringList guids(const QList<Cell*>& cells)
{
    QStringList out;
    for (const Cell* c : cells)
        out << c->guid();
    return out;
}

} // namespace

TEST(View, RecordCellsAndBack)
{
    sotest::ScriptedHost host;
    const ArdunViewObj record = viewRecord();
    QArdunView view(&record, nullptr);
    EXPECT_EQ(guids(view.cells()), QStringList({"A", "C", "D"}));
    EXPECT_EQ(view.createUser(), "alice");
    EXPECT_EQ(view.createTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    // All three remaining cells show the same channel, and it is listed once.
    EXPECT_EQ(view.getChannelIDList(), QStringList({"CH0001"}));
    auto saved = view.toViewObj();
    EXPECT_EQ(saved->raw_json, record.raw_json);
    // The cells dropped on loading do not return on saving, although the raw text is written back
    // unchanged.
    EXPECT_EQ(saved->cell_list.size(), 3u);
    EXPECT_EQ(saved->name, "Lobby");

    QArdunView fresh;
    EXPECT_EQ(fresh.viewID().size(), 32);
    // Together with the length check this asks for a generated id of 32 characters without
    // lower-case letters.
    EXPECT_EQ(fresh.viewID(), fresh.viewID().toUpper());
    EXPECT_EQ(fresh.createUser(), "admin");
    EXPECT_EQ(fresh.createTime().toSecsSinceEpoch(), 0);
    EXPECT_TRUE(fresh.isExpand());
    EXPECT_EQ(fresh.parentGUIDBackup(), "NONE");
}

TEST(View, BackupRecoverAndServerUpdate)
{
    // Declared before the view, so it is destroyed after it. It also records each recovery as view
    // id, parent before and parent restored, which is checked below.
    sotest::ScriptedHost host;
    const ArdunViewObj record = viewRecord();
    QArdunView view(&record, nullptr);
    view.setParentGUID("F1");
    // The backup is taken with two rows and parent F1. If the second call below replaced it,
    // recovery would bring back four rows, the extra cell and parent F2.
    view.backupLayoutData();
    view.setRows(4);
    view.addCell(1, 1, 3, 1, new QArdunCameraCell);
    view.setParentGUID("F2");
    view.backupLayoutData(); // keeps the first backup
    EXPECT_EQ(view.backupRows(), 2);
    view.recoverLayoutData();
    EXPECT_EQ(guids(view.cells()), QStringList({"A", "C", "D"}));
    EXPECT_EQ(view.rows(), 2);
    EXPECT_EQ(view.parentGUID(), "F1");
    EXPECT_EQ(view.parentGUIDBackup(), "NONE");
    EXPECT_EQ(host.recoveries, QStringList({"V1 F2 F1"}));
    // Recovered cells must be children of the view, since Qt deletes children together with their
    // parent.
    for (const Cell* c : view.cells())
        EXPECT_EQ(c->parent(), &view);

    // The recovery above cleared the backup, so this call takes a new one. The call with true
    // still leaves three cells, not six: a backup replaces its cells and does not add to them.
    view.backupLayoutData();
    view.backupLayoutData(true);
    EXPECT_EQ(view.backupCells().size(), 3);

    // A server change drops unsaved edits and the backup.
    view.setModified(true);
    // The spies are attached after setModified(true), so the single modifiedChanged counted is the
    // reset to false made by the update.
    QSignalSpy updated(&view, &QArdunView::updated), modified(&view, &QArdunView::modifiedChanged);
    ArdunViewObj next = record;
    next.cell_list = {cellRecord(1, 0, 0, 1, 1, "N")};
    view.updateFromViewObj(&next);
    EXPECT_EQ(guids(view.cells()), QStringList({"N"}));
    EXPECT_TRUE(view.backupCells().isEmpty());
    EXPECT_FALSE(view.modified());
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(modified.count(), 1);

    // Recovering without a backup empties the view.
    QArdunView bare;
    bare.setParentGUID("F");
    // Recovery does not check for a backup first: rows ends at -1 and the parent F is replaced by
    // NONE.
    bare.recoverLayoutData();
    EXPECT_TRUE(bare.cells().isEmpty());
    EXPECT_EQ(bare.rows(), -1);
    EXPECT_EQ(bare.parentGUID(), "NONE");
}

TEST(View, TemporaryViewKeepsParentLinks)
{
    sotest::ScriptedHost host;
    ArdunViewObj record;
    record.guid = "V1";
    // K names its parent through parent_cell_guid and O through parent_guid; both are read back as
    // parentCellId. P is in the view, MISSING is not.
    auto parent = cellRecord(7, 0, 0, 2, 2, "P");
    auto child = cellRecord(4, 0, 0, 1, 1, "K");
    child->parent_cell_guid = "P";
    auto orphan = cellRecord(2, 1, 1, 1, 1, "O");
    orphan->parent_guid = "MISSING";
    record.cell_list = {parent, child, orphan};
    QArdunView view(&record, nullptr);
    ASSERT_EQ(view.cells().size(), 3);
    std::unique_ptr<QArdunView> temp(view.createTempView(nullptr, "Temp"));
    ASSERT_EQ(temp->cells().size(), 3);
    const auto& cells = temp->cells();
    EXPECT_EQ(temp->viewName(), "Temp");
    EXPECT_NE(temp->viewID(), view.viewID());
    EXPECT_NE(cells[0]->guid(), "P");
    // The copies get new guids, so a link must be rewritten to the new guid of the copied parent.
    // A link whose parent is not in the view becomes empty instead of keeping the old guid.
    EXPECT_EQ(cells[1]->property("parentCellId").toString(), cells[0]->guid());
    EXPECT_EQ(cells[2]->property("parentCellId").toString(), "");
    for (const Cell* c : cells)
        EXPECT_EQ(c->parent(), temp.get());
}

TEST(View, OrderingAndUniqueNames)
{
    sotest::ScriptedHost host;
    std::vector<std::unique_ptr<QArdunView>> views;
    // A QMap iterates in key order, so rows that compare equal can fall back to ID1, ID2, ID3. The
    // table holds plain pointers; the vector above owns the views, and their addresses stay put
    // when it grows.
    QMap<QString, QArdunView*> table;
    const std::tuple<const char*, const char*, int> rows[] = {{"ID1", "b", 30}, {"ID2", "A", 10}, {"ID3", "a", 20}};
    for (const auto& [id, name, minutes] : rows) {
        ArdunViewObj r;
        r.guid = id;
        r.name = name;
        r.modify_time = QDateTime(QDate(2026, 1, 1), QTime(0, minutes), Qt::UTC).toString(Qt::ISODate).toStdString();
        // The record ends with this pass of the loop, while the names are read later, so the view
        // has to hold its own copies.
        views.push_back(std::make_unique<QArdunView>(&r, nullptr));
        table.insert(id, views.back().get());
    }
    auto names = [&](int mode) {
        QStringList out;
        for (const QArdunView* v : orderViews(table, mode))
            out << v->viewName();
        return out.join(',');
    };
    // Ascending minutes (10, 20, 30) and ascending names without regard to case both give A, a, b
    // with these rows. Mode 1 gives newest first, at 30, 20, 10.
    EXPECT_EQ(names(0), "A,a,b");
    EXPECT_EQ(names(1), "b,a,A");
    EXPECT_EQ(names(2), "b,A,a"); // A and a equal: view-id order
    EXPECT_EQ(names(3), "A,a,b");
    EXPECT_EQ(names(7), "b,A,a");

    views[0]->setViewName("Lobby");
    // The number counts up until a name is free: Lobby is taken, so (1), and once that is taken
    // too, (2). Unlike the ordering, this comparison heeds case, so after the rename to lobby the
    // plain name is free again.
    EXPECT_EQ(makeUniqueViewName("Lobby", table), "Lobby (1)");
    views[1]->setViewName("Lobby (1)");
    EXPECT_EQ(makeUniqueViewName("Lobby", table), "Lobby (2)");
    views[0]->setViewName("lobby");
    EXPECT_EQ(makeUniqueViewName("Lobby", table), "Lobby");
}

int main(int argc, char** argv)
{
    // Created before the tests and alive until they have all run. The core application is enough,
    // as no QML is loaded here.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
