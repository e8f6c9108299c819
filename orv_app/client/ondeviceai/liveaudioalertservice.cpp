/*
 * Turns live transcripts and detected sound events into short-lived alerts. Both inputs pass a
 * cooldown kept per keyword or sound category, then fill one of two slots, keyword or sound, which
 * a single-shot timer empties again. Keywords and transcripts are brought to the same normalized
 * form before they are compared. The sound category functions at the end keep no alert state: they
 * map classifier labels to a fixed set of categories and clean up lists of category keys.
 */
#include "liveaudioalertservice.h"

#include <QCoreApplication>
#include <QDebug>

#include <utility>

namespace {

bool isAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// Drops punctuation and symbols, folds case and keeps a space only between two ASCII letters or
// digits. "Help,  me!" becomes "help me", "co-op" becomes "coop", and CJK text loses its spaces
// altogether, so spacing a recognizer puts between such characters cannot hide a keyword.
QString normalizeForMatch(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    char32_t last = 0;
    // Walks whole code points, so a character outside the BMP is classified as one and not as two
    // surrogates.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!out.isEmpty())
                pendingSpace = true;
            continue;
        }
        // Leaves last and pendingSpace alone, so "a - b" still gives "a b".
        if (QChar::isPunct(c) || QChar::isSymbol(c))
            continue;
        if (pendingSpace && !out.isEmpty() && isAsciiAlnum(last) && isAsciiAlnum(c))
            out += QLatin1Char(' ');
        out += QString::fromUcs4(&c, 1);
        last = c;
        pendingSpace = false;
    }
    return out.toCaseFolded();
}

// Expects both arguments from normalizeForMatch(); the comparison itself is case-sensitive. A
// keyword of ASCII letters, digits and spaces must stand as whole words, while one other character
// in it makes any substring count.
bool keywordMatches(const QString& text, const QString& keyword)
{
    if (text.isEmpty() || keyword.isEmpty())
        return false;
    for (const QChar c : keyword) {
        if (c != QLatin1Char(' ') && !isAsciiAlnum(c.unicode()))
            return text.contains(keyword); // CJK and the like: no word boundaries
    }
    // Positions before the start and past the end count as boundaries, so a keyword may open or
    // close the text.
    auto boundary = [&text](qsizetype at) {
        return at < 0 || at >= text.size() || !isAsciiAlnum(text.at(at).unicode());
    };
    // Goes on after a hit inside a longer word: for "fire" in "campfire fire" the hit at 4 fails
    // because "p" precedes it, and the one at 9 matches.
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
        if (boundary(at - 1) && boundary(at + keyword.size()))
            return true;
    }
    return false;
}

// Built on the first call, and the hold timers belong to the thread that makes it.
LiveAudioAlertService* LiveAudioAlertService::instance()
{
    static LiveAudioAlertService service;
    return &service;
}

LiveAudioAlertService::LiveAudioAlertService()
{
    m_elapsed.start();
    for (auto pair : {std::pair{&m_keyword, &LiveAudioAlertService::keywordAlertChanged},
                      std::pair{&m_sound, &LiveAudioAlertService::soundEventChanged}}) {
        // Plain variables: clang 14 cannot capture structured bindings.
        auto* slot = pair.first;
        auto changed = pair.second;
        slot->hold.setSingleShot(true);
        slot->hold.setInterval(kHoldMs);
        // The captured slot points to a member of this object, so it stays valid as long as the
        // connection does.
        connect(&slot->hold, &QTimer::timeout, this, [this, slot, changed] { clearSlot(*slot, changed); });
    }
}

void LiveAudioAlertService::setClock(Clock clock)
{
    // Readings of another clock do not compare with the recorded ones.
    m_clock = std::move(clock);
    m_lastFired.clear();
}

// An alert being shown starts its hold over with the new length, since setting the interval of an
// active QTimer restarts it.
void LiveAudioAlertService::setHoldInterval(int ms)
{
    m_keyword.hold.setInterval(ms);
    m_sound.hold.setInterval(ms);
}

qint64 LiveAudioAlertService::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

// A newer alert replaces the one in its slot. The fields are set before the signals, so handlers
// read the new values.
void LiveAudioAlertService::raise(Slot& slot, void (LiveAudioAlertService::*changed)(), const QString& channelId,
                                  const QString& text)
{
    slot.channelId = channelId;
    slot.text = text;
    emit(this->*changed)();
    emit alertRaised(channelId, text);
    // Restarts a running hold, so the replacing alert gets the full time and is not cut short by
    // its predecessor's timer.
    slot.hold.start();
}

void LiveAudioAlertService::clearSlot(Slot& slot, void (LiveAudioAlertService::*changed)())
{
    slot.hold.stop();
    // An empty slot sends no change signal, so clearing twice is harmless.
    if (slot.text.isEmpty() && slot.channelId.isEmpty())
        return;
    slot.text.clear();
    slot.channelId.clear();
    emit(this->*changed)();
}

// Keeps m_keywords and m_normalizedKeywords the same length and in the same order, because
// onTranscript() pairs them by index. Entries that normalize to nothing are left out of both.
void LiveAudioAlertService::setKeywords(const QStringList& keywords)
{
    const QStringList before = m_keywords;
    m_keywords.clear();
    m_normalizedKeywords.clear();
    for (const QString& entry : keywords) {
        const QString normalized = normalizeForMatch(entry);
        if (normalized.isEmpty())
            continue; // punctuation only
        m_keywords << entry;
        m_normalizedKeywords << normalized;
    }
    // Lets the running utterance report its keywords again under the new list, though the cooldown
    // still applies to them.
    m_utteranceHits.clear();
    qInfo().noquote() << "[AudioAlert] keyword list ->" << m_keywords.size() << "entries";
    if (m_keywords != before)
        emit keywordsChanged();
}

// Not a pure test: a true result also records the time. A refusal leaves the record alone, so
// steady repeats do not prolong the cooldown; after firing at 0, a key is refused until
// kCooldownMs and fires again exactly then.
bool LiveAudioAlertService::shouldFire(const QString& key)
{
    const qint64 t = now();
    const auto last = m_lastFired.constFind(key);
    if (last != m_lastFired.constEnd() && t - *last < kCooldownMs)
        return false;
    m_lastFired.insert(key, t);
    return true;
}

// Partial texts of one utterance repeat the words before them, so each keyword is taken only once
// until the final text or a change of channel.
void LiveAudioAlertService::onTranscript(const QString& channelId, const QString& text, bool isFinal)
{
    if (channelId != m_utteranceChannelId) {
        m_utteranceChannelId = channelId;
        m_utteranceHits.clear();
    }
    QStringList newHits;
    if (!m_keywords.isEmpty() && !text.isEmpty()) {
        const QString normalized = normalizeForMatch(text);
        if (!normalized.isEmpty()) {
            for (qsizetype i = 0; i < m_keywords.size(); ++i) {
                const QString& keyword = m_keywords.at(i);
                if (!m_utteranceHits.contains(keyword) && keywordMatches(normalized, m_normalizedKeywords.at(i))) {
                    // Noted before the cooldown is asked: a keyword refused there is not tried
                    // again by later partials of this utterance.
                    m_utteranceHits.insert(keyword);
                    newHits << keyword;
                }
            }
        }
    }
    // Signals go out only after the matching loop, so a handler that calls setKeywords() cannot
    // change the lists while they are being indexed. With several hits, each sends alertRaised and
    // the last one stays in the slot.
    for (const QString& keyword : std::as_const(newHits)) {
        if (!shouldFire(QStringLiteral("kw:") + keyword))
            continue;
        qInfo().noquote() << "[AudioAlert] KEYWORD hit channel=" << channelId << "keyword=" << keyword;
        raise(m_keyword, &LiveAudioAlertService::keywordAlertChanged, channelId,
              QCoreApplication::translate("LiveAudioAlertService", "Keyword detected: %1").arg(keyword));
    }
    // After matching: a keyword a partial of this utterance reported is not
    // reported again by its final text.
    if (isFinal)
        m_utteranceHits.clear();
}

// The probability is only logged; no threshold is applied here. The cooldown goes by category and
// not by channel, so the same category on another channel is held back too.
void LiveAudioAlertService::onSoundEvent(const QString& channelId, const QString& categoryId,
                                         const QString& displayName, double prob)
{
    if (categoryId.isEmpty() || displayName.isEmpty())
        return;
    if (!shouldFire(QStringLiteral("sed:") + categoryId))
        return;
    qInfo().noquote() << QStringLiteral("[Audio] SED detect %1").arg(categoryId) << "channel=" << channelId
                      << "prob=" << prob;
    raise(m_sound, &LiveAudioAlertService::soundEventChanged, channelId,
          QCoreApplication::translate("LiveAudioAlertService", "Detected: %1").arg(displayName));
}

// Clears only alerts of other channels; one already raised for the new channel stays. Cooldowns
// carry over the switch.
void LiveAudioAlertService::onChannelSwitched(const QString& channelId)
{
    m_utteranceChannelId = channelId;
    m_utteranceHits.clear();
    if (!m_keyword.channelId.isEmpty() && m_keyword.channelId != channelId)
        clearSlot(m_keyword, &LiveAudioAlertService::keywordAlertChanged);
    if (!m_sound.channelId.isEmpty() && m_sound.channelId != channelId)
        clearSlot(m_sound, &LiveAudioAlertService::soundEventChanged);
}

void LiveAudioAlertService::clear()
{
    clearSlot(m_keyword, &LiveAudioAlertService::keywordAlertChanged);
    clearSlot(m_sound, &LiveAudioAlertService::soundEventChanged);
}

void LiveAudioAlertService::clearSoundEvent(const QString& channelId)
{
    // An empty slot has an empty channel id, hence the check for an empty argument.
    if (!channelId.isEmpty() && channelId == m_sound.channelId)
        clearSlot(m_sound, &LiveAudioAlertService::soundEventChanged);
}

// The order matters: label() uses the position as an index into its own table, and normalize()
// returns keys in this order.
const QStringList& SoundEventCategories::catalog()
{
    static const QStringList keys = {QStringLiteral("alarm"), QStringLiteral("blast"), QStringLiteral("glassBreak"),
                                     QStringLiteral("scream"), QStringLiteral("impact")};
    return keys;
}

QString SoundEventCategories::label(const QString& key)
{
    // Must stay parallel to catalog(): "glassBreak" is at 2 and gives "Breaking glass". The text
    // is translated at each call, so it follows a translator installed later.
    static const char* const labels[] = {QT_TRANSLATE_NOOP("SoundEventCategories", "Alarm or siren"),
                                         QT_TRANSLATE_NOOP("SoundEventCategories", "Gunshot or explosion"),
                                         QT_TRANSLATE_NOOP("SoundEventCategories", "Breaking glass"),
                                         QT_TRANSLATE_NOOP("SoundEventCategories", "Screaming"),
                                         QT_TRANSLATE_NOOP("SoundEventCategories", "Impact")};
    const qsizetype at = catalog().indexOf(key);
    return at < 0 ? QString() : QCoreApplication::translate("SoundEventCategories", labels[at]);
}

// Returns the category key and its translated label, or a pair of empty strings for a class that
// belongs to no category.
QPair<QString, QString> SoundEventCategories::categorize(const QString& classLabel)
{
    // Built once; a function-local static is safe against concurrent first use.
    static const QHash<QString, QString> table = [] {
        struct Row {
            const char* key;
            const char* labels; // separated by '|'
        };
        static const Row rows[] = {
            {"scream", "screaming|yell|shout|bellow|children shouting"},
            {"blast", "gunshot, gunfire|machine gun|fusillade|artillery fire|cap gun|explosion|boom|eruption"},
            {"glassBreak", "glass|shatter|breaking|smash, crash"},
            {"impact", "slam|thump, thud|whack, thwack|crushing|hammer|chop|crack|splinter|bang"},
            {"alarm", "alarm|siren|civil defense siren|smoke detector, smoke alarm|fire alarm|car alarm|"
                      "police car (siren)|ambulance (siren)|fire engine, fire truck (siren)"},
        };
        QHash<QString, QString> hash;
        for (const Row& row : rows) {
            // Split at '|' because the labels contain commas themselves: "gunshot, gunfire" is a
            // single label.
            for (const QString& l : QString::fromLatin1(row.labels).split(QLatin1Char('|')))
                hash.insert(l, QString::fromLatin1(row.key));
        }
        return hash;
    }();
    // The lookup is exact after trimming and lowercasing, so table labels must be lower case. "
    // Gunshot, gunfire" finds "blast", while "gunshot" alone finds nothing.
    const QString wanted = classLabel.trimmed().toLower();
    if (wanted.isEmpty())
        return {};
    const QString key = table.value(wanted);
    if (key.isEmpty())
        return {};
    return {key, label(key)};
}

// Maps the aliases to "blast", then drops unknown keys and duplicates by walking the catalog:
// {"impact", "gunshot", "blast"} gives {"blast", "impact"}.
QStringList SoundEventCategories::normalize(const QStringList& keys)
{
    QStringList working = keys;
    for (const char* alias : {"gunshot", "explosion"}) {
        if (working.contains(QLatin1String(alias)))
            working << QStringLiteral("blast");
    }
    QStringList out;
    for (const QString& key : catalog()) {
        if (working.contains(key))
            out << key;
    }
    return out;
}
