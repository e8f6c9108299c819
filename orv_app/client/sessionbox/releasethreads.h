// Threads that release a box or an agent in the background, each its own
// ("FedReleaser", "ArdunReleaser"...) at idle priority, so that neither the
// GUI thread nor the box waits for a network teardown.
//
// Every such thread is joined before the application object goes: the
// release waits for the global thread pool and deletes agents whose curl and
// Qt state the application's end takes down, so a release left running past
// it crashes the program on its way out. The join runs from the application
// object's destructor (a Qt post routine, before the global pool is stopped)
// and may be asked for earlier by an owner that must outlive every release.
#pragma once

#include <QString>

#include <functional>

namespace sessionbox {

// Runs `work` on a new thread named `name` at idle priority and returns at
// once. May be called from any thread, also from a release thread.
void startReleaseThread(const QString& name, std::function<void()> work);

// Waits until every release thread started so far has ended, also those the
// ended ones started meanwhile, and deletes their thread objects. What each
// work did is ordered before the return.
void joinReleaseThreads();

// Release threads started and not yet ended.
int runningReleaseThreads();

} // namespace sessionbox
