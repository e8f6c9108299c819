// Event names and messages by event type, the time text and the type lists
// of the event log.
#include <QCoreApplication>
#include <QDateTime>

#include "serverobjects/qarduneventlog.h"
#include "serverobjects/serverobjecthost.h"

namespace {

// One row of the event type table. Both texts are untranslated English and serve as translation
// keys, so they go through tr() when they are read, not when the table is built.
struct EventText {
    quint32 code;
    // Must not be null: nameText() reads the first character without a test.
    const char* name;
    // Null for the types whose wording depends on the arguments; message() handles those in its
    // switch before it looks here. Other rows may use %1 to %9, which fill() replaces.
    const char* message;
};

// Gives the free functions here the same translation context as the class, whose members find
// QObject's own tr() first. The English text is the key, so changing even its punctuation loses
// the translation until the translation files follow.
QString tr(const char* text)
{
    return QCoreApplication::translate("QArdunEventLog", text);
}

// Names with "%1 - %2" of "Camera IVA" and the detection are marked by a
// leading '@'; "Alarm Input (DI)" by '#'.
constexpr EventText kEvents[] = {
    {0x20010001, "Motion Detection", "Motion detected on camera %1 by %2"},
    {0x20010002, "Motion Detection", "Motion detection stopped on camera %1"},
    {0x20020001, "#", "Digital input %1 on camera %2"},
    {0x20020002, "#", "Digital input %1 on camera %2 stopped"},
    {0x20030001, "Event Triggered", "Event triggered on camera %1"},
    {0x20030002, "Event Triggered", "Event triggered on camera %1 stopped"},
    {0x20040001, "Logical Input", "Logical input %1 is triggered."},
    {0x20050001, "Connection Interrupted", "Camera %1 disconnected."},
    {0x20050002, "Connection Restored", "Camera %1 reconnected successfully."},
    {0x20050003, "Connection Interrupted", "Stream %1 of camera %2 disconnected."},
    {0x20050004, "Connection Restored", "Stream %1 of camera %2 reconnected successfully."},
    {0x20050005, "Connection Interrupted",
     "Detected incorrect login password, stopped the connection retry mechanism, to avoid ORV Pro being blocked by %1 "
     "%2."},
    {0x20060001, "Camera IVA - Cross Line Detection", nullptr},
    {0x20060002, "Camera IVA - Audio Detection", "Audio event detected on camera %1."},
    {0x20060003, "Camera IVA - Tampering Detection", "Tampering detected on camera %1."},
    {0x20060004, "Camera IVA - Passive Infrared", "PIR detected on camera %1."},
    {0x20060005, "Camera IVA - Digital Autotracking", "Digital autotracking detected on camera %1."},
    {0x20060006, "Camera IVA - Intrusion Detection", nullptr},
    {0x2006000A, "@Abandoned Object Detection", "Abandoned object detected on camera %1. %2."},
    {0x2006000C, "@Missing Object Detection", "Missing object detected on camera %1. %2."},
    {0x2006000E, "@Human Detection", "Human detection on camera %1. %2."},
    {0x20060010, "@Vehicle Detection", "Vehicle detection on camera %1. %2."},
    {0x20060012, "@Departure Detection", nullptr},
    {0x20060014, "@Wrong Way Detection", "Wrong way detection on camera %1. %2."},
    {0x20060016, "@Loitering Detection", "Loitering detection on camera %1. %2."},
    {0x20060018, "@Shock Detection", "Shock Detection on Camera %1. %2."},
    {0x2006001A, "@2-Wheeled Vehicle Detection", "2-Wheeled Vehicle Detection on Camera %1. %2."},
    {0x20090001, "People Counting", "The number of people entering %1 is above the threshold %2 on Channel %3 [%4]."},
    {0x20090002, "People Counting", "The number of people leaving %1 is above the threshold %2 on Channel %3 [%4]."},
    {0x20090003, "People Counting", "The number of people staying %1 is above the threshold %2 on Channel %3 [%4]."},
    {0x20090004, "People Counting", "The number of people staying %1 is below the threshold %2 on Channel %3 [%4]."},
    {0x200A0002, "Temperature Warning",
     "Temperature measured (%1 %2) on Channel %3 [%4] is above the upper alarm threshold (%5 %6)."},
    {0x200A0004, "Temperature Warning",
     "Temperature measured (%1 %2) on Channel %3 [%4] is below the lower alarm threshold (%5 %6)."},
    {0x200A0009, "Fire Detection", "Fire event triggered on Channel %1 [%2]."},
    {0x200B0001, "Fire Detection", "Fire detected on camera %1 [%2]."},
    {0x200B0002, "Fire Detection", "Fire detection stopped on camera %1 [%2]."},
    {0x200C0001, "@Vehicle License Plate (All)", "LPR founded %1 on camera %2. %3 (Vehicle license plate)"},
    {0x200C0002, "@Vehicle License Plate (Allowed)", "LPR founded allowed %1 on camera %2. %3 (Vehicle license plate)"},
    {0x200C0003, "@Vehicle License Plate (Denied)", "LPR founded denied %1 on camera %2. %3 (Vehicle license plate)"},
    {0x21010007, "Report", "Camera %1 read data error %2 time(s) in the last day."},
    {0x23010001, "Recording Space Error", "Recording buffer would overflow. System turned to low frame rate mode."},
    {0x23010002, "Recording Space Error", "The path [%1] of shared folder in the recording space [%2] is error."},
    {0x23010003, "Recording Space Error", "The recording space %1 had error."},
    {0x23010004, "Recording Space Error", "The recording space %1 enabled spare volume."},
    {0x23010005, "Recording Space Error",
     "%1 recording (Stream %2) of camera %3 was not recording due to no assigned recording space."},
    {0x23010006, "Recording Space Error", "Failed to create recording space [%1], please check the volume [%2]."},
    {0x23010007, "Recording Space Error", "Failed to modify recording space [%1], please check the volume [%2]."},
    {0x23010008, "Recording Space Error", "Failed to expand recording space [%1], please check the volume [%2]."},
    {0x23010009, "Recording Space Error", "Recording buffer overflow."},
    {0x23020001, "Recording Space Warning",
     "Due to recording space [%1] reached retention ratio, [%2] recording of camera %3 saved %4 day(s) not saved %5 "
     "days, start to overwrite now."},
    {0x23020002, "Recording Space Warning",
     "The available size of Volume [%1] is not enough to create or edit the new recording space."},
    {0x23020003, "Recording Space Warning", "Recording buffer would overflow. System turned to low frame rate mode."},
    {0x23030001, "Recording Space Restored", "The recording space [%1] turned to normal."},
    {0x23030002, "Recording Space Restored",
     "The path [%1] of shared folder in the recording space [%2] is turn to normal."},
    {0x23030003, "Recording Space Restored",
     "Some free space in the recording Space [%1] was below retention ratio, %2 recording (Stream %3) of camera %4 "
     "resumed recording."},
    {0x23030004, "Recording Space Restored",
     "Some space in recording space [%1] was available, %2 recording (Stream %3) of camera %4 resumed recording."},
    {0x23030005, "Recording Space Restored", "System turned to normal frame rate mode."},
    {0x23040001, "Recording Space Full",
     "%1 recording (Stream %2) of camera %3 stopped recording due to recording space [%4] has no free space."},
    {0x23040002, "Recording Space Full",
     "%1 recording (Stream %2) of camera %3 stopped recording due to used space of recording space [%4] reached "
     "retention ratio."},
    {0x23050001, "System", "The recording index rebuilding status of channel [%1] was failed."},
    {0x23050002, "System", "The recording index rebuilding status of task [%1] was failed. Done / Total: [%2] / [%3]"},
    {0x23110001, "System", "The recording import status of channel [%1] was failed."},
    {0x23110002, "System", "The recording import status of task [%1] was failed. Done / Total: [%2] / [%3]"},
    {0x24010001, "Third-party event", "3rd party event [%1] detected"},
    {0x25010001, "Volume Almost Full",
     "System volume almost full. Please reserve more than 6 GB available size.(Current [%1] available size: [%2])"},
    {0x25010002, "Volume Almost Full",
     "Recording index volume almost full. Please reserve more than 6 GB available size.(Current [%1] available size: "
     "[%2])"},
    {0x25010003, "Volume Almost Full",
     "Kavrel station installed volume almost full. Please reserve more than 6 GB available size.(Current [%1] "
     "available size: [%2])"},
    {0x25020001, "Volume Is Full",
     "ORV Pro automatically stop because system volume is full. Please reserve more than 6 GB available "
     "size.(Current [%1] available size: [%2])"},
    {0x25020002, "Volume Is Full",
     "ORV Pro automatically stop because recording index volume is full. Please reserve more than 6 GB available "
     "size.(Current [%1] available size: [%2])"},
    {0x25020003, "Volume Is Full",
     "ORV Pro automatically stop because kavrel station installed volume is full. Please reserve more than 6 GB "
     "available size.(Current [%1] available size: [%2])"},
    {0x27010002, "Area Intrusion", "Human detection triggered: task [%1], event rule [%2], camera [%3]."},
    {0x27010003, "Cross Line", "Cross-line counting triggered: task [%1], event rule [%2], camera [%3]."},
    {0x27010004, "Area Density", "Area density triggered: task [%1], event rule [%2], camera [%3]."},
    {0x27010005, "Area Stay", "Area stay triggered: task [%1], event rule [%2], camera [%3]."},
    {0x28010000, "Disk warning", "Disk %1 detects warning."},
    {0x28010001, "Disk warning", "Disk %1 detects warning."},
    {0x28020000, "Disk error", "Disk %1 detects error."},
    {0x28020001, "Disk error", "Disk %1 detects error."},
    {0x28030000, "Disk lifetime warning", "Disk %1 over %2 hours, current used %3 hours."},
    {0x28030001, "Disk lifetime warning", "Disk %1 over %2 hours, current used %3 hours."},
    {0x28040001, "Disk Unplugged", "SATA HDD [%1] : Unplugged"},
    {0x28040002, "Disk Plugged", "SATA HDD [%1] : Plugged"},
    {0x30010001, "Face Recognition", nullptr},
};

// Compares the whole code and returns null if no row has it. The first match wins, so a second row
// with the same code would have no effect. The pointer refers to the constant table and stays
// valid while the program runs.
const EventText* find(quint32 code)
{
    for (const EventText& e : kEvents) {
        if (e.code == code)
            return &e;
    }
    return nullptr;
}

// Resolves the marks of the table before translating, as the marks are not part of any translation
// key.
QString nameText(const char* name)
{
    if (name[0] == '#')
        return tr("Alarm Input") + QStringLiteral(" (DI)");
    // The two parts are translated separately, and name + 1 drops the mark. "@Human Detection"
    // thus becomes "Camera IVA - Human Detection".
    if (name[0] == '@')
        return QStringLiteral("%1 - %2").arg(tr("Camera IVA"), tr(name + 1));
    return tr(name);
}

// Names for the decimal codes of Wendix and SS servers. These numbers have nothing in common with
// the event type table, so callers must check the server type first.
QString legacyName(int code)
{
    const QString legacy = QStringLiteral("(") + tr("Legacy system") + QStringLiteral(") ");
    // Just 8192 to 8197 and 16386 get the prefix: 8195 gives "(Legacy system) HDD Warning", while
    // 513 gives plain "Motion Detection".
    switch (code) {
    case 256: return tr("Event Triggered");
    case 513: return tr("Motion Detection");
    case 769:
    case 1025:
    case 16385: return tr("Alarm Input") + QStringLiteral(" (DI)");
    case 4097: return tr("Disconnected");
    case 4098: return tr("Reconnected");
    case 8192:
    case 8193:
    case 8194: return legacy + tr("Failed Recording");
    case 8195:
    case 8196:
    case 8197: return legacy + tr("HDD Warning");
    case 16386: return legacy + tr("IVA Detected");
    default: return tr("Unknown Event");
    }
}

// Accepts exactly the codes that have a case in legacyName(). A code added to one has to be added
// to the other, or the name and the message of an event disagree on whether it is known.
bool isLegacyWithText(int code)
{
    return code == 256 || code == 513 || code == 769 || code == 1025 || code == 4097 || code == 4098 ||
           (code >= 8192 && code <= 8197) || code == 16385 || code == 16386;
}

// Fills %1.. with the arguments; a missing argument fills as empty.
QString fill(const QString& pattern, const QStringList& args, int first = 0)
{
    // QString::arg() is not used because it leaves a marker without an argument standing in the
    // text; here such a marker becomes empty.
    QString out = pattern;
    // Markers have one digit; the highest in the table is %6. A two-digit marker would not work:
    // %10 would be taken as %1 followed by a 0.
    for (int n = 9; n >= 1; --n) {
        const QString marker = QStringLiteral("%") + QString::number(n);
        if (!out.contains(marker))
            continue;
        // `first` skips leading arguments. With the arguments {"", "Gate"} and first = 1, marker
        // %1 gives index 1 + 1 - 1 = 1, which is "Gate".
        const qsizetype index = first + n - 1;
        out.replace(marker, index < args.size() ? args.at(index) : QString());
    }
    return out;
}

// The nine even codes from 0x2006000A to 0x2006001A, the ones that have a table row. An odd code
// such as 0x2006000B is not accepted; its name comes from its group, "Camera IVA", and its message
// is the unknown event text.
bool evenIvaType(quint32 t)
{
    return t >= 0x2006000A && t <= 0x2006001A && t % 2 == 0;
}

} // namespace

// Looks for the exact code first and falls back to the group in the upper 16 bits, so a code
// without a row still gets a sensible name: 0x20010003 gives "Motion Detection".
QString QArdunEventLog::eventNameById(int type)
{
    // Has to come before the group names, because a row can differ from its group: 0x200A0009 is
    // "Fire Detection", though group 0x200A stands for "Temperature Warning", and 0x20050002 is a
    // restored connection in a group named as interrupted.
    if (const EventText* e = find(quint32(type)))
        return nameText(e->name);
    // The cast to unsigned makes the shift fill with zeros, so a negative type cannot match a
    // group by sign extension.
    switch (quint32(type) >> 16) {
    case 0x2001: return tr("Motion Detection");
    case 0x2002: return tr("Alarm Input") + QStringLiteral(" (DI)");
    case 0x2003: return tr("Event Triggered");
    case 0x2004: return tr("Logical Input");
    case 0x2005: return tr("Connection Interrupted");
    case 0x2006: return tr("Camera IVA");
    case 0x2009: return tr("People Counting");
    case 0x200A: return tr("Temperature Warning");
    case 0x200B: return tr("Fire Detection");
    case 0x200C: return tr("LPR");
    case 0x2101: return tr("Report");
    case 0x2201: return tr("Misc.");
    case 0x2301: return tr("Recording Space Error");
    case 0x2302: return tr("Recording Space Warning");
    case 0x2303: return tr("Recording Space Restored");
    case 0x2304: return tr("Recording Space Full");
    case 0x2401: return tr("Third-party event");
    case 0x2402: return tr("Door Control");
    case 0x2501: return tr("Volume Almost Full");
    case 0x2502: return tr("Volume Is Full");
    case 0x2505: return tr("Hardware Error");
    case 0x2801: return tr("Disk warning");
    case 0x2802: return tr("Disk error");
    case 0x2803: return tr("Disk lifetime warning");
    // Groups 0x2305 and 0x2311 need no case, since their rows are named "System" as well.
    default: return tr("System");
    }
}

// The server type is tested first because it decides which list the id belongs to. Id 8195 is an
// HDD warning on an SS server, but would end as "System" in the event type table.
QString QArdunEventLog::name() const
{
    if (m_serverType == Wendix || m_serverType == SS)
        return legacyName(m_id);
    // The first argument replaces the type name for this event, and without arguments the name is
    // empty. eventNameById() still gives "Face Recognition" for the type itself.
    if (quint32(m_id) == 0x30010001)
        return m_args.isEmpty() ? QString() : m_args.first();
    return eventNameById(m_id);
}

// Tries the sources from the most specific to the most general: the entry's own text, the legacy
// codes, the types whose wording depends on the arguments, the table, and last a text with the
// bare code.
QString QArdunEventLog::message() const
{
    if (!m_ownMessage.isEmpty())
        return m_ownMessage;
    // The own text is known to be empty here, so a known legacy code gives an empty message and
    // any other code gives "Unknown Event".
    if (m_serverType == Wendix || m_serverType == SS)
        return isLegacyWithText(m_id) ? m_ownMessage : tr("Unknown Event");
    const quint32 code = quint32(m_id);
    const qsizetype n = m_args.size();
    // The size is tested first because first() must not be called on an empty list.
    const bool firstEmpty = n > 0 && m_args.first().isEmpty();
    switch (code) {
    case 0x20060001:
        // A single argument is the camera. From two on, the first is a detection name and the
        // camera comes second.
        if (n < 2)
            return fill(tr("Cross-line detected on camera %1. "), m_args);
        // An empty detection name would leave a gap in the sentence, so the short pattern is used
        // and starts at the second argument: {"", "Gate"} gives "Cross-line detected on camera
        // Gate. ", while {"A", "Gate"} gives "Cross-line A detected on camera Gate."
        if (firstEmpty)
            return fill(tr("Cross-line detected on camera %1. "), m_args, 1);
        return fill(tr("Cross-line %1 detected on camera %2."), m_args);
    case 0x20060006:
        if (n < 2)
            return fill(tr("Intrusion detected on camera %1."), m_args);
        if (firstEmpty)
            return fill(tr("Intrusion detected on camera %1."), m_args, 1);
        return fill(tr("Intrusion detection %1 detected on camera %2."), m_args);
    case 0x20060012:
        // The first argument counts as a detection name just from four arguments on; up to three,
        // filling starts with the camera. The fourth argument decides the form but appears in
        // neither pattern.
        if (n < 4)
            return fill(tr("Departure detection on camera %1. %2."), m_args);
        if (firstEmpty)
            return fill(tr("Departure detection on camera %1. %2."), m_args, 1);
        return fill(tr("Departure detection %1 on camera %2. %3."), m_args);
    case 0x30010001:
        // Three arguments have a wording of their own. Any other count uses the pattern with four
        // markers, where missing arguments become empty and extra ones are ignored.
        if (n == 3)
            return fill(tr("[%1] Detected on %2 by %3."), m_args);
        return fill(tr("%1 %2 detected on camera %3 by ORV AI APP %4"), m_args);
    default: break;
    }
    // A row with a null message is treated like a missing row, so a row added without a text and
    // without a case above shows its code and does not pass null to tr().
    if (const EventText* e = find(code); e && e->message)
        return fill(tr(e->message), m_args);
    // Hexadecimal without padding and in lower case: 0x2006000B gives "Unknown event 0x2006000b."
    return tr("Unknown event 0x%1.").arg(code, 0, 16);
}

// Picks the wording by the age in whole seconds, from the youngest band to the oldest, so each
// test relies on the ones before it having failed.
QString QArdunEventLog::timeText(qlonglong eventMs, const QDateTime& now, const QString& dateFormat)
{
    // This is system local time. The age does not depend on the zone, but the date comparison
    // further down does, so `now` should be in local time too.
    const QDateTime event = QDateTime::fromMSecsSinceEpoch(eventMs);
    const qint64 s = event.secsTo(now);
    // Also catches a negative age, so an event stamped ahead of the local clock reads "Just now"
    // and not as a negative number.
    if (s < 600)
        return tr("Just now");
    // Integer division rounds down, so this band shows 10 to 59 minutes: 3599 / 60 = 59.
    if (s < 3600)
        return tr("%1mins ago").arg(s / 60);
    // Shows 1 to 23 hours, even across midnight: an event of 23:00 seen at 08:00 reads "9hrs ago",
    // not "Yesterday".
    if (s <= 86399)
        return tr("%1hrs ago").arg(s / 3600);
    // Less than 48 hours can still span two midnights, so the calendar days are compared as well.
    // Monday 20:00 seen on Wednesday 08:00 is 129600 seconds old, but two days back, and gets the
    // full date. Tuesday 07:00 gets "Yesterday 07:00:00".
    if (s > 172799 || event.date().daysTo(now.date()) > 1)
        return event.toString(QStringLiteral("%1 hh:mm:ss").arg(dateFormat));
    return tr("Yesterday %1").arg(event.toString(QStringLiteral("hh:mm:ss")));
}

// Single codes are tested first, then whole groups. Of the "stopped" codes, 0x20010002, 0x20020002
// and 0x20030002 are left out, while 0x200B0002 is accepted.
bool QArdunEventLog::isUserFilterableEventType(uint type)
{
    if (type == 0x20010001 || type == 0x20020001 || type == 0x20030001 || type == 0x20040001 ||
        (type >= 0x20050001 && type <= 0x20050005) || (type >= 0x20060001 && type <= 0x20060006) || evenIvaType(type) ||
        (type >= 0x20090001 && type <= 0x20090004) || type == 0x200A0002 || type == 0x200A0004 || type == 0x200A0009 ||
        type == 0x200B0001 || type == 0x200B0002 || (type >= 0x200C0001 && type <= 0x200C0003) ||
        (type >= 0x27010002 && type <= 0x27010005) || type == 0x30010001)
        return true;
    // These groups pass as a whole, so a new code in one of them is filterable even before it has
    // a table row.
    switch (type >> 16) {
    case 0x2301:
    case 0x2302:
    case 0x2303:
    case 0x2304:
    case 0x2401:
    case 0x2501:
    case 0x2502:
    case 0x2801:
    case 0x2802:
    case 0x2803:
    case 0x2804: return true;
    default: return false;
    }
}

// Works by exclusion: connection events, face recognition, recording space and disk events are no
// channel alarms, and everything else is, including unknown codes. A new type that must not raise
// an alarm has to be added here.
bool QArdunEventLog::isChannelAlarmEvent(int type)
{
    const quint32 t = quint32(type);
    const quint32 high = t >> 16;
    return !((t >= 0x20050001 && t <= 0x20050005) || t == 0x30010001 || (high >= 0x2301 && high <= 0x2304) ||
             (high >= 0x2801 && high <= 0x2804));
}

bool QArdunEventLog::hasSnapshot() const
{
    // noSnapshot() of the host switches pictures off for all entries. Otherwise at least one
    // camera must be known, either through the action indices or through the event's own channel.
    if (ServerObjectHost::instance()->noSnapshot() || (m_actionIndices.isEmpty() && m_channelID.isEmpty()))
        return false;
    const quint32 t = quint32(m_id);
    // Works by inclusion, so a new type has no picture until it is added. The server type is not
    // looked at, but the legacy codes are far below these values and give false.
    return t == 0x20010001 || t == 0x20020001 || t == 0x20030001 || (t >= 0x20060001 && t <= 0x20060006) ||
           evenIvaType(t) || (t >= 0x20090001 && t <= 0x20090004) || t == 0x200A0002 || t == 0x200A0004 ||
           t == 0x200A0009 || t == 0x200B0001 || t == 0x200B0002 || (t >= 0x200C0001 && t <= 0x200C0003) ||
           t == 0x24010001 || (t >= 0x27010002 && t <= 0x27010005) || t == 0x30010001;
}

// Returns fixed identifiers that are not translated. Three types share "AreaIntrusion":
// 0x27010002, 0x27010003 and 0x27010004. Types without a subject give an empty string.
QString QArdunEventLog::getRelatedSubjectType() const
{
    const quint32 t = quint32(m_id);
    if (t >= 0x27010002 && t <= 0x27010004)
        return QStringLiteral("AreaIntrusion");
    if (t == 0x27010005)
        return QStringLiteral("AreaStay");
    if (t == 0x30010001)
        return QStringLiteral("FaceRecognition");
    return {};
}

// Derives the source name from the event type and the arguments, so m_id and m_args must be set
// before the call. No rule reads the old name, so calling it again with the same data gives the
// same result.
void QArdunEventLog::applySourceNameRules(bool notify)
{
    const quint32 t = quint32(m_id);
    // Guards against short argument lists: a missing argument gives an empty source name and not
    // an access past the end.
    auto arg = [this](int i) { return i < m_args.size() ? m_args.at(i) : QString(); };
    // Starting from the current name means that a type without a rule keeps it.
    QString source = m_sourceName;
    // The index is one less than the marker number in the message of the type. Temperature events
    // show the source as %4, so it is arg(3); fire events show it as %2, so it is arg(1).
    // Reordering the arguments of a message means changing the index here too.
    if ((t >= 0x20090001 && t <= 0x20090004) || t == 0x200A0002 || t == 0x200A0004 || t == 0x23040001 ||
        t == 0x23040002)
        source = arg(3);
    else if (t == 0x200A0009 || t == 0x200B0001 || t == 0x200B0002 || t == 0x23010002 || t == 0x23030002)
        source = arg(1);
    else if (t == 0x23010001 || t == 0x23020002)
        source = tr("Recording space");
    else if (t == 0x23010003 || t == 0x23010004 || t == 0x23010006 || t == 0x23010007 || t == 0x23020001 ||
             t == 0x23030003 || t == 0x23030004 || (t >= 0x25010001 && t <= 0x25010003) ||
             (t >= 0x25020001 && t <= 0x25020003))
        source = arg(0);
    else if (t == 0x24010001)
        source = QStringLiteral("URL");
    else if (t == 0x28010000 || t == 0x28010001 || t == 0x28020000 || t == 0x28020001 || t == 0x28030000 ||
             t == 0x28030001 || t == 0x28040001 || t == 0x28040002)
        source = QStringLiteral("Hardware");
    set(m_sourceName, source, &QArdunEventLog::sourceNameChanged, notify);
}
