#pragma once

// RenderJob: one callable carried to a window's scene-graph render thread
// (QQuickWindow::scheduleRenderJob). The window runs it once at the stage it
// was scheduled for and deletes it.

#include <QRunnable>

#include <functional>
#include <utility>

class RenderJob final : public QRunnable {
public:
    explicit RenderJob(std::function<void()> job) : m_job(std::move(job)) {}
    void run() override
    {
        if (m_job)
            m_job();
    }

private:
    std::function<void()> m_job;
};
