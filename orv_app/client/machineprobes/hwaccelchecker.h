#pragma once
// Which screen's adapter may decode video in hardware, and up to which size.

#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>

class HwAccelChecker : public QObject {
    Q_OBJECT
public:
    // `graphicCardModel`: the adapter model text GlobalData detected.
    HwAccelChecker(const QString& graphicCardModel, QObject* parent = nullptr);

    // Asks the driver to render OpenGL on the GPU that drives `displayName`
    // (local 8-bit text). Only NVIDIA's driver interface offers this; where it
    // is missing the environment is left unchanged and the failing call is
    // logged.
    static void setPreferGPU(const QByteArray& displayName);

    // The text that identifies the adapter of a screen; empty when unknown.
    QString adapterForDisplay(const QString& screenName) const;
    // Largest video size the screen's adapter decodes in hardware; INT_MAX by
    // INT_MAX for no limit, -1 by -1 when the screen has no record.
    QSize maxDecodeSize(const QString& screenName) const;
    // The screen's adapter index as text and its name; empty when unknown.
    // Both look the screen up with every "\" removed from its name.
    QString adapterIndex(const QString& screenName) const;
    QString adapterName(const QString& screenName) const { return adapterForDisplay(screenName); }
    // Records a screen the checker cannot probe itself (a test's screens).
    void setScreenRecord(const QString& screenName, const QSize& maxDecode, const QString& index,
                         const QString& name);

    // Forgets the per-screen adapter maps; they are rebuilt on next use.
    // Called whenever a screen is added or removed.
    Q_INVOKABLE void resetScreenCache();

    QString graphicCardModel() const { return m_model; }

private:
    void buildScreenCache() const;

    QString m_model;
    // Per screen name: largest video size decoded in hardware (INT_MAX: no limit).
    mutable QHash<QString, QSize> m_maxDecodeSize;
    // Per screen name without "\": adapter index as text, and adapter name.
    mutable QHash<QString, QString> m_adapterIndex;
    mutable QHash<QString, QString> m_adapterName;
    mutable bool m_cacheBuilt = false;
};
