// Figures of the playback timeline over a generated recording server: 64
// cameras with 2,000 recordings each (every fifth an alarm) over three days,
// answered by the simulator. Prints the time of the all-channel and the
// active-channel rebuilds (median and worst of repeated runs) with the
// segment counts, and of a ruler repaint at 1920 pixels. Times nothing.
//   orv_timeline_bench [cameras] [recordings per camera]
#include "benchtiming.h"
#include "dataservice_testsupport.h"

#include "serverobjects/qardunchannel.h"
#include "timeline/timelinemodel.h"
#include "timeline/timelineruler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Figures = orvtest::MsFigures;

} // namespace

// Exit codes: 0 after a full run, 1 when sign-in fails or the answers do not arrive in time, 2
// when the client or the scenario file cannot be set up.
int main(int argc, char** argv)
{
    // The defaults apply only when an argument is absent. Text that is not a number reads as 0
    // through atoi and is raised to 1.
    const int cameras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const int recordings = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;

    // Three days ending at the end of today (UTC); recordings of 100 s
    // every 129 s (2,000 fill the three days), every fifth an alarm.
    const qint64 end = QDateTime::currentSecsSinceEpoch() / 86400 * 86400 + 86399;
    // Both ends are inclusive: end is 23:59:59 of today, so start falls on 00:00:00 two days
    // earlier and end - start is 259,199.
    const qint64 start = end - 3 * 86400 + 1;
    QJsonArray cams;
    for (int c = 0; c < cameras; ++c) {
        QJsonArray recs;
        for (int i = 0; i < recordings; ++i) {
            // The shift of 0 to 6 seconds keeps the edges of neighbouring cameras apart. The last
            // of 2,000 recordings ends at most 1999 * 129 + 6 + 100 = 257,977 s after start,
            // inside the range; from the 2,010th on they run past end.
            const qint64 s = start + qint64(i) * 129 + c % 7;
            recs.append(QJsonArray{s * 1000, (s + 100) * 1000, i % 5 == 0 ? 1 : 0});
        }
        cams.append(QJsonObject{{"channel", c + 1},
                                {"name", QStringLiteral("Camera %1").arg(c + 1)},
                                {"live_type", 201},
                                {"recordings", recs},
                                {"streams", QJsonArray{QJsonObject{{"index", 0}, {"codec", "h264"}, {"width", 320},
                                                                   {"height", 240}, {"fps", 10}, {"seconds", 2}}}}});
    }
    const QJsonObject scenario{
        {"name", "timeline-bench"},
        {"servers", QJsonArray{QJsonObject{{"name", "nvr1"},
                                           {"type", 0},
                                           {"prefix", "/orvpro"},
                                           {"version", "2.1.0.0"},
                                           {"model", "ORV-SIM-64"},
                                           {"users", QJsonArray{QJsonObject{{"name", "admin"},
                                                                            {"password", "admin"},
                                                                            {"rights", QJsonObject{{"admin", true}}}}}},
                                           {"cameras", cams}}}}};
    const QString file = home.path() + "/timeline.json";
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact)) <= 0)
        return 2;
    // Closing flushes the buffered JSON to disk, which has to happen before the simulator opens
    // the file by name.
    out.close();

    CArdunAgent::CurlGlobalInit();
    // Declared outside the block so that a timeout still passes through the end of the session and
    // the curl cleanup before it is returned.
    int rc = 0;
    {
        auto sim = orvsim::Simulator::start(file.toStdString(), {}, 120000);
        ZoltDataService* s = ZoltDataService::instance();
        if (!orvtest::signInDataService(sim->httpPort(), cameras, 60000)) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        QStringList ids;
        for (QArdunChannel* ch : s->channelTable())
            ids << ch->channelID();
        // Started before the first query, so the printed figure covers all requests and answers
        // together, not one camera.
        QElapsedTimer answers;
        answers.start();
        for (const QString& id : ids)
            s->queryTimelineInfo(id, start * 1000, end * 1000, false);
        // Consecutive recordings of a camera lie 29 s apart, so the wait counts on one primary
        // segment for each recording.
        const bool arrived = orvtest::waitFor(
            [&] {
                for (const QString& id : ids)
                    if (s->getChannel(id)->primarySegments().size() < std::size_t(recordings))
                        return false;
                return true;
            },
            120000);
        if (!arrived) {
            std::fprintf(stderr, "the timeline answers did not arrive\n");
            rc = 1;
        } else {
            std::printf("timeline answers of %d cameras x %d recordings: %.0f ms\n", cameras, recordings,
                        double(answers.nsecsElapsed()) / 1e6);
            ZoltTimelineModel model;
            model.setStartTime(start);
            model.setEndTime(end);
            // Positions are seconds relative to the start time, not epoch times; here the whole
            // 259,199 s are shown.
            model.setEndPos(int(end - start));
            model.updateChannelSet(ids);
            const Figures all = orvtest::timeCalls(30, [&] { model.updateAllSegmentList(); });
            std::printf("updateAllSegmentList: median %.2f ms, worst %.2f ms; segments normal %lld, alarm %lld\n",
                        all.median, all.worst, qlonglong(model.segments(ZoltTimelineModel::AllNormal).size()),
                        qlonglong(model.segments(ZoltTimelineModel::AllAlarm).size()));
            // The per-channel rebuild needs an active channel. The first camera serves, as all
            // have the same number of recordings.
            model.setActiveChannelID(ids.first());
            const Figures active = orvtest::timeCalls(200, [&] { model.updateActiveSegmentList(); });
            std::printf("updateActiveSegmentList: median %.3f ms, worst %.3f ms; segments normal %lld, alarm %lld\n",
                        active.median, active.worst, qlonglong(model.segments(ZoltTimelineModel::ActiveNormal).size()),
                        qlonglong(model.segments(ZoltTimelineModel::ActiveAlarm).size()));
            // Declared after the model it points to, so it is destroyed first.
            ZoltTimelineRuler ruler;
            ruler.setModel(&model);
            ruler.setSize(QSizeF(1920, 30));
            QImage image(1920, 30, QImage::Format_RGB32);
            // Three zoom levels, a day, an hour and three minutes, each starting at the second
            // day: for 86399 the positions run from 86400 to 172799.
            for (const int range : {86399, 3600, 180}) {
                model.setStartPos(86400);
                model.setEndPos(86400 + range);
                const Figures paint = orvtest::timeCalls(200, [&] {
                    // The painter lives inside the timed call, so its setup and teardown count
                    // too, and each one ends before the next opens the same image.
                    QPainter painter(&image);
                    ruler.paint(&painter);
                });
                std::printf("ruler repaint at 1920 px, %d s shown: median %.3f ms, worst %.3f ms\n", range,
                            paint.median, paint.worst);
            }
        }
        // The session ends while the simulator is still running, since sim is destroyed only at
        // the end of this block.
        orvtest::endDataServiceSession();
    }
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
