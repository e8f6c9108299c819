// The command-line grammar: accepted and refused argument lists, where each
// value lands, and the secrets read from standard input.
#include "ctrlio.h"
#include "ctrloptions.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Parsed
{
    int rc = 0;
    CtrlOptions options;
    QString err;
    QString inputLeft;
};

Parsed parse(const QString& line, const QString& input = QString())
{
    Parsed p;
    QString in = input, err;
    QTextStream inStream(&in), errStream(&err);
    CtrlIo::redirect(nullptr, &errStream, &inStream);
    p.rc = parseCtrlArguments(QStringList{QStringLiteral("orv_ctrl")} + QProcess::splitCommand(line), p.options);
    CtrlIo::reset();
    p.err = err;
    p.inputLeft = inStream.readAll();
    return p;
}

struct Case
{
    const char* args;
    int rc;
    std::function<void(const CtrlOptions&)> check = {};
};

void runTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Parsed p = parse(QString::fromUtf8(c.args));
        EXPECT_EQ(p.rc, c.rc);
        if (c.check && p.rc == 0)
            c.check(p.options);
    }
}

TEST(CtrlGrammar, CommandsCountedAndRoutedRegardlessOfPosition)
{
    runTable({
        {"", 0, [](const CtrlOptions& o) { EXPECT_FALSE(o.namesCommand()); }},
        {"--list --self", 0, [](const CtrlOptions& o) { EXPECT_TRUE(o.listInstances && o.querySelf); }},
        {"--self --state", -22},
        {"--screenshot-window --screenshot-active", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.screenshotKind, 2); }},
        {"--screenshot-camera --channel-id 5 --channel-id 6", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.screenshotChannelIds, QStringList({"5", "6"})); }},
        {"--channel-id 5 --screenshot-camera", -22},
        {"--channel-id 3 --ptz-action left --ptz-move", 0,
         [](const CtrlOptions& o) {
             EXPECT_EQ(o.ptzChannelId, "3");
             EXPECT_EQ(o.ptzAction, "left");
             EXPECT_EQ(o.ptzOperation, "control");
             EXPECT_TRUE(o.playbackChannelId.isEmpty());
         }},
        {"--ptz-move --channel-id 3 --ptz-action left", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.ptzChannelId, "3"); }},
        {"--channel-id 9 --export-list", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.dataChannelId, "9"); }},
        {"--export-list --channel-id 1 --channel-id 2", -22},
        {"--export-create --export-list", -22},
        {"--task-list --task-list", 0, [](const CtrlOptions& o) { EXPECT_TRUE(o.taskList); }},
        {"--self --limit 5", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.limit, "5"); }},
        {"--channel-id", -22},
        {"--Self", -22},
        {"--self --instance \"  abc  \"", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.instanceId, "abc"); }},
        {"--self --instance \"   \"", -22},
        {"--self --pid 0", -22},
        {"--self --pid 9000000000", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.pid, 9000000000LL); }},
        {"--self --port 3000000000", -22},
        {"--json --self --port 9", 0, [](const CtrlOptions& o) { EXPECT_TRUE(o.json); EXPECT_EQ(o.port, 9); }},
        {"--self --help-full", 0},
    });
}

TEST(CtrlGrammar, LoadPlaybackAndWaitChecks)
{
    runTable({
        {"--load-layout 7", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.loadId, "7_0"); EXPECT_EQ(o.loadKind, "layout"); }},
        {"--load-drop-layout \" 22 \"", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.loadId, "22_0"); }},
        {"--load-layout 22_0", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.loadId, "22_0"); }},
        {"--load-layout abc", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.loadId, "abc"); }},
        {"--load-view 7", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.loadId, "7"); }},
        {"--load-view 1 --load-camera 2", -22},
        {"--load-view 1 --load-view 2", -22},
        {"--timeout-ms 3000 --self", -22},
        {"--no-wait --self", -22},
        {"--load-emap 4 --no-wait", 0, [](const CtrlOptions& o) { EXPECT_FALSE(o.wait); EXPECT_TRUE(o.waitGiven); }},
        {"--playback-speed", -22},
        {"--speed 2", -22},
        {"--playback-speed --speed 0.5", 0, [](const CtrlOptions& o) { EXPECT_DOUBLE_EQ(o.speed, 0.5); }},
        {"--playback-speed --speed inf", -22},
        {"--playback-seek --timestamp-ms 0", -22},
        {"--playback-seek --timestamp-ms 1743296400000", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.timestampMs, 1743296400000LL); }},
        {"--playback-play --timestamp-ms 5", -22},
        {"--playback-play --playback-play", -22},
        {"--playback-time-range --start-time 2000 --end-time 2000", -22},
        {"--playback-time-range --start-time x --end-time 2000", -22},
        {"--playback-time-range --start-time 0 --end-time 2000", -22},
        {"--playback-time-range --start-time 1000 --end-time 2000", 0},
        {"--playback-play --guid g --channel-id c", -22},
        {"--playback-play --guid g", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.playbackGuid, "g"); }},
        {"--playback-play --channel-id c", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.playbackChannelId, "c"); }},
        {"--playback-play --load-view 1", -22},
    });
}

TEST(CtrlGrammar, CamerasScreenshotsAndOutputFolder)
{
    runTable({
        {"--add-camera --row 2 --col 3 --camera-id c", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.tileRow, 2); EXPECT_EQ(o.tileCol, 3); }},
        {"--add-camera --row 2 --camera-id c", -22},
        {"--add-camera --window-index 1 --camera-id c --camera-name n", -22},
        {"--add-camera --window-index 1 --row 1 --col 1 --camera-name n", 0},
        {"--add-camera --camera-id c", -22},
        {"--add-camera --row 0 --col 1 --window-index 1 --camera-id c", -22},
        {"--window-index 1 --self", -22},
        {"--camera-id c --self", -22},
        {"--output-dir shots --screenshot-window", -22},
        {"--output-dir C:\\shots\\..\\out --screenshot-active", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.outputDir, "C:/out"); }},
        {"--output-dir /tmp//a/./b/ --screenshot-window", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.outputDir, "/tmp/a/b"); }},
        {"--output-dir C:/out --self", -22},
        {"--snapshot-scope mainFrame --self", 0},
    });
}

TEST(CtrlGrammar, PtzOperationsAndTheirParameters)
{
    runTable({
        {"--ptz-goto-pos --channel-id 1 --row 640 --col 480", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.ptzX, 640); EXPECT_EQ(o.ptzY, 480); EXPECT_EQ(o.tileRow, -1); }},
        {"--ptz-goto-pos --channel-id 1 --row 0 --col 0", 0},
        {"--ptz-goto-pos --channel-id 1 --row 641 --col 480", -22},
        {"--ptz-goto-pos --channel-id 1 --row 640 --col 481", -22},
        {"--ptz-goto-pos --channel-id 1 --row -1 --col 4", -22},
        {"--ptz-goto-pos --channel-id 1 --row 4", -22},
        {"--ptz-goto-pos --channel-id 1 --row 4 --col 4 --ptz-action-type 3", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.ptzActionType, 3); }},
        {"--ptz-move --channel-id 1 --ptz-action left --ptz-action-type 3", -22},
        {"--ptz-move --channel-id 1 --ptz-action left --ptz-speed 6", -22},
        {"--ptz-move --channel-id 1 --ptz-action left --ptz-speed 0", -22},
        {"--ptz-move --channel-id 1 --ptz-action left --ptz-hold-ms -5", -22},
        {"--ptz-move --channel-id 1 --ptz-action left --ptz-hold-ms 0", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.ptzHoldMs, 0); }},
        {"--ptz-move --ptz-action left", -22},
        {"--ptz-move --channel-id 1", -22},
        {"--ptz-preset --channel-id 1 --ptz-action goto", -22},
        {"--ptz-preset --channel-id 1 --ptz-action goto --ptz-index 2 --ptz-preset-name a", -22},
        {"--ptz-preset --channel-id 1 --ptz-action goto --ptz-preset-name \"Front Door\"", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.ptzPresetName, "Front Door"); }},
        {"--ptz-preset --channel-id 1 --ptz-action goto --ptz-index 0", -22},
        {"--ptz-stop --channel-id 1 --ptz-action left", -22},
        {"--ptz-stop --channel-id 1", 0},
        {"--ptz-stop --ptz-stop --channel-id 1", -22},
        {"--ptz-action left", -22},
        {"--ptz-cruise --channel-id 1 --ptz-action start --ptz-index 1", 0},
        {"--ptz-cruise --channel-id 1 --ptz-action start --ptz-speed 1", -22},
        {"--ptz-stop --channel-id 1 --playback-play", -22},
    });
}

TEST(CtrlGrammar, InteractiveLegacyAndPasswords)
{
    runTable({
        {"--interactive --instance abc --json", 0},
        {"--interactive --timeout-ms 5", 0},
        {"--interactive --password-stdin", 0},
        {"--self -u admin -p secret", 0,
         [](const CtrlOptions& o) { EXPECT_TRUE(o.passwordInArgv); EXPECT_EQ(o.password, "secret"); }},
        {"--password-stdin --self", -22},
        {"--password-stdin", -22},
        {"-c status", 0, [](const CtrlOptions& o) { EXPECT_EQ(o.legacyCommand, "status"); }},
        {"--profile-list -c status", -22},
        {"--self -p", -22},
    });
    const Parsed interactive = parse(QStringLiteral("--interactive --self"));
    EXPECT_EQ(interactive.rc, -22);
    EXPECT_EQ(interactive.err, "[orv_ctrl] --interactive cannot be combined with query flags\n");
}

TEST(CtrlGrammar, ProfileCommandsAndSearchCategory)
{
    runTable({
        {"--profile-login --profile-guid g", 0},
        {"--profile-add --profile-name Lab", -22},
        {"--profile-add --profile-name Lab --profile-type SINGLE", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.profileType, "single"); }},
        {"--profile-update --profile-guid g --profile-is-favorite Yes", 0,
         [](const CtrlOptions& o) { EXPECT_TRUE(o.isFavoriteGiven && o.isFavorite); }},
        {"--profile-update --profile-guid g --profile-is-favorite 0", 0,
         [](const CtrlOptions& o) { EXPECT_TRUE(o.isFavoriteGiven && !o.isFavorite); }},
        {"--profile-update --profile-guid g --profile-is-favorite maybe", -22},
        {"--profile-update", -22},
        {"--profile-delete --profile-guid g", 0},
        {"--profile-list -u admin", -22},
        {"--profile-logout -p x", -22},
        {"--profile-two-step-auth --two-step-mode ANSWER --two-step-value 123", 0,
         [](const CtrlOptions& o) { EXPECT_FALSE(o.twoStepModeCode); EXPECT_EQ(o.twoStepValue, "123"); }},
        {"--two-step-mode otp", -22},
        {"--profile-two-step-auth --two-step-value \"   \"", -22},
        {"--profile-two-step-auth", -22},
        {"--profile-logout --two-step-value 1", -22},
        {"--self --two-step-value 1", -22},
        {"--self --profile-guid g", -22},
        {"--self --profile-pin-code 12", -22},
        {"--self --profile-pin-code-stdin", 0},
        {"--search-metadata --start-time 1 --end-time 2", -22},
        {"--search-metadata --start-time 1 --end-time 2 --category System", 0,
         [](const CtrlOptions& o) { EXPECT_EQ(o.category, "system"); }},
        {"--search-metadata --category surveillance --event-type motion", -22},
        {"--search-face --category system", -22},
    });
    const Parsed bare = parse(QStringLiteral("--profile-login"));
    EXPECT_EQ(bare.rc, -22);
    EXPECT_EQ(bare.err, "[orv_ctrl] --profile-login requires --profile-guid <guid>\n");
    const Parsed withUser = parse(QStringLiteral("--profile-login --profile-guid g -u admin"));
    EXPECT_EQ(withUser.rc, -22);
    EXPECT_TRUE(withUser.err.startsWith("[orv_ctrl] --profile-login uses only --profile-guid;"));
}

TEST(CtrlGrammar, SecretsFromStandardInput)
{
    Parsed p = parse(QStringLiteral("--profile-two-step-auth --two-step-value-stdin"), QStringLiteral(" 123 \r\nrest\n"));
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.options.twoStepValue, " 123 ") << "inner and outer blanks stay, the CR goes";
    EXPECT_EQ(p.inputLeft, "rest\n") << "exactly one line is read";

    EXPECT_EQ(parse(QStringLiteral("--profile-two-step-auth --two-step-value-stdin"), QString()).rc, -22);
    EXPECT_EQ(parse(QStringLiteral("--profile-two-step-auth --two-step-value-stdin"), QStringLiteral("   \n")).rc, -22);

    // A secret given twice is refused before anything is read.
    p = parse(QStringLiteral("--profile-two-step-auth --two-step-value 5 --two-step-value-stdin"), QStringLiteral("9\n"));
    EXPECT_EQ(p.rc, -22);
    EXPECT_EQ(p.inputLeft, "9\n");

    p = parse(QStringLiteral("--profile-update --profile-guid g --profile-pin-code-stdin"), QStringLiteral("4321\n"));
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.options.pinCode, "4321");
    p = parse(QStringLiteral("--profile-login --profile-guid g --profile-pin-code-stdin"), QStringLiteral("4321\n"));
    EXPECT_EQ(p.rc, 0);
    EXPECT_TRUE(p.options.pinCode.isEmpty());
    EXPECT_EQ(p.inputLeft, "4321\n");
    // A refusal in an earlier check reads nothing.
    p = parse(QStringLiteral("--profile-update --profile-pin-code-stdin --load-view 1"), QStringLiteral("4321\n"));
    EXPECT_EQ(p.rc, -22);
    EXPECT_EQ(p.inputLeft, "4321\n");
}

TEST(CtrlGrammar, JsonFlagRecordedOnlyBeforeTheBadArgument)
{
    EXPECT_FALSE(parse(QStringLiteral("--bogus --json")).options.json);
    EXPECT_TRUE(parse(QStringLiteral("--json --bogus")).options.json);
}

TEST(CtrlGrammar, NormalizeLayoutId)
{
    EXPECT_EQ(normalizeLayoutId(" 7 "), "7_0");
    EXPECT_EQ(normalizeLayoutId("22_0"), "22_0");
    EXPECT_EQ(normalizeLayoutId("4_1"), "4_1");
    EXPECT_EQ(normalizeLayoutId("x7"), "x7");
    EXPECT_EQ(normalizeLayoutId(""), "");
}

} // namespace
