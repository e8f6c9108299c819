/*
 * Turns text into English with a local model, from finding the file to judging the output.
 * loadEngine prepares llama.cpp once per process, checks the CPU and builds model, context and
 * sampler. translateText then filters the input, decodes the prompt, generates token by token and
 * rejects output that is no translation. The engine's atomic flag links abortInference to the
 * callback that llama.cpp polls while decoding. An engine serves one translation at a time,
 * because each call clears the context's memory.
 */
#include "translationengine.h"

#include <ggml-backend.h>
#include <llama.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace translation {
namespace {

const char kSystemText[] = "You are a translation engine. Translate the user's text into English. Output ONLY the "
                           "English translation, with no explanation, no quotes, and no extra words.";
const char kNoAvx2[] = "this CPU has no AVX2 support, which the translation engine requires";

std::mutex g_checkMutex;
std::function<bool()> g_avx2Check;

// Only errors reach stderr; a continuation follows the level of the message it
// continues, so the tail of a dropped info message stays dropped too.
void logToStderr(ggml_log_level level, const char* text, void*) {
    // Kept per thread, so a continuation is matched with the message its own thread began.
    static thread_local bool lastWasError = false;
    if (level != GGML_LOG_LEVEL_CONT)
        lastWasError = level == GGML_LOG_LEVEL_ERROR;
    if (lastWasError && text)
        std::fputs(text, stderr);
}

// The folder of the loaded libllama: the CPU back ends lie beside it, in the
// build tree as beside the installed client.
std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&llama_backend_init), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    // "/opt/app/libllama.so" gives "/opt/app"; a bare file name gives the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Both loadEngine and cpuHasAvx2 call this, and call_once makes a concurrent caller wait until
// setup is complete. The log handler goes in first so that it already filters the messages of the
// steps after it.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(logToStderr, nullptr);
        llama_backend_init();
        const std::string dir = libraryFolder();
        if (!dir.empty())
            ggml_backend_load_all_from_path(dir.c_str());
    });
}

// Asks the back end that was registered at run time, so initialiseOnce must have run. A missing
// CPU back end or feature list counts as no AVX2.
bool loadedBackendHasAvx2() {
    ggml_backend_reg_t reg = ggml_backend_reg_by_name("CPU");
    if (!reg)
        return false;
    auto getFeatures = reinterpret_cast<ggml_backend_get_features_t>(
        ggml_backend_reg_get_proc_address(reg, "ggml_backend_get_features"));
    if (!getFeatures)
        return false;
    for (ggml_backend_feature* f = getFeatures(reg); f && f->name; ++f) {
        if (std::strcmp(f->name, "AVX2") == 0)
            return f->value && std::strcmp(f->value, "0") != 0;
    }
    return false;
}

// Returning true makes llama.cpp stop the computation, and llama_decode then returns a non-zero
// code.
bool abortCallback(void* data) {
    return static_cast<TranslationEngine*>(data)->abortRequested.load();
}

bool endsWithGguf(const char* name) {
    const std::size_t n = std::strlen(name);
    // The length test comes first, so that name + n - 5 cannot point before the start of a short
    // name. The match is case-sensitive.
    return n >= 5 && std::memcmp(name + n - 5, ".gguf", 5) == 0;
}

TranslationResult fail(const char* reason) {
    TranslationResult r;
    r.reason = reason;
    return r;
}

} // namespace

// Members may still be null when loadEngine threw halfway. The vocabulary belongs to the model and
// is not freed here.
TranslationEngine::~TranslationEngine() {
    if (sampler)
        llama_sampler_free(sampler);
    if (context)
        llama_free(context);
    if (model)
        llama_model_free(model);
}

bool cpuHasAvx2() {
    std::function<bool()> check;
    {
        // Copied under the lock but called outside it, so a check may itself call
        // setAvx2CheckForTest without deadlock.
        std::lock_guard lock(g_checkMutex);
        check = g_avx2Check;
    }
    if (check)
        return check();
    initialiseOnce();
    return loadedBackendHasAvx2();
}

void setAvx2CheckForTest(std::function<bool()> check) {
    std::lock_guard lock(g_checkMutex);
    g_avx2Check = std::move(check);
}

std::string findModelFile(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (!endsWithGguf(entry->d_name))
                continue;
            std::string path = folder + "/" + entry->d_name;
            struct stat st{};
            // stat follows links, so a link to a folder is skipped too. An entry that stat cannot
            // read stays in the list, and loading it reports the error.
            if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            paths.push_back(std::move(path));
        }
        closedir(dir);
    }
    if (paths.empty())
        return {};
    // The choice does not depend on readdir's order: "B.gguf" comes before "a.gguf", as upper case
    // has the lower byte values.
    return *std::min_element(paths.begin(), paths.end()); // std::string compares bytes
}

std::string buildPrompt(const std::string& text) {
    std::string prompt = "<|im_start|>system\n";
    prompt += kSystemText;
    prompt += "<|im_end|>\n<|im_start|>user\n";
    prompt += text;
    // The assistant turn opens with a think block that is already closed, so generation starts at
    // the answer itself.
    prompt += "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";
    return prompt;
}

std::string trimAsciiWhitespace(const std::string& text) {
    const char* ws = " \t\r\n";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(ws);
    // For " hi \n" first is 1 and last is 2, which gives a length of 2.
    return text.substr(first, last - first + 1);
}

std::unique_ptr<TranslationEngine> loadEngine(const std::string& folder) {
    initialiseOnce();
    if (!cpuHasAvx2())
        throw std::runtime_error(kNoAvx2);
    const std::string file = findModelFile(folder);
    if (file.empty())
        throw std::runtime_error("no .gguf model file in " + folder);

    auto engine = std::make_unique<TranslationEngine>(); // frees what is made when a step throws
    llama_model_params mp = llama_model_default_params();
    mp.n_gpu_layers = 0;
    engine->model = llama_model_load_from_file(file.c_str(), mp);
    if (!engine->model)
        throw std::runtime_error("failed to load model " + file);
    engine->vocabulary = llama_model_get_vocab(engine->model);
    if (!engine->vocabulary)
        throw std::runtime_error("model has no vocabulary: " + file);

    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = kContextTokens;
    cp.n_batch = kBatchTokens;
    cp.abort_callback = abortCallback;
    // The context keeps this raw address, so the engine must stay where it is; it lives on the
    // heap and cannot be copied.
    cp.abort_callback_data = engine.get();
    engine->context = llama_init_from_model(engine->model, cp);
    if (!engine->context)
        throw std::runtime_error("failed to create context for " + file);

    engine->sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    // The chain takes ownership of the greedy sampler, so freeing the chain frees both.
    llama_sampler_chain_add(engine->sampler, llama_sampler_init_greedy());
    return engine;
}

void abortInference(TranslationEngine& engine) {
    engine.abortRequested.store(true);
}

TranslationResult translateText(TranslationEngine& engine, const std::string& text) {
    std::string input = trimAsciiWhitespace(text);
    if (input.empty())
        return fail("empty-input");
    // The limit counts bytes: 400 characters of three bytes each make 1200, and the last 200 bytes
    // are dropped.
    if (input.size() > kMaxInputBytes)
        input.resize(kMaxInputBytes);
    // Pure ASCII never reaches the model: "Hello" ends as english-input and "12:30" as
    // non-linguistic, while "café" goes on.
    const bool ascii = std::all_of(input.begin(), input.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
        const bool letter = std::any_of(input.begin(), input.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
        return fail(letter ? "english-input" : "non-linguistic");
    }

    // Clears an abort left from an earlier call, which would otherwise stop this one at once. Only
    // requests made after this point count.
    engine.abortRequested.store(false);
    // Without this the previous prompt and answer would stay in the context and use up its 1024
    // tokens.
    llama_memory_clear(llama_get_memory(engine.context), true);

    const std::string prompt = buildPrompt(input);
    // With no buffer llama_tokenize returns the needed size negated, so -37 means 37 tokens. The
    // last flag parses the chat markers as special tokens instead of plain text.
    const int count = -llama_tokenize(engine.vocabulary, prompt.data(), int32_t(prompt.size()), nullptr, 0, false, true);
    // 959 prompt tokens plus 64 generated ones make 1023, which fits the context of 1024, and the
    // whole prompt fits one batch.
    if (count <= 0 || count > kMaxPromptTokens)
        return fail("prompt-too-long");
    std::vector<llama_token> tokens(static_cast<std::size_t>(count));
    if (llama_tokenize(engine.vocabulary, prompt.data(), int32_t(prompt.size()), tokens.data(), count, false, true) < 0)
        return fail("tokenize-failed");

    auto decodeFailure = [&engine] { return fail(engine.abortRequested.load() ? "aborted" : "decode-failed"); };
    if (llama_decode(engine.context, llama_batch_get_one(tokens.data(), int32_t(tokens.size()))) != 0)
        return decodeFailure();

    std::string output;
    bool ended = false;
    char piece[kPieceBufferBytes];
    for (int step = 0; step < kMaxGeneratedTokens; ++step) {
        llama_token next = llama_sampler_sample(engine.sampler, engine.context, -1);
        if (llama_vocab_is_eog(engine.vocabulary, next)) {
            ended = true;
            break;
        }
        const int n = llama_token_to_piece(engine.vocabulary, next, piece, sizeof piece, 0, false);
        if (n > 0)
            output.append(piece, std::size_t(n));
        // Runs before the decode, so an abort requested by the hook is seen by that decode.
        if (engine.afterGeneratedToken)
            engine.afterGeneratedToken(step);
        if (llama_decode(engine.context, llama_batch_get_one(&next, 1)) != 0)
            return decodeFailure();
    }
    // Catches an abort that came too late for a decode to notice, so its output is not passed off
    // as a result.
    if (engine.abortRequested.load())
        return fail("aborted");

    output = trimAsciiWhitespace(output);
    if (output.empty())
        return fail("empty-output");
    if ((output.size() >= 7 && output.find("<think>") != std::string::npos) ||
        (output.size() >= 16 && output.find("[Start thinking]") != std::string::npos))
        return fail("thinking-leaked");
    if (output == input)
        return fail("no-op");
    // All 64 steps passed without an end token. This comes last, so leaked reasoning that was also
    // cut off is reported as thinking-leaked.
    if (!ended)
        return fail("output-truncated");
    TranslationResult r;
    r.translated = true;
    r.english = output;
    return r;
}

} // namespace translation
