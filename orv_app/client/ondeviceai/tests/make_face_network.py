#!/usr/bin/env python3
"""Writes a small ONNX face network with the blob names of the on-device
detector: input "input.1" (1 x 3 x H x W), outputs "score_8/16/32"
(2 channels, after a sigmoid) and "bbox_8/16/32" (8 channels).

Each level is one convolution whose kernel and stride equal the level's
stride, so every output cell sees exactly its own block of the input:
anchor 0's score rises with the block's red, anchor 1's with its green
(gain / pixels per block, plus bias), and the box outputs are the constant
distance --box on every channel.

  make_face_network.py OUT [--gain G] [--bias B] [--box D] [--drop-bbox]
"""
import argparse

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--gain", type=float, default=20.0)
    ap.add_argument("--bias", type=float, default=0.0)
    ap.add_argument("--box", type=float, default=1.0)
    ap.add_argument("--drop-bbox", action="store_true", help="leave the box outputs out")
    a = ap.parse_args()

    nodes, inits, outputs = [], [], []
    for s in (8, 16, 32):
        ws = np.zeros((2, 3, s, s), np.float32)
        ws[0, 0] = a.gain / (s * s)
        ws[1, 1] = a.gain / (s * s)
        inits += [numpy_helper.from_array(ws, f"ws{s}"),
                  numpy_helper.from_array(np.full(2, a.bias, np.float32), f"bs{s}")]
        nodes += [helper.make_node("Conv", ["input.1", f"ws{s}", f"bs{s}"], [f"logit_{s}"],
                                   kernel_shape=[s, s], strides=[s, s]),
                  helper.make_node("Sigmoid", [f"logit_{s}"], [f"score_{s}"])]
        outputs.append(helper.make_tensor_value_info(f"score_{s}", TensorProto.FLOAT, [1, None, None, None]))
        if not a.drop_bbox:
            inits += [numpy_helper.from_array(np.zeros((8, 3, s, s), np.float32), f"wb{s}"),
                      numpy_helper.from_array(np.full(8, a.box, np.float32), f"bb{s}")]
            nodes.append(helper.make_node("Conv", ["input.1", f"wb{s}", f"bb{s}"], [f"bbox_{s}"],
                                          kernel_shape=[s, s], strides=[s, s]))
            outputs.append(helper.make_tensor_value_info(f"bbox_{s}", TensorProto.FLOAT, [1, None, None, None]))
    graph = helper.make_graph(
        nodes, "faces", [helper.make_tensor_value_info("input.1", TensorProto.FLOAT, [1, 3, "h", "w"])],
        outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, a.out)


if __name__ == "__main__":
    main()
