"""The speech model server of the simulator program: the engine bundle and
the catalogue's test-made models with real sizes and digests, both manifest
forms, published artifacts, and the faults a download must survive."""

import hashlib
import http.client
import json
import os
import socket
import ssl
import subprocess
import time
import unittest

from simharness import Simulator

BASE = "/ORVPackages/qt-stt-vad-relates/-/raw/master"
ENGINE = "engine/linux-x64/2.0.3"
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUNDLE = os.path.join(REPO, ".deps", "speech-engine", "sherpa-onnx-linux-x64-2.0.3")
SED_FOLDER = "models/audio-tagging-zipformer-small/2024-04-15"
STT_FOLDER = "models/streaming-zipformer-en/2023-06-26"
TEST_FOLDER = "models/test-artifact/1"


def have_onnx() -> bool:
    return subprocess.run(["/usr/bin/python3", "-c", "import onnx"], capture_output=True).returncode == 0


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


class ModelServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator("demo", ["--model-server"])
        cls.port = cls.sim.ready["model_server"]["port"]
        cls.tls = ssl.create_default_context(cafile=cls.sim.ca)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def setUp(self):
        self.sim.control("DELETE", "/model-server/faults")
        # Two files of a published artifact: 300000 and 1000 bytes.
        _, self.published = self.sim.control("POST", "/model-server/artifacts", {
            "folder": TEST_FOLDER, "model_id": "test-artifact", "generate": {"big.bin": 300000, "small.txt": 1000}})

    def get(self, path, timeout=30):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls, timeout=timeout)
        try:
            conn.request("GET", BASE + "/" + path)
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def manifest(self, folder=TEST_FOLDER):
        status, body = self.get(folder + "/manifest.json")
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def fault(self, **fault):
        self.sim.control("POST", "/model-server/faults", dict(fault, folder=TEST_FOLDER))

    def test_ready_line_and_base_url(self):
        self.assertEqual(self.sim.ready["model_server"]["base"], f"https://127.0.0.1:{self.port}{BASE}")
        # HTTPS only, with the simulator's certificate.
        with self.assertRaises((ssl.SSLError, ConnectionError, http.client.HTTPException)):
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
            conn.request("GET", BASE + "/" + ENGINE + "/manifest.json")
            conn.getresponse().read()

    @unittest.skipUnless(os.path.isfile(os.path.join(BUNDLE, "libsherpa-onnx-c-api.so")),
                         "engine bundle absent (scripts/setup-deps.sh)")
    def test_engine_bundle_with_real_sizes_and_digests(self):
        files = self.manifest(ENGINE)["files"]
        self.assertIsInstance(files, list)
        self.assertEqual([f["path"] for f in files], ["libonnxruntime.so", "libsherpa-onnx-c-api.so"])
        for entry in files:
            with open(os.path.join(BUNDLE, entry["path"]), "rb") as f:
                local = f.read()
            status, body = self.get(ENGINE + "/" + entry["path"])
            self.assertEqual(status, 200)
            self.assertEqual((entry["size"], entry["sha256"]), (len(local), sha256(local)))
            self.assertEqual(body, local)

    @unittest.skipUnless(have_onnx(), "needs python3-onnx")
    def test_catalogue_models_are_made_with_role_keyed_manifests(self):
        for folder, model_id, roles in ((SED_FOLDER, "audio-tagging-zipformer-small-2024-04-15", ["labels", "model"]),
                                        (STT_FOLDER, "streaming-zipformer-en-2023-06-26",
                                         ["decoder", "encoder", "joiner", "tokens"])):
            with self.subTest(folder=folder):
                doc = self.manifest(folder)
                self.assertEqual(doc["modelId"], model_id)
                self.assertEqual(sorted(doc["files"]), roles)
                for role, entry in doc["files"].items():
                    status, body = self.get(folder + "/" + entry["path"])
                    self.assertEqual(status, 200)
                    self.assertEqual((len(body), sha256(body)), (entry["size"], entry["sha256"]), role)
        # The tagger's file name says it is a CED model.
        self.assertIn("ced", self.manifest(SED_FOLDER)["files"]["model"]["path"])

    def test_published_artifact_in_both_forms(self):
        doc = self.manifest()
        self.assertEqual(doc["modelId"], "test-artifact")
        self.assertEqual(sorted(doc["files"]), ["big.bin", "small.txt"])
        status, body = self.get(TEST_FOLDER + "/big.bin")
        self.assertEqual((status, len(body), sha256(body)),
                         (200, 300000, doc["files"]["big.bin"]["sha256"]))
        self.fault(kind="form", form="array")
        files = self.manifest()["files"]
        self.assertEqual([f["path"] for f in files], ["big.bin", "small.txt"])
        self.assertEqual(files[0], doc["files"]["big.bin"])

    def test_manifest_faults(self):
        plain = self.manifest()["files"]
        cases = [
            ({"kind": "unsafe_path"}, lambda files: self.assertEqual(files["sub/evil.bin"]["path"], "sub/evil.bin")),
            ({"kind": "unsafe_path", "path": "../up.bin"}, lambda files: self.assertIn("../up.bin", files)),
            ({"kind": "upper_sha256"}, lambda files: self.assertEqual(
                files["small.txt"]["sha256"], plain["small.txt"]["sha256"].upper())),
            ({"kind": "no_sizes"}, lambda files: self.assertTrue(all("size" not in e for e in files.values()))),
            ({"kind": "wrong_hash", "file": "small.txt"}, lambda files: (
                self.assertNotEqual(files["small.txt"]["sha256"], plain["small.txt"]["sha256"]),
                self.assertEqual(files["big.bin"], plain["big.bin"]))),
        ]
        for fault, check in cases:
            with self.subTest(fault=fault):
                self.sim.control("DELETE", "/model-server/faults")
                self.fault(**fault)
                check(self.manifest()["files"])
        self.sim.control("DELETE", "/model-server/faults")
        self.assertEqual(self.manifest()["files"], plain, "faults cleared")

        for body in ('{"files": []}', "{}", "not json"):
            with self.subTest(body=body):
                self.fault(kind="manifest_body", body=body, count=1)
                self.assertEqual(self.get(TEST_FOLDER + "/manifest.json"), (200, body.encode()))
        self.assertEqual(self.manifest()["files"], plain, "one-shot faults are spent")

    def test_status_and_delay_faults(self):
        self.fault(kind="status", status=404, count=1)
        self.assertEqual(self.get(TEST_FOLDER + "/manifest.json")[0], 404)
        self.assertEqual(self.get(TEST_FOLDER + "/small.txt")[0], 200, "the manifest's fault only")
        self.assertEqual(self.get(TEST_FOLDER + "/manifest.json")[0], 200)
        self.fault(kind="status", status=503, target="small.txt")
        self.assertEqual(self.get(TEST_FOLDER + "/small.txt")[0], 503)
        self.assertEqual(self.get(TEST_FOLDER + "/manifest.json")[0], 200)
        self.assertEqual(self.get(TEST_FOLDER + "/absent.bin")[0], 404)
        self.assertEqual(self.get("models/no-such-model/1/manifest.json")[0], 404)

        self.fault(kind="delay", seconds=0.5, count=1)
        start = time.monotonic()
        self.manifest()
        self.assertGreaterEqual(time.monotonic() - start, 0.45)

    def test_body_faults(self):
        plain = self.manifest()["files"]["big.bin"]
        # Tampered: same size, the manifest agrees with the changed bytes.
        self.fault(kind="tamper", file="big.bin")
        entry = self.manifest()["files"]["big.bin"]
        status, body = self.get(TEST_FOLDER + "/big.bin")
        self.assertEqual((len(body), sha256(body)), (plain["size"], entry["sha256"]))
        self.assertNotEqual(entry["sha256"], plain["sha256"])
        self.sim.control("DELETE", "/model-server/faults")

        # Cut: the full length announced, the connection closed early.
        self.fault(kind="cut", file="big.bin", after=1000, count=1)
        with self.assertRaises(http.client.IncompleteRead) as cut:
            self.get(TEST_FOLDER + "/big.bin")
        self.assertEqual(len(cut.exception.partial), 1000)

        # Stall: some bytes, then nothing for a while.
        self.fault(kind="stall", file="big.bin", after=1000, seconds=5, count=1)
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls, timeout=10)
        try:
            conn.request("GET", BASE + "/" + TEST_FOLDER + "/big.bin")
            r = conn.getresponse()
            self.assertEqual(r.getheader("Content-Length"), "300000")
            self.assertEqual(len(r.read(1000)), 1000)
            conn.sock.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                r.read(1)
        finally:
            conn.close()
        # Spent: the file comes whole again.
        self.assertEqual(sha256(self.get(TEST_FOLDER + "/big.bin")[1]), plain["sha256"])

    def test_paced_chunks_and_request_log(self):
        self.sim.control("DELETE", "/model-server/requests")
        self.sim.control("POST", "/model-server/pace", {"chunk": 100000, "interval": 0.2})
        try:
            start = time.monotonic()
            status, body = self.get(TEST_FOLDER + "/big.bin")
            self.assertEqual((status, len(body)), (200, 300000))
            # Three chunks, 0.2 s after each: the last arrives after two pauses.
            self.assertGreaterEqual(time.monotonic() - start, 0.38)
        finally:
            self.sim.control("POST", "/model-server/pace", {"chunk": 262144, "interval": 0})
        _, log = self.sim.control("GET", "/model-server/requests")
        self.assertEqual([(r["folder"], r["file"]) for r in log], [(TEST_FOLDER, "big.bin")])
        _, state = self.sim.control("GET", "/model-server")
        self.assertEqual(state["artifacts"][TEST_FOLDER]["files"]["big.bin"]["size"], 300000)


class PlainModelServer(unittest.TestCase):
    """--model-server-plain: the same server over plain HTTP, for the demo's
    client, which trusts only the system's authorities."""

    def test_plain_http_base_and_manifest(self):
        sim = Simulator("demo", ["--model-server", "--model-server-plain"])
        try:
            port = sim.ready["model_server"]["port"]
            self.assertEqual(sim.ready["model_server"]["base"], f"http://127.0.0.1:{port}{BASE}")
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("GET", BASE + "/" + TEST_FOLDER + "/manifest.json")
            # Served (a folder nobody published answers 404), not a TLS refusal.
            self.assertEqual(conn.getresponse().status, 404)
            conn.close()
        finally:
            sim.stop()


if __name__ == "__main__":
    unittest.main()
