#pragma once
// ZoltSoundEffect (QML "ZoltSoundEffect" of com.zolt.soundeffect 1.0): a
// short WAV sound with a loop count and a volume, played through the
// process-wide SoundEffectEngine. `playing` follows the sound: true from
// play() until it ended or was stopped.

#include <QObject>
#include <QUrl>

class ZoltSoundEffect : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int loops READ loops WRITE setLoops NOTIFY loopsChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
public:
    enum Loop { Infinite = -2 };
    Q_ENUM(Loop)

    explicit ZoltSoundEffect(QObject* parent = nullptr);
    ~ZoltSoundEffect() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    int loops() const { return m_loops; }
    void setLoops(int loops);
    double volume() const { return m_volume; }
    void setVolume(double volume);
    bool isPlaying() const { return m_playing; }
    int voice() const { return m_voice; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void stop();

    // The engine's end report (GUI thread).
    void setPlayingFromEngine(bool playing);

    // The file path a source names: "qrc:" URLs as ":" resource paths, local
    // files as their paths, a relative URL resolved against the item's QML
    // context first; empty for anything else.
    QString sourcePath() const;

signals:
    void sourceChanged();
    void loopsChanged();
    void volumeChanged();
    void playingChanged();

private:
    QUrl m_source;
    int m_loops = 1;
    double m_volume = 1.0;
    bool m_playing = false;
    int m_voice = 0;
};
