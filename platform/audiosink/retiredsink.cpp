#include "audiosink/retiredsink.h"

#include <QAudioSink>
#include <QTimer>

#include <mutex>
#include <unordered_set>

namespace orv::platform {

namespace {

// Retired sinks stay listed until deleted: one whose thread ended its loop
// before the grace ran out is still reachable here at exit.
struct RetiredSinks {
    std::mutex mutex;
    std::unordered_set<const QObject*> sinks;
};

RetiredSinks& retired()
{
    static auto* list = new RetiredSinks; // never freed: destroyed-handlers may run during exit
    return *list;
}

} // namespace

void retireSink(QAudioSink* sink)
{
    if (!sink)
        return;
    sink->stop();
    {
        RetiredSinks& list = retired();
        std::lock_guard lock(list.mutex);
        list.sinks.insert(sink);
    }
    QObject::connect(sink, &QObject::destroyed, [](QObject* gone) {
        RetiredSinks& list = retired();
        std::lock_guard lock(list.mutex);
        list.sinks.erase(gone);
    });
    QTimer::singleShot(kRetiredSinkGraceMs, sink, &QObject::deleteLater);
}

int retiredSinkCount()
{
    RetiredSinks& list = retired();
    std::lock_guard lock(list.mutex);
    return int(list.sinks.size());
}

} // namespace orv::platform
