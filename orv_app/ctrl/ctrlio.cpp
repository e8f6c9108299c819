#include "ctrlio.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

struct Streams
{
    QTextStream stdOut{stdout};
    QTextStream stdErr{stderr};
    QTextStream stdIn{stdin};
    QTextStream* out = &stdOut;
    QTextStream* err = &stdErr;
    QTextStream* in = &stdIn;
};

Streams& streams()
{
    static Streams s;
    return s;
}

} // namespace

QTextStream& CtrlIo::out()
{
    return *streams().out;
}

QTextStream& CtrlIo::err()
{
    return *streams().err;
}

QTextStream& CtrlIo::in()
{
    return *streams().in;
}

void CtrlIo::redirect(QTextStream* out, QTextStream* err, QTextStream* in)
{
    Streams& s = streams();
    if (out)
        s.out = out;
    if (err)
        s.err = err;
    if (in)
        s.in = in;
}

void CtrlIo::reset()
{
    Streams& s = streams();
    s.out = &s.stdOut;
    s.err = &s.stdErr;
    s.in = &s.stdIn;
}

void printOutLine(const QString& line)
{
    CtrlIo::out() << line << '\n';
    CtrlIo::out().flush();
}

void printErrLine(const QString& line)
{
    CtrlIo::err() << line << '\n';
    CtrlIo::err().flush();
}

void printOutText(const QString& text)
{
    CtrlIo::out() << text;
    CtrlIo::out().flush();
}

QString compactJson(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so the compact form is in key order.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
