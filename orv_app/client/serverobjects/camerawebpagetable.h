#pragma once
// The camera web-page exception table, read once from
// "CamWebPageException.xml" in the application folder: per maker id the model
// ids whose own web page the client does not offer ("Forbidden") and those
// with the default handling ("Default").

#include <QHash>
#include <QSet>
#include <QString>

class CameraWebPageTable {
public:
    // The process-wide table; the first call loads the file.
    static CameraWebPageTable& instance();

    // Replaces both tables with the content of `path` (tests, a reload).
    // False when the file cannot be opened or is not an exception table;
    // what was read before an error stays.
    bool load(const QString& path);

    bool isForbidden(int brand, int model) const;
    // Both texts read as hexadecimal; unreadable text reads as 0.
    bool isDefault(const QString& brandText, const QString& modelText) const;

    // Hexadecimal text as a number; 0 when it is not one.
    static int hexValue(const QString& text);

private:
    CameraWebPageTable() = default;
    QHash<int, QSet<int>> m_default;
    QHash<int, QSet<int>> m_forbidden;
};
