// The search controls on their own, without a signed-in server: the status,
// counters and signals of the shared base, the command ids, the shared and
// the manager's clearing, the result item's relative time on a fixed clock,
// and the metadata control taking in stored result pages (add, update in
// place, delete, totals by command id, newest first).
#include "dataservice_testsupport.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "settings/treemodel.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Base = QArdunSearchBaseControl;
using MetaData = ArdunAgentData::UserAddedResource::MetaData;

// Every signal of the base, counted.
struct BaseSignals {
    // The spies start counting here, so changes made to the control before this object exists are
    // not in the totals.
    explicit BaseSignals(Base* c)
        : status(c, &Base::searchStatusChanged), total(c, &Base::smartSearchTotalCountChanged),
          time(c, &Base::smartSearchQueryTimeChanged), keyword(c, &Base::smartSearchKeyWordChanged)
    {
    }
    // Zero here shows that an action left status, total, query time and keyword alone in one
    // check.
    int all() const { return status.count() + total.count() + time.count() + keyword.count(); }
    QSignalSpy status, total, time, keyword;
};

// Builds a record as a search answer delivers it. `retrive` tells the control what to do with it:
// 2 updates the row, 1 deletes it, and the values 0 and -1 used below add one. `secs` is in
// seconds, while the items hold milliseconds.
std::shared_ptr<MetaData::MetaDataObj> record(const std::string& oid, const char* type, int retrive,
                                              std::vector<std::string> channels, uint64_t secs)
{
    auto r = std::make_shared<MetaData::MetaDataObj>();
    r->oid = oid;
    r->type = type;
    // Wrapping the literal in std::string compares the characters; two plain char pointers would
    // be compared by address.
    r->zudav_name = type == std::string("BOOKMARK") ? "Bookmark" : "Generic";
    // Name and Description get different prefixes so a test can tell which one became the row's
    // content: a bookmark shows "name a", a generic record "text b".
    r->Name = "name " + oid;
    r->Description = "text " + oid;
    r->retrive = retrive;
    r->utc_time = secs;
    // With no channels the list stays empty, which is the case of a record that is counted but
    // gets no row.
    for (const std::string& c : channels) {
        auto ch = std::make_shared<MetaData::MetaDataObj::MetaDataChannelObj>();
        ch->guid = c;
        r->channel_guid_list.push_back(ch);
    }
    return r;
}

// `count` is the total the server claims and is independent of the number of records passed: one
// record may come with a count of 9.
std::shared_ptr<MetaData> page(std::vector<std::shared_ptr<MetaData::MetaDataObj>> records, int count)
{
    auto p = std::make_shared<MetaData>();
    p->metadata_list = std::move(records);
    p->count = count;
    return p;
}

// The rows' contents from top to bottom, so one comparison checks both which records are shown and
// their order. Each row must hold a QArdunMetaDataItem, as the cast result is used directly.
QStringList contents(QArdunMetaDataControl* c)
{
    QStringList out;
    for (int r = 0; r < c->metaDataModel()->rowCount(); ++r)
        out << qobject_cast<QArdunMetaDataItem*>(c->metaDataModel()->data(r).value<QObject*>())->content();
    return out;
}

// The four controls that share the clearing: after it each is empty, NotStart and back to 50 a page.
TEST(SearchBase, SharedClearingEmptiesTheControlAndRestoresThePageSize)
{
    QArdunSearchManager manager;
    const std::pair<const char*, Base*> controls[] = {{"metadata", manager.metaDataControl()},
                                                      {"bookmark", manager.bookmarkControl()},
                                                      {"plate", manager.licensePlateControl()},
                                                      {"logistics", manager.vdMetaDataControl()}};
    for (const auto& [name, c] : controls) {
        SCOPED_TRACE(name);
        // Status, keyword and command id are first moved off their initial values; otherwise the
        // checks after the clearing would pass on an untouched control.
        c->setSearchStatus(Base::Searching);
        c->setSmartSearchKeyWord(QStringLiteral("door"));
        const QByteArray id = c->createSearchCommandID();
        // ASSERT leaves the whole test on failure, so the controls later in the list are not tried
        // either. Without a stored id, the check that clearing empties it would mean nothing.
        ASSERT_EQ(id.toStdString(), c->searchCommandID().toStdString());
        c->clearSearchParam();
        EXPECT_EQ(Base::NotStart, c->searchStatus());
        EXPECT_EQ(0, c->smartSearchTotalCount());
        EXPECT_EQ(0, c->smartSearchQueryTime());
        EXPECT_TRUE(c->smartSearchKeyWord().isEmpty());
        EXPECT_TRUE(c->searchCommandID().isEmpty());
        EXPECT_EQ(50, c->pageSize());
    }
}

TEST(SearchBase, StatusTransitionsSignalOnlyOnChange)
{
    QArdunMetaDataControl c;
    BaseSignals seen(&c);
    // Already empty and NotStart: nothing changes, nothing is signalled.
    c.removeAllSearchResult();
    EXPECT_EQ(0, seen.all());
    // The steps run in order on one control, each starting from the status the previous one left:
    // "cancel" goes from Timeout to Finished and signals, the next cancel finds Finished and does
    // not. Reordering them changes the expected counts.
    struct Step {
        const char* what;
        std::function<void()> act;
        Base::SearchStatus after;
        int statusSignals;
    } steps[] = {
        {"query sent", [&] { c.setSearchStatus(Base::Searching); }, Base::Searching, 1},
        {"sent again", [&] { c.setSearchStatus(Base::Searching); }, Base::Searching, 0},
        {"guard timer", [&] { c.setSearchStatus(Base::Timeout); }, Base::Timeout, 1},
        {"cancel", [&] { c.userCancelSearch(); }, Base::Finished, 1},
        {"cancel when finished", [&] { c.userCancelSearch(); }, Base::Finished, 0},
        {"remove all", [&] { c.removeAllSearchResult(); }, Base::NotStart, 1},
        {"remove all again", [&] { c.removeAllSearchResult(); }, Base::NotStart, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Clearing the spy makes `statusSignals` the count of this step alone instead of a running
        // sum.
        seen.status.clear();
        s.act();
        EXPECT_EQ(s.after, c.searchStatus());
        EXPECT_EQ(s.statusSignals, seen.status.count());
    }
    // The keyword signals once per change.
    seen.keyword.clear();
    // Empty to "a" signals, "a" to "a" does not, "a" back to empty does: two signals from three
    // calls.
    c.setSmartSearchKeyWord(QStringLiteral("a"));
    c.setSmartSearchKeyWord(QStringLiteral("a"));
    c.setSmartSearchKeyWord(QString());
    EXPECT_EQ(2, seen.keyword.count());
}

TEST(SearchBase, CommandIdsAreFreshBracelessUuidsReplacingTheLast)
{
    // The anchors at both ends reject the braces QUuid writes by default, and the character
    // classes reject upper-case digits.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    QArdunMetaDataControl meta;
    QArdunLicensePlateControl plate;
    // Both pointers are cast to the base because a braced list in a range-for needs one common
    // element type.
    for (Base* c : {static_cast<Base*>(&meta), static_cast<Base*>(&plate)}) {
        const QString first = QString::fromUtf8(c->createSearchCommandID());
        const QString second = QString::fromUtf8(c->createSearchCommandID());
        EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
        EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
        EXPECT_NE(first, second);
        // The control remembers just the newest id. The page tests below depend on this: a page
        // stored under another id replaces the total instead of adding to it.
        EXPECT_EQ(second, c->searchCommandID());
    }
}

TEST(SearchManager, OwnsOneControlOfEachKindAndClearsAllButThePlateSearch)
{
    QArdunSearchManager manager;
    EXPECT_EQ(QArdunSearchManager::NoSearch, manager.searchType());
    // Having the manager as QObject parent ties the controls' lifetime to it: they are deleted
    // along with the manager.
    for (QObject* c : {static_cast<QObject*>(manager.metaDataControl()), static_cast<QObject*>(manager.bookmarkControl()),
                       static_cast<QObject*>(manager.faceSearchControl()),
                       static_cast<QObject*>(manager.vdMetaDataControl()),
                       static_cast<QObject*>(manager.licensePlateControl())})
        EXPECT_EQ(&manager, c->parent());
    EXPECT_FALSE(manager.metaDataControl()->bookmarkMode());
    EXPECT_TRUE(manager.bookmarkControl()->bookmarkMode());

    // The plate search gets a keyword, a running status and a result, so that a partial clearing
    // of any of the three would show.
    QArdunLicensePlateControl* plate = manager.licensePlateControl();
    plate->setSmartSearchKeyWord(QStringLiteral("ABC123"));
    plate->setSearchStatus(Base::Searching);
    plate->addMetaData("r1", "ch", "cam", "ALPR", "ABC123", 1000, "");
    QArdunMetaDataControl* meta = manager.metaDataControl();
    meta->setSmartSearchKeyWord(QStringLiteral("door"));
    meta->setSearchStatus(Base::Finished);
    meta->addMetaData("m1", "ch", "src", "GENERIC", "door", 1000, "");
    // The manager's clearing passes over the plate search, although that control's own
    // clearSearchParam() does reset it, as the first test shows.
    manager.clearSearchParam();
    EXPECT_EQ("ABC123", plate->smartSearchKeyWord().toStdString());
    EXPECT_EQ(Base::Searching, plate->searchStatus());
    EXPECT_EQ(1, plate->resultCount());
    EXPECT_TRUE(meta->smartSearchKeyWord().isEmpty());
    EXPECT_EQ(Base::NotStart, meta->searchStatus());
    EXPECT_EQ(0, meta->metaDataModel()->rowCount());

    // The type and the controls written from QML signal on change only.
    QSignalSpy type(&manager, &QArdunSearchManager::searchTypeChanged);
    // setProperty() goes through the property system as a QML write does. The type starts as
    // NoSearch, so the first write is a change and the second is not.
    manager.setProperty("searchType", int(QArdunSearchManager::Bookmark));
    manager.setProperty("searchType", int(QArdunSearchManager::Bookmark));
    EXPECT_EQ(1, type.count());
    QSignalSpy plates(&manager, &QArdunSearchManager::licensePlateControlChanged);
    // This writes back the pointer the manager already holds, so there is no change to signal.
    manager.setProperty("licensePlateControl", QVariant::fromValue<QObject*>(plate));
    EXPECT_EQ(0, plates.count());
}

// A record time `ago` seconds before a fixed present.
TEST(MetaDataItem, TimeTextOnAFixedClock)
{
    // Noon in the middle of a month keeps the cases apart: 86400 s back is noon on the 14th, hence
    // "Yesterday", and 172800 s back is noon on the 13th, still in 2026/06.
    const qint64 now = QDateTime(QDate(2026, 6, 15), QTime(12, 0, 0)).toMSecsSinceEpoch();
    // The clock is set on the class, not on one item, so it applies to the items created below
    // until it is reset. The lambda holds its own copy of `now`.
    QArdunMetaDataItem::setClock([now] { return now; });
    // The ages sit on both sides of each limit, and the division rounds down: 3599 s is 59
    // minutes, 3600 s is 1 hour, 86399 s is 23 hours. A negative age is a record from the future
    // and also reads "Just now".
    struct Case {
        qint64 ago;
        QString text;
    } cases[] = {
        {599, "Just now"},
        {600, "10mins ago"},
        {3599, "59mins ago"},
        {3600, "1hrs ago"},
        {86399, "23hrs ago"},
        {86400, "Yesterday 12:00:00"},
        {172800, "2026/06 12:00:00"},
        {-3600, "Just now"},
    };
    for (const Case& c : cases) {
        // The item takes milliseconds: an age of 600 s becomes `now` - 600000.
        QArdunMetaDataItem item("g", "ch", "src", "GENERIC", "x", now - c.ago * 1000, "", nullptr);
        EXPECT_EQ(c.text.toStdString(), item.timetext().toStdString()) << c.ago;
    }
    // A default item is the epoch's year and month.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(0).toString("yyyy/MM hh:mm:ss").toStdString(),
              QArdunMetaDataItem().timetext().toStdString());
    // An empty function takes the fixed clock away; left in place it would carry over into the
    // tests that run after this one.
    QArdunMetaDataItem::setClock({});
}

TEST(MetaDataItem, UpdateSignalsEachChangedValueOnly)
{
    QArdunMetaDataItem item("g", "ch", "src", "GENERIC", "x", 1000, "d", nullptr);
    QSignalSpy channel(&item, &QArdunMetaDataItem::channelIDChanged);
    QSignalSpy device(&item, &QArdunMetaDataItem::deviceNameChanged);
    QSignalSpy kind(&item, &QArdunMetaDataItem::deviceTypeChanged);
    QSignalSpy content(&item, &QArdunMetaDataItem::contentChanged);
    QSignalSpy time(&item, &QArdunMetaDataItem::timetextChanged);
    QSignalSpy description(&item, &QArdunMetaDataItem::descriptionChanged);
    auto total = [&] {
        return channel.count() + device.count() + kind.count() + content.count() + time.count() + description.count();
    };
    item.updateData("ch", "src", "GENERIC", "x", 1000, "d");
    EXPECT_EQ(0, total());
    // Channel, content and time differ from the stored values, the other three do not. The sum of
    // 3 below therefore also proves that device, type and description stayed silent.
    item.updateData("ch2", "src", "GENERIC", "y", 2000, "d");
    EXPECT_EQ(1, channel.count());
    EXPECT_EQ(1, content.count());
    EXPECT_EQ(1, time.count());
    EXPECT_EQ(3, total());
    // updateData() takes no guid: the identity by which the control finds an item survives an
    // update.
    EXPECT_EQ("g", item.guid().toStdString());
    // The property write follows the same rule as updateData(): "ch2" is already set, so the count
    // stays at 1.
    item.setProperty("channelID", "ch2");
    EXPECT_EQ(1, channel.count());

    QArdunMetaDataResource entry;
    EXPECT_FALSE(entry.checked());
    EXPECT_FALSE(entry.expanded());
    QSignalSpy checked(&entry, &QArdunMetaDataResource::checkedChanged);
    entry.setChecked(true);
    entry.setChecked(true);
    EXPECT_EQ(1, checked.count());
}

// Pages stored as the data service's dispatcher stores them, then taken in.
TEST(MetaDataPages, RecordsAreAddedUpdatedInPlaceAndDeleted)
{
    QArdunMetaDataControl c;
    // Pages are stored under this id. While it is the current one, their counts are added up as
    // parts of one request.
    const QString id = QString::fromUtf8(c.createSearchCommandID());
    c.setSearchStatus(Base::Searching);
    // Ascending times: shown newest first.
    c.storeMetaDataTypes(page({record("a", "BOOKMARK", -1, {"ch1"}, 100), record("b", "GENERIC", 0, {"ch1", "ch2"}, 200),
                               record("c", "GENERIC", 0, {}, 300)},
                              3),
                         id);
    // Storing a page and taking it in are separate steps; the rows, totals and status are checked
    // after this call.
    c.onNotifyMetaData();
    EXPECT_EQ(Base::Finished, c.searchStatus());
    // The total comes from the page's count and the received count from its records, so both are 3
    // although record "c" gets no row.
    EXPECT_EQ(3, c.smartSearchTotalCount());
    EXPECT_EQ(3, c.receivedCount());
    // A record without channels gives no row; one with two gives one, on the last channel.
    EXPECT_EQ(QStringList({"text b", "name a"}), contents(&c));
    EXPECT_EQ("text a", c.item("a")->description().toStdString()); // a bookmark's description
    // A generic record's description already serves as its content, so the item's own description
    // stays empty.
    EXPECT_TRUE(c.item("b")->description().isEmpty());
    EXPECT_EQ("ch2", c.item("b")->channelID().toStdString());
    // The record's 200 seconds, times 1000.
    EXPECT_EQ(200000, c.item("b")->timestamp());

    // A second server answering the same request adds its total; retrive 2
    // updates in place, 1 deletes.
    auto changed = record("a", "BOOKMARK", 2, {"ch3"}, 150);
    // A bookmark's content is its Name, so this change has to appear in the row's text.
    changed->Name = "renamed";
    c.storeMetaDataTypes(page({changed, record("b", "GENERIC", 1, {"ch2"}, 200)}, 4), id);
    c.onNotifyMetaData();
    // 3 from the first answer plus 4 from this one. Deleting "b" does not lower the total.
    EXPECT_EQ(7, c.smartSearchTotalCount());
    EXPECT_EQ(QStringList({"renamed"}), contents(&c));
    EXPECT_EQ("ch3", c.item("a")->channelID().toStdString());
    EXPECT_EQ(nullptr, c.item("b"));

    // A page of an older request replaces the total.
    c.storeMetaDataTypes(page({record("d", "GENERIC", 0, {"ch1"}, 400)}, 9), QStringLiteral("older"));
    // "older" is not the current id, so the total becomes 9, not 16. Its record is still added,
    // and at time 400 it goes above "renamed" at 150.
    c.onNotifyMetaData();
    EXPECT_EQ(9, c.smartSearchTotalCount());
    EXPECT_EQ(QStringList({"text d", "renamed"}), contents(&c));
    // A new request restarts the total from its first answer.
    const QString next = QString::fromUtf8(c.createSearchCommandID());
    // The new id makes the total start over: 2, not 9 + 2. The rows already shown stay.
    c.storeMetaDataTypes(page({record("e", "GENERIC", 0, {"ch1"}, 500)}, 2), next);
    c.onNotifyMetaData();
    EXPECT_EQ(2, c.smartSearchTotalCount());
    // An empty page finishes the search and changes nothing else.
    c.setSearchStatus(Base::Searching);
    // No page was stored since the last call, so there is nothing to take in, yet the status still
    // leaves Searching.
    c.onNotifyMetaData();
    EXPECT_EQ(Base::Finished, c.searchStatus());
    // "e", "d" and "a" are still there.
    EXPECT_EQ(3, c.metaDataModel()->rowCount());
}

TEST(MetaDataPages, PagesArrivingTogetherAreAllKept)
{
    QArdunMetaDataControl c;
    const QString id = QString::fromUtf8(c.createSearchCommandID());
    c.storeMetaDataTypes(page({record("a", "GENERIC", 0, {"ch1"}, 1)}, 1), id);
    c.storeMetaDataTypes(page({record("b", "GENERIC", 0, {"ch2"}, 2)}, 1), id);
    // One notice has to take in both waiting pages. If storing kept just the latest page, "a"
    // would be lost and the total would be 1 instead of 1 + 1.
    c.onNotifyMetaData();
    EXPECT_EQ(2, c.metaDataModel()->rowCount());
    EXPECT_EQ(2, c.smartSearchTotalCount());
}

TEST(MetaDataPages, RemovalDropsTheRowAtOnceAndALaterNoticeFindsNothing)
{
    QArdunMetaDataControl c;
    c.addMetaData("a", "ch", "Bookmark", "BOOKMARK", "x", 1, "");
    c.addMetaData("a", "ch", "Bookmark", "BOOKMARK", "y", 2, ""); // repeat: ignored
    EXPECT_EQ(1, c.metaDataModel()->rowCount());
    // The channel comes first and the record id second, the reverse of addMetaData().
    c.onBookmarkRemoved("ch", "a");
    EXPECT_EQ(0, c.metaDataModel()->rowCount());
    // The row and the lookup by id must go together; otherwise item() would still find a record
    // that is no longer shown.
    EXPECT_EQ(nullptr, c.item("a"));
    c.onBookmarkRemoved("ch", "a"); // nothing left to drop
    EXPECT_EQ(0, c.metaDataModel()->rowCount());
}

} // namespace

int main(int argc, char** argv)
{
    // The controls reach the (never signed-in) data service, which keeps its files in a private home.
    QTemporaryDir home;
    // The private home has to be in place before the application and the first control exist,
    // since the data service places its files there. `home` is declared first and so destroyed
    // last, removing the directory after `app` is gone.
    orvtest::usePrivateHome(home);
    // Qt takes its own options out of argc and argv here, and GoogleTest then reads what is left.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
