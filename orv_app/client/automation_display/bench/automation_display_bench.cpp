// Figures of the display operations through the endpoint on 127.0.0.1 (a
// benchmark: it prints, it asserts only that the calls answered): the
// simulator with 81 cameras (display_bench_scenario.json), the real grid
// offscreen. screenshot.channel of 1, 4 and 16 tiles (time, PNG bytes),
// load.view of 4 and 16 cameras to settled (median, p95), cameras.list over
// 81 cameras, a full ui.tree.
#undef QT_WIDGETS_LIB

#include "automation_display_testsupport.h"

#include "automation/qautomationbridge.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using orvtest::ds;

// Runs behind each printed figure. The load loop does one load of each view per round, so it makes
// 30 loads in all.
constexpr int kRounds = 15;

// Nearest-rank percentile, with p from 0 to 1. The vector is taken by value because it is sorted
// here and the caller's order must stay as it was. An empty one gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Adding 0.5 before the cast rounds to the nearest index. With 15 runs, p 0.5 gives 7.5 and so
    // index 7, the eighth smallest; p 0.95 gives 13.8 and so index 13, the second largest. The min
    // keeps the index inside the vector.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

class DisplayBench : public displaytest::DisplayTest {
protected:
    // Milliseconds of one call, the answer kept.
    double timed(const QString& method, const QJsonObject& params, QJsonObject* answer = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = call(method, params);
        // The clock is read before the reply is checked or unpacked, so that work stays out of the
        // figure.
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // A failed call is reported with its whole reply but does not stop the run; its time still
        // enters the figures.
        EXPECT_TRUE(reply.contains("result")) << method.toStdString() << " "
                                              << QJsonDocument(reply).toJson(QJsonDocument::Compact).constData();
        if (answer)
            *answer = reply.value("result").toObject();
        return ms;
    }
    void report(const char* what, const std::vector<double>& ms)
    {
        std::printf("%-40s median %8.2f ms  p95 %8.2f ms  (%zu runs)\n", what, percentile(ms, 0.5),
                    percentile(ms, 0.95), ms.size());
    }
};

} // namespace

TEST_F(DisplayBench, Figures)
{
    const QString four = orvtest::viewIdByName("Four");
    const QString sixteen = orvtest::viewIdByName("Sixteen");
    // Without both views in the scenario the later figures would mean nothing, so the test stops
    // here.
    ASSERT_FALSE(four.isEmpty() || sixteen.isEmpty());

    // Loads to settled, alternating so each one changes the display.
    std::vector<double> loadFour;
    std::vector<double> loadSixteen;
    for (int i = 0; i < kRounds; ++i) {
        loadFour.push_back(timed("load.view", {{"viewId", four}, {"timeoutMs", 20000}}));
        // The sixteen-camera view comes second in each round, so it is the one left on display
        // when the loop ends. The captures below depend on that.
        loadSixteen.push_back(timed("load.view", {{"viewId", sixteen}, {"timeoutMs", 20000}}));
    }
    report("load.view 4 cameras, settled", loadFour);
    report("load.view 16 cameras, settled", loadSixteen);

    // The sixteen tiles shown: captures of 1, 4 and 16 of them.
    QStringList ids;
    for (const QAutomationBridge::GridTile& tile : QAutomationBridge::collectGridTiles(grid))
        ids.append(tile.channelId);
    // Fatal, because ids.mid(0, count) would quietly return fewer ids than asked for and the
    // figure for 16 tiles would be wrong.
    ASSERT_EQ(ids.size(), 16);
    for (int count : {1, 4, 16}) {
        std::vector<double> ms;
        qint64 bytes = 0;
        for (int i = 0; i < kRounds; ++i) {
            QJsonObject answer;
            ms.push_back(timed("screenshot.channel",
                               {{"format", "base64"}, {"channelId", QJsonArray::fromStringList(ids.mid(0, count))}},
                               &answer));
            // Reset in each round, so the printed size is that of the last round's answer and not
            // a sum over 15 rounds.
            bytes = 0;
            const QJsonArray items = answer.value("items").toArray();
            // A request for one channel is answered without an items array, so the answer itself
            // is wrapped as the single item. Four Base64 characters stand for three bytes and
            // padding is counted too, so a picture may come out up to 2 bytes high: 1000 bytes
            // make 1336 characters, counted as 1002.
            for (const QJsonValue& item : items.isEmpty() ? QJsonArray{answer} : items)
                bytes += item.toObject().value("imageBase64").toString().size() * 3 / 4;
        }
        const QString what = QStringLiteral("screenshot.channel %1 tile(s), Base64").arg(count);
        report(what.toLatin1().constData(), ms);
        QQuickItem* first = grid->getVideoItem(QAutomationBridge::collectGridTiles(grid).first().guid);
        // Scene coordinates are logical units, so this size leaves out the device pixel ratio that
        // the grabbed picture includes.
        const QRectF onScreen = first->mapRectToScene(first->boundingRect());
        std::printf("%-40s %lld PNG bytes in all (a tile is %d x %d px)\n", "", static_cast<long long>(bytes),
                    int(onScreen.width()), int(onScreen.height()));
    }

    std::vector<double> list;
    QJsonObject cameras;
    // Each run overwrites the kept answer; the count in the printed label comes from the last one.
    for (int i = 0; i < kRounds; ++i)
        list.push_back(timed("cameras.list", {}, &cameras));
    report(QStringLiteral("cameras.list, %1 cameras").arg(cameras.value("count").toInt()).toLatin1().constData(), list);

    std::vector<double> tree;
    QJsonObject nodes;
    // Invisible nodes are asked for as well, and the node limit is set to 5000. If the answer says
    // it was cut short, the label below says so, since the time then covers a part of the tree.
    for (int i = 0; i < kRounds; ++i)
        tree.push_back(timed("ui.tree", {{"visibleOnly", false}, {"maxNodes", 5000}}, &nodes));
    report(QStringLiteral("ui.tree, full (%1 nodes%2)")
               .arg(nodes.value("count").toInt())
               .arg(nodes.value("truncated").toBool() ? ", truncated" : "")
               .toLatin1()
               .constData(),
           tree);
}

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_display_bench";
    run.scenario = DISPLAY_BENCH_SCENARIO;
    run.cameras = 81;
    return livegridtest::runTests(argc, argv, run);
}
