// The three text streams of orv_ctrl: results and errors on the output
// stream, help and warnings on the error stream, secrets and interactive
// commands from the input stream. Tests point them at buffers.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QTextStream>

class CtrlIo
{
public:
    static QTextStream& out();
    static QTextStream& err();
    static QTextStream& in();
    // Replaces the streams (null keeps the current one); the caller keeps
    // ownership and restores with reset().
    static void redirect(QTextStream* out, QTextStream* err, QTextStream* in);
    static void reset();
};

// One line (text and a line feed) on the stream, flushed at once.
void printOutLine(const QString& line);
void printErrLine(const QString& line);
// Prompt text without a line feed, flushed.
void printOutText(const QString& text);

// Compact JSON text with the keys in ascending order.
QString compactJson(const QJsonObject& object);
