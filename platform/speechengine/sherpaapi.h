#pragma once
// The speech engine's C interface, declared by us for the engine bundle this
// client is built against (sherpa-onnx 2.0.3 for Linux x64, fetched by
// scripts/setup-deps.sh). The records follow the layout of that version's
// public C interface; fields the client does not set stay zero. The functions
// are not linked: each is looked up in the library SherpaEngineLoader loaded,
// on its first call (see sherpaengine.h), so the client starts without it.
#include <cstdint>

extern "C" {

struct SherpaOnnxOnlineRecognizer;
struct SherpaOnnxOnlineStream;
struct SherpaOnnxAudioTagging;
struct SherpaOnnxOfflineStream;

struct SherpaOnnxOnlineTransducerModelConfig {
    const char *encoder;
    const char *decoder;
    const char *joiner;
};
struct SherpaOnnxOnlineParaformerModelConfig {
    const char *encoder;
    const char *decoder;
};
struct SherpaOnnxOnlineSingleModelConfig {
    const char *model;
};
struct SherpaOnnxOnlineModelConfig {
    SherpaOnnxOnlineTransducerModelConfig transducer;
    SherpaOnnxOnlineParaformerModelConfig paraformer;
    SherpaOnnxOnlineSingleModelConfig zipformer2_ctc;
    const char *tokens;
    int32_t num_threads;
    const char *provider;
    int32_t debug;
    const char *model_type;
    const char *modeling_unit;
    const char *bpe_vocab;
    const char *tokens_buf;
    int32_t tokens_buf_size;
    SherpaOnnxOnlineSingleModelConfig nemo_ctc;
    SherpaOnnxOnlineSingleModelConfig t_one_ctc;
};
struct SherpaOnnxFeatureConfig {
    int32_t sample_rate;
    int32_t feature_dim;
};
struct SherpaOnnxOnlineCtcFstDecoderConfig {
    const char *graph;
    int32_t max_active;
};
struct SherpaOnnxHomophoneReplacerConfig {
    const char *dict_dir;
    const char *lexicon;
    const char *rule_fsts;
};
struct SherpaOnnxOnlineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOnlineModelConfig model_config;
    const char *decoding_method;
    int32_t max_active_paths;
    int32_t enable_endpoint;
    float rule1_min_trailing_silence;
    float rule2_min_trailing_silence;
    float rule3_min_utterance_length;
    const char *hotwords_file;
    float hotwords_score;
    SherpaOnnxOnlineCtcFstDecoderConfig ctc_fst_decoder_config;
    const char *rule_fsts;
    const char *rule_fars;
    float blank_penalty;
    const char *hotwords_buf;
    int32_t hotwords_buf_size;
    SherpaOnnxHomophoneReplacerConfig hr;
};
struct SherpaOnnxOnlineRecognizerResult {
    const char *text; // UTF-8, may be null
    const char *tokens;
    const char *const *tokens_arr;
    float *timestamps;
    int32_t count;
    const char *json;
};

struct SherpaOnnxAudioTaggingModelConfig {
    SherpaOnnxOnlineSingleModelConfig zipformer;
    const char *ced;
    int32_t num_threads;
    int32_t debug;
    const char *provider;
};
struct SherpaOnnxAudioTaggingConfig {
    SherpaOnnxAudioTaggingModelConfig model;
    const char *labels;
    int32_t top_k;
};
struct SherpaOnnxAudioEvent {
    const char *name; // UTF-8
    int32_t index;
    float prob;
};

} // extern "C"

// The 19 engine functions, bound on first call. A function that cannot be
// bound (no engine loaded, a symbol missing, another engine version) throws
// sherpaengine::BindingError, which guardedEngineCall turns into false.
namespace sherpa {
const SherpaOnnxOnlineRecognizer *SherpaOnnxCreateOnlineRecognizer(const SherpaOnnxOnlineRecognizerConfig *config);
void SherpaOnnxDestroyOnlineRecognizer(const SherpaOnnxOnlineRecognizer *recognizer);
const SherpaOnnxOnlineStream *SherpaOnnxCreateOnlineStream(const SherpaOnnxOnlineRecognizer *recognizer);
void SherpaOnnxDestroyOnlineStream(const SherpaOnnxOnlineStream *stream);
void SherpaOnnxOnlineStreamAcceptWaveform(const SherpaOnnxOnlineStream *stream, int32_t sampleRate,
                                          const float *samples, int32_t n);
int32_t SherpaOnnxIsOnlineStreamReady(const SherpaOnnxOnlineRecognizer *recognizer,
                                      const SherpaOnnxOnlineStream *stream);
void SherpaOnnxDecodeOnlineStream(const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream);
const SherpaOnnxOnlineRecognizerResult *SherpaOnnxGetOnlineStreamResult(const SherpaOnnxOnlineRecognizer *recognizer,
                                                                        const SherpaOnnxOnlineStream *stream);
void SherpaOnnxDestroyOnlineRecognizerResult(const SherpaOnnxOnlineRecognizerResult *result);
int32_t SherpaOnnxOnlineStreamIsEndpoint(const SherpaOnnxOnlineRecognizer *recognizer,
                                         const SherpaOnnxOnlineStream *stream);
void SherpaOnnxOnlineStreamReset(const SherpaOnnxOnlineRecognizer *recognizer, const SherpaOnnxOnlineStream *stream);
void SherpaOnnxOnlineStreamInputFinished(const SherpaOnnxOnlineStream *stream);

const SherpaOnnxAudioTagging *SherpaOnnxCreateAudioTagging(const SherpaOnnxAudioTaggingConfig *config);
void SherpaOnnxDestroyAudioTagging(const SherpaOnnxAudioTagging *tagger);
const SherpaOnnxOfflineStream *SherpaOnnxAudioTaggingCreateOfflineStream(const SherpaOnnxAudioTagging *tagger);
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream *stream, int32_t sampleRate, const float *samples,
                                     int32_t n);
// A null-terminated list, released by SherpaOnnxAudioTaggingFreeResults.
const SherpaOnnxAudioEvent *const *SherpaOnnxAudioTaggingCompute(const SherpaOnnxAudioTagging *tagger,
                                                                 const SherpaOnnxOfflineStream *stream, int32_t topK);
void SherpaOnnxAudioTaggingFreeResults(const SherpaOnnxAudioEvent *const *events);
void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream *stream);
} // namespace sherpa
