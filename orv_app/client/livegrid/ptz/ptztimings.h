#pragma once

// The PTZ controller's times, in ms. The defaults are the operating values;
// tests shorten or lengthen them (a very long repeat period leaves the
// repeats to the test, which fires them itself).
struct PtzTimings {
    int steppedRepeatMs = 500;  // repeat of a held button on a stepped camera, and of focus
    int fisheyeRepeatMs = 100;  // repeat of a held button in fisheye mode
    int safetyMs = 30000;       // a continuous move not released by then is stopped
    int stopRetryBaseMs = 500;  // first wait before a failed stop is retried; doubles each time
    int idleWaitMs = 250;       // longest sleep of an idle worker before it looks again
    int joinMs = 5000;          // how long a release waits for the worker to end
};
