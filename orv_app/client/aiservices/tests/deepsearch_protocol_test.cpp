// The deep-search job protocol without a server: job ids, error codes, the
// job status, result pages merged into a buffer, the retry rule, and the job
// records on a real SQLite file (the 24-hour prune on an injected clock,
// unparsable text, a closed database).
#include "aiservices/deepsearchprotocol.h"
#include "appstate/globaldata.h"
#include "appstate/localdatabase.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up
// only as default values in the checks that follow.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The rows hold nothing but an id, so another key found on them later, such as __part, was put
// there by the code under test.
QJsonArray rowsWithIds(std::initializer_list<const char*> ids)
{
    QJsonArray out;
    for (const char* id : ids)
        out.append(QJsonObject{{"id", id}});
    return out;
}

// A row without an id gives an empty string and is not skipped, so positions in the list match
// positions in the rows.
QStringList ids(const QJsonArray& rows)
{
    QStringList out;
    for (const QJsonValue& v : rows)
        out << v.toObject().value("id").toString();
    return out;
}

TEST(DeepSearchProtocol, JobIdsFollowTheirFormExactly)
{
    // The rows fix both ends of the length: 7 hex digits fail and 8 pass, 32 pass and 33 fail.
    // Upper case fails in the prefix and in the digits. The trailing newline has its own row
    // because "$" in a regular expression also matches just before a final newline, so a pattern
    // anchored that way would let it through.
    const struct {
        QString id;
        bool valid;
    } rows[] = {
        {"j-0123abcd", true},
        {"j-0123ABCD", false},
        {"j-0123abc", false},
        {"J-0123abcd", false},
        {"j-0123abcd ", false},
        {"j-0123abcd\n", false},
        {" j-0123abcd", false},
        {"j-" + QString(32, 'f'), true},
        {"j-" + QString(33, 'f'), false},
        {"j-0123abcg", false},
        {"", false},
        {"j-", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.valid, isValidDeepSearchJobId(r.id)) << r.id.toStdString();
}

TEST(DeepSearchProtocol, ErrorCodesAreUnsigned32BitFromStringsAndNumbers)
{
    // 3221490720 is 0xC0040C20, which is above the signed 32-bit maximum of 2147483647, so the
    // code cannot pass through an int. Strings are read as decimal only, fractions are cut off
    // (7.9 gives 7), and values outside the range wrap: 4294967296 + 5 keeps 5, and "-1" becomes
    // 0xFFFFFFFF. Other types read as 0 and raise no error.
    const struct {
        QJsonValue value;
        quint32 code;
    } rows[] = {
        {QJsonValue("3221490720"), 0xC0040C20u},
        {QJsonValue(3221490720.0), 0xC0040C20u},
        {QJsonValue("0xC0040C20"), 0u},
        {QJsonValue("c0040c20"), 0u},
        {QJsonValue("0"), 0u},
        {QJsonValue(0), 0u},
        {QJsonValue(7.9), 7u},
        {QJsonValue("-1"), 0xFFFFFFFFu},
        {QJsonValue(4294967296.0 + 5), 5u}, // low 32 bits
        {QJsonValue("busy"), 0u},
        {QJsonValue(true), 0u},
        {QJsonValue(QJsonValue::Null), 0u},
        {QJsonValue(QJsonValue::Undefined), 0u},
        {QJsonValue(QJsonObject{{"code", 1}}), 0u},
    };
    // The value is wrapped in an array because a QJsonDocument holds only an object or an array at
    // its top level.
    for (const auto& r : rows)
        EXPECT_EQ(r.code, readAiErrorCode(r.value)) << QJsonDocument(QJsonArray{r.value}).toJson().toStdString();
}

TEST(DeepSearchProtocol, StatusKeysReadWithTheirDefaults)
{
    const DeepSearchJobStatus empty = parseDeepSearchJobStatus({});
    EXPECT_TRUE(empty.status.isEmpty());
    EXPECT_EQ(1, empty.nextPart);
    EXPECT_EQ(0, empty.activePart);
    EXPECT_FALSE(empty.hasScannedFrom || empty.hasScannedUntil || empty.hasStartTime || empty.hasEndTime);

    // The fractions check truncation: 12345.9 results read as 12345, and the end time loses its
    // .7. The times are milliseconds and need 64 bits. scanned_from and scanned_until have
    // separate flags, so a null in one leaves the other usable.
    const DeepSearchJobStatus s = parseDeepSearchJobStatus(
        obj(R"({"status":"running","progress":42.5,"result_count":12345.9,"truncated":true,"sealed_parts":2,
                "active_part":3,"next_part":3,"job_error":{"error_code":"3221490721","message":"slow"},
                "start_time":1700000000000,"end_time":1700003600000.7,"scanned_from":null,
                "scanned_until":1700003600000,"scan_direction":"backward"})"));
    EXPECT_EQ("running", s.status.toStdString());
    EXPECT_DOUBLE_EQ(42.5, s.progress);
    EXPECT_EQ(12345, s.resultCount);
    EXPECT_TRUE(s.truncated);
    EXPECT_EQ(2, s.sealedParts);
    EXPECT_EQ(3, s.activePart);
    EXPECT_EQ(3, s.nextPart);
    EXPECT_EQ(0xC0040C21u, s.errorCode);
    EXPECT_EQ("slow", s.errorMessage.toStdString());
    EXPECT_TRUE(s.hasStartTime && s.hasEndTime);
    EXPECT_EQ(1700003600000, s.endTime);
    EXPECT_FALSE(s.hasScannedFrom) << "a null scanned_from is no scanned start";
    EXPECT_TRUE(s.hasScannedUntil);
    EXPECT_EQ("backward", s.scanDirection.toStdString());

    // Keys of another type read their defaults; an empty job_error is not read.
    const DeepSearchJobStatus odd =
        parseDeepSearchJobStatus(obj(R"({"status":5,"progress":"50","next_part":"4","job_error":{}})"));
    // Plain figures are not converted from text: "50" leaves progress at 0 and "4" leaves the next
    // part at 1. Only error codes are accepted as strings too.
    EXPECT_TRUE(odd.status.isEmpty());
    EXPECT_EQ(0, odd.progress);
    EXPECT_EQ(1, odd.nextPart);
    EXPECT_EQ(0u, odd.errorCode);
}

TEST(DeepSearchProtocol, OnlyNonEmptyTextOtherThanRunningIsTerminal)
{
    // There is no list of known end states and the comparison is case-sensitive, so "RUNNING"
    // counts as ended. The empty text has to stay non-terminal, because it is what the parser
    // returns when the status is missing or is not a string.
    EXPECT_FALSE(isDeepSearchStatusTerminal("running"));
    EXPECT_FALSE(isDeepSearchStatusTerminal(""));
    EXPECT_TRUE(isDeepSearchStatusTerminal("RUNNING"));
    EXPECT_TRUE(isDeepSearchStatusTerminal("done"));
    EXPECT_TRUE(isDeepSearchStatusTerminal("cancelled"));
}

TEST(DeepSearchProtocol, LargePagesAreTaggedWithOnePartPer5000Rows)
{
    QJsonArray results;
    // 12000 rows make two full parts and a short one of 2000, so both part boundaries lie inside a
    // single page.
    for (int i = 0; i < 12000; ++i)
        results.append(QJsonObject{{"id", QString::number(i)}});
    DeepSearchResultBuffer b;
    const QJsonArray fresh = parseDeepSearchResultPage(b, QJsonObject{{"results", results}, {"from_part", 3}});
    ASSERT_EQ(12000, fresh.size());
    // The tag is from_part plus the row's index divided by 5000, rounded down: row 4999 gives 3 +
    // 0, row 5000 gives 3 + 1 and row 11999 gives 3 + 2.
    for (const auto& [index, part] : {std::pair{0, 3}, {4999, 3}, {5000, 4}, {9999, 4}, {10000, 5}, {11999, 5}})
        EXPECT_EQ(part, b.rows.at(index).toObject().value("__part").toInt()) << index;
    EXPECT_EQ(3, b.nextPart) << "next_part defaults to the page's from_part";
    EXPECT_EQ(0, b.activePart);
}

TEST(DeepSearchProtocol, TheActivePartIsReplacedAndRowsAreHandedOutOnce)
{
    DeepSearchResultBuffer b;
    // Part 1 sealed (a, b); part 2 still being written (c).
    EXPECT_EQ(2, parseDeepSearchResultPage(b, QJsonObject{{"results", rowsWithIds({"a", "b"})}, {"next_part", 2}}).size());
    EXPECT_EQ(QStringList{"c"},
              ids(parseDeepSearchResultPage(b, QJsonObject{{"results", rowsWithIds({"c"})},
                                                           {"from_part", 2},
                                                           {"active_part", 2},
                                                           {"next_part", 2}})));
    // The buffer keeps the active part between pages. That is how the next page knows that the
    // rows tagged 2 are provisional and must be replaced.
    EXPECT_EQ(2, b.activePart);
    EXPECT_EQ(2, b.nextPart);
    // Part 2 again, now sealed with d.
    const QJsonArray fresh = parseDeepSearchResultPage(
        b, QJsonObject{{"results", rowsWithIds({"c", "d"})}, {"from_part", 2}, {"active_part", 0}, {"next_part", 3}});
    // c is on this page as well, but the earlier page already handed it out. Replacing a part must
    // not make its rows look new to the caller.
    EXPECT_EQ(QStringList{"d"}, ids(fresh));
    EXPECT_EQ((QStringList{"a", "b", "c", "d"}), ids(b.rows)) << "c was removed and added again, once";
    EXPECT_EQ(2, b.rows.at(2).toObject().value("__part").toInt());
    EXPECT_EQ(3, b.nextPart);
    EXPECT_EQ(0, b.activePart);
}

TEST(DeepSearchProtocol, RepeatedAndMissingIdsKeepTheFirstRow)
{
    DeepSearchResultBuffer b;
    // Five rows go in and three stay: the second x repeats an id, and the two rows without an id
    // share the empty one, so only the first of them is kept.
    QJsonArray results = rowsWithIds({"x", "y", "x"});
    results.append(QJsonObject{{"n", 1}});
    results.append(QJsonObject{{"n", 2}}); // no id: the same empty id
    const QJsonArray fresh = parseDeepSearchResultPage(b, QJsonObject{{"results", results}});
    EXPECT_EQ((QStringList{"x", "y", ""}), ids(fresh));
    EXPECT_EQ(1, fresh.at(2).toObject().value("n").toInt());
    EXPECT_EQ(3, b.rows.size());
    // A later page repeating them hands out nothing.
    EXPECT_TRUE(parseDeepSearchResultPage(b, QJsonObject{{"results", rowsWithIds({"y", "x"})}}).isEmpty());
}

TEST(DeepSearchProtocol, RetryVerdicts)
{
    // The back-off delay is 2000 ms doubled for each attempt already made: 2000, 4000, 8000, and
    // then no further retry at 3 attempts. Code 0 and 0xC0040C21 follow it, 0xC0040C23 gets one
    // retry after 500 ms, and the other codes listed get none.
    const struct {
        quint32 code;
        int attempts;
        DeepSearchRetry::Kind kind;
        int delay;
    } rows[] = {
        {0, 0, DeepSearchRetry::Backoff, 2000},
        {0, 1, DeepSearchRetry::Backoff, 4000},
        {0, 2, DeepSearchRetry::Backoff, 8000},
        {0, 3, DeepSearchRetry::None, 0},
        {0xC0040C21u, 0, DeepSearchRetry::Backoff, 2000},
        {0xC0040C21u, 2, DeepSearchRetry::Backoff, 8000},
        {0xC0040C21u, 3, DeepSearchRetry::None, 0},
        {0xC0040C23u, 0, DeepSearchRetry::Quick, 500},
        {0xC0040C23u, 1, DeepSearchRetry::None, 0},
        {0xC0040C20u, 0, DeepSearchRetry::None, 0},
        {7, 0, DeepSearchRetry::None, 0},
    };
    for (const auto& r : rows) {
        const DeepSearchRetry v = deepSearchRetryVerdict(r.code, r.attempts);
        EXPECT_EQ(r.kind, v.kind) << std::hex << r.code << " attempt " << r.attempts;
        // The delay is compared only where a retry is expected, so the 0 in the None rows is a
        // filler and not a checked value.
        if (r.kind != DeepSearchRetry::None) {
            EXPECT_EQ(r.delay, v.delayMs) << std::hex << r.code << " attempt " << r.attempts;
        }
    }
}

// ---- records on the program's local database ----

class DeepSearchRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed instant lets the tests compare the stored "ts" values literally.
        m_now = 1'800'000'000'000;
        // The lambda reads m_now at each call, so a test moves time forward just by adding to
        // m_now.
        setDeepSearchClock([this] { return m_now; });
        // The tests share one database, so records left by the previous test are cleared here.
        saveDeepSearchJobRecords({});
    }
    // The clock holds a pointer to this fixture, which is destroyed after the test, so it has to
    // be taken out here.
    void TearDown() override { setDeepSearchClock({}); }
    // Reads the saved text directly, past the pruning done on load, so a test can tell what is
    // stored from what a load returns.
    QString stored() const
    {
        return GlobalData::instance()->readKeyValue("experimentFeatures", "deepSearchJobRecords");
    }
    qint64 m_now = 0;
};

TEST_F(DeepSearchRecords, RecordAndForget)
{
    recordDeepSearchJob("ch1", "iva.sub.a.b", "j-00000001");
    recordDeepSearchJob("ch2", "iva.sub.a.c", "j-00000002");
    recordDeepSearchJob("ch1", "iva.sub.a.b", "j-00000001"); // twice: both go
    // The keys appear in alphabetical order because QJsonObject keeps them sorted, not in the
    // order they were set.
    EXPECT_EQ(R"([{"ch":"ch1","job":"j-00000001","subj":"iva.sub.a.b","ts":1800000000000},)"
              R"({"ch":"ch2","job":"j-00000002","subj":"iva.sub.a.c","ts":1800000000000},)"
              R"({"ch":"ch1","job":"j-00000001","subj":"iva.sub.a.b","ts":1800000000000}])",
              stored().toStdString());
    forgetDeepSearchJob("j-00000001");
    const QJsonArray left = loadDeepSearchJobRecords();
    ASSERT_EQ(1, left.size());
    EXPECT_EQ("j-00000002", left[0]["job"].toString().toStdString());
    forgetDeepSearchJob("j-ffffffff"); // unknown: nothing changes
    EXPECT_EQ(1, loadDeepSearchJobRecords().size());
}

TEST_F(DeepSearchRecords, RecordsOlderThan24HoursAreDroppedAtTheNextLoad)
{
    recordDeepSearchJob("ch", "s", "j-0000000a");
    m_now += 1;
    recordDeepSearchJob("ch", "s", "j-0000000b");
    m_now += 86'400'000 - 1; // a: 24 h and 0 ms; b: 1 ms less
    EXPECT_EQ(2, loadDeepSearchJobRecords().size()) << "exactly 24 hours stays";
    // a is now 24 hours and 1 ms old, while b is exactly 24 hours old and therefore stays.
    m_now += 1;
    const QJsonArray left = loadDeepSearchJobRecords();
    ASSERT_EQ(1, left.size()) << "24 hours and 1 ms is dropped";
    EXPECT_EQ("j-0000000b", left[0]["job"].toString().toStdString());
    EXPECT_TRUE(stored().contains("j-0000000a")) << "loading writes nothing back";
    // No record has this id, so the only change there is to save is the pruning itself.
    forgetDeepSearchJob("j-ffffffff");
    EXPECT_FALSE(stored().contains("j-0000000a")) << "the pruning is saved with a change";
}

TEST_F(DeepSearchRecords, UnparsableTextReadsEmptyAndIsOverwritten)
{
    // Broken text, an object and a bare number: only an array is accepted as a list of records.
    for (const char* text : {"{oops", R"({"ch":"x"})", "42"}) {
        GlobalData::instance()->writeKeyValueBound("experimentFeatures", "deepSearchJobRecords", text);
        EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty()) << text;
    }
    // The last bad text, "42", is still stored at this point, so recording has to replace it and
    // not append to it.
    recordDeepSearchJob("ch", "s", "j-0000000c");
    EXPECT_EQ(1, loadDeepSearchJobRecords().size());
}

TEST_F(DeepSearchRecords, AClosedDatabaseReadsEmptyAndLosesWrites)
{
    recordDeepSearchJob("ch", "s", "j-0000000d");
    const QString name = QString::fromLatin1(LocalDatabase::kConnectionName);
    // The false keeps the lookup from opening the connection. The temporary handle is gone at the
    // end of the statement, which removeDatabase needs, since a connection must not be removed
    // while a handle to it exists.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty());
    recordDeepSearchJob("ch", "s", "j-0000000e"); // lost, no crash
    forgetDeepSearchJob("j-0000000d");            // lost too
    // Opens the same file again. Finding only d shows that neither the new record nor the
    // forgetting reached the disk while the database was closed.
    ASSERT_TRUE(GlobalData::instance()->createLocalDatabase());
    const QJsonArray back = loadDeepSearchJobRecords();
    ASSERT_EQ(1, back.size());
    EXPECT_EQ("j-0000000d", back[0]["job"].toString().toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    // Lives until main returns, so the directory outlasts the tests and is deleted after them.
    QTemporaryDir home;
    // The home and XDG directories are redirected before the application object and the database
    // exist, so that paths derived from them lead into the temporary directory and not into the
    // user's own data.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    QGuiApplication app(argc, argv);
    // Qt builds its per-application data paths from these two names, so they are set before the
    // database is created.
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    // 2 tells a failed set-up apart from failed tests, for which RUN_ALL_TESTS returns 1.
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    return RUN_ALL_TESTS();
}
