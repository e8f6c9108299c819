#pragma once

// Ending a QAudioSink safely on PulseAudio.
//
// Qt 6.4's PulseAudio sink answers an underrun at the end of its data (every
// underrun in push mode) by asking the server to drain the stream, and hands
// the sink object itself to the answer. Closing the stream does not withdraw
// that request, so an answer already on its way is delivered on PulseAudio's
// thread after a sink deleted at once is gone, and crashes the process.
//
// retireSink stops the sink now (its stream closes and no new request can
// start) and deletes it kRetiredSinkGraceMs later on its own thread's event
// loop, long after any answer to the closed stream. Sinks whose thread stops
// running its loop first are kept, not freed. Call it on the sink's thread,
// after disconnecting your own slots from the sink.
//
// Make the sinks you retire without a parent: Qt gives the sink's backend
// object the parent the sink was made with, so a parent deleted within the
// grace would free the backend under the retired sink.

class QAudioSink;

namespace orv::platform {

inline constexpr int kRetiredSinkGraceMs = 3000;

void retireSink(QAudioSink* sink);

// Sinks retired and not yet deleted (for tests and diagnostics).
int retiredSinkCount();

} // namespace orv::platform
