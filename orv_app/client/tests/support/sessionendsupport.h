// The end of a test program's session with the data service. Signing out
// hands each box and agent to a release thread of its own (a box's release
// hands its agent on to another); those delete agents with their curl
// handles and end their thread-local pin-store connections. Their counts
// (`pendingBoxReleases()`, `CArdunReleaser::Pending()`) drop before a thread
// has ended, so only a join says that none of them is still running when the
// caller cleans libcurl up and the process exits.
#pragma once

#include "dataservice/zoltdataservice.h"
#include "sessionbox/releasethreads.h"

#include <QThreadPool>

namespace orvtest {

inline void endDataServiceSession()
{
    ZoltDataService::instance()->shutdown();
    sessionbox::joinReleaseThreads();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace orvtest
