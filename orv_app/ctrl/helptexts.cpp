#include "helptexts.h"

#include "ctrlio.h"

namespace {

constexpr int kDescriptionColumn = 29;
constexpr int kRemarkColumn = 36;

class HelpText
{
public:
    void line(const QString& text = QString()) { m_lines << text; }
    // A two-column line: indent + entry, padded to column, then the description.
    void entry(int indent, const QString& name, const QString& description = QString(),
               int column = kDescriptionColumn)
    {
        QString head = QString(indent, QLatin1Char(' ')) + name;
        if (description.isEmpty()) {
            m_lines << head;
            return;
        }
        head = head.size() < column ? head.leftJustified(column) : head + QLatin1Char(' ');
        m_lines << head + description;
    }
    // A continuation of the description above, in the description column.
    void more(const QString& text, int extra = 0, int column = kDescriptionColumn)
    {
        m_lines << QString(column + extra, QLatin1Char(' ')) + text;
    }
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};

QString t(const char* text)
{
    return QString::fromLatin1(text);
}

void commands(HelpText& h)
{
    h.line(t("Commands:"));
    h.entry(2, t("--help-full"), t("show full help with ASCII layout maps"));
    h.entry(2, t("--list"), t("list running client instances"));
    for (const char* q : {"self", "state", "log", "screenshot-window", "screenshot-active", "screenshot-camera"}) {
        QString path = t(q);
        path.replace(QLatin1String("screenshot-"), QLatin1String("screenshot/"));
        h.entry(2, t("--") + t(q), t("query /automation/v1/") + path);
    }
    h.entry(2, t("--snapshot-scope <name>"), t("scope for --screenshot-window"));
    h.entry(2, t("--list-windows"), t("list visible tiles"));
    h.entry(2, t("--list-cameras"), t("list available cameras"));
    h.entry(2, t("--list-views"), t("list view IDs for --load-view"));
    h.entry(2, t("--list-emaps"), t("list emap IDs for --load-emap"));
    h.entry(2, t("--activate-guid <guid>"), t("activate tile by guid"));
    h.entry(2, t("--activate-channel-id <id>"), t("activate tile by channel ID"));
    h.entry(2, t("--add-camera"), t("assign camera to target window"));
    const std::pair<const char*, const char*> playback[] = {
        {"play", "play"},  {"pause", "pause"}, {"live", "live"}, {"seek", "seek"}, {"speed", "speed"},
        {"next-frame", "next frame"}, {"prev-frame", "previous frame"}};
    for (const auto& [option, word] : playback)
        h.entry(2, t("--playback-") + t(option), t("playback action: ") + t(word));
    h.entry(2, t("--playback-time-range"), t("playback action: list recorded intervals in a window"));
    h.more(t("window required via the shared --start-time/--end-time"));
    h.more(t("(Unix ms, both required, end later; no default window)"));
    const std::pair<const char*, const char*> rest[] = {
        {"--ptz-move", "continuous PTZ move on a channel"},
        {"--ptz-stop", "stop current PTZ movement"},
        {"--ptz-preset", "preset operation (goto/set/del)"},
        {"--ptz-goto-pos", "aim the camera at a point of its video frame"},
        {"--ptz-cruise", "cruise operation (start/stop)"},
        {"--export-create", "create client-side export task"},
        {"--export-create-server", "create server-side export task"},
        {"--export-list", "list active export tasks"},
        {"--export-cancel", "cancel an export task"},
        {"--bookmark-add", "add a bookmark"},
        {"--bookmark-remove", "remove a bookmark"},
        {"--bookmark-query", "query bookmarks by time range"},
        {"--search-metadata", "search metadata/events"},
        {"--search-face", "search by face"},
        {"--search-face-profiles", "list cached face profile names"},
        {"--search-face-by-photo", "search face by photo file"},
        {"--search-license-plate", "search license plates"},
        {"--search-bookmark", "search bookmarks"},
        {"--search-next-page", "retrieve next page of search results"},
        {"--task-list", "list background tasks"},
        {"--task-status", "query task status by ID"},
        {"--task-cancel", "cancel a background task"},
        {"--task-unfinished-count", "get count of unfinished tasks"},
        {"--profile-login", "profile login (requires --profile-guid; stored-credential profile only)"},
        {"--profile-logout", "logout current profile"},
        {"--profile-reconnect", "reconnect using existing profile context"},
        {"--profile-two-step-auth", "second-factor verification"},
        {"--profile-list", "list available profiles"},
        {"--profile-current", "show current profile context"},
        {"--profile-add", "add a profile"},
        {"--profile-update", "update a profile"},
        {"--profile-delete", "delete a profile"},
        {"--profile-guid <guid>", "profile identifier for profile commands"},
        {"--profile-name <name>", "profile display name for add/update"},
        {"--profile-type <single|center|local-multi>", "profile type for add/update"},
        {"--profile-member-guid <guid>", "profile member for multi-member login"},
        {"--profile-is-favorite <true|false>", "set favorite flag on update"},
        {"--profile-pin-code <pin>", "optional profile pin code for add/update (legacy/insecure argv)"},
        {"--profile-pin-code-stdin", "read profile pin code from stdin (preferred)"},
        {"--profile-target-ip <ip>", "expected active target IP for profile commands"},
        {"--profile-target-guid <guid>", "expected active profile GUID for commands"},
        {"--load-view <id>", "load view by viewId"},
        {"--load-camera <id>", "load camera by channelId"},
    };
    for (const auto& [option, description] : rest)
        h.entry(2, t(option), t(description));
    h.entry(2, t("--load-layout <id>"), t("load layout by <type>_<page> (e.g. 4_0)"));
    h.more(t("shorthand <type> is allowed (e.g. 7 => 7_0)"));
    h.more(t("available types:"));
    for (const char* numbers : {"0(1), 1(2), 2(2), 3(3), 4(3), 5(3), 6(3),", "7(4), 8(6), 9(6), 10(6), 11(6), 12(6), 13(6),",
                                "14(8), 15(8), 16(8), 17(8), 18(8),", "19(9), 20(10), 21(12),",
                                "22(16), 23(20), 24(25), 25(30), 26(36),", "27(42), 28(49), 29(56), 30(64), 31(81)"})
        h.more(t(numbers), 2);
    h.more(t("grid size (rows x cols):"));
    for (const char* sizes : {"0=1x1, 7=2x2, 22=4x4, 23=4x5, 24=5x5,", "25=5x6, 26=6x6, 27=6x7, 28=7x7, 29=7x8,",
                              "30=8x8, 31=9x9"})
        h.more(t(sizes), 2);
    h.more(t("type 1~21 are non-uniform split layouts"));
    h.entry(2, t("--load-drop-layout <id>"), t("load layout with empty cells (no auto-fill)"));
    h.more(t("shorthand <type> is allowed (e.g. 7 => 7_0)"));
    h.more(t("supports same type list as --load-layout"));
    h.entry(2, t("--load-emap <id>"), t("load emap by emapId"));
}

void commandParameters(HelpText& h)
{
    h.line(t("Command Parameters:"));
    h.entry(2, t("screenshot-window:"));
    h.entry(4, t("--snapshot-scope <name>"), t("optional: window|mainFrame|leftPanel|rightPanel|timelinePanel|topPanel"));
    h.entry(2, t("screenshot-camera:"));
    h.entry(4, t("--channel-id <id>"), t("repeatable camera selector"));
    h.entry(2, t("add-camera:"));
    h.entry(4, t("target (required):"), t("--window-index <n> OR --row <r> --col <c>"));
    h.entry(4, t("camera (required):"), t("--camera-id <id> OR --camera-name <name>"));
    h.entry(2, t("playback-seek:"));
    h.entry(4, t("--timestamp-ms <ms>"), t("required seek timestamp (>0)"));
    h.entry(2, t("playback-speed:"));
    h.entry(4, t("--speed <value>"), t("required speed value, 0.1 to 32, e.g. 0.5,1,2,4"));
    h.more(t("snapped to a 0.1 step; out of range returns INVALID_SPEED"));
    h.entry(2, t("playback target (optional):"));
    h.entry(4, t("--guid <id> OR --channel-id <id>"));
    h.entry(2, t("ptz commands:"));
    h.entry(4, t("--channel-id <id>"), t("required for all PTZ ops"));
    h.entry(4, t("--ptz-action <value>"), t("required for move/preset/cruise"));
    h.entry(6, t("move:"), t("up, down, left, right, upleft, upright,"));
    h.more(t("downleft, downright, zoomin, zoomout,"));
    h.more(t("focusfar, focusnear, home, autofocus"));
    h.entry(6, t("preset:"), t("goto | set | del"));
    h.entry(6, t("cruise:"), t("start | stop"));
    h.entry(4, t("--ptz-speed <1-5>"), t("optional for --ptz-move"));
    h.entry(4, t("--ptz-hold-ms <ms>"), t("optional for --ptz-move (>=0)"));
    h.entry(4, t("--ptz-index <n>"), t("preset number (>=1), from cameras.list presets;"));
    h.more(t("--ptz-preset needs this or --ptz-preset-name, not both;"));
    h.more(t("optional for --ptz-cruise"));
    h.entry(4, t("--ptz-preset-name <s>"), t("target a preset by name instead of number (--ptz-preset only)"));
    h.entry(4, t("--row <int> --col <int>"), t("required for --ptz-goto-pos: frame coordinates, row is the"));
    h.more(t("horizontal axis 0-640, col the vertical axis 0-480"));
    h.more(t("(not pan/tilt angles; the camera centres on that point)"));
    h.entry(4, t("--ptz-action-type <n>"), t("optional for --ptz-goto-pos; accepted but has no effect"));
    h.entry(4, t("note:"), t("PTZ params are command-specific; invalid combinations"));
    h.more(t("return INSTANCE_BAD_ARG"));
    h.entry(2, t("export-create:"));
    h.entry(4, t("--channel-id <id>"), t("required channel ID"));
    h.entry(4, t("--start-time <time>"), t("required start time (Unix timestamp ms)"));
    h.entry(4, t("--end-time <time>"), t("required end time (Unix timestamp ms)"));
    h.entry(4, t("--export-path <path>"), t("required local export output file path; directory-only paths are invalid"));
    // The client's exporter takes these words, and no others.
    h.entry(4, t("--format <mp4|avi|auto>"), t("optional (default: mp4)"));
    h.entry(4, t("--resolution <value>"), t("optional (default: original)"));
    h.entry(4, t("--watermark <true|false>"), t("optional (default: off)"));
    h.entry(4, t("--audio <true|false>"), t("optional (default: on)"));
    h.entry(4, t("--stream-type <value>"), t("optional (default: auto)"));
    h.entry(2, t("export-create-server:"));
    h.entry(4, t("--channel-id, --start-time, --end-time (required; Unix timestamp ms)"));
    h.entry(4, t("--dest <path>"), t("required server destination path"));
    h.entry(4, t("--file-prefix <prefix>"), t("required file name prefix"));
    h.entry(2, t("export-cancel:"));
    h.entry(4, t("--task-id <id>"), t("required task ID to cancel"));
    h.entry(2, t("bookmark-add:"));
    h.entry(4, t("--channel-id <id>"), t("required channel ID"));
    h.entry(4, t("--timestamp <time>"), t("required bookmark timestamp"));
    h.entry(4, t("--name <name>"), t("required bookmark name"));
    h.entry(4, t("--description <text>"), t("optional description"));
    h.entry(2, t("bookmark-remove:"));
    h.entry(4, t("--bookmark-id <id>"), t("required bookmark ID"));
    h.entry(4, t("--channel-id <id>"), t("required channel ID"));
    h.entry(2, t("bookmark-query:"));
    h.entry(4, t("--start-time, --end-time required time range"));
    h.entry(4, t("--channel-id <id>"), t("optional channel filter"));
    h.entry(2, t("search commands:"));
    h.entry(4, t("--start-time, --end-time required for all search types"));
    h.entry(4, t("--channel-id <id>"), t("optional channel filter"));
    h.entry(4, t("--timeout <ms>"), t("optional (default: 30000)"));
    h.entry(4, t("--offset <n>"), t("optional pagination offset (default: 0)"));
    h.entry(4, t("--limit <n>"), t("optional pagination limit (default: 50, max: 500)"));
    h.entry(4, t("--category <surveillance|system> required for search-metadata"));
    h.entry(4, t("--event-type <type>"), t("not supported for search-metadata (fails fast)"));
    h.entry(4, t("--keyword <text>"), t("optional keyword filter for search-metadata"));
    h.entry(4, t("--person-name <name>"), t("optional for search-face"));
    h.entry(4, t("--person-id <id>"), t("optional for search-face"));
    h.entry(4, t("--face-group-id <id>"), t("optional for search-face"));
    h.entry(4, t("--is-stranger <true|false> optional for search-face"));
    h.entry(2, t("search-face-profiles:"));
    h.entry(4, t("lists currently cached face profile candidates for person-name filtering"));
    h.entry(4, t("--photo-path <path>"), t("required for search-face-by-photo"));
    h.entry(4, t("--plate-number <number>"), t("optional for search-license-plate"));
    h.entry(2, t("search-next-page:"));
    h.entry(4, t("--search-type <type>"), t("required: metadata|face|licensePlate|bookmark"));
    h.entry(2, t("task-status / task-cancel:"));
    h.entry(4, t("--task-id <id>"), t("required task ID"));
    h.entry(2, t("profile-two-step-auth:"));
    h.entry(4, t("--two-step-mode <code|answer>"));
    h.entry(4, t("--two-step-value <otp-or-answer>"), t("(legacy)"), kRemarkColumn);
    h.entry(4, t("--two-step-value-stdin"), t("(preferred)"), kRemarkColumn);
    h.entry(2, t("profile-login:"));
    h.entry(4, t("--profile-guid <guid>"), t("(required; profile must have stored credentials)"), kRemarkColumn);
    h.entry(2, t("profile-pin-code:"));
    h.entry(4, t("--profile-pin-code <pin>"), t("(legacy; leaks secrets in argv)"), kRemarkColumn);
    h.entry(4, t("--profile-pin-code-stdin"), t("(preferred)"), kRemarkColumn);
    h.entry(2, t("Security / trust:"));
    h.entry(4, t("secret-bearing commands require Agent registry identity + trust handshake"));
    h.entry(4, t("and are blocked when Agent metadata is missing or mismatched"));
    h.entry(2, t("profile add/update/delete:"));
    h.entry(4, t("--profile-guid <guid> (required for update/delete)"));
    h.entry(4, t("--profile-name <name> (required for add)"));
    h.entry(4, t("--profile-type <single|center|local-multi> (required for add)"));
    h.entry(2, t("load commands (optional):"));
    h.entry(4, t("--wait | --no-wait"), t("wait policy (default: --wait)"));
    h.entry(4, t("--timeout-ms <ms>"), t("wait timeout (default 5000)"));
}

void globalOptions(HelpText& h)
{
    h.line(t("Global Options:"));
    h.entry(2, t("--json"), t("output single JSON document"));
    h.entry(2, t("--interactive"), t("interactive REPL over persistent WebSocket"));
    h.entry(2, t("--output-dir <dir>"), t("screenshot output directory"));
    h.entry(2, t("--pid <pid>"), t("select instance by pid"));
    h.entry(2, t("--instance <id>"), t("select instance by instanceId"));
    h.entry(2, t("--port <port>"), t("select instance by automation port"));
}

void examples(HelpText& h)
{
    const char* const i = "orv_ctrl --instance <id> ";
    // An aggregate keeps its nested lists alive; a pair's constructor would not.
    struct Block
    {
        const char* heading;
        std::initializer_list<const char*> lines;
    };
    const Block blocks[] = {
        {"Discovery:", {"--list-windows", "--list-cameras"}},
        {"Camera Assign:",
         {"--add-camera --window-index 1 --camera-name \"2F\"", "--add-camera --row 2 --col 3 --camera-id <channelId>"}},
        {"Playback:", {"--playback-play", "--playback-seek --timestamp-ms 1743296400000", "--playback-speed --speed 2"}},
        {"PTZ:",
         {"--ptz-move --channel-id <channelId> --ptz-action left --ptz-speed 3 --ptz-hold-ms 500",
          "--ptz-stop --channel-id <channelId>", "--ptz-preset --channel-id <channelId> --ptz-action goto --ptz-index 2",
          "--ptz-preset --channel-id <channelId> --ptz-action goto --ptz-preset-name \"Front Door\"",
          "--ptz-goto-pos --channel-id <channelId> --row 320 --col 240",
          "--ptz-cruise --channel-id <channelId> --ptz-action start --ptz-index 1"}},
        {"Export:",
         {"--export-create --channel-id <ch> --start-time <t1> --end-time <t2> --export-path /tmp/out.mp4",
          "--export-list"}},
        {"Bookmark:",
         {"--bookmark-add --channel-id <ch> --timestamp <t> --name \"my bookmark\"",
          "--bookmark-query --start-time <t1> --end-time <t2>"}},
        {"Search:",
         {"--search-metadata --start-time <t1> --end-time <t2> --category surveillance",
          "--search-face --start-time <t1> --end-time <t2> --person-name \"John\""}},
        {"Task:", {"--task-list", "--task-status --task-id <id>"}},
        {"Load:", {"--load-view <viewId> --wait --timeout-ms 5000"}},
        {"Profile:",
         {"--profile-login --profile-guid <guid>", nullptr, "--profile-reconnect", "--profile-logout", "--profile-list",
          "--profile-current", "--profile-add --profile-name \"Lab\" --profile-type single",
          "--profile-update --profile-guid <guid> --profile-name \"Lab-2\"",
          "--profile-delete --profile-guid <guid>"}},
    };
    h.line(t("Examples:"));
    for (const auto& [heading, lines] : blocks) {
        h.entry(2, t(heading));
        if (QLatin1String(heading) == QLatin1String("Discovery:"))
            h.entry(4, t("orv_ctrl --list --json"));
        for (const char* l : lines) {
            if (!l) // the second factor comes through standard input
                h.entry(4, t("printf '%s\\n' '<otp>' | orv_ctrl --instance <id> --profile-two-step-auth "
                             "--two-step-mode code --two-step-value-stdin --json"));
            else
                h.entry(4, t(i) + t(l) + t(" --json"));
        }
    }
}

struct LayoutMap
{
    int type;
    const char* size;
    std::initializer_list<const char*> rows;
};

const LayoutMap kLayoutMaps[] = {
    {0, "1x1", {"A"}},
    {1, "2x1", {"A", "B"}},
    {2, "1x2", {"A B"}},
    {3, "2x2", {"A B", "A C"}},
    {4, "2x2", {"A A", "B C"}},
    {5, "2x2", {"A C", "B C"}},
    {6, "2x2", {"A B", "C C"}},
    {7, "2x2", {"A B", "C D"}},
    {8, "3x3", {"A A B", "A A C", "F E D"}},
    {9, "3x3", {"A F F", "B F F", "C D E"}},
    {10, "3x3", {"A D E", "B F F", "C F F"}},
    {11, "3x3", {"A B C", "F F D", "F F E"}},
    {12, "3x4", {"A A B B", "A A B B", "C D E F"}},
    {13, "2x3", {"A B C", "D E F"}},
    {14, "2x4", {"A B C D", "E F G H"}},
    {15, "4x4", {"A A A B", "A A A C", "A A A D", "H G F E"}},
    {16, "4x4", {"A H H H", "B H H H", "C H H H", "D E F G"}},
    {17, "4x4", {"A E F G", "B H H H", "C H H H", "D H H H"}},
    {18, "4x4", {"A B C D", "H H H E", "H H H F", "H H H G"}},
    {19, "3x3", {"A B C", "D E F", "G H I"}},
    {20, "4x4", {"A A B B", "A A B B", "C D E F", "G H I J"}},
    {21, "3x4", {"A B C D", "E F G H", "I J K L"}},
};

} // namespace

QStringList usageLines()
{
    HelpText h;
    h.line(t("Usage:"));
    h.entry(2, t("orv_ctrl <command> [command-params] [global-options]"));
    h.line();
    commands(h);
    h.line();
    commandParameters(h);
    h.line();
    globalOptions(h);
    h.line();
    examples(h);
    h.line();
    h.line(t("Selector precedence: --pid > --instance > --port > auto(single)"));
    h.line(t("Profile error mapping:"));
    for (const char* m : {"TWO_FACTOR_REQUIRED -> -25", "TWO_FACTOR_INVALID/TWO_FACTOR_EXPIRED -> -26",
                          "NO_STORED_CREDENTIALS -> -31", "MISSING_PROFILE_GUID -> -32",
                          "PROFILE_NOT_FOUND(SESSION_NOT_FOUND) -> -27", "PROFILE_NOT_SELECTED -> -27",
                          "PROFILE_ALREADY_ACTIVE(SESSION_ALREADY_ACTIVE) -> -29", "MEMBER_REQUIRED -> -33",
                          "RECONNECT_FAILED -> -28", "AUTH_FAILED -> -24", "TARGET_MISMATCH -> -30"})
        h.entry(2, t(m));
    h.line(t("Legacy command path (-c) is Linux-only; automation query path uses QtCore/QtNetwork."));
    return h.lines();
}

QStringList fullHelpLines()
{
    HelpText h;
    h.line();
    h.line(t("PTZ Quick Start:"));
    const std::pair<const char*, const char*> steps[] = {
        {"1) Discover instance:", "orv_ctrl --list --json"},
        {"2) Find camera channel-id:", "orv_ctrl --instance <id> --list-cameras --json"},
        {"3) Run PTZ command on that channel-id:",
         "orv_ctrl --instance <id> --ptz-move --channel-id <channelId> --ptz-action left --ptz-speed 3 --ptz-hold-ms "
         "500 --json"},
        {"4) Stop movement explicitly when needed:", "orv_ctrl --instance <id> --ptz-stop --channel-id <channelId> --json"},
    };
    for (const auto& [step, command] : steps) {
        h.entry(2, t(step));
        h.entry(5, t(command));
    }
    h.line();
    h.line(t("PTZ Troubleshooting:"));
    h.entry(2, t("- INSTANCE_BAD_ARG: check command-specific parameter combinations"));
    h.entry(2, t("- NOT_READY / SESSION_REQUIRED: verify client instance is logged in"));
    h.entry(2, t("- PTZ_NOT_SUPPORTED: camera does not support PTZ"));
    h.line();
    h.line(t("Layout ASCII Guide:"));
    h.entry(2, t("Legend: each letter is one tile window; same letter = merged span"));
    h.entry(2, t("Input format: <type>_<page>; shorthand <type> auto-expands to <type>_0"));
    h.line();
    for (const LayoutMap& map : kLayoutMaps) {
        h.entry(2, QStringLiteral("type %1 (%2)").arg(map.type).arg(QLatin1String(map.size)));
        for (const char* row : map.rows)
            h.entry(4, t(row));
    }
    h.entry(2, t("type 22 (4x4 uniform), type 23 (4x5 uniform), type 24 (5x5 uniform)"));
    h.entry(2, t("type 25 (5x6 uniform), type 26 (6x6 uniform), type 27 (6x7 uniform)"));
    h.entry(2, t("type 28 (7x7 uniform), type 29 (7x8 uniform), type 30 (8x8 uniform), type 31 (9x9 uniform)"));
    h.line();
    h.entry(2, t("Quick examples:"));
    for (const char* e : {"--load-layout 7", "--load-layout 22_0", "--load-drop-layout 22"})
        h.entry(4, t("orv_ctrl --instance <id> ") + t(e) + t(" --wait --timeout-ms 5000 --json"));
    return usageLines() + h.lines();
}

void printUsage()
{
    for (const QString& l : usageLines())
        printErrLine(l);
}

void printFullHelp()
{
    for (const QString& l : fullHelpLines())
        printErrLine(l);
}
