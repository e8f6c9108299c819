#pragma once

// Test-made GGUF chat models for the translation engine, written with ggml's
// GGUF writer: one llama-architecture layer whose attention and feed-forward
// weights are zero, so the residual stream is the embedding of the last
// token; the embedding is one-hot and the output matrix a table, so greedy
// decoding follows the table from token to token. The vocabulary is
// SentencePiece-style with byte fallback (every byte its own token), the chat
// markers as control tokens and a few words.

#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tablemodel {

inline std::string byteToken(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "<0x%02X>", b);
    return buf;
}

inline const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> t = {"<unk>", "<s>", "</s>", "<|im_start|>", "<|im_end|>"};
        for (int b = 0; b < 256; ++b)
            t.push_back(byteToken((unsigned char)b));
        for (const char* w : {"Hello", "\xE2\x96\x81world", "<think>"})
            t.push_back(w);
        return t;
    }();
    return v;
}

inline int id(const std::string& piece) {
    const auto& v = vocabulary();
    const auto it = std::find(v.begin(), v.end(), piece);
    if (it == v.end())
        throw std::invalid_argument("no token " + piece);
    return int(it - v.begin());
}

// The byte tokens of a text, in order (what generation must walk to emit it).
inline std::vector<std::string> bytePieces(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text)
        out.push_back(byteToken(c));
    return out;
}

// The vocabulary, the llama keys and the tensors of a model of nLayers
// layers; weight(name, i, j) gives each value (i along the row).
template <class Weight>
void writeModel(const std::string& path, int nEmbd, int nLayers, int nFf, Weight weight) {
    const auto& vocab = vocabulary();
    const int nVocab = int(vocab.size());
    const int nHead = 2;
    ggml_init_params params{std::size_t(nLayers * (4 * nEmbd * nEmbd + 3 * nEmbd * nFf) + 4 * nEmbd * nVocab) * 4 +
                                (std::size_t(16) << 20),
                            nullptr, false};
    ggml_context* ctx = ggml_init(params);
    gguf_context* g = gguf_init_empty();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "table");
    gguf_set_val_u32(g, "llama.context_length", 2048);
    gguf_set_val_u32(g, "llama.embedding_length", nEmbd);
    gguf_set_val_u32(g, "llama.block_count", nLayers);
    gguf_set_val_u32(g, "llama.feed_forward_length", nFf);
    gguf_set_val_u32(g, "llama.attention.head_count", nHead);
    gguf_set_val_u32(g, "llama.attention.head_count_kv", nHead);
    gguf_set_val_u32(g, "llama.rope.dimension_count", nEmbd / nHead);
    gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_str(g, "tokenizer.ggml.model", "llama");
    std::vector<const char*> texts;
    std::vector<float> scores;
    std::vector<int32_t> types;
    for (int i = 0; i < nVocab; ++i) {
        texts.push_back(vocab[i].c_str());
        scores.push_back(i > 260 ? 1.0f : 0.0f);
        types.push_back(i == 0 ? 2 : i < 5 ? 3 : i < 261 ? 6 : 1); // unknown, control, byte, normal
    }
    gguf_set_arr_str(g, "tokenizer.ggml.tokens", texts.data(), texts.size());
    gguf_set_arr_data(g, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, types.data(), types.size());
    gguf_set_val_u32(g, "tokenizer.ggml.unknown_token_id", 0);
    gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", 1);
    gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", id("<|im_end|>"));
    gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", false);
    gguf_set_val_bool(g, "tokenizer.ggml.add_space_prefix", false);

    auto tensor = [&](const std::string& name, int ne0, int ne1) {
        ggml_tensor* t = ne1 ? ggml_new_tensor_2d(ctx, GGML_TYPE_F32, ne0, ne1) : ggml_new_tensor_1d(ctx, GGML_TYPE_F32, ne0);
        ggml_set_name(t, name.c_str());
        float* d = static_cast<float*>(t->data);
        for (int j = 0; j < std::max(ne1, 1); ++j)
            for (int i = 0; i < ne0; ++i)
                d[std::size_t(j) * ne0 + i] = weight(name, i, j);
        gguf_add_tensor(g, t);
    };
    tensor("token_embd.weight", nEmbd, nVocab);
    tensor("output_norm.weight", nEmbd, 0);
    tensor("output.weight", nEmbd, nVocab);
    for (int l = 0; l < nLayers; ++l) {
        const std::string b = "blk." + std::to_string(l) + ".";
        tensor(b + "attn_norm.weight", nEmbd, 0);
        tensor(b + "attn_q.weight", nEmbd, nEmbd);
        tensor(b + "attn_k.weight", nEmbd, nEmbd);
        tensor(b + "attn_v.weight", nEmbd, nEmbd);
        tensor(b + "attn_output.weight", nEmbd, nEmbd);
        tensor(b + "ffn_norm.weight", nEmbd, 0);
        tensor(b + "ffn_gate.weight", nEmbd, nFf);
        tensor(b + "ffn_up.weight", nEmbd, nFf);
        tensor(b + "ffn_down.weight", nFf, nEmbd);
    }
    const bool ok = gguf_write_to_file(g, path.c_str(), false);
    gguf_free(g);
    ggml_free(ctx);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

inline bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// next maps a token to the one greedy decoding picks after it; unmapped
// tokens are followed by "<|im_end|>" (end of generation). The prompt ends in
// a line feed, so generation starts at next["<0x0A>"]. One layer of zero
// attention and feed-forward weights, a one-hot embedding and the table as
// the output matrix.
inline void write(const std::string& path, const std::map<std::string, std::string>& next) {
    const int nVocab = int(vocabulary().size());
    std::vector<int> follow(nVocab, id("<|im_end|>"));
    for (const auto& [from, to] : next)
        follow[id(from)] = id(to);
    writeModel(path, nVocab + (nVocab % 2), 1, 32, [&](const std::string& name, int i, int j) {
        if (endsWith(name, "norm.weight"))
            return 1.0f;
        if (name == "token_embd.weight")
            return i == j ? 1.0f : 0.0f;
        if (name == "output.weight")
            return i < nVocab && follow[i] == j ? 1.0f : 0.0f;
        return 0.0f;
    });
}

// A model of random weights (the benchmark's): norms 1, the rest uniform in
// +-0.05.
inline void writeRandom(const std::string& path, int nEmbd, int nLayers, int nFf, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-0.05f, 0.05f);
    writeModel(path, nEmbd, nLayers, nFf, [&](const std::string& name, int, int) {
        return endsWith(name, "norm.weight") ? 1.0f : uniform(rng);
    });
}

// Walks the pieces in order, then ends: the table whose answer is that text.
inline std::map<std::string, std::string> chain(const std::vector<std::string>& pieces) {
    std::map<std::string, std::string> next;
    std::string from = "<0x0A>";
    for (const auto& p : pieces) {
        next[from] = p;
        from = p;
    }
    return next;
}

// The tables the tests share: "Hello world" then the end, and "x" forever.
inline std::map<std::string, std::string> helloWorld() { return chain({"Hello", "\xE2\x96\x81world"}); }
inline std::map<std::string, std::string> endless() { return {{"<0x0A>", "<0x78>"}, {"<0x78>", "<0x78>"}}; }

} // namespace tablemodel
