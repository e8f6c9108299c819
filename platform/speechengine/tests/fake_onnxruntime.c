/* An empty library standing in for ONNX Runtime beside the fake engine. */
__attribute__((visibility("default"))) int fakeOnnxRuntimeMarker(void) { return 1; }
