// Benchmark of the local translator on a test-made model of about 60 MB
// (8 layers, width 512, random weights) with the library's default four
// threads: load time, prompt and generated tokens per second, and the
// end-to-end latency of translateToEnglish (p50, p95). Prints figures only.

#include "ondeviceai/translationengine.h"
#include "ondeviceai/zolttranslator.h"
#include "modelfolder.h"
#include "tablemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <llama.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Times a random model in two ways: first with direct llama.cpp calls on an engine held here, then
// through ZoltTranslator, which loads the same folder itself. The model is written before
// modelfolder::install marks its version as installed, since the translator accepts only a
// complete folder. The first engine is released before the translator starts, so the two do not
// compete for memory. The optional argument sets the number of requests; zero or text without a
// number becomes 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir family;
    const QString version = family.filePath("1.0");
    QDir().mkpath(version);
    const std::string file = (version + "/model.gguf").toStdString();
    tablemodel::writeRandom(file, 512, 8, 576, 7);
    modelfolder::install(version, {"model.gguf"});
    std::printf("model: %.1f MB\n", QFile(QString::fromStdString(file)).size() / 1e6);

    QElapsedTimer t;
    t.start();
    auto engine = translation::loadEngine(version.toStdString());
    std::printf("load: %lld ms\n", static_cast<long long>(t.elapsed()));
    // The literal is split before the "e" because a hex escape would take that letter as another
    // digit.
    const std::string phrase = "roter Wagen vor dem Tor, Stra\xC3\x9F" "e";
    // The prompt as one batch, then single tokens, timed on the engine's
    // own context (the cache cleared before each round, as a request does).
    const std::string prompt = translation::buildPrompt(phrase);
    // The buffer has to hold the whole prompt: llama_tokenize then returns the count, to which the
    // vector shrinks, but a negative number if the space is too small. The last two arguments add
    // no special tokens and parse those written in the prompt.
    std::vector<llama_token> tokens(2048);
    tokens.resize(std::size_t(llama_tokenize(engine->vocabulary, prompt.data(), int32_t(prompt.size()), tokens.data(),
                                             int32_t(tokens.size()), false, true)));
    const int rounds = 5, steps = 32;
    double promptMs = 0, genMs = 0;
    for (int r = 0; r < rounds; ++r) {
        llama_memory_clear(llama_get_memory(engine->context), true);
        t.restart();
        llama_decode(engine->context, llama_batch_get_one(tokens.data(), int32_t(tokens.size())));
        promptMs += t.nsecsElapsed() / 1e6;
        t.restart();
        for (int i = 0; i < steps; ++i) {
            // Index -1 samples from the latest decode, at first that of the prompt. An end token
            // does not stop the loop, so each round times exactly 32 steps.
            llama_token next = llama_sampler_sample(engine->sampler, engine->context, -1);
            llama_decode(engine->context, llama_batch_get_one(&next, 1));
        }
        genMs += t.nsecsElapsed() / 1e6;
    }
    std::printf("prompt: %zu tokens, %.1f ms: %.0f tokens/s\n", tokens.size(), promptMs / rounds,
                tokens.size() * rounds * 1000.0 / promptMs);
    std::printf("generation: %.2f ms per token: %.0f tokens/s\n", genMs / (rounds * steps),
                rounds * steps * 1000.0 / genMs);
    engine.reset();

    ZoltTranslator translator(family.path(), ZoltTranslator::Timings{});
    std::vector<qint64> latencies;
    QElapsedTimer call;
    bool answered = false;
    QObject::connect(&translator, &ZoltTranslator::translationReady, [&] {
        latencies.push_back(call.nsecsElapsed() / 1000);
        answered = true;
    });
    translator.preloadEngine();
    for (int i = 0; i < requests; ++i) {
        // Cleared before the call because an answer may arrive inside it; clearing afterwards
        // would lose that answer and leave the loop waiting.
        answered = false;
        call.start();
        translator.translateToEnglish(i, QString::fromStdString(phrase));
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::sort(latencies.begin(), latencies.end());
    // With 20 sorted latencies, p50 reads index 10 and p95 index 19, the slowest one, which may be
    // the first request waiting for the preload. The values are microseconds, printed as
    // milliseconds.
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))]; };
    std::printf("translateToEnglish: %d requests, p50 %.1f ms, p95 %.1f ms\n", requests, at(0.5) / 1000.0,
                at(0.95) / 1000.0);
    return 0;
}
