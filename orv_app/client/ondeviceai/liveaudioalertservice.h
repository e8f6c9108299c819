#pragma once

// Operator-facing alerts of the live audio: keywords found in the live
// transcripts and sound events of the tagger, at most one of each on screen
// with its channel, each held 6 s, each alert key (a keyword, a category)
// at most once per 8 s. And the fixed catalogue of the sound-event
// categories with the tagger's labels mapped onto them.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// The text both keywords and transcripts are matched in: punctuation and
// symbols dropped, runs of white space one space but only between two ASCII
// letters or digits (none between CJK characters), case-folded.
QString normalizeForMatch(const QString& text);
// Whether the normalised keyword occurs in the normalised text: as a whole
// word for an ASCII keyword, as a plain substring for any other.
bool keywordMatches(const QString& normalizedText, const QString& normalizedKeyword);

class LiveAudioAlertService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList keywords READ keywords NOTIFY keywordsChanged)
    Q_PROPERTY(bool keywordAlertActive READ keywordAlertActive NOTIFY keywordAlertChanged)
    Q_PROPERTY(QString keywordAlertText READ keywordAlertText NOTIFY keywordAlertChanged)
    Q_PROPERTY(QString keywordAlertChannelId READ keywordAlertChannelId NOTIFY keywordAlertChanged)
    Q_PROPERTY(bool soundEventActive READ soundEventActive NOTIFY soundEventChanged)
    Q_PROPERTY(QString soundEventText READ soundEventText NOTIFY soundEventChanged)
    Q_PROPERTY(QString soundEventChannelId READ soundEventChannelId NOTIFY soundEventChanged)
public:
    static constexpr qint64 kCooldownMs = 8000;
    static constexpr int kHoldMs = 6000;
    using Clock = std::function<qint64()>;

    static LiveAudioAlertService* instance();

    // The entries kept (those that normalise to something), as typed.
    QStringList keywords() const { return m_keywords; }
    bool keywordAlertActive() const { return !m_keyword.text.isEmpty(); }
    QString keywordAlertText() const { return m_keyword.text; }
    QString keywordAlertChannelId() const { return m_keyword.channelId; }
    bool soundEventActive() const { return !m_sound.text.isEmpty(); }
    QString soundEventText() const { return m_sound.text; }
    QString soundEventChannelId() const { return m_sound.channelId; }

    // Called by the start-up wiring with the settings' keywords.
    void setKeywords(const QStringList& keywords);
    // Accepts an alert key at most once per cool-down, on the service's clock.
    bool shouldFire(const QString& key);

    // For tests: the clock read in ms (null: the service's own monotonic
    // clock; either forgets the recorded alert times) and the hold time of
    // both slots.
    void setClock(Clock clock);
    void setHoldInterval(int ms);

signals:
    void keywordAlertChanged();
    void soundEventChanged();
    void alertRaised(const QString& channelId, const QString& text);
    void keywordsChanged();

public slots:
    void onTranscript(const QString& channelId, const QString& text, bool isFinal);
    void onSoundEvent(const QString& channelId, const QString& categoryId, const QString& displayName, double prob);
    void onChannelSwitched(const QString& channelId);
    void clear();
    void clearSoundEvent(const QString& channelId);

private:
    struct Slot {
        QString text;
        QString channelId;
        QTimer hold;
    };
    LiveAudioAlertService();
    void raise(Slot& slot, void (LiveAudioAlertService::*changed)(), const QString& channelId, const QString& text);
    void clearSlot(Slot& slot, void (LiveAudioAlertService::*changed)());
    qint64 now() const;

    Slot m_keyword;
    Slot m_sound;
    QStringList m_keywords;
    QStringList m_normalizedKeywords;
    QSet<QString> m_utteranceHits;
    QString m_utteranceChannelId;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    QHash<QString, qint64> m_lastFired; // alert key -> clock reading
};

namespace SoundEventCategories {
// The category keys in canonical order: "alarm", "blast", "glassBreak",
// "scream", "impact".
const QStringList& catalog();
// Translated label of a category key (context "SoundEventCategories"); empty
// for any other key.
QString label(const QString& key);
// The category of a tagger class label (trimmed, any case) with its label;
// two empty texts for a label of no category.
QPair<QString, QString> categorize(const QString& classLabel);
// The category keys present in the list, once each, in canonical order; the
// aliases "gunshot" and "explosion" count as "blast", other entries drop out.
QStringList normalize(const QStringList& keys);
} // namespace SoundEventCategories
