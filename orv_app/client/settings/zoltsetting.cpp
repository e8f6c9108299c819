/*
 * Holds the client's settings as members, filled once by load() from the local database's
 * key/value tables and app.ini, and written back one at a time by the setters. Reads and writes of
 * single values mostly pass through readText() and writeText(), where a Store value picks the
 * table or keeps the value in memory. A typical setter returns early on an equal value, then
 * updates the member, stores it and emits its signal. The sequential-mode values belong to the
 * logged-in profile, so they are read when the session attached by attachSession() reports a
 * login. Translations, the local display's language and screen mode, text histories and
 * per-channel audio states are handled here too.
 */
#include "settings/zoltsetting.h"

#include "appstate/globaldata.h"
#include "appstate/connectionhistorystore.h"
#include "appstate/recordcipher.h"
#include "ondeviceai/ondeviceaitypes.h"
#include "startup/renderbackend.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {
const QString kSettingTable = QStringLiteral("setting");
const QString kExperimentTable = QStringLiteral("experimentFeatures");
const QString kSequentialParmTable = QStringLiteral("sequentialParmTable");
const QString kSequentialTable = QStringLiteral("sequentialTable");
const QString kHistoryTable = QStringLiteral("historyTextRecord");
// The spelling is part of the stored data: it is the key of the row listing the history ids, so
// correcting it would leave existing histories unfound.
const QString kHistoryIds = QStringLiteral("reocrdIdList");
// Eight ordinary characters with forward slashes, not line breaks. Stored histories are split on
// exactly this text, so it cannot change without losing the boundaries in existing rows.
const QString kHistorySeparator = QStringLiteral("/r/r/n/n");
// Appending trims a list to 10 while loading accepts up to 50, so a longer stored row stays
// readable until the next append to it cuts it down.
constexpr int kHistoryKept = 10;
constexpr int kHistoryLoaded = 50;

QString bitText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Stored texts: "0" alone is false; numbers that do not convert are 0.
void fromText(const QString& text, bool& out)
{
    // Anything but "0" is true, including an empty text and the word "false", so a switch has to
    // be stored through bitText().
    out = text != QLatin1String("0");
}
void fromText(const QString& text, int& out)
{
    out = text.toInt();
}
void fromText(const QString& text, uint& out)
{
    out = text.toUInt();
}
void fromText(const QString& text, QString& out)
{
    out = text;
}
QString toText(bool v)
{
    return bitText(v);
}
QString toText(int v)
{
    return QString::number(v);
}
QString toText(uint v)
{
    return QString::number(v);
}
QString toText(const QString& v)
{
    return v;
}
// This plain overload wins over the template below for bool, which is how a switch gets "true" or
// "false" in the log while other types fall back to their stored text.
QString wordText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
template <typename T> QString wordText(const T& v)
{
    return toText(v);
}

QString compactJson(const QStringList& list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// Trims, drops empties and keeps the first of equal entries in their original order; the
// comparison is case-sensitive. For example " dog", "", "dog", "Dog" becomes "dog", "Dog".
QStringList trimmedUnique(const QStringList& list)
{
    QStringList out;
    for (const QString& entry : list) {
        const QString t = entry.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

// Locale name -> the language code the servers' pages take.
QString serverLanguageCode(const QString& locale)
{
    // The keys are matched exactly and Chinese needs its territory with an underscore, which is
    // why callers pass preferLanguage() and not the raw member. "zh_TW" gives TCH; an empty or
    // unlisted name gives ENG.
    static const QHash<QString, QString> codes = {
        {"en", "ENG"}, {"cs", "CZE"}, {"da", "DAN"}, {"nl", "DUT"}, {"fi", "FIN"},    {"fr", "FRE"},
        {"de", "GER"}, {"es", "SPA"}, {"ja", "JPN"}, {"ko", "kor"}, {"hu", "HUN"},    {"nb", "NOR"},
        {"pl", "POL"}, {"pt", "por"}, {"ru", "RUS"}, {"it", "ITA"}, {"sv", "SWE"},    {"tr", "TUR"},
        {"th", "THA"}, {"vi", "VIE"}, {"ro", "ROM"}, {"el", "GRK"}, {"zh_TW", "TCH"}, {"zh_CN", "SCH"},
    };
    return codes.value(locale, QStringLiteral("ENG"));
}
} // namespace

// The first call constructs the object and so runs load(). The local database has to be open by
// then, because readText() answers with the fallbacks while it is closed and load() is not
// repeated here.
ZoltSetting* ZoltSetting::instance()
{
    // Lives until process exit, like the QML engine's view of it.
    static ZoltSetting* setting = new ZoltSetting;
    return setting;
}

ZoltSetting::ZoltSetting()
{
    m_translator = new QTranslator(this);
    GlobalData* gd = GlobalData::instance();
    const LocalDisplay::Kind kind = gd->isDaros()   ? LocalDisplay::Kind::Daros
                                    : gd->isDuvra() ? LocalDisplay::Kind::Duvra
                                                    : LocalDisplay::Kind::None;
    // On other machines m_localDisplay keeps its default state, and applyLanguage() and
    // updateSecondMode() ask isLocalDisplay() before using the device's own settings.
    if (kind != LocalDisplay::Kind::None)
        m_localDisplay = LocalDisplay::Device(kind, LocalDisplay::systemRunner());
    load();
    loadScreenUiInfo();
}

// Memory values have no row and WriteOnly values are stored but never read back, so both start
// from their fallback on each run, as does any value while the database is closed.
QString ZoltSetting::readText(Store store, const QString& key, const QString& fallback) const
{
    GlobalData* gd = GlobalData::instance();
    if (store == Store::Memory || store == Store::WriteOnly || !gd->isLocalDatabaseOpen())
        return fallback;
    return gd->readKeyValue(store == Store::Experiment ? kExperimentTable : kSettingTable, key, fallback);
}

// Memory values report success without touching the database. WriteOnly shares the setting table
// with Stored; only Experiment goes to the other one.
bool ZoltSetting::writeText(Store store, const QString& key, const QString& text)
{
    if (store == Store::Memory)
        return true;
    return GlobalData::instance()->writeKeyValue(store == Store::Experiment ? kExperimentTable : kSettingTable, key,
                                                 text);
}

// The type of the member selects the fromText() overload, so the fallback is given as text and
// converted exactly like a stored value.
template <typename T> void ZoltSetting::loadValue(Store store, const QString& key, const QString& fallback, T& member)
{
    fromText(readText(store, key, fallback), member);
}

// The common step of the catalogue's setters. It returns true only if the value differed, which
// lets the caller skip its change signal otherwise; the result of the write does not affect that.
// For a bool set to true, logChange() receives "1", "true" and "1" and picks the form that the log
// kind asks for.
template <typename T>
bool ZoltSetting::assign(Store store, const QString& key, T& member, const T& value, SettingLog log, const char* text)
{
    if (member == value)
        return false;
    member = value;
    writeText(store, key, toText(value));
    if (log != SettingLog::None)
        logChange(log, text, toText(value), wordText(value), toText(value));
    return true;
}

void ZoltSetting::logChange(SettingLog log, const char* text, const QString& bit, const QString& word,
                            const QString& value)
{
    const QString prefix = QString::fromUtf8(text);
    // A text with a %1 gets the value in that place and any other text gets it appended, so both
    // "mode %1 set" and "mode: " work as log texts.
    auto compose = [&prefix](const QString& v) {
        return prefix.contains(QLatin1String("%1")) ? prefix.arg(v) : prefix + v;
    };
    switch (log) {
    case SettingLog::None: return;
    case SettingLog::HistoryBit: GlobalData::instance()->clientLog(compose(bit)); return;
    case SettingLog::HistoryWord: GlobalData::instance()->clientLog(compose(word)); return;
    case SettingLog::HistoryOnOff:
        // Only the exact text "1" logs as on, so this kind suits switches; a number such as 2
        // would log as off.
        GlobalData::instance()->clientLog(
            compose(bit == QLatin1String("1") ? QStringLiteral("on") : QStringLiteral("off")));
        return;
    case SettingLog::HistoryValue: GlobalData::instance()->clientLog(compose(value)); return;
    case SettingLog::SizePolicy: {
        static const QStringList names = {QStringLiteral("Auto Selection"), QStringLiteral("Highest Resolution"),
                                          QStringLiteral("Recording Stream")};
        const int policy = value.toInt();
        // The policy number indexes the names: 0 logs "Auto Selection" and 2 "Recording Stream". A
        // number outside 0 to 2 logs an empty name instead of reading past the list.
        GlobalData::instance()->clientLog(compose(policy >= 0 && policy < names.size() ? names.at(policy) : QString()));
        return;
    }
    case SettingLog::Debug: qDebug().noquote() << prefix << value; return;
    case SettingLog::Info: qInfo().noquote() << prefix << value; return;
    }
}

// Runs from the constructor and assigns members directly, so no change signals are emitted. The
// catalogue must be expanded first: the sort order clamp, the proxy method correction and the
// analytics default below work on values already in the members.
void ZoltSetting::load()
{
    GlobalData* gd = GlobalData::instance();

// Turns each catalogue entry into one loadValue() call. Only the name, store, key and default
// matter for loading; the other columns are ignored by this expansion.
#define ZOLT_SETTING_LOAD(Type, name, setter, store, key, def, log, text)                                              \
    loadValue(Store::store, QStringLiteral(key), QString(def), m_##name);
    ZOLT_SETTING_CATALOGUE(ZOLT_SETTING_LOAD)
#undef ZOLT_SETTING_LOAD

    // Values with readings of their own.
    m_migrationSucceeded = readText(Store::Stored, QStringLiteral("migrationSucceeded"), QStringLiteral("0")) != "0";
    m_showQuickStart = readText(Store::Stored, QStringLiteral("quickStart"), QStringLiteral("1")) != "0";
    m_language = readText(Store::Stored, QStringLiteral("preferLanguage"), QString());
    m_showChannelIndex = readText(Store::Stored, QStringLiteral("showChannelIndex"), QStringLiteral("1")) != "0";
    // Keeps the value as it was at load; setShowChannelIndex() changes m_showChannelIndex and
    // leaves this copy alone.
    m_shownChannelIndex = m_showChannelIndex;
    m_lastMainCameraID = readText(Store::Stored, QStringLiteral("lastMainCameraID"), QString());
    const int sortOrder = m_loginProfileSortOrder;
    // Limits the stored number to 0 to 3, so -2 becomes 0 and 7 becomes 3. Only the member is
    // corrected, not the row.
    m_loginProfileSortOrder = sortOrder < 1 ? 0 : (sortOrder > 3 ? 3 : sortOrder);
    // Accepts the misspelt value that a stored row may hold and maps it to the spelling used from
    // here on. The row itself keeps the old text until the setting is next written.
    if (m_proxyMethod == QLatin1String("FowllowOS"))
        m_proxyMethod = QStringLiteral("FollowOS");
    // Only these two switches read as a number (earlier releases stored counts).
    m_enableProxyAuth = readText(Store::Stored, QStringLiteral("enableProxyAuth"), QStringLiteral("0")).toInt() > 0;
    m_enableProxyOSAuth = readText(Store::Stored, QStringLiteral("enableProxyOSAuth"), QStringLiteral("0")).toInt() > 0;
    m_proxyPassword = loadSecret(QStringLiteral("proxyPassword"));
    m_proxyOSPassword = loadSecret(QStringLiteral("proxyOSPassword"));
    m_showPasswordWarringDate = QDate::fromString(
        readText(Store::Stored, QStringLiteral("showPasswordWarringDate"), QStringLiteral("1970-01-01")), Qt::TextDate);
    // Without a stored row the default depends on the machine: on for a ZOLT machine, off
    // elsewhere. The member is atomic, hence store() here and exchange() in the setter.
    m_enableLoadBalance.store(
        readText(Store::Stored, QStringLiteral("enableLoadBalance"), bitText(gd->isZOLTMachine())) != "0");
    QString exportDefault;
    // The Nelvo test comes first, so it decides if both conditions hold. On any other machine the
    // default stays empty.
    if (gd->isNelvo())
        exportDefault = QStringLiteral("/media/usb");
    else if (gd->isZOLTMachine())
        exportDefault = QStringLiteral("/share/Public");
    m_exportClientPath = readText(Store::Stored, QStringLiteral("exportClientPath"), exportDefault);
    // Must be read before the "0" is written near the end of this method, or each start would look
    // like it followed a crash. The fallback "1" keeps a first run from being reported as
    // abnormal.
    m_lastAppStatus = readText(Store::Stored, QStringLiteral("lastAppStatus"), QStringLiteral("1")).toInt();

    // An operator who was already shown the analytics prompt counts as opted
    // in; the resolution is stored so that it happens once.
    const QString optIn = readText(Store::Stored, QStringLiteral("analyticsOptIn"), QString());
    if (optIn.isEmpty()) {
        m_analyticsOptIn = m_analyticsPromptShown;
        qDebug() << "[ZapAnalytics] analyticsOptIn not stored, resolved to" << m_analyticsOptIn;
        writeText(Store::Stored, QStringLiteral("analyticsOptIn"), bitText(m_analyticsOptIn));
    } else {
        m_analyticsOptIn = optIn != QLatin1String("0");
    }

    bool thresholdOk = false;
    // A missing row gives 0.2, but a row that does not parse as a number gives 0.0.
    const double threshold = readText(Store::Experiment, QStringLiteral("liveFaceBlurThreshold"), QStringLiteral("0.2"))
                                 .toDouble(&thresholdOk);
    m_liveFaceBlurThreshold = thresholdOk ? threshold : 0.0;
    m_audioKeywords = readStringList(QStringLiteral("audioKeywords"));
    // An empty text means that nothing was stored yet and selects "alarm". A list the user has
    // emptied is stored as "[]", which is not an empty text, so it is respected and does not bring
    // the default back.
    const QString categories = readText(Store::Experiment, QStringLiteral("audioSedCategories"), QString());
    m_audioSedCategories =
        SoundEventCategories::normalize(categories.isEmpty() ? QStringList{QStringLiteral("alarm")}
                                                             : readStringList(QStringLiteral("audioSedCategories")));

    loadHistoryTextRecords();

    // Both a missing and an unparsable volume give 1.0. The value lives in GlobalData, not in a
    // member here, and saveAppStatus() fetches it from there to store it.
    bool volumeOk = false;
    const double volume = readText(Store::Stored, QStringLiteral("volume"), QStringLiteral("1.0")).toDouble(&volumeOk);
    gd->setAudioVolume(volumeOk ? volume : 1.0);

    // The scale and the rendering backend are kept in app.ini, not in the database. An absent
    // scale leaves m_uiScale at its initial value, and an absent backend is parsed from an empty
    // text.
    QSettings ini(iniPath(), QSettings::IniFormat);
    if (ini.contains(QStringLiteral("DPI/scale")))
        m_uiScale = ini.value(QStringLiteral("DPI/scale")).toString();
    m_renderBackend = parseRenderBackend(ini.value(QStringLiteral("Render/backend")).toString());

    // Marks the run as unfinished. It stays "0" unless saveAppStatus() replaces it, so a process
    // that dies earlier is recognised at the next start.
    writeText(Store::Stored, QStringLiteral("lastAppStatus"), QStringLiteral("0"));
    qDebug().noquote() << "Last client exit status:" << m_lastAppStatus
                       << (m_lastAppStatus == 1 ? "(reached the end of main())"
                                                : "(abnormal: previous run died before the end of main())");
}

QString ZoltSetting::iniPath() const
{
    return GlobalData::instance()->dataDirPath() + QStringLiteral("/app.ini");
}

// Returns a value for the event rule forms: the entry in app.ini if there is one, otherwise the
// built-in default.
QString ZoltSetting::eventRuleFormSetting(const QString& name) const
{
    // Defaults: the providers' public host names; the broker's values stay
    // empty until a deployment sets them.
    static const QHash<QString, QString> defaults{
        {QStringLiteral("smtpHost/gmail"), QStringLiteral("smtp.gmail.com")},
        {QStringLiteral("smtpHost/yahoo-com"), QStringLiteral("smtp.mail.yahoo.com")},
        {QStringLiteral("smtpHost/qq-cn"), QStringLiteral("smtp.qq.com")},
        {QStringLiteral("smtpHost/qq-vip-cn"), QStringLiteral("smtp.qq.com")},
        {QStringLiteral("smtpHost/126-cn"), QStringLiteral("smtp.126.com")},
        {QStringLiteral("smtpHost/163-cn"), QStringLiteral("smtp.163.com")},
        {QStringLiteral("smtpHost/yahoo-tw"), QStringLiteral("smtp.mail.yahoo.com.tw")},
        {QStringLiteral("oauthAppId"), QString()},
        {QStringLiteral("oauthMailScope"), QString()},
        {QStringLiteral("oauthEmailScope"), QString()},
        {QStringLiteral("clickatellHomePage"), QStringLiteral("https://www.clickatell.com/")},
    };
    // The table also serves as the list of permitted names: an unknown name returns empty without
    // looking into app.ini, so a new setting needs an entry here even if its default is empty.
    const auto known = defaults.constFind(name);
    if (known == defaults.constEnd())
        return QString();
    QSettings ini(iniPath(), QSettings::IniFormat);
    // The default applies only if the entry is absent; an entry present with an empty value is
    // returned as empty.
    return ini.value(QStringLiteral("EventRuleForms/") + name, known.value()).toString();
}

// Reads a JSON array from the experiment table. Entries that are not strings convert to empty
// texts and are then dropped, so ["a", 5, " a "] gives just "a". Text that is not an array gives
// an empty list.
QStringList ZoltSetting::readStringList(const QString& key) const
{
    const QString text = readText(Store::Experiment, key, QString());
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) {
        qWarning() << "[Audio] audioKeywords row is not a JSON array; ignoring it";
        return {};
    }
    QStringList list;
    for (const QJsonValue& v : doc.array())
        list << v.toString();
    return trimmedUnique(list);
}

// Proxy passwords are kept in the installation-key record form; the Base64
// of the plain text that earlier releases wrote is still read, and is
// replaced by the protected form at its next change.
QString ZoltSetting::loadSecret(const QString& key) const
{
    const QString stored = readText(Store::Stored, key, QString());
    if (stored.isEmpty())
        return {};
    if (RecordCipher::isCurrentForm(stored)) {
        bool ok = false;
        // A failed decryption yields an empty password but does not alter the row, so the record
        // can still be read later if the key becomes usable again.
        const QString plain = GlobalData::instance()->decodeRecord(stored, &ok);
        if (!ok)
            qWarning().noquote() << "[Setting]" << key << "cannot be decrypted; it reads empty";
        return ok ? plain : QString();
    }
    return QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
}

void ZoltSetting::storeSecret(const QString& key, const QString& value)
{
    // An empty password needs no protection and is stored as empty text, which loadSecret()
    // returns as empty without trying to decode it.
    if (value.isEmpty()) {
        writeText(Store::Stored, key, QString());
        return;
    }
    bool ok = false;
    const QString protectedText = GlobalData::instance()->encodeRecord(value, &ok);
    if (!ok) {
        // Never fall back to a weaker form: the value holds for this run only.
        qWarning().noquote() << "[Setting]" << key << "not stored: the installation key is unusable";
        return;
    }
    writeText(Store::Stored, key, protectedText);
}

// Connects the settings to the data service by signature strings, since its class is not known
// here. Each signal and method is looked up first, so a service lacking one is accepted without a
// failed connection. A null service, or the one already attached, changes nothing.
void ZoltSetting::attachSession(QObject* dataService)
{
    if (!dataService || m_session == dataService)
        return;
    m_session = dataService;
    // The direct connection runs onLoginStateChanged() inside the service's emit, so the profile's
    // sequential values are loaded before the emitting code continues.
    if (dataService->metaObject()->indexOfSignal("isLoggedInChanged()") >= 0)
        connect(dataService, SIGNAL(isLoggedInChanged()), this, SLOT(onLoginStateChanged()), Qt::DirectConnection);
    // The archive-server rule may change what showChannelIndex reads.
    if (dataService->metaObject()->indexOfSignal("shellStateChanged()") >= 0) {
        connect(dataService, SIGNAL(shellStateChanged()), this, SIGNAL(showChannelIndexChanged()));
    }
    // The stored view list is handed over once, at attachment. It is empty if the database is not
    // open at that moment.
    const QStringList views = getSequentialViewList();
    if (dataService->metaObject()->indexOfMethod("setupSequentialViewList(QStringList)") >= 0)
        QMetaObject::invokeMethod(dataService, "setupSequentialViewList", Q_ARG(QStringList, views));
}

// The key of the profile's row in the sequential parameter table, empty while nobody is logged in.
QString ZoltSetting::sessionRowKey() const
{
    if (!m_session || !m_session->property("isLoggedIn").toBool())
        return {};
    return m_session->property("loginProfileGUID").toString();
}

// Loads the sequential values of the profile that has just logged in. On logout it returns at
// once, so the members keep the last profile's values until the next login.
void ZoltSetting::onLoginStateChanged()
{
    if (!m_session || !m_session->property("isLoggedIn").toBool())
        return;
    GlobalData* gd = GlobalData::instance();
    // Resets the interval and layout in every row of the table, once per database. It has to come
    // before the columns are read below, so that this login already sees the new values, and the
    // flag keeps later logins from wiping the user's choices again.
    if (readText(Store::Stored, QStringLiteral("sequentialDefaultsMigV1"), QStringLiteral("0")) == "0") {
        if (gd->isLocalDatabaseOpen())
            gd->execLocalStatement(
                QStringLiteral("UPDATE sequentialParmTable SET sequentialInterval = 10000, sequentialLayoutType = -1"));
        writeText(Store::Stored, QStringLiteral("sequentialDefaultsMigV1"), QStringLiteral("1"));
        qDebug() << "[Setting] One-time sequential defaults migration applied";
    }
    const QString key = sessionRowKey();
    // Reads one column of the profile's row, or gives the fallback when the database is closed.
    auto column = [&](const char* name, const char* fallback) {
        if (!gd->isLocalDatabaseOpen())
            return QString::fromLatin1(fallback);
        return gd->readColumnValue(kSequentialParmTable, QStringLiteral("host"), key, QString::fromLatin1(name),
                                   QString::fromLatin1(fallback));
    };
    m_sequentialInterval = column("sequentialInterval", "10000").toInt();
    m_sequentialLayoutType = column("sequentialLayoutType", "-1").toInt();
    m_sequentialIsPlaying = column("sequentialIsPlaying", "1") != QLatin1String("0");
    // Stores the values just read, defaults included, under the profile's key. The setters later
    // update single columns by that same key.
    gd->connectionHistory().writeSequentialParam(key, m_sequentialInterval, m_sequentialLayoutType,
                                                 m_sequentialIsPlaying);
    qDebug() << "sequential setting. interval" << m_sequentialInterval << "layout" << m_sequentialLayoutType
             << "playing" << m_sequentialIsPlaying << key;
}

// The key is worked out on each call, so a change goes to the profile logged in at that moment.
// Without a login the key is empty and the update matches no profile's key.
void ZoltSetting::writeSequentialColumn(const char* column, const QString& text)
{
    GlobalData::instance()->updateColumnValue(kSequentialParmTable, QStringLiteral("host"), sessionRowKey(),
                                              QString::fromLatin1(column), text);
}

// The interval is in milliseconds and is taken without a range check. An unchanged value returns
// before the write, the log line and the signal, which also stops two-way bindings from looping.
// The member is set before the signal, so listeners read the new value.
void ZoltSetting::setSequentialInterval(int ms)
{
    if (ms == m_sequentialInterval)
        return;
    m_sequentialInterval = ms;
    writeSequentialColumn("sequentialInterval", QString::number(ms));
    GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set sequential mode interval: ") + QString::number(ms));
    emit sequentialIntervalChanged();
}

void ZoltSetting::setSequentialLayoutType(int type)
{
    if (type == m_sequentialLayoutType)
        return;
    m_sequentialLayoutType = type;
    writeSequentialColumn("sequentialLayoutType", QString::number(type));
    GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set sequential mode layout type: ") +
                                      QString::number(type));
    emit sequentialLayoutTypeChanged();
}

void ZoltSetting::setSequentialIsPlaying(bool on)
{
    if (on == m_sequentialIsPlaying)
        return;
    m_sequentialIsPlaying = on;
    writeSequentialColumn("sequentialIsPlaying", bitText(on));
    GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set sequential mode is playing: ") + wordText(on));
    emit sequentialIsPlayingChanged();
}

// Takes a language for this run from the command line, either from a launch URL's query or from
// -lang=. It sets only the member: nothing is stored and no translation is loaded, so
// applyLanguage() has to be called afterwards.
void ZoltSetting::takeLanguageFromArguments(const QStringList& arguments)
{
    for (const QString& arg : arguments) {
        if (arg.startsWith(QLatin1String("orvpro")) || arg.startsWith(QLatin1String("duvra"))) {
            const QUrl url(arg);
            for (const auto& item : QUrlQuery(url).queryItems()) {
                // Rejoins the name and value so that one search finds the marker. For lang=de the
                // marker is at 0, and removing its 5 characters leaves "de".
                const QString joined = item.first + QLatin1Char('=') + item.second;
                const int at = joined.indexOf(QLatin1String("lang="));
                if (at >= 0) {
                    QString lang = joined;
                    lang.remove(at, 5);
                    qDebug() << "Use web ui language" << lang;
                    m_language = lang;
                    break;
                }
            }
            // The first launch URL ends the search even if it carries no language, so a -lang=
            // argument after it is ignored.
            return;
        }
        if (arg.startsWith(QLatin1String("-lang="))) {
            // Skips the 6 characters of the prefix: "-lang=zh-TW" gives "zh-TW".
            const QString lang = arg.mid(6);
            qDebug() << "Use web ui language" << lang;
            m_language = lang;
            return;
        }
    }
}

// Looks in the resources for the most specific file first, so de_AT tries opc_de_AT.qm before
// opc_de.qm. If none loads, nothing is installed and the interface shows its source texts.
bool ZoltSetting::installTranslation(const QLocale& locale)
{
    if (m_translator->load(locale, QStringLiteral("opc"), QStringLiteral("_"), QStringLiteral(":/"),
                           QStringLiteral(".qm")))
        return QCoreApplication::installTranslator(m_translator);
    qWarning() << "Load translation file fail";
    return false;
}

// Chooses the language in a fixed order: the user's choice, then the device's language on a local
// display, then the system's.
void ZoltSetting::applyLanguage()
{
    // The same translator object is reused for each language, so it is taken out of the
    // application before it is loaded again. An empty one has not been loaded and needs no
    // removal.
    if (!m_translator->isEmpty())
        QCoreApplication::removeTranslator(m_translator);
    const QString language = preferLanguage();
    if (!language.isEmpty()) {
        const QLocale locale(language);
        qDebug() << "Use local setting language" << locale.bcp47Name() << language;
        installTranslation(locale);
        // The network device's own screens follow the client's choice.
        m_localDisplay.followLanguage(getZoltPreferLang());
        return;
    }
    if (m_localDisplay.isLocalDisplay()) {
        // Automatic on a local display: the device's language, not the
        // system's.
        const QString code = m_localDisplay.languageCode();
        // A code missing from the table gives an empty locale name here; the log line below shows
        // the code next to the resulting locale.
        const QLocale locale(deviceLanguageLocale(code));
        qDebug() << (m_localDisplay.kind() == LocalDisplay::Kind::Daros ? "Use Daros init language"
                                                                        : "Use Duvra station language")
                 << locale.bcp47Name() << code;
        installTranslation(locale);
        return;
    }
    const QLocale locale = QLocale::system();
    qDebug() << "Use system language" << locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_'));
    installTranslation(locale);
}

// Maps the device's three-letter codes, in lower case, to locale names. Each Chinese script has
// two accepted codes: cht and tch give zh-TW, chs and sch give zh-CN. An unknown code returns an
// empty text.
QString ZoltSetting::deviceLanguageLocale(const QString& code)
{
    static const QHash<QString, QString> locales = {
        {"eng", "en"},    {"cze", "cs"},    {"dan", "da"}, {"dut", "nl"}, {"fin", "fi"},    {"fre", "fr"},
        {"ger", "de"},    {"spa", "es"},    {"ita", "it"}, {"jpn", "ja"}, {"kor", "ko"},    {"hun", "hu"},
        {"nor", "nb"},    {"pol", "pl"},    {"por", "pt"}, {"rus", "ru"}, {"swe", "sv"},    {"tur", "tr"},
        {"tha", "th"},    {"vie", "vi"},    {"rom", "ro"}, {"grk", "el"}, {"cht", "zh-TW"}, {"tch", "zh-TW"},
        {"chs", "zh-CN"}, {"sch", "zh-CN"},
    };
    return locales.value(code);
}

// Replaces the device and the source of screen areas. Nothing is applied here; the next
// applyLanguage() or updateSecondMode() uses them. An empty function makes updateSecondMode() ask
// the real screens.
void ZoltSetting::setLocalDisplay(LocalDisplay::Device device, std::function<QList<QRect>()> screens)
{
    m_localDisplay = std::move(device);
    m_screenAreas = std::move(screens);
}

// Sets the secondary monitor mode from the device's configuration, corrected by what the screens
// actually show. It does nothing without a local display.
void ZoltSetting::updateSecondMode()
{
    if (!m_localDisplay.isLocalDisplay())
        return;
    QString mode = m_localDisplay.secondScreenMode();
    qDebug() << "load screen.conf" << mode;
    QList<QRect> areas;
    if (m_screenAreas) {
        areas = m_screenAreas();
    } else {
        for (const QScreen* screen : QGuiApplication::screens())
            areas << screen->geometry();
    }
    bool mirrored = false;
    // Two screens covering the same rectangle are mirrored. For areas A, B, A the search for A
    // from position 1 finds 2, which is greater than 0; without a second match it returns -1 and
    // the loop goes on.
    for (int i = 0; i < areas.size() && !mirrored; ++i)
        mirrored = areas.indexOf(areas[i], i + 1) > i;
    // Identical areas outweigh the configured mode: if the device says otherwise while the screens
    // overlap completely, the mode becomes "clone".
    if (mirrored && mode != QLatin1String("clone")) {
        qWarning() << "screenmanager setting not work.";
        mode = QStringLiteral("clone");
    }
    setSecondaryMonitorMode(mode);
}

// Converts the chosen language for the servers: "zh-TW" is normalised to "zh_TW" and gives TCH.
// With the automatic choice the language is empty and the result is ENG, whatever the system uses.
QString ZoltSetting::getZoltPreferLang() const
{
    return serverLanguageCode(preferLanguage());
}

// Translates one text into another language without changing the interface, since the temporary
// translator is never installed. The file is loaded on every call. A missing file or translation
// returns the source text.
QString ZoltSetting::translateTextToLang(const QString& lang, const QString& source, const QString& context) const
{
    QTranslator temporary;
    if (!temporary.load(QLocale(lang), QStringLiteral("opc"), QStringLiteral("_"), QStringLiteral(":/"),
                        QStringLiteral(".qm")))
        return source;
    const QString text = temporary.translate(context.toUtf8().constData(), source.toUtf8().constData());
    return text.isEmpty() ? source : text;
}

// Meant for the end of a run: it replaces the "0" that load() wrote, and the next start takes 1 as
// a regular exit. The volume is stored here as well, with up to six significant digits.
void ZoltSetting::saveAppStatus(int status)
{
    GlobalData* gd = GlobalData::instance();
    writeText(Store::Stored, QStringLiteral("lastAppStatus"), QString::number(status));
    const QString volume = QString::number(gd->audioVolume(), 'g', 6);
    qDebug().noquote() << "save vol" << volume;
    writeText(Store::Stored, QStringLiteral("volume"), volume);
}

// Normalises a copy, so m_language keeps the form it was given. Code that looks up languages
// should use this, because the tables here expect underscores.
QString ZoltSetting::preferLanguage() const
{
    return QString(m_language).replace(QLatin1Char('-'), QLatin1Char('_'));
}

void ZoltSetting::setPreferLanguage(const QString& language)
{
    // Compares the raw text, so switching from "zh-TW" to "zh_TW" counts as a change.
    if (language == m_language)
        return;
    m_language = language;
    writeText(Store::Stored, QStringLiteral("preferLanguage"), language);
    GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set prefer language: ") +
                                      (language.isEmpty() ? QStringLiteral("auto") : language));
    // Has to follow the assignment, because applyLanguage() reads the language from the member,
    // and to precede the signal, so that listeners already find the new translation.
    applyLanguage();
    emit preferLanguageChanged();
    // Views rebuild once the new translation is in place.
    QTimer::singleShot(10, this, &ZoltSetting::delayLanguageChanged);
}

void ZoltSetting::setMigrationSucceeded(bool on)
{
    // Written on every assignment: the migration chain stores "0" straight
    // into the table at its start, so the cached value may be stale.
    writeText(Store::Stored, QStringLiteral("migrationSucceeded"), bitText(on));
    if (on == m_migrationSucceeded)
        return;
    qDebug() << "[MIGRATION] set migrationSucceeded:" << on;
    m_migrationSucceeded = on;
    emit migrationSucceededChanged();
}

void ZoltSetting::setShowQuickStart(bool on)
{
    if (on == m_showQuickStart)
        return;
    m_showQuickStart = on;
    writeText(Store::Stored, QStringLiteral("quickStart"), bitText(on));
    emit showQuickStartChanges();
}

// The text "0.0" stands for automatic scaling and is stored like any other value.
void ZoltSetting::setUiScale(const QString& scale)
{
    if (scale == m_uiScale)
        return;
    m_uiScale = scale;
    qDebug().noquote() << "setUiScale" << (scale == QLatin1String("0.0") ? QStringLiteral("auto") : scale);
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("DPI/scale"), scale);
    emit uiScaleChanged();
}

void ZoltSetting::setRenderBackend(const QString& backend)
{
    // Normalised before the comparison, so another spelling of the current backend is not treated
    // as a change.
    const QString normalised = parseRenderBackend(backend);
    if (normalised == m_renderBackend)
        return;
    m_renderBackend = normalised;
    QSettings ini(iniPath(), QSettings::IniFormat);
    // Automatic is expressed by the absence of the entry, so the key is removed instead of being
    // written empty.
    if (normalised.isEmpty()) {
        ini.remove(QStringLiteral("Render/backend"));
        GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set rendering backend: auto"));
    } else {
        ini.setValue(QStringLiteral("Render/backend"), normalised);
        GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set rendering backend: ") + normalised);
    }
    emit renderBackendChanged();
}

// Reports the backend in use, which may differ from the stored choice. The environment variable
// decides if it names the ANGLE or software backend; any other value falls through to GlobalData,
// which can tell only ANGLE from desktop OpenGL.
QString ZoltSetting::runningRenderBackend() const
{
    const QByteArray env = qgetenv("ORVPRO_RENDER_BACKEND");
    if (env == kRenderAngle || env == kRenderSoftware)
        return QString::fromLatin1(env);
    return QString::fromLatin1(GlobalData::instance()->useAngleRender() ? kRenderAngle : kRenderDesktopOpenGL);
}

QString ZoltSetting::autoDetectedRenderBackend() const
{
    // The leading colons select the free function of the same name; without them this method would
    // call itself without end.
    return ::autoDetectedRenderBackend();
}

bool ZoltSetting::isSameRenderBackend(const QString& lhs, const QString& rhs) const
{
    return parseRenderBackend(lhs) == parseRenderBackend(rhs);
}

// The session can force this off without touching the stored choice, so the user's value returns
// with the next session that does not. The setter compares with the stored choice, not with this
// result.
bool ZoltSetting::showChannelIndex() const
{
    if (m_session && m_session->property("isKeldrum").toBool())
        return false;
    return m_showChannelIndex;
}

void ZoltSetting::setShowChannelIndex(bool on)
{
    if (on == m_showChannelIndex)
        return;
    m_showChannelIndex = on;
    writeText(Store::Stored, QStringLiteral("showChannelIndex"), bitText(on));
    emit showChannelIndexChanged();
}

void ZoltSetting::setLastMainCameraID(const QString& id)
{
    if (id == m_lastMainCameraID)
        return;
    m_lastMainCameraID = id;
    writeText(Store::Stored, QStringLiteral("lastMainCameraID"), id);
}

void ZoltSetting::setShowPasswordWarringDate(const QDate& date)
{
    if (date == m_showPasswordWarringDate)
        return;
    m_showPasswordWarringDate = date;
    // Written in the same text format that load() parses, so the two must change together.
    writeText(Store::Stored, QStringLiteral("showPasswordWarringDate"), date.toString(Qt::TextDate));
    emit showPasswordWarringDateChanged();
}

// Reads the row again on request, picking up a value that changed in the table since the last
// read, and signals only if it differs from the member.
void ZoltSetting::loadSnoozedHddWarnings()
{
    const QString stored = readText(Store::Stored, QStringLiteral("snoozedHddWarnings"), QString());
    if (stored == m_snoozedHddWarnings)
        return;
    m_snoozedHddWarnings = stored;
    emit snoozedHddWarningsChanged();
}

void ZoltSetting::saveSnoozedHddWarnings(const QString& value)
{
    if (value == m_snoozedHddWarnings)
        return;
    m_snoozedHddWarnings = value;
    writeText(Store::Stored, QStringLiteral("snoozedHddWarnings"), value);
    emit snoozedHddWarningsChanged();
}

void ZoltSetting::setEnableLoadBalance(bool on)
{
    // Swaps in the new value and returns the old one in a single step. If two threads set the same
    // new value, only the first sees a difference and goes on to store and announce it.
    if (m_enableLoadBalance.exchange(on) == on)
        return;
    writeText(Store::Stored, QStringLiteral("enableLoadBalance"), bitText(on));
    GlobalData::instance()->clientLog(QStringLiteral("[Setting] Set enable load balance: ") + bitText(on));
    emit enableLoadBalanceChanged();
}

void ZoltSetting::setExportClientPath(const QString& path)
{
    if (path == m_exportClientPath)
        return;
    m_exportClientPath = path;
    writeText(Store::Stored, QStringLiteral("exportClientPath"), path);
    emit exportClientPathChanged();
}

// Shared by both proxy passwords; the caller passes its own signal as a member pointer. The member
// holds the plain text and storeSecret() protects the stored copy. The signal is sent even if
// storing fails, because the new value is in force for this run.
void ZoltSetting::assignSecret(QString& member, const QString& key, const QString& value,
                               void (ZoltSetting::*changed)())
{
    if (value == member)
        return;
    member = value;
    storeSecret(key, value);
    emit(this->*changed)();
}

void ZoltSetting::setProxyPassword(const QString& password)
{
    assignSecret(m_proxyPassword, QStringLiteral("proxyPassword"), password, &ZoltSetting::proxyPasswordChanged);
}

void ZoltSetting::setProxyOSPassword(const QString& password)
{
    assignSecret(m_proxyOSPassword, QStringLiteral("proxyOSPassword"), password, &ZoltSetting::proxyOSPasswordChanged);
}

void ZoltSetting::setAnalyticsOptIn(bool on)
{
    if (on == m_analyticsOptIn)
        return;
    m_analyticsOptIn = on;
    writeText(Store::Stored, QStringLiteral("analyticsOptIn"), bitText(on));
    qDebug() << "[ZapAnalytics] set analyticsOptIn:" << on;
    emit analyticsOptInChanged();
}

void ZoltSetting::setLiveFaceBlurThreshold(double value)
{
    const double clamped = std::clamp(value, 0.0, 1.0);
    // Equal within one part in 10^12: nothing to store.
    const double scale = std::max(std::abs(clamped), std::abs(m_liveFaceBlurThreshold));
    // The tolerance scales with the larger value. If both are zero, the difference and the
    // tolerance are both 0, so the comparison still counts them as equal.
    if (std::abs(clamped - m_liveFaceBlurThreshold) <= 1e-12 * scale)
        return;
    m_liveFaceBlurThreshold = clamped;
    // Only two decimals are stored while the member keeps full precision: 0.256 is used as it is
    // now but reads 0.26 after a restart.
    writeText(Store::Experiment, QStringLiteral("liveFaceBlurThreshold"), QString::number(clamped, 'f', 2));
    emit liveFaceBlurThresholdChanged();
}

// The list is cleaned before the comparison, so adding blanks or duplicates to the current
// keywords neither writes nor signals. An empty result is stored as "[]".
void ZoltSetting::setAudioKeywords(const QStringList& keywords)
{
    const QStringList cleaned = trimmedUnique(keywords);
    if (cleaned == m_audioKeywords)
        return;
    m_audioKeywords = cleaned;
    qInfo().noquote() << "[Audio] audioKeywords -> " << cleaned.size() << "entries";
    GlobalData::instance()->writeKeyValueBound(kExperimentTable, QStringLiteral("audioKeywords"), compactJson(cleaned));
    emit audioKeywordsChanged();
}

void ZoltSetting::setAudioSedCategories(const QStringList& categories)
{
    const QStringList canonical = SoundEventCategories::normalize(categories);
    if (canonical.size() < categories.size())
        qWarning() << "[Audio] audioSedCategories dropped unknown ids; kept" << canonical;
    // Compares the normalised lists, so an input that differs only in what normalize() removes is
    // not a change.
    if (canonical == m_audioSedCategories)
        return;
    m_audioSedCategories = canonical;
    qInfo() << "[Audio] audioSedCategories ->" << canonical;
    GlobalData::instance()->writeKeyValueBound(kExperimentTable, QStringLiteral("audioSedCategories"),
                                               compactJson(canonical));
    emit audioSedCategoriesChanged();
}

// Gives the interface one map per category, with the id to store and the label to show, in the
// catalogue's order.
QVariantList ZoltSetting::soundEventCategoryCatalog() const
{
    QVariantList out;
    for (const QString& id : SoundEventCategories::catalog())
        out << QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("displayName"), SoundEventCategories::label(id)}};
    return out;
}

// Rebuilds the list from rows keyed "0", "1", "2" and so on, stopping at the first missing or
// empty one. The numbering must therefore have no gaps.
QStringList ZoltSetting::getSequentialViewList() const
{
    GlobalData* gd = GlobalData::instance();
    QStringList list;
    if (!gd->isLocalDatabaseOpen())
        return list;
    for (int i = 0;; ++i) {
        const QString id = gd->readKeyValue(kSequentialTable, QString::number(i));
        if (id.isEmpty())
            break;
        if (i == 0)
            qDebug() << "sequential view list:";
        qDebug().noquote() << id;
        list << id;
    }
    return list;
}

void ZoltSetting::updateSequentialViewList(const QStringList& list)
{
    qDebug() << "updateSequentialViewList";
    GlobalData* gd = GlobalData::instance();
    // The table is rebuilt because the reader goes on until a row is missing. When a list of five
    // shrinks to two, leftover rows 2 to 4 would otherwise be read as part of the new list.
    gd->dropTable(kSequentialTable);
    gd->createKeyValueTable(kSequentialTable);
    for (int i = 0; i < list.size(); ++i) {
        qDebug().noquote() << i << list.at(i);
        gd->writeKeyValue(kSequentialTable, QString::number(i), list.at(i));
    }
}

// Fills the histories at start from the id row and one row per id. It adds to m_historyRecordIds
// without clearing it, so calling it twice would list each id twice.
void ZoltSetting::loadHistoryTextRecords()
{
    GlobalData* gd = GlobalData::instance();
    if (!gd->isLocalDatabaseOpen())
        return;
    const QString ids = gd->readKeyValue(kHistoryTable, kHistoryIds);
    for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QStringList texts = gd->readKeyValue(kHistoryTable, id).split(kHistorySeparator);
        texts.removeDuplicates();
        while (texts.size() > kHistoryLoaded)
            texts.removeLast();
        // Splitting a missing or empty row gives one empty text, which is removed here so that the
        // history ends up empty. It runs after the limit, so empties count towards the 50.
        texts.removeAll(QString());
        m_historyRecordIds << id;
        m_historyTextRecords.insert(id, texts);
    }
}

QStringList ZoltSetting::getHistoryTextRecord(const QString& id) const
{
    return m_historyTextRecords.value(id);
}

void ZoltSetting::appendHistoryTextRecord(const QString& id, const QString& text)
{
    if (id.isEmpty() || text.isEmpty())
        return;
    GlobalData* gd = GlobalData::instance();
    // A new id is added to the id row, since loading finds the histories only through that list.
    // The ids are joined with semicolons and therefore must not contain one.
    if (!m_historyRecordIds.contains(id)) {
        m_historyRecordIds << id;
        gd->writeKeyValueBound(kHistoryTable, kHistoryIds, m_historyRecordIds.join(QLatin1Char(';')));
    }
    QStringList& list = m_historyTextRecords[id];
    // Using a text again moves it to the front instead of repeating it: a, b, c followed by c
    // gives c, a, b. The newest text is first, so the limit drops the oldest.
    list.removeOne(text);
    list.prepend(text);
    while (list.size() > kHistoryKept)
        list.removeLast();
    gd->writeKeyValueBound(kHistoryTable, id, list.join(kHistorySeparator));
    emit historyTextRecordChanged(id);
}

// Decides whether a channel starts with sound. In remember mode a channel without a stored state
// starts silent, and any mode other than on or remember means off.
bool ZoltSetting::resolveAudioEnabledForChannel(const QString& profileGUID, const QString& channelId) const
{
    switch (m_audioStartupMode) {
    case AudioOn: return true;
    case AudioRemember:
        return GlobalData::instance()->connectionHistory().readStartupAudioState(profileGUID, channelId, false);
    default: return false;
    }
}

void ZoltSetting::persistAudioStateForChannel(const QString& profileGUID, const QString& channelId, bool enabled)
{
    if (profileGUID.isEmpty() || channelId.isEmpty())
        return;
    ConnectionHistoryStore& store = GlobalData::instance()->connectionHistory();
    // The opposite state is passed as the fallback, so a channel with no stored state never looks
    // unchanged. Setting it to off for the first time reads back on, differs and is written; a
    // repeat reads off and returns.
    if (store.readStartupAudioState(profileGUID, channelId, !enabled) == enabled)
        return;
    store.writeStartupAudioState(profileGUID, channelId, enabled);
    GlobalData::instance()->clientLog(
        QStringLiteral("[Setting] Audio remembered profile %1 ch %2 = %3")
            .arg(profileGUID, channelId, enabled ? QStringLiteral("on") : QStringLiteral("off")));
}

// The catalogue's setters are inline in the header; their one common step is here.
template bool ZoltSetting::assign<bool>(Store, const QString&, bool&, const bool&, SettingLog, const char*);
// assign() is defined in this source file, so other files can link only to the types instantiated
// here. A catalogue entry of a new type needs its own line, along with fromText() and toText()
// overloads.
template bool ZoltSetting::assign<int>(Store, const QString&, int&, const int&, SettingLog, const char*);
template bool ZoltSetting::assign<uint>(Store, const QString&, uint&, const uint&, SettingLog, const char*);
template bool ZoltSetting::assign<QString>(Store, const QString&, QString&, const QString&, SettingLog, const char*);
