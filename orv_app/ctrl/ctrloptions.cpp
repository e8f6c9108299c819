#include "ctrloptions.h"

#include "ctrlio.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

using Flag = bool CtrlOptions::*;
using Text = QString CtrlOptions::*;

struct FlagOption
{
    const char* name;
    Flag flag;
};

const FlagOption kDataCommands[] = {
    {"--export-create", &CtrlOptions::exportCreate},
    {"--export-create-server", &CtrlOptions::exportCreateServer},
    {"--export-list", &CtrlOptions::exportList},
    {"--export-cancel", &CtrlOptions::exportCancel},
    {"--bookmark-add", &CtrlOptions::bookmarkAdd},
    {"--bookmark-remove", &CtrlOptions::bookmarkRemove},
    {"--bookmark-query", &CtrlOptions::bookmarkQuery},
    {"--search-metadata", &CtrlOptions::searchMetadata},
    {"--search-face", &CtrlOptions::searchFace},
    {"--search-face-profiles", &CtrlOptions::searchFaceProfiles},
    {"--search-face-by-photo", &CtrlOptions::searchFaceByPhoto},
    {"--search-license-plate", &CtrlOptions::searchLicensePlate},
    {"--search-bookmark", &CtrlOptions::searchBookmark},
    {"--search-next-page", &CtrlOptions::searchNextPage},
    {"--task-list", &CtrlOptions::taskList},
    {"--task-status", &CtrlOptions::taskStatus},
    {"--task-cancel", &CtrlOptions::taskCancel},
    {"--task-unfinished-count", &CtrlOptions::taskUnfinishedCount},
};

const FlagOption kProfileCommands[] = {
    {"--profile-login", &CtrlOptions::profileLogin},
    {"--profile-logout", &CtrlOptions::profileLogout},
    {"--profile-reconnect", &CtrlOptions::profileReconnect},
    {"--profile-two-step-auth", &CtrlOptions::profileTwoStepAuth},
    {"--profile-list", &CtrlOptions::profileList},
    {"--profile-current", &CtrlOptions::profileCurrent},
    {"--profile-add", &CtrlOptions::profileAdd},
    {"--profile-update", &CtrlOptions::profileUpdate},
    {"--profile-delete", &CtrlOptions::profileDelete},
};

// Switches without a value that simply set a flag.
const FlagOption kSwitches[] = {
    {"--list", &CtrlOptions::listInstances},
    {"--json", &CtrlOptions::json},
    {"--interactive", &CtrlOptions::interactive},
    {"--password-stdin", &CtrlOptions::passwordFromStdin},
    {"--self", &CtrlOptions::querySelf},
    {"--state", &CtrlOptions::queryState},
    {"--log", &CtrlOptions::queryLog},
    {"--list-windows", &CtrlOptions::listWindows},
    {"--list-cameras", &CtrlOptions::listCameras},
    {"--list-views", &CtrlOptions::listViews},
    {"--list-emaps", &CtrlOptions::listEmaps},
    {"--add-camera", &CtrlOptions::addCamera},
    {"--profile-pin-code-stdin", &CtrlOptions::pinCodeFromStdin},
    {"--two-step-value-stdin", &CtrlOptions::twoStepValueFromStdin},
};

struct TextOption
{
    const char* name;
    Text field;
};

// Options whose value is text (trimmed, not empty).
const TextOption kTextOptions[] = {
    {"--instance", &CtrlOptions::instanceId},
    {"--snapshot-scope", &CtrlOptions::snapshotScope},
    {"--activate-guid", &CtrlOptions::activateGuid},
    {"--activate-channel-id", &CtrlOptions::activateChannelId},
    {"--camera-id", &CtrlOptions::cameraId},
    {"--camera-name", &CtrlOptions::cameraName},
    {"--guid", &CtrlOptions::playbackGuid},
    {"--profile-guid", &CtrlOptions::profileGuid},
    {"--profile-member-guid", &CtrlOptions::profileMemberGuid},
    {"--profile-name", &CtrlOptions::profileName},
    {"--profile-target-ip", &CtrlOptions::targetIp},
    {"--profile-target-guid", &CtrlOptions::targetProfileGuid},
    {"--start-time", &CtrlOptions::startTime},
    {"--end-time", &CtrlOptions::endTime},
    {"--timeout", &CtrlOptions::timeout},
    {"--offset", &CtrlOptions::offset},
    {"--limit", &CtrlOptions::limit},
    {"--export-path", &CtrlOptions::exportPath},
    {"--format", &CtrlOptions::format},
    {"--resolution", &CtrlOptions::resolution},
    {"--watermark", &CtrlOptions::watermark},
    {"--audio", &CtrlOptions::audio},
    {"--stream-type", &CtrlOptions::streamType},
    {"--playback-type", &CtrlOptions::playbackType},
    {"--recording-type", &CtrlOptions::recordingType},
    {"--dest", &CtrlOptions::dest},
    {"--file-prefix", &CtrlOptions::filePrefix},
    {"--timestamp", &CtrlOptions::timestamp},
    {"--name", &CtrlOptions::name},
    {"--description", &CtrlOptions::description},
    {"--bookmark-id", &CtrlOptions::bookmarkId},
    {"--keyword", &CtrlOptions::keyword},
    {"--event-type", &CtrlOptions::eventType},
    {"--person-name", &CtrlOptions::personName},
    {"--person-id", &CtrlOptions::personId},
    {"--face-group-id", &CtrlOptions::faceGroupId},
    {"--is-stranger", &CtrlOptions::isStranger},
    {"--plate-number", &CtrlOptions::plateNumber},
    {"--photo-path", &CtrlOptions::photoPath},
    {"--search-type", &CtrlOptions::searchType},
    {"--task-id", &CtrlOptions::taskId},
};

struct WordOption
{
    const char* name;
    const char* word;
};

const WordOption kLoadCommands[] = {{"--load-view", "view"},
                                    {"--load-camera", "camera"},
                                    {"--load-layout", "layout"},
                                    {"--load-drop-layout", "drop-layout"},
                                    {"--load-emap", "emap"}};

const WordOption kPlaybackCommands[] = {
    {"--playback-play", "play"},       {"--playback-pause", "pause"},
    {"--playback-live", "live"},       {"--playback-seek", "seek"},
    {"--playback-speed", "speed"},     {"--playback-time-range", "timeRange"},
    {"--playback-next-frame", "next-frame"}, {"--playback-prev-frame", "prev-frame"}};

const WordOption kPtzCommands[] = {{"--ptz-move", "control"},
                                   {"--ptz-stop", "stop"},
                                   {"--ptz-preset", "preset"},
                                   {"--ptz-goto-pos", "position"},
                                   {"--ptz-cruise", "cruise"}};

// The PTZ parameters; the parser notes which were present.
enum PtzMarker { kPtzAction, kPtzSpeed, kPtzHold, kPtzIndex, kPtzPresetName, kPtzActionType, kPtzMarkers };

struct PtzOption
{
    const char* name;
    PtzMarker marker;
    Text text = nullptr;            // a text value, or
    int CtrlOptions::*number = nullptr; // an integer
    bool positive = false;
};

const PtzOption kPtzOptions[] = {
    {"--ptz-action", kPtzAction, &CtrlOptions::ptzAction},
    {"--ptz-speed", kPtzSpeed, nullptr, &CtrlOptions::ptzSpeed},
    {"--ptz-hold-ms", kPtzHold, nullptr, &CtrlOptions::ptzHoldMs},
    {"--ptz-index", kPtzIndex, nullptr, &CtrlOptions::ptzIndex, true},
    {"--ptz-preset-name", kPtzPresetName, &CtrlOptions::ptzPresetName},
    {"--ptz-action-type", kPtzActionType, nullptr, &CtrlOptions::ptzActionType},
};

template<typename T, size_t N>
const T* findOption(const T (&table)[N], const QString& arg)
{
    for (const T& o : table)
        if (arg == QLatin1String(o.name))
            return &o;
    return nullptr;
}

std::optional<int> toInt32(const QString& v)
{
    bool ok = false;
    const int n = v.toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<qint64> toInt64(const QString& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool isAbsoluteCleanPath(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch();
}

bool hasAnyWord(const QStringList& args, const auto& table)
{
    for (qsizetype i = 1; i < args.size(); ++i)
        if (findOption(table, args.at(i)))
            return true;
    return false;
}

// The parse of one argument list; every method returns false on refusal.
class Parser
{
public:
    Parser(const QStringList& args, CtrlOptions& o) : m_args(args), m_o(o)
    {
        m_ptzPresent = hasAnyWord(args, kPtzCommands);
        m_dataPresent = hasAnyWord(args, kDataCommands);
    }

    bool walk();
    bool check();

private:
    bool value(QString& out)
    {
        if (m_i + 1 >= m_args.size())
            return false;
        out = m_args.at(++m_i);
        return true;
    }
    bool text(QString& out)
    {
        QString v;
        if (!value(v))
            return false;
        out = v.trimmed();
        return !out.isEmpty();
    }
    bool positiveInt(int& out)
    {
        QString v;
        if (!value(v))
            return false;
        const auto n = toInt32(v);
        if (!n || *n <= 0)
            return false;
        out = *n;
        return true;
    }
    bool anyInt(int& out)
    {
        QString v;
        if (!value(v))
            return false;
        const auto n = toInt32(v);
        if (!n)
            return false;
        out = *n;
        return true;
    }
    bool one(const QString& arg);
    bool channelId();
    bool checkAddCamera() const;
    bool checkPlayback() const;
    bool checkProfile();
    bool checkPtz() const;

    const QStringList& m_args;
    CtrlOptions& m_o;
    qsizetype m_i = 0;
    bool m_ptzPresent = false, m_dataPresent = false;
    bool m_channelIdRouted = false;
    bool m_ptzGiven[kPtzMarkers] = {};
};

bool Parser::walk()
{
    for (m_i = 1; m_i < m_args.size(); ++m_i)
        if (!one(m_args.at(m_i)))
            return false;
    return true;
}

bool Parser::one(const QString& arg)
{
    if (arg == QLatin1String("--help-full"))
        return true;
    if (const FlagOption* f = findOption(kSwitches, arg)) {
        m_o.*(f->flag) = true;
        return true;
    }
    if (const FlagOption* f = findOption(kDataCommands, arg)) {
        m_o.*(f->flag) = true;
        return true;
    }
    if (const FlagOption* f = findOption(kProfileCommands, arg)) {
        m_o.*(f->flag) = true;
        return true;
    }
    if (const TextOption* t = findOption(kTextOptions, arg))
        return text(m_o.*(t->field));
    if (const WordOption* w = findOption(kLoadCommands, arg)) {
        if (!m_o.loadKind.isEmpty() || !text(m_o.loadId))
            return false;
        m_o.loadKind = QLatin1String(w->word);
        if (m_o.loadKind == QLatin1String("layout") || m_o.loadKind == QLatin1String("drop-layout"))
            m_o.loadId = normalizeLayoutId(m_o.loadId);
        return true;
    }
    if (const WordOption* w = findOption(kPlaybackCommands, arg)) {
        if (!m_o.playbackAction.isEmpty())
            return false;
        m_o.playbackAction = QLatin1String(w->word);
        return true;
    }
    if (const WordOption* w = findOption(kPtzCommands, arg)) {
        if (!m_o.ptzOperation.isEmpty())
            return false;
        m_o.ptzOperation = QLatin1String(w->word);
        return true;
    }
    if (arg == QLatin1String("--pid")) {
        QString v;
        if (!value(v))
            return false;
        const auto n = toInt64(v);
        if (!n || *n <= 0)
            return false;
        m_o.pid = *n;
        return true;
    }
    if (arg == QLatin1String("--port"))
        return positiveInt(m_o.port);
    if (arg == QLatin1String("--output-dir")) {
        QString v;
        if (!text(v))
            return false;
        v = QDir::cleanPath(v.replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!isAbsoluteCleanPath(v))
            return false;
        m_o.outputDir = v;
        return true;
    }
    if (arg == QLatin1String("-u"))
        return value(m_o.username);
    if (arg == QLatin1String("-p")) {
        m_o.passwordInArgv = true;
        return value(m_o.password);
    }
    if (arg == QLatin1String("-c"))
        return value(m_o.legacyCommand);
    if (arg == QLatin1String("-v"))
        return value(m_o.legacyValue);
    if (arg == QLatin1String("--screenshot-window") || arg == QLatin1String("--screenshot-active") ||
        arg == QLatin1String("--screenshot-camera")) {
        m_o.screenshotKind = arg == QLatin1String("--screenshot-window")   ? 1
                             : arg == QLatin1String("--screenshot-active") ? 2
                                                                           : 3;
        return true;
    }
    if (arg == QLatin1String("--window-index"))
        return positiveInt(m_o.windowIndex);
    if (arg == QLatin1String("--row") || arg == QLatin1String("--col")) {
        const bool row = arg == QLatin1String("--row");
        if (m_ptzPresent)
            return anyInt(row ? m_o.ptzX : m_o.ptzY);
        return positiveInt(row ? m_o.tileRow : m_o.tileCol);
    }
    if (arg == QLatin1String("--channel-id"))
        return channelId();
    if (arg == QLatin1String("--wait") || arg == QLatin1String("--no-wait")) {
        m_o.wait = arg == QLatin1String("--wait");
        m_o.waitGiven = true;
        return true;
    }
    if (arg == QLatin1String("--timeout-ms"))
        return positiveInt(m_o.timeoutMs);
    if (arg == QLatin1String("--timestamp-ms")) {
        QString v;
        if (!value(v))
            return false;
        const auto n = toInt64(v);
        if (!n || *n <= 0)
            return false;
        m_o.timestampMs = *n;
        return true;
    }
    if (arg == QLatin1String("--speed")) {
        QString v;
        if (!value(v))
            return false;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d <= 0)
            return false;
        m_o.speed = d;
        return true;
    }
    if (const PtzOption* p = findOption(kPtzOptions, arg)) {
        m_ptzGiven[p->marker] = true;
        if (p->text)
            return text(m_o.*(p->text));
        return p->positive ? positiveInt(m_o.*(p->number)) : anyInt(m_o.*(p->number));
    }
    if (arg == QLatin1String("--category") || arg == QLatin1String("--profile-type")) {
        QString v;
        if (!text(v))
            return false;
        (arg == QLatin1String("--category") ? m_o.category : m_o.profileType) = v.toLower();
        return true;
    }
    if (arg == QLatin1String("--profile-is-favorite")) {
        QString v;
        if (!value(v))
            return false;
        v = v.trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            m_o.isFavorite = true;
        else if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            m_o.isFavorite = false;
        else
            return false;
        m_o.isFavoriteGiven = true;
        return true;
    }
    if (arg == QLatin1String("--profile-pin-code")) {
        m_o.pinCodeInArgv = true;
        return value(m_o.pinCode);
    }
    if (arg == QLatin1String("--two-step-mode")) {
        QString v;
        if (!value(v))
            return false;
        v = v.trimmed().toLower();
        if (v != QLatin1String("code") && v != QLatin1String("answer"))
            return false;
        m_o.twoStepModeCode = v == QLatin1String("code");
        return true;
    }
    if (arg == QLatin1String("--two-step-value")) {
        QString v;
        if (!value(v) || v.trimmed().isEmpty())
            return false;
        m_o.twoStepValue = v;
        m_o.twoStepValueInArgv = true;
        return true;
    }
    return false;
}

bool Parser::channelId()
{
    QString v;
    if (!text(v))
        return false;
    if (m_o.screenshotKind == 3) {
        m_o.screenshotChannelIds << v;
        return true;
    }
    if (m_channelIdRouted)
        return false;
    m_channelIdRouted = true;
    (m_dataPresent ? m_o.dataChannelId : m_ptzPresent ? m_o.ptzChannelId : m_o.playbackChannelId) = v;
    return true;
}

int countCommands(const CtrlOptions& o)
{
    int n = 0;
    for (bool b : {o.querySelf, o.queryState, o.queryLog, o.screenshotKind != 0, o.listWindows, o.listCameras,
                   o.listViews, o.listEmaps, !o.activateGuid.isEmpty(), !o.activateChannelId.isEmpty(),
                   o.addCamera, !o.playbackAction.isEmpty(), !o.loadKind.isEmpty(), !o.ptzOperation.isEmpty()})
        n += b ? 1 : 0;
    for (const FlagOption& f : kDataCommands)
        n += o.*(f.flag) ? 1 : 0;
    for (const FlagOption& f : kProfileCommands)
        n += o.*(f.flag) ? 1 : 0;
    return n;
}

bool Parser::checkAddCamera() const
{
    const CtrlOptions& o = m_o;
    if (!o.addCamera)
        return o.windowIndex == -1 && o.tileRow == -1 && o.tileCol == -1 && o.cameraId.isEmpty() &&
               o.cameraName.isEmpty();
    const bool bothPositive = o.tileRow > 0 && o.tileCol > 0;
    const bool bothUnset = o.tileRow == -1 && o.tileCol == -1;
    if (!bothPositive && !bothUnset)
        return false;
    if (!bothPositive && o.windowIndex <= 0)
        return false;
    return o.cameraId.isEmpty() != o.cameraName.isEmpty();
}

bool Parser::checkPlayback() const
{
    const CtrlOptions& o = m_o;
    if (o.playbackAction.isEmpty())
        return o.playbackGuid.isEmpty() && o.playbackChannelId.isEmpty() && o.timestampMs == -1 && o.speed == -1.0;
    if (!o.loadKind.isEmpty())
        return false;
    if (!o.playbackGuid.isEmpty() && !o.playbackChannelId.isEmpty())
        return false;
    if ((o.timestampMs > 0) != (o.playbackAction == QLatin1String("seek")))
        return false;
    if ((o.speed > 0) != (o.playbackAction == QLatin1String("speed")))
        return false;
    if (o.playbackAction == QLatin1String("timeRange")) {
        const auto start = toInt64(o.startTime);
        const auto end = toInt64(o.endTime);
        if (!start || !end || *start < 1 || *end < 1 || *start >= *end)
            return false;
    }
    return true;
}

bool Parser::checkProfile()
{
    CtrlOptions& o = m_o;
    if (!o.isProfileCommand()) {
        return o.twoStepValue.isEmpty() && !o.passwordFromStdin && !o.twoStepValueFromStdin &&
               o.targetIp.isEmpty() && o.targetProfileGuid.isEmpty() && o.profileGuid.isEmpty() &&
               o.profileName.isEmpty() && o.profileType.isEmpty() && o.profileMemberGuid.isEmpty() &&
               o.pinCode.isEmpty() && !o.isFavoriteGiven;
    }
    if (!o.legacyCommand.isEmpty() || !o.legacyValue.isEmpty())
        return false;
    const bool credentials = !o.username.isEmpty() || !o.password.isEmpty() || o.passwordFromStdin;
    if (o.profileList || o.profileCurrent || o.profileDelete || o.profileAdd || o.profileUpdate) {
        if (credentials || o.twoStepValueFromStdin || !o.twoStepValue.isEmpty())
            return false;
    } else if (o.profileLogin) {
        if (credentials) {
            printErrLine(QStringLiteral("[orv_ctrl] --profile-login uses only --profile-guid; the profile must have "
                                        "stored credentials (do not pass -u/-p/--password-stdin)"));
            return false;
        }
        if (o.profileGuid.isEmpty()) {
            printErrLine(QStringLiteral("[orv_ctrl] --profile-login requires --profile-guid <guid>"));
            return false;
        }
    } else if (credentials) {
        return false;
    }
    if (o.profileTwoStepAuth) {
        if (o.twoStepValueFromStdin && !readStdinLine(o.twoStepValue))
            return false;
        if (o.twoStepValue.trimmed().isEmpty())
            return false;
    } else if (!o.twoStepValue.isEmpty() || o.twoStepValueFromStdin) {
        return false;
    }
    if ((o.profileAdd || o.profileUpdate) && o.pinCodeFromStdin) {
        if (!readStdinLine(o.pinCode) || o.pinCode.trimmed().isEmpty())
            return false;
    }
    if ((o.profileDelete || o.profileUpdate) && o.profileGuid.isEmpty())
        return false;
    if (o.profileAdd && (o.profileName.isEmpty() || o.profileType.isEmpty()))
        return false;
    return true;
}

bool Parser::checkPtz() const
{
    const CtrlOptions& o = m_o;
    const bool xySet = o.ptzX != INT32_MIN, ySet = o.ptzY != INT32_MIN;
    if (o.ptzOperation.isEmpty()) {
        return o.ptzChannelId.isEmpty() && !m_ptzGiven[kPtzAction] && !m_ptzGiven[kPtzSpeed] && !m_ptzGiven[kPtzHold] &&
               !m_ptzGiven[kPtzIndex] && !m_ptzGiven[kPtzPresetName] && !m_ptzGiven[kPtzActionType] && !xySet && !ySet;
    }
    if (!o.loadKind.isEmpty() || !o.playbackAction.isEmpty() || o.isProfileCommand())
        return false;
    if (xySet != ySet)
        return false;
    if (o.ptzChannelId.isEmpty())
        return false;
    const QString& op = o.ptzOperation;
    if (op == QLatin1String("control")) {
        if (!m_ptzGiven[kPtzAction] || m_ptzGiven[kPtzIndex] || m_ptzGiven[kPtzPresetName] || xySet || m_ptzGiven[kPtzActionType])
            return false;
        if (m_ptzGiven[kPtzSpeed] && (o.ptzSpeed < 1 || o.ptzSpeed > 5))
            return false;
        return !m_ptzGiven[kPtzHold] || o.ptzHoldMs >= 0;
    }
    if (op == QLatin1String("stop"))
        return !m_ptzGiven[kPtzAction] && !m_ptzGiven[kPtzSpeed] && !m_ptzGiven[kPtzHold] && !m_ptzGiven[kPtzIndex] &&
               !m_ptzGiven[kPtzPresetName] && !xySet && !m_ptzGiven[kPtzActionType];
    if (op == QLatin1String("preset"))
        return m_ptzGiven[kPtzAction] && (m_ptzGiven[kPtzIndex] != m_ptzGiven[kPtzPresetName]) && !m_ptzGiven[kPtzSpeed] &&
               !m_ptzGiven[kPtzHold] && !xySet && !m_ptzGiven[kPtzActionType];
    if (op == QLatin1String("position")) {
        if (!xySet || o.ptzX < 0 || o.ptzX > 640 || o.ptzY < 0 || o.ptzY > 480)
            return false;
        if (m_ptzGiven[kPtzActionType] && o.ptzActionType < 0)
            return false;
        return !m_ptzGiven[kPtzAction] && !m_ptzGiven[kPtzSpeed] && !m_ptzGiven[kPtzHold] && !m_ptzGiven[kPtzIndex] &&
               !m_ptzGiven[kPtzPresetName];
    }
    // cruise
    return m_ptzGiven[kPtzAction] && !m_ptzGiven[kPtzPresetName] && !m_ptzGiven[kPtzSpeed] && !m_ptzGiven[kPtzHold] && !xySet &&
           !m_ptzGiven[kPtzActionType];
}

bool Parser::check()
{
    CtrlOptions& o = m_o;
    const int commands = countCommands(o);
    if (o.interactive) {
        if (commands == 0)
            return true;
        printErrLine(QStringLiteral("[orv_ctrl] --interactive cannot be combined with query flags"));
        return false;
    }
    if (commands > 1)
        return false;
    if (!o.outputDir.isEmpty() && o.screenshotKind == 0)
        return false;
    if (!o.screenshotChannelIds.isEmpty() && o.screenshotKind != 3)
        return false;
    if (!checkAddCamera())
        return false;
    if (o.loadKind.isEmpty() && (o.timeoutMs != -1 || o.waitGiven))
        return false;
    if (!checkPlayback())
        return false;
    if ((o.passwordFromStdin && !o.password.isEmpty()) || (o.twoStepValueFromStdin && !o.twoStepValue.isEmpty()) ||
        (o.pinCodeFromStdin && !o.pinCode.isEmpty()))
        return false;
    if (!checkProfile())
        return false;
    if (o.searchMetadata) {
        if ((o.category != QLatin1String("surveillance") && o.category != QLatin1String("system")) ||
            !o.eventType.isEmpty())
            return false;
    } else if (!o.category.isEmpty()) {
        return false;
    }
    return checkPtz();
}

} // namespace

bool CtrlOptions::isDataCommand() const
{
    for (const FlagOption& f : kDataCommands)
        if (this->*(f.flag))
            return true;
    return false;
}

bool CtrlOptions::isProfileCommand() const
{
    for (const FlagOption& f : kProfileCommands)
        if (this->*(f.flag))
            return true;
    return false;
}

bool CtrlOptions::namesCommand() const
{
    return countCommands(*this) > 0;
}

int parseCtrlArguments(const QStringList& args, CtrlOptions& options)
{
    Parser parser(args, options);
    return parser.walk() && parser.check() ? 0 : -22;
}

QString normalizeLayoutId(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString v = value.trimmed();
    return digits.match(v).hasMatch() ? v + QStringLiteral("_0") : v;
}

bool readStdinLine(QString& line)
{
    QTextStream& in = CtrlIo::in();
    QString got;
    if (!in.readLineInto(&got))
        return false;
    if (got.endsWith(QLatin1Char('\r')))
        got.chop(1);
    line = got;
    return true;
}
