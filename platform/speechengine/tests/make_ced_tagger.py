#!/usr/bin/python3
"""Writes a tiny CED-kind audio tagger and its label file for the engine tests.

The tagger takes the engine's log-mel features (N, 64, T) and outputs three
class probabilities (N, 3) that follow the loudness of the input: "Loud" rises
with the loudest band's log-mel energy averaged over the frames, "Quiet"
falls with it, "Steady" stays at 0.5. With --bias B every logit is moved by
B: with a negative one, a band of middle loudness leaves every class low.
With --fixed-frames T the input takes exactly T frames, so ONNX Runtime
throws "Got invalid dimensions for input" on any other window.
Usage: make_ced_tagger.py <model.onnx> <labels.csv> [--bias B] [--fixed-frames T]
"""
import argparse

import onnx
from onnx import TensorProto, helper

CENTRE = -5.0  # between silence's log-mel floor and a loud tone's peak band


def main(model_path, labels_path, bias=0.0, frames=None):
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 64, frames or "T"])
    probs = helper.make_tensor_value_info("probs", TensorProto.FLOAT, ["N", 3])
    consts = [
        helper.make_tensor("axes1", TensorProto.INT64, [1], [1]),
        helper.make_tensor("centre", TensorProto.FLOAT, [1, 1], [CENTRE]),
        helper.make_tensor("gain", TensorProto.FLOAT, [1, 3], [1.0, -1.0, 0.0]),
        helper.make_tensor("bias", TensorProto.FLOAT, [1, 3], [bias] * 3),
    ]
    nodes = [
        # The loudest band of each frame, averaged over the frames.
        helper.make_node("ReduceMax", ["x"], ["peak"], axes=[1], keepdims=0),
        helper.make_node("ReduceMean", ["peak"], ["mean"], axes=[1], keepdims=0),
        helper.make_node("Unsqueeze", ["mean", "axes1"], ["mean2"]),
        helper.make_node("Sub", ["mean2", "centre"], ["centred"]),
        helper.make_node("Mul", ["centred", "gain"], ["scaled"]),
        helper.make_node("Add", ["scaled", "bias"], ["logits"]),
        helper.make_node("Sigmoid", ["logits"], ["probs"]),
    ]
    graph = helper.make_graph(nodes, "ced_test_tagger", [x], [probs], initializer=consts)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, model_path)
    with open(labels_path, "w", encoding="utf-8") as labels:
        labels.write("index,mid,display_name\n")
        labels.write('0,/t/loud,"Loud"\n1,/t/quiet,"Quiet"\n2,/t/steady,"Steady"\n')


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("model")
    parser.add_argument("labels")
    parser.add_argument("--bias", type=float, default=0.0)
    parser.add_argument("--fixed-frames", type=int, default=None)
    a = parser.parse_args()
    main(a.model, a.labels, a.bias, a.fixed_frames)
