// An agent whose teardown takes a while and then says so, for tests of the
// release threads: a release that a program's end did not wait for is still
// busy when the test checks.
#pragma once

#include "cardunagent.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace orvtest {

struct SlowAgent : CArdunAgent {
    std::shared_ptr<std::atomic<bool>> deleted;
    explicit SlowAgent(std::shared_ptr<std::atomic<bool>> d)
        : CArdunAgent(0, "127.0.0.1", 1, "", false, "u", "p", 0, "", ""), deleted(std::move(d))
    {
    }
    ~SlowAgent() override
    {
        QThread::msleep(200);
        deleted->store(true);
    }
};

} // namespace orvtest
