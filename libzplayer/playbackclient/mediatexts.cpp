/*
 * Turns media source records, times and format numbers into one-line texts, and adds two small
 * helpers for paths and libavformat inputs. A source description picks its leading words from a
 * small table by record type, then appends the server values and, where the record has them, its
 * times. Times go through GetTimeFormatter, so the record type also decides between UTC, local
 * time and a plain duration. Format numbers are looked up in the engine's own ranges first and
 * otherwise left to libavcodec. The tables are constant and no call depends on an earlier one.
 */
#include "playbackclient/mediatexts.h"

#include "core/media/request_utils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace zplay {
namespace {

std::string FormatCalendar(int64_t ms, bool utc)
{
    // Floor division so that times before 1970 keep a 0..999 millisecond part.
    int64_t seconds = ms / 1000;
    int64_t millis = ms % 1000;
    // C++ division truncates toward zero: for -1 ms it gives 0 s and -1 ms, which becomes -1 s and
    // 999 ms, in UTC 12-31 23:59:59.999.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)))
        return "invalid time";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &parts);
    if (n == 0)
        return "invalid time";
    // strftime has no milliseconds, so they are appended at its end; the date part takes 14
    // characters, which leaves ample room in the buffer.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

template <size_t N> std::string_view Field(const char (&data)[N])
{
    // The array is taken by reference, so its size is still part of the type here and the field is
    // not reduced to a bare pointer.
    return zplayer::RecordField(data);
}

std::string TimeText(int32_t type, int64_t ms)
{
    return GetTimeFormatter(type)(ms);
}

struct KindWord {
    int32_t type;
    const char* word;
};

template <size_t N> const char* Kind(const KindWord (&table)[N], int32_t type, const char* other)
{
    // The first matching row wins; a type without a row gets the caller's fallback word, so a
    // description is still produced for unknown types.
    for (const KindWord& row : table)
        if (row.type == type)
            return row.word;
    return other;
}

const char* Truth(bool value)
{
    return value ? "true" : "false";
}

// The base values of every server-source description, in their order:
// authType host:port:ssl channel:stream:recordingType:dataType:extraQuery.
template <class Record> std::string BaseValues(const Record& r)
{
    // Unary plus makes a value of the field. fmt takes its arguments by reference, which a packed
    // member could not bind to, and a char-sized integer would otherwise print as a character.
    return fmt::format("{} {}:{}:{} {}:{}:{}:{}:{}", +r.authType, Field(r.host), +r.port, Truth(r.useSsl),
                       Field(r.channelId), +r.streamId, +r.recordingType, +r.dataType, Field(r.extraQuery));
}

std::string SpareValues(const zplayer::CenterSourceExtension& c)
{
    return fmt::format("{}:{}:{}", Field(c.host2), +c.port2, Truth(c.useSsl2));
}

// End minus start without signed overflow (the records come from callers).
int64_t Span(int64_t start, int64_t end)
{
    // A range that ends before it starts gives a negative span, which FormatDuration shows without
    // a sign: 5000 to 3000 reads as two seconds.
    return static_cast<int64_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(start));
}

std::string RangeText(int32_t type, int64_t start, int64_t end)
{
    // The raw numbers stand beside the readable times, because the calendar text leaves out the
    // year.
    return fmt::format("{} <=> {} ({} <=> {})", start, end, TimeText(type, start), TimeText(type, end));
}

} // namespace

std::string FormatLocalTime(int64_t ms)
{
    return FormatCalendar(ms, false);
}

std::string FormatUtcTime(int64_t ms)
{
    return FormatCalendar(ms, true);
}

std::string FormatDuration(int64_t ms)
{
    // Magnitude unsigned, so that INT64_MIN has one too.
    const uint64_t v = ms < 0 ? 0u - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    // Days come first and are not wrapped, so they may grow past two digits. 90061001 ms is 90061
    // s and prints as 01:01:01:01.001.
    const uint64_t totalSeconds = v / 1000;
    return fmt::format("{:02}:{:02}:{:02}:{:02}.{:03}", totalSeconds / 86400, (totalSeconds / 3600) % 24,
                       (totalSeconds / 60) % 60, totalSeconds % 60, v % 1000);
}

std::string FormatLocalTimeCompact(int64_t seconds)
{
    // The argument is in seconds, unlike the other formatters here, which take milliseconds. The
    // result includes the year and has no spaces or colons, such as 20240305_070809.
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!localtime_r(&t, &parts))
        return "invalid";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts) == 0)
        return "invalid";
    return text;
}

TimeToTextFn GetTimeFormatter(int32_t mediaSourceType)
{
    // The range check takes in the whole first generation, 101 to 105; the later server types fall
    // through to local time. Types 1001 and 1002 are shown as durations, not as calendar dates.
    if (mediaSourceType >= 101 && mediaSourceType <= 105)
        return &FormatUtcTime;
    if (mediaSourceType == 1001 || mediaSourceType == 1002)
        return &FormatDuration;
    return &FormatLocalTime;
}

// ---- name tables -----------------------------------------------------------

namespace {

// A run of consecutive numbers: names[0] belongs to first, names[1] to first + 1, and so on for
// count entries.
struct NameRange {
    uint32_t first;
    const char* const* names;
    uint32_t count;
};

const char* const kPixelNames[] = {"BGR24", "BGR32", "YUV420P", "YV12", "NV12"};
// The position in the array decides the number, so an entry put in or taken out in the middle
// renames everything after it. The 35 names end at 4131; 4132 belongs to no range, and kPlusNames
// starts afresh at 4133.
const char* const kCodedNames[] = {
    "JPEG", "MPEG4 GOP", "MPEG4 VOP", "MJPEG", "MPEG4", "WIS MPEG4", "I263",                         // 4097..4103
    "QIVG", "QVG3",      "QMP4",      "Q263",  "QV3K",  "QV6K",      "QV7K", "Q264", "H264",         // 4104..4112
    "AVM4", "QXPG",      "XXPG",      "XIVG",  "wIVG",  "wMP4",      "w264", "IVGw", "MP4w", "264w", // ..4122
    "zJPG", "z264",      "eIVG",      "eMP4",  "e264",  "Q265",      "w265", "wXPG", "H265",         // 4123..4131
};
const char* const kPlusNames[] = {"Q264+", "w264+", "Q265+", "w265+", "AV1"}; // 4133..4137
const char* const kSurfaceNames[] = {"DXVA2", "VA", "VDPAU", "VDA", "VIDEOTOOLBOX", "QSV", "D3D11VA", "CUDA"};
const char* const kAudioNames[] = {"G711 mu-law", "G711 a-law (A711)", "G726 LE", "G726 BE (F726)", "AAC", "PCM",
                                   "AAC"};                                               // 0x80000001..7
const char* const kMakerAudioNames[] = {"FAAC", "Vivotek G729 (F729)", "Vivotek V7221"}; // 0x80000101..3

template <size_t N> constexpr NameRange Range(uint32_t first, const char* const (&names)[N])
{
    // The count comes from the array itself, so a table that grows at its end needs no second
    // edit.
    return {first, names, static_cast<uint32_t>(N)};
}

// The ranges must not overlap, as EngineName takes the first that fits. A table extended at its
// end must stay below the next range's first number.
const NameRange kNameRanges[] = {
    Range(1, kPixelNames),      Range(4097, kCodedNames),        Range(4133, kPlusNames),
    Range(8193, kSurfaceNames), Range(0x80000001u, kAudioNames), Range(0x80000101u, kMakerAudioNames),
};

const char* EngineName(uint32_t number)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. For 4112 the
    // index is 4112 - 4097 = 15, which is "H264".
    for (const NameRange& range : kNameRanges)
        if (number >= range.first && number - range.first < range.count)
            return range.names[number - range.first];
    return nullptr;
}

struct GenericRow {
    uint32_t number;
    const char* text;
};
// The codec families of the coded video numbers; the pixel, surface and audio
// numbers keep their own names.
const GenericRow kGenericNames[] = {
    {4100, "MJPEG"}, {4104, "MJPEG"}, {4116, "MJPEG"}, {4117, "MJPEG"}, {4120, "MJPEG"}, {4123, "MJPEG"},
    {4125, "MJPEG"}, {4101, "MPEG4"}, {4102, "MPEG4"}, {4106, "MPEG4"}, {4113, "MPEG4"}, {4118, "MPEG4"},
    {4121, "MPEG4"}, {4126, "MPEG4"}, {4111, "H264"},  {4112, "H264"},  {4119, "H264"},  {4122, "H264"},
    {4124, "H264"},  {4127, "H264"},  {4114, "MxPEG"}, {4130, "MxPEG"}, {4132, "MxPEG"}, {4128, "H265"},
    {4129, "H265"},  {4131, "H265"},  {4133, "H264+"}, {4134, "H264+"}, {4135, "H265+"}, {4136, "H265+"},
    {4137, "AV1"},
};

// Spans kCodedNames, kPlusNames and the number 4132 between them; a new coded number past 4137
// needs this bound raised to get its family name.
bool IsCodedVideo(uint32_t number)
{
    return number >= 4097 && number <= 4137;
}

const char* LibavcodecName(int32_t number)
{
    // avcodec_get_name returns a static string and not null even for unknown ids, so
    // GetMediaFormatName has a text for every number and the caller frees nothing.
    return avcodec_get_name(static_cast<AVCodecID>(number));
}

} // namespace

const char* GetMediaFormatName(int32_t mediaType)
{
    // The audio numbers start at 0x80000001 and are negative as int32_t; the cast to unsigned lets
    // them match their ranges.
    const char* name = EngineName(static_cast<uint32_t>(mediaType));
    return name ? name : LibavcodecName(mediaType);
}

std::string GetMediaFormatString(int32_t mediaType)
{
    const uint32_t number = static_cast<uint32_t>(mediaType);
    if (number == 0)
        return "N/A";
    // Coded video is reported by codec family, where GetMediaFormatName gives the engine's own
    // name: 4118 is "MPEG4" here and "wMP4" there. A coded number without a row goes to
    // libavcodec.
    if (IsCodedVideo(number)) {
        for (const GenericRow& row : kGenericNames)
            if (row.number == number)
                return row.text;
        return LibavcodecName(mediaType);
    }
    return GetMediaFormatName(mediaType);
}

const char* GetHwaccelName(int32_t id)
{
    static const char* const names[] = {"SW",           "DXVA2", "VA",      "VDPAU", "VDA",
                                        "VIDEOTOOLBOX", "QSV",   "D3D11VA", "CUDA",  "RKMPP"};
    // The bound is written by hand and has to follow the ten entries above; ids index the table
    // directly, with 0 for software decoding.
    return (id >= 0 && id <= 9) ? names[id] : "Unknown";
}

const char* GetThreadPriorityName(int32_t level)
{
    static const char* const names[] = {"Idle",         "Lowest",  "Below Normal", "Normal",
                                        "Above Normal", "Highest", "Time Critical"};
    // Levels run from 0 to 6 in rising priority, and the order of the names has to match.
    return (level >= 0 && level <= 6) ? names[level] : "Unknown";
}

// ---- descriptions -----------------------------------------------------------

std::string FormatLiveSourceInfo(const zplayer::LiveMediaSourceInfo& r)
{
    // Live records carry a mobile flag where BaseValues would print recording and data type, so
    // this text is put together on its own.
    static const KindWord kinds[] = {{101, "orv live"}, {201, "orv pro live"}, {301, "orv vodiz live"}};
    return fmt::format("{} {} {}:{}:{} {}:{}:{}:{}", Kind(kinds, r.type, "live"), +r.authType, Field(r.host), +r.port,
                       Truth(r.useSsl), Field(r.channelId), +r.streamId, Truth(r.mobile), Field(r.extraQuery));
}

std::string FormatPlaybackSourceInfo(const zplayer::PlaybackMediaSourceInfo& r)
{
    // The first generation always shows the range, in UTC.
    if (r.type == 102)
        return fmt::format("orv pb {} {}", BaseValues(r), RangeText(r.type, +r.beginTime, r.endTime));
    static const KindWord kinds[] = {{202, "orv pro pb"}, {302, "orv vodiz pb"}, {402, "orv kd pb"}};
    const char* kind = Kind(kinds, r.type, "unknown pb");
    // An end time of zero means that no end was given; then only the begin is printed, rather than
    // a range running to 1970.
    if (r.endTime != 0)
        return fmt::format("{} {} {}", kind, BaseValues(r), RangeText(r.type, +r.beginTime, r.endTime));
    return fmt::format("{} {} {} ({})", kind, BaseValues(r), +r.beginTime, TimeText(r.type, +r.beginTime));
}

std::string FormatPlaybackSnapshotSourceInfo(const zplayer::SnapshotMediaSourceInfo& r)
{
    static const KindWord kinds[] = {
        {103, "orv pb ss"}, {203, "orv pro pb ss"}, {303, "orv vodiz pb ss"}, {403, "orv pro kd ss"}};
    return fmt::format("{} {}", Kind(kinds, r.type, "unknown pb ss"), BaseValues(r));
}

std::string FormatAnnouncementSourceInfo(const zplayer::AnnouncementMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{204, "orv pro pb ann"}, {304, "orv vodiz pb ann"}, {404, "orv kd pb ann"}};
    // An announcement has a single time, so it is printed raw and formatted instead of as a range.
    return fmt::format("{} {}:{} ({})", Kind(kinds, r.type, "unknown pb ann"), BaseValues(r), +r.beginTime,
                       TimeText(r.type, +r.beginTime));
}

std::string FormatExportSourceInfo(const zplayer::PlaybackMediaSourceInfo& r)
{
    static const KindWord kinds[] = {
        {105, "orv pb exp"}, {205, "orv pro pb exp"}, {305, "orv vodiz pb exp"}, {405, "orv kd pb exp"}};
    // An export prints its range whatever the end time is, followed by the length; a type without
    // a row leaves the leading word empty.
    return fmt::format("{} {}:{} {}.", Kind(kinds, r.type, ""), BaseValues(r),
                       RangeText(r.type, +r.beginTime, r.endTime), FormatDuration(Span(+r.beginTime, r.endTime)));
}

std::string FormatAutoLiveSourceInfo(const zplayer::CenterLiveMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{230, "orv pro auto live"}, {330, "orv vodiz auto live"}};
    // The spare host, port and TLS flag from the center extension follow the main server's values,
    // and the autonomy id comes last.
    return fmt::format("{} {} {}:{}:{} {}:{}:{}:{} {} {}", Kind(kinds, r.type, "unknown"), +r.authType, Field(r.host),
                       +r.port, Truth(r.useSsl), Field(r.channelId), +r.streamId, Truth(r.mobile), Field(r.extraQuery),
                       SpareValues(r.center), Field(r.center.autonomyId));
}

namespace {
std::string AutoRangeText(const char* kind, const zplayer::CenterPlaybackMediaSourceInfo& r)
{
    // Serves both automatic playback with a known end and automatic export, so a change to this
    // layout shows in both texts.
    return fmt::format("{} {} {} {} {}.", kind, BaseValues(r), SpareValues(r.center),
                       RangeText(r.type, +r.beginTime, r.endTime), FormatDuration(Span(+r.beginTime, r.endTime)));
}
} // namespace

std::string FormatAutoPlaybackSourceInfo(const zplayer::CenterPlaybackMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{231, "orv pro auto pb"}, {331, "orv vodiz auto pb"}};
    const char* kind = Kind(kinds, r.type, "unknown");
    // Same rule as in FormatPlaybackSourceInfo: zero stands for an open end, which has no length
    // to print.
    if (r.endTime != 0)
        return AutoRangeText(kind, r);
    return fmt::format("{} {} {} {} ({}).", kind, BaseValues(r), SpareValues(r.center), +r.beginTime,
                       TimeText(r.type, +r.beginTime));
}

std::string FormatAutoExportSourceInfo(const zplayer::CenterPlaybackMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{232, "orv pro auto pb exp"}, {332, "orv vodiz auto pb exp"}};
    // Unlike playback, no test for a zero end time is made here; the range is printed as it stands
    // in the record.
    return AutoRangeText(Kind(kinds, r.type, "unknown"), r);
}

std::string FormatAutoSnapshotSourceInfo(const zplayer::CenterSnapshotMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{233, "orv pro auto pb snap"}, {333, "orv vodiz auto pb snap"}};
    // The snapshot texts contain no time, only the server values, the spare server and the
    // autonomy id.
    return fmt::format("{} {} {} {}", Kind(kinds, r.type, "unknown"), BaseValues(r), SpareValues(r.center),
                       Field(r.center.autonomyId));
}

std::string FormatAutoAnnouncementSourceInfo(const zplayer::CenterAnnouncementMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{234, "orv pro auto pb ann"}, {334, "orv vodiz auto pb ann"}};
    return fmt::format("{} {} {} {} {} ({})", Kind(kinds, r.type, "unknown"), BaseValues(r), SpareValues(r.center),
                       Field(r.center.autonomyId), +r.beginTime, TimeText(r.type, +r.beginTime));
}

std::string FormatRtspSourceInfo(const zplayer::RtspMediaSourceInfo& r)
{
    static const char* const transports[] = {"TCP", "UDP", "UDP MULTICAST", "HTTP"};
    // The number comes from the record, so both bounds are checked before it is used as an index.
    const char* transport = (r.transport >= 0 && r.transport <= 3) ? transports[r.transport] : "UNKNOWN";
    return fmt::format("rtsp {}:{}", Field(r.url), transport);
}

std::string FormatFileSourceInfo(const zplayer::FileMediaSourceInfo& r)
{
    static const KindWord kinds[] = {{104, "orv file"}, {1002, "std file"}};
    return fmt::format("{} {}", Kind(kinds, r.type, "file"), Field(r.path));
}

std::string FormatServerFields(int32_t kind, std::string_view host, uint16_t port, bool tls, std::string_view user)
{
    // The kind is printed as its number here, not as a word from a table.
    return fmt::format("{} {}:{}:{} {}", kind, host, port, Truth(tls), user);
}

std::string FormatMediaFileInfo(const MediaFileInfoRecord& r)
{
    return fmt::format("{}:{}:{} {} {} {}:{}:{}", +r.value0, +r.value4, +r.value8, Field(r.text12), Field(r.text268),
                       +r.value524, Truth(r.flag528), Truth(r.flag529));
}

// ---- file utilities ----------------------------------------------------------

std::string WideToNarrowPath(std::wstring_view path)
{
    // An empty result stands both for an empty input and for a path that does not convert, so a
    // caller cannot tell the two apart.
    if (path.empty())
        return {};
    try {
        return std::filesystem::path(path).string();
    } catch (const std::exception&) {
        // A wide text that does not convert names no file that can be opened.
        return {};
    }
}

void CloseInputContext(AVFormatContext** holder)
{
    // avformat_close_input frees the context and sets the caller's pointer to null. A second call
    // with the same holder therefore does nothing, but other copies of the pointer are left
    // dangling.
    if (holder && *holder)
        avformat_close_input(holder);
}

} // namespace zplay
