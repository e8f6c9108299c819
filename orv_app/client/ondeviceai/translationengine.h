#pragma once

// The translation engine: one small chat model (a GGUF file) run through
// llama.cpp on the CPU, greedy, 1024-token context, at most 64 new tokens.
// Inputs that need no model (empty, plain ASCII) and outputs that are no
// translation (empty, unchanged, cut off, leaked reasoning) end with a short
// reason code instead of a translation.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct llama_model;
struct llama_context;
struct llama_sampler;
struct llama_vocab;

namespace translation {

inline constexpr int kContextTokens = 1024;
inline constexpr int kBatchTokens = 1024;
inline constexpr int kMaxPromptTokens = 959;
inline constexpr int kMaxGeneratedTokens = 64;
inline constexpr std::size_t kMaxInputBytes = 1000;
inline constexpr int kPieceBufferBytes = 256;

struct TranslationEngine {
    llama_model* model = nullptr;
    llama_context* context = nullptr;
    llama_sampler* sampler = nullptr;
    const llama_vocab* vocabulary = nullptr; // owned by the model
    // Set by another thread to stop a running inference; the context's abort
    // callback returns it.
    std::atomic<bool> abortRequested{false};
    // Test seam: called on the worker thread after each generated token.
    std::function<void(int step)> afterGeneratedToken;

    TranslationEngine() = default;
    TranslationEngine(const TranslationEngine&) = delete;
    TranslationEngine& operator=(const TranslationEngine&) = delete;
    ~TranslationEngine(); // sampler, then context, then model
};

struct TranslationResult {
    bool translated = false;
    std::string english;
    std::string sourceLanguage; // no language is detected: always empty
    std::string reason;         // empty on success
};

// Loads the model of the folder; throws std::runtime_error with the failure's
// message. The first call also sets up llama.cpp for the process: its log
// (errors only, to stderr), its back end and the CPU back ends beside it.
std::unique_ptr<TranslationEngine> loadEngine(const std::string& folder);
TranslationResult translateText(TranslationEngine& engine, const std::string& text);
// Any thread; the caller keeps the engine alive (the worker's engine lock).
void abortInference(TranslationEngine& engine);

// The first "*.gguf" file of the folder by byte order, or empty.
std::string findModelFile(const std::string& folder);
std::string buildPrompt(const std::string& text);
std::string trimAsciiWhitespace(const std::string& text);

// Whether the loaded CPU back end has AVX2; tests put another check in place
// (an empty function restores the real one).
bool cpuHasAvx2();
void setAvx2CheckForTest(std::function<bool()> check);

} // namespace translation
