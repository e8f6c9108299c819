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
#include <map>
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

// next maps a token to the one greedy decoding picks after it; unmapped
// tokens are followed by "<|im_end|>" (end of generation). The prompt ends in
// a line feed, so generation starts at next["<0x0A>"].
inline void write(const std::string& path, const std::map<std::string, std::string>& next) {
    const auto& vocab = vocabulary();
    const int nVocab = int(vocab.size());
    const int nEmbd = nVocab + (nVocab % 2); // even width
    const int nFf = 32, nHead = 2;
    std::vector<int> follow(nVocab, id("<|im_end|>"));
    for (const auto& [from, to] : next)
        follow[id(from)] = id(to);

    ggml_init_params params{std::size_t(64) << 20, nullptr, false};
    ggml_context* ctx = ggml_init(params);
    gguf_context* g = gguf_init_empty();
    gguf_set_val_str(g, "general.architecture", "llama");
    gguf_set_val_str(g, "general.name", "table");
    gguf_set_val_u32(g, "llama.context_length", 2048);
    gguf_set_val_u32(g, "llama.embedding_length", nEmbd);
    gguf_set_val_u32(g, "llama.block_count", 1);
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

    auto tensor = [&](const char* name, int ne0, int ne1, auto fill) {
        ggml_tensor* t = ne1 ? ggml_new_tensor_2d(ctx, GGML_TYPE_F32, ne0, ne1) : ggml_new_tensor_1d(ctx, GGML_TYPE_F32, ne0);
        ggml_set_name(t, name);
        float* d = static_cast<float*>(t->data);
        for (int j = 0; j < std::max(ne1, 1); ++j)
            for (int i = 0; i < ne0; ++i)
                d[std::size_t(j) * ne0 + i] = fill(i, j);
        gguf_add_tensor(g, t);
    };
    auto zero = [](int, int) { return 0.0f; };
    auto one = [](int, int) { return 1.0f; };
    tensor("token_embd.weight", nEmbd, nVocab, [](int i, int j) { return i == j ? 1.0f : 0.0f; });
    tensor("output_norm.weight", nEmbd, 0, one);
    tensor("output.weight", nEmbd, nVocab, [&](int i, int j) { return i < nVocab && follow[i] == j ? 1.0f : 0.0f; });
    tensor("blk.0.attn_norm.weight", nEmbd, 0, one);
    tensor("blk.0.attn_q.weight", nEmbd, nEmbd, zero);
    tensor("blk.0.attn_k.weight", nEmbd, nEmbd, zero);
    tensor("blk.0.attn_v.weight", nEmbd, nEmbd, zero);
    tensor("blk.0.attn_output.weight", nEmbd, nEmbd, zero);
    tensor("blk.0.ffn_norm.weight", nEmbd, 0, one);
    tensor("blk.0.ffn_gate.weight", nEmbd, nFf, zero);
    tensor("blk.0.ffn_up.weight", nEmbd, nFf, zero);
    tensor("blk.0.ffn_down.weight", nFf, nEmbd, zero);
    const bool ok = gguf_write_to_file(g, path.c_str(), false);
    gguf_free(g);
    ggml_free(ctx);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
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
