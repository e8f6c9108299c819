"""The page server of the web-page tiles: the echo page and the cross-origin
script show the request headers they got; the untrusted HTTPS listener
presents a certificate outside the test CA."""

import html
import http.client
import json
import re
import ssl
import unittest

from simharness import Simulator


class WebPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator(extra=("--untrusted-https",))

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_echo_page_shows_the_request_headers_and_loads_the_given_script(self):
        st, hdrs, body = self.sim.request("GET", "/webpage/echo?script=" + "http://127.0.0.1:9/x.js%22%3E",
                                          headers={"X-Token": " a b "})
        self.assertEqual(st, 200)
        self.assertTrue(hdrs["Content-Type"].startswith("text/html"))
        text = body.decode()
        inline = re.search(r"window.pageHeaders = (.*?);window.addEventListener", text).group(1)
        self.assertIn(["X-Token", "a b"], json.loads(inline))  # read without the outer blanks
        shown = re.search(r'<pre id="headers">(.*?)</pre>', text).group(1)
        self.assertEqual(json.loads(html.unescape(shown)), json.loads(inline))
        self.assertIn("document.title = JSON.stringify(", text)
        # The script address is quoted, never markup of its own.
        self.assertIn('<script src="http://127.0.0.1:9/x.js&quot;&gt;"></script>', text)

    def test_servers_main_page_is_the_echo_page_under_its_prefix(self):
        st, _, body = self.sim.request("GET", "/orvpro/main.html?s=abc")
        self.assertEqual(st, 200)
        self.assertIn("window.pageHeaders = ", body.decode())
        st, _, _ = self.sim.request("GET", "/main.html?s=abc")
        self.assertEqual(st, 404)

    def test_media_page_asks_for_the_camera(self):
        st, _, body = self.sim.request("GET", "/webpage/media")
        self.assertEqual(st, 200)
        self.assertIn("getUserMedia({video: true})", body.decode())

    def test_close_page_asks_the_client_to_close_it(self):
        st, _, body = self.sim.request("GET", "/webpage/close?how=window")
        self.assertEqual(st, 200)
        self.assertIn("c.objects.orvObject.close()", body.decode())
        self.assertIn("window.close()", body.decode())

    def test_script_stores_its_own_request_headers(self):
        st, hdrs, body = self.sim.request("GET", "/webpage/script.js", headers={"X-Other": "1"}, tls=True)
        self.assertEqual(st, 200)
        self.assertEqual(hdrs["Content-Type"], "application/javascript")
        got = json.loads(re.search(r"window.scriptHeaders = (.*?);\n", body.decode()).group(1))
        self.assertIn(["X-Other", "1"], got)
        self.assertIn("window.scriptLoaded = true;", body.decode())

    def test_untrusted_listener_fails_verification_against_the_ca(self):
        port = self.sim.ready["https_untrusted"]
        self.assertEqual(self.sim.ports("nvr1")["https_untrusted"], port)
        ctx = ssl.create_default_context(cafile=self.sim.ca)
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10, context=ctx)
        with self.assertRaises(ssl.SSLCertVerificationError):
            conn.request("GET", "/webpage/echo")
        conn.close()
        # Without verification it serves the same pages.
        loose = ssl.create_default_context()
        loose.check_hostname = False
        loose.verify_mode = ssl.CERT_NONE
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10, context=loose)
        try:
            conn.request("GET", "/webpage/script.js")
            self.assertEqual(conn.getresponse().status, 200)
        finally:
            conn.close()


if __name__ == "__main__":
    unittest.main()
