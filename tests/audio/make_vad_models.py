#!/usr/bin/python3
"""Stand-in voice-activity models with the Silero v4 inputs and outputs.

Each answers a constant probability and passes its state through, or breaks
one output in a way a damaged or wrong model file would.
Usage: make_vad_models.py OUT_DIR
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def build(path, probability=0.5, prob_shape=(1, 1), drop=None, cn_type=TensorProto.FLOAT, hn_values=128,
          count_frames=False):
    inputs = [
        helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, None]),
        helper.make_tensor_value_info("sr", TensorProto.INT64, [1]),
        helper.make_tensor_value_info("h", TensorProto.FLOAT, [2, 1, 64]),
        helper.make_tensor_value_info("c", TensorProto.FLOAT, [2, 1, 64]),
    ]
    prob = np.full(prob_shape, probability, dtype=np.float32)
    if count_frames:
        # output = h[0, 0, 0] / 10: the number of frames run so far, scaled.
        def const(name, array):
            return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(array, name + "_value"))

        nodes = [
            const("flat_shape", np.array([-1], np.int64)),
            const("first", np.array([0], np.int64)),
            const("tenth", np.array([0.1], np.float32)),
            const("shape11", np.array([1, 1], np.int64)),
            helper.make_node("Reshape", ["h", "flat_shape"], ["h_flat"]),
            helper.make_node("Gather", ["h_flat", "first"], ["h0"], axis=0),
            helper.make_node("Mul", ["h0", "tenth"], ["h0_scaled"]),
            helper.make_node("Reshape", ["h0_scaled", "shape11"], ["output"]),
        ]
    else:
        nodes = [helper.make_node("Constant", [], ["output"], value=numpy_helper.from_array(prob, "p"))]
    nodes += [
        # hn = h + 1 on every frame, so a test can see the state move on.
        helper.make_node("Constant", [], ["one"], value=numpy_helper.from_array(np.ones((1,), np.float32), "one")),
        helper.make_node("Add", ["h", "one"], ["h_next"]),
    ]
    if hn_values == 128:
        nodes.append(helper.make_node("Identity", ["h_next"], ["hn"]))
        hn_shape = [2, 1, 64]
    else:
        starts = numpy_helper.from_array(np.array([0], np.int64), "s")
        ends = numpy_helper.from_array(np.array([1], np.int64), "e")
        axes = numpy_helper.from_array(np.array([0], np.int64), "a")
        nodes += [
            helper.make_node("Constant", [], ["starts"], value=starts),
            helper.make_node("Constant", [], ["ends"], value=ends),
            helper.make_node("Constant", [], ["axes"], value=axes),
            helper.make_node("Slice", ["h_next", "starts", "ends", "axes"], ["hn"]),
        ]
        hn_shape = [1, 1, 64]
    if cn_type == TensorProto.FLOAT:
        nodes.append(helper.make_node("Identity", ["c"], ["cn"]))
    else:
        nodes.append(helper.make_node("Cast", ["c"], ["cn"], to=cn_type))
    outputs = [
        helper.make_tensor_value_info("output", TensorProto.FLOAT, list(prob_shape)),
        helper.make_tensor_value_info("hn", TensorProto.FLOAT, hn_shape),
        helper.make_tensor_value_info("cn", cn_type, [2, 1, 64]),
    ]
    if drop:
        outputs = [o for o in outputs if o.name != drop]
    graph = helper.make_graph(nodes, "stand_in_vad", inputs, outputs)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "vad_at_threshold.onnx"), probability=0.3)
    build(os.path.join(out, "vad_above_threshold.onnx"), probability=0.30001)
    build(os.path.join(out, "vad_nan.onnx"), probability=float("nan"))
    build(os.path.join(out, "vad_empty_output.onnx"), prob_shape=(1, 0))
    build(os.path.join(out, "vad_no_cn.onnx"), drop="cn")
    build(os.path.join(out, "vad_cn_double.onnx"), cn_type=TensorProto.DOUBLE)
    build(os.path.join(out, "vad_short_hn.onnx"), probability=0.9, hn_values=64)
    build(os.path.join(out, "vad_counts_frames.onnx"), count_frames=True)


if __name__ == "__main__":
    main()
