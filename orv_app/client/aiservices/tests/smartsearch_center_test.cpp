// The smart-search service in a Center session of several recording
// servers: a task list from one server replaces only that server's search
// tasks; the tasks of the other servers stay.
#include "dataservice_testsupport.h"
#include "aiservices/qsmartsearchservice.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/backgroundtaskobject.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

TEST(SmartSearchCenter, AnEmptyTaskListRemovesOnlyThatServersTasks)
{
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
    // One camera of each of two servers.
    QArdunAutonomy* first = nullptr;
    QArdunAutonomy* second = nullptr;
    QString firstChannel, secondChannel;
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (QArdunChannel* c : ds()->channelTable()) {
            auto* a = qobject_cast<QArdunAutonomy*>(ds()->getAutonomyByChannelID(c->channelID()));
            if (!a || !a->smartSearch())
                continue;
            if (!first) {
                first = a;
                firstChannel = c->channelID();
            } else if (a != first && !second) {
                second = a;
                secondChannel = c->channelID();
            }
        }
        return first && second;
    }, 30000));
    const QDateTime now = QDateTime::currentDateTime();
    ds()->addSearchTask(QStringLiteral("first-task"), firstChannel, 0, now.addSecs(-600), now);
    ds()->addSearchTask(QStringLiteral("second-task"), secondChannel, 0, now.addSecs(-600), now);
    ASSERT_EQ(QStringList{QStringLiteral("first-task")}, ds()->getSearchTaskObjects(first->guid()));
    ASSERT_EQ(QStringList{QStringLiteral("second-task")}, ds()->getSearchTaskObjects(second->guid()));

    // The first server lists no tasks.
    first->smartSearch()->queryTaskList();
    ASSERT_TRUE(orvtest::waitFor([] { return ds()->backgroundTask(QStringLiteral("first-task")) == nullptr; }, 15000));
    EXPECT_NE(nullptr, ds()->backgroundTask(QStringLiteral("second-task")));
    // It was the server's answer that removed it.
    const QByteArray state = QByteArray::fromStdString(g_sim->control("GET", "/smartsearch"));
    EXPECT_TRUE(state.contains("\"act\": \"getTaskList\"") || state.contains("\"act\":\"getTaskList\"")) << state.toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("second-task")}, ds()->getSearchTaskObjects(second->guid()));
    ds()->removeSearchTask(QStringLiteral("second-task"));
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "center", g_sim);
}
