// The help texts: their layout, the layout maps against the tile counts the
// usage states, and every example being a command line the tool accepts.
#include "ctrlio.h"
#include "ctrloptions.h"
#include "helptexts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Holds the help output to its fixed wording, to its own numbers and to the real argument parser.
// Each test fetches the lines again through usageLines() or fullHelpLines(), so the tests share no
// state and can run in any order. Two tests compare exact text and columns, one reads tile counts
// out of the usage and checks the drawn maps against them, and the last one runs the printed
// examples through parseCtrlArguments().
TEST(CtrlHelp, FullHelpIsTheUsageThenOneEmptyLine)
{
    const QStringList usage = usageLines();
    const QStringList full = fullHelpLines();
    // Stops here when the help is too short, because the at() calls below need the index
    // usage.size() + 1 to exist.
    ASSERT_GT(full.size(), usage.size() + 2);
    EXPECT_EQ(full.mid(0, usage.size()), usage);
    EXPECT_EQ(full.at(usage.size()), QString());
    EXPECT_EQ(full.at(usage.size() + 1), "PTZ Quick Start:");
    EXPECT_EQ(usage.first(), "Usage:");
    EXPECT_EQ(usage.last(), "Legacy command path (-c) is Linux-only; automation query path uses QtCore/QtNetwork.");
    for (const QString& l : full) {
        for (QChar c : l)
            ASSERT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f) << l.toStdString();
        EXPECT_FALSE(l.endsWith(QLatin1Char(' '))) << l.toStdString();
    }
}

TEST(CtrlHelp, DescriptionsStartInTheirColumn)
{
    const QStringList usage = usageLines();
    // Trims only for the match and returns the line with its indentation, so the comparisons below
    // also check columns. The first match wins; no match gives a null string, which fails the
    // comparison.
    const auto find = [&](const char* start) {
        for (const QString& l : usage)
            if (l.trimmed().startsWith(QLatin1String(start)))
                return l;
        return QString();
    };
    EXPECT_EQ(find("--list "), "  --list                     list running client instances");
    EXPECT_EQ(find("--activate-channel-id"), "  --activate-channel-id <id> activate tile by channel ID");
    EXPECT_EQ(find("--profile-type <single"), "  --profile-type <single|center|local-multi> profile type for add/update");
    EXPECT_EQ(find("--two-step-value-stdin"), "    --two-step-value-stdin          (preferred)");
    EXPECT_EQ(find("move:"), "      move:                  up, down, left, right, upleft, upright,");
    EXPECT_EQ(find("0(1), 1(2)"), QString(31, ' ') + "0(1), 1(2), 2(2), 3(3), 4(3), 5(3), 6(3),");
    EXPECT_EQ(find("--pid <pid>"), "  --pid <pid>                select instance by pid");
}

TEST(CtrlHelp, LayoutMapsHaveTheTileCountsOfTheUsage)
{
    // "8(6)": type 8 has six tiles, as the usage lists them.
    QHash<int, int> tiles;
    static const QRegularExpression pair(QStringLiteral("(\\d+)\\((\\d+)\\)"));
    const QStringList usage = usageLines();
    for (const QString& l : usage) {
        if (!l.startsWith(QString(31, QLatin1Char(' '))))
            continue;
        for (auto it = pair.globalMatch(l); it.hasNext();) {
            const auto m = it.next();
            tiles.insert(m.captured(1).toInt(), m.captured(2).toInt());
        }
    }
    // insert() overwrites an earlier entry with the same key, so this counts distinct types: one
    // listed twice counts once.
    ASSERT_EQ(tiles.size(), 32);

    const QStringList full = fullHelpLines();
    static const QRegularExpression heading(QStringLiteral("^  type (\\d+) \\((\\d+)x(\\d+)\\)$"));
    int maps = 0;
    for (qsizetype i = 0; i < full.size(); ++i) {
        const auto m = heading.match(full.at(i));
        if (!m.hasMatch())
            continue;
        ++maps;
        const int type = m.captured(1).toInt(), rows = m.captured(2).toInt(), cols = m.captured(3).toInt();
        QSet<QString> letters;
        for (int r = 1; r <= rows; ++r) {
            // A heading ending in (3x4) promises three rows of four cells, found directly below
            // it.
            const QString row = full.at(i + r);
            ASSERT_TRUE(row.startsWith("    ")) << type;
            const QStringList cells = row.trimmed().split(QLatin1Char(' '));
            EXPECT_EQ(cells.size(), cols) << "type " << type;
            // A letter repeated over several cells is stored once, so the set size is the number
            // of tiles, not of cells.
            for (const QString& c : cells)
                letters.insert(c);
        }
        // value() gives an empty string past the end, so a map that closes the help passes too.
        EXPECT_FALSE(full.value(i + rows + 1).startsWith("    ")) << "type " << type << " has extra rows";
        EXPECT_EQ(letters.size(), tiles.value(type)) << "type " << type;
    }
    // Fails if the heading pattern stops matching, which would otherwise skip the checks above in
    // silence.
    EXPECT_EQ(maps, 22);
}

TEST(CtrlHelp, EveryExampleIsAcceptedByTheGrammar)
{
    QStringList examples;
    for (const QString& l : fullHelpLines()) {
        const qsizetype at = l.indexOf(QLatin1String("orv_ctrl --"));
        if (at >= 0)
            examples << l.mid(at);
    }
    ASSERT_GE(examples.size(), 35);
    static const QRegularExpression placeholder(QStringLiteral("<[^>]+>"));
    for (QString e : examples) {
        SCOPED_TRACE(e.toStdString());
        EXPECT_TRUE(e.endsWith(" --json"));
        // The digit 1 serves both as text and as a number, so one substitute fits the
        // placeholders.
        e.replace(placeholder, QStringLiteral("1"));
        CtrlOptions o;
        // Supplies a line of input for examples that read a value from stdin, so that they cannot
        // block on the real one.
        QString in = QStringLiteral("123456\n"), err;
        QTextStream inStream(&in), errStream(&err);
        CtrlIo::redirect(nullptr, &errStream, &inStream);
        EXPECT_EQ(parseCtrlArguments(QProcess::splitCommand(e), o), 0);
        CtrlIo::reset();
        // A zero return alone proves little, since a line with options but no command is accepted
        // as well.
        EXPECT_TRUE(o.namesCommand() || o.listInstances);
    }
}

} // namespace
