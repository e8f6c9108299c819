#pragma once
// When the decoder load balancer must step decoding down or may step it back
// up, decided from one usage sample at a time. A run of busy processor samples
// asks for less decoding, a run of starved frame rates at a moderate processor
// load points at the graphics adapter, and calm samples count the run down
// until the balancer may resume.

#include <QString>

class OverloadDetector {
public:
    enum class Signal { None, CpuOverload, GpuOverload, CpuLowloading };

    struct Sample {
        bool loadBalanceEnabled = false; // the user's setting
        int cpu = 0;                     // busy percentage of the machine
        bool hasLoadBalance = false;     // the balancer has stepped channels down
        bool softwareRendering = false;
        int frameRate = 60; // frames per second the scene measured
    };

    // One check; `log` receives the debug line to write, if any.
    Signal check(const Sample& sample, QString* log = nullptr);

    int highLoadCount() const { return m_highLoad; }
    int lowFrameRateCount() const { return m_lowFrameRate; }

private:
    int m_highLoad = 0;
    int m_lowFrameRate = 0;
};
