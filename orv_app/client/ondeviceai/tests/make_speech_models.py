#!/usr/bin/python3
"""Writes a tiny LSTM-kind streaming transducer for the speech engine tests.

Files: encoder.onnx, decoder.onnx, joiner.onnx and tokens.txt in <folder>
(with --no-joiner, the joiner is left out; with --misfit-joiner, the joiner
expects 3 encoder values where the encoder gives 1, and ONNX Runtime throws
"Got invalid dimensions for input" at the first decode). The encoder takes chunks of 8
feature frames (N, 8, 80) and gives 2 output frames (subsampling by 4), each
the loudest log-mel band of its 4 input frames; its LSTM states pass through.
The joiner scores the token "▁help" above blank exactly on loud frames, so each
loud 40 ms of audio adds one "help" to the hypothesis and quiet stretches count
as trailing silence for the engine's endpoint rules. The batch dimension is
dynamic (modified beam search decodes several hypotheses at once).
Usage: make_speech_models.py <folder> [--no-joiner | --misfit-joiner]
"""
import os
import sys

import onnx
from onnx import TensorProto, helper

CENTRE = -5.0  # between silence's log-mel floor and a loud tone's peak band
LAYERS, D_MODEL, HIDDEN = 1, 4, 4
CHUNK, FEATURES = 8, 80


def save(graph, path, meta):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    for key, value in meta.items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, str(value)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def encoder(path):
    f = TensorProto.FLOAT
    inputs = [
        helper.make_tensor_value_info("x", f, ["N", CHUNK, FEATURES]),
        helper.make_tensor_value_info("h", f, [LAYERS, "N", D_MODEL]),
        helper.make_tensor_value_info("c", f, [LAYERS, "N", HIDDEN]),
    ]
    outputs = [
        helper.make_tensor_value_info("encoder_out", f, ["N", CHUNK // 4, 1]),
        helper.make_tensor_value_info("next_h", f, [LAYERS, "N", D_MODEL]),
        helper.make_tensor_value_info("next_c", f, [LAYERS, "N", HIDDEN]),
    ]
    consts = [helper.make_tensor("shape", TensorProto.INT64, [3], [0, CHUNK // 4, 4 * FEATURES])]
    nodes = [
        helper.make_node("Reshape", ["x", "shape"], ["groups"]),
        helper.make_node("ReduceMax", ["groups"], ["encoder_out"], axes=[2], keepdims=1),
        helper.make_node("Identity", ["h"], ["next_h"]),
        helper.make_node("Identity", ["c"], ["next_c"]),
    ]
    graph = helper.make_graph(nodes, "encoder", inputs, outputs, initializer=consts)
    save(graph, path, {"model_type": "lstm", "num_encoder_layers": LAYERS, "T": CHUNK,
                       "decode_chunk_len": CHUNK, "rnn_hidden_size": HIDDEN, "d_model": D_MODEL})


def decoder(path):
    y = helper.make_tensor_value_info("y", TensorProto.INT64, ["N", 2])
    out = helper.make_tensor_value_info("decoder_out", TensorProto.FLOAT, ["N", 1])
    consts = [helper.make_tensor("zero", TensorProto.FLOAT, [1], [0.0])]
    nodes = [
        helper.make_node("Cast", ["y"], ["yf"], to=TensorProto.FLOAT),
        helper.make_node("ReduceMean", ["yf"], ["sum"], axes=[1], keepdims=1),
        helper.make_node("Mul", ["sum", "zero"], ["decoder_out"]),
    ]
    graph = helper.make_graph(nodes, "decoder", [y], [out], initializer=consts)
    save(graph, path, {"vocab_size": 2, "context_size": 2})


def joiner(path, encoder_dim=1):
    f = TensorProto.FLOAT
    inputs = [helper.make_tensor_value_info("encoder_out", f, ["N", encoder_dim]),
              helper.make_tensor_value_info("decoder_out", f, ["N", 1])]
    out = helper.make_tensor_value_info("logit", f, ["N", 2])
    consts = [helper.make_tensor("centre", f, [1], [CENTRE]),
              helper.make_tensor("zero", f, [1], [0.0])]
    nodes = [
        helper.make_node("Sub", ["encoder_out", "centre"], ["token"]),
        helper.make_node("Mul", ["decoder_out", "zero"], ["dz"]),
        helper.make_node("Mul", ["encoder_out", "zero"], ["ez"]),
        helper.make_node("Add", ["ez", "dz"], ["blank"]),
        helper.make_node("Concat", ["blank", "token"], ["logit"], axis=1),
    ]
    graph = helper.make_graph(nodes, "joiner", inputs, [out], initializer=consts)
    save(graph, path, {})


def main(folder, with_joiner, joiner_dim):
    os.makedirs(folder, exist_ok=True)
    encoder(os.path.join(folder, "encoder.onnx"))
    decoder(os.path.join(folder, "decoder.onnx"))
    if with_joiner:
        joiner(os.path.join(folder, "joiner.onnx"), joiner_dim)
    with open(os.path.join(folder, "tokens.txt"), "w", encoding="utf-8") as tokens:
        tokens.write("<blk> 0\n\u2581help 1\n")


if __name__ == "__main__":
    main(sys.argv[1], "--no-joiner" not in sys.argv[2:], 3 if "--misfit-joiner" in sys.argv[2:] else 1)
