"""A "1O3R" view of a fisheye camera: the undewarped picture and its
dewarped children as the view list carries them."""

import unittest

import simharness  # noqa: F401  (puts the simulator on the path)
from orvsim import notices, scenario


def server_with(view):
    doc = {"servers": [{"name": "nvr1", "users": [{"name": "admin", "password": "admin"}],
                        "cameras": [{"channel": 1, "name": "Fisheye", "fisheye": True,
                                     "streams": [{"index": 0, "width": 320, "height": 320}]},
                                    {"channel": 2, "name": "Plain",
                                     "streams": [{"index": 0, "width": 320, "height": 240}]}],
                        "views": [view]}]}
    return scenario.parse(doc).servers[0]


class DewarpedViewTest(unittest.TestCase):
    def test_children_name_the_undewarped_cell_and_carry_their_regions(self):
        server = server_with({"name": "1O3R", "dewarped": {
            "channel": 1, "view_type": 1, "regions": [[-40, 0, 2], [0, 0, 2], [40, 0, 2], [90, 0, 2]]}})
        obj = notices.view_object(server, server.views[0])
        cells = obj["cell_list"]
        self.assertEqual((obj["cols"], obj["rows"]), (2, 2))
        self.assertEqual([c["cell_type"] for c in cells], [1, 4, 4, 4], "three regions at most")
        parent = cells[0]
        self.assertEqual((parent["col"], parent["row"]), (0, 0))
        cam = server.camera(1)
        self.assertEqual(parent["versatile_prop"]["channel_guid"], cam.guid)
        self.assertEqual([(c["col"], c["row"]) for c in cells[1:]], [(1, 0), (0, 1), (1, 1)])
        for child, pan in zip(cells[1:], (-40, 0, 40)):
            prop = child["versatile_prop"]
            self.assertEqual(prop["parent_cell_guid"], parent["guid"])
            self.assertEqual(prop["channel_guid"], cam.guid)
            self.assertEqual(prop["fisheye_view_type"], 1)
            self.assertEqual(len(prop["ptz_list"]), 4)
            self.assertEqual(prop["ptz_list"][0], {"pan": pan, "tilt": 0, "zoom": 2})
        self.assertEqual(len({c["guid"] for c in cells}), 4)

    def test_several_fisheyes_each_on_a_row_with_a_panorama(self):
        server = server_with({"name": "2x1O3R1P", "dewarped": [
            {"channel": 1, "regions": [[-40, 0, 2], [0, 0, 2], [40, 0, 2]], "panorama": True},
            {"channel": 9, "regions": [[0, 0, 2]]},
            {"channel": 1, "regions": [[10, 5, 3]]}]})
        obj = notices.view_object(server, server.views[0])
        cells = obj["cell_list"]
        self.assertEqual((obj["cols"], obj["rows"]), (5, 2), "the missing camera's row is left out")
        self.assertEqual([c["cell_type"] for c in cells], [1, 4, 4, 4, 4, 1, 4])
        self.assertEqual([(c["col"], c["row"]) for c in cells],
                         [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0), (0, 1), (1, 1)])
        first, second = cells[0]["guid"], cells[5]["guid"]
        self.assertEqual([c["versatile_prop"]["parent_cell_guid"] for c in cells[1:5]], [first] * 4)
        self.assertEqual(cells[6]["versatile_prop"]["parent_cell_guid"], second)
        panorama = cells[4]["versatile_prop"]
        self.assertEqual(panorama["fisheye_view_type"], 16)
        self.assertEqual([c["versatile_prop"]["fisheye_view_type"] for c in cells[1:4]], [1, 1, 1])
        self.assertEqual(cells[6]["versatile_prop"]["ptz_list"][0], {"pan": 10, "tilt": 5, "zoom": 3})
        self.assertEqual(len({c["guid"] for c in cells}), 7)

    def test_the_four_fisheye_scenario_loads(self):
        import json
        import os
        path = os.path.join(os.path.dirname(__file__), "..", "scenarios", "fisheye4.json")
        with open(path) as f:
            server = scenario.parse(json.load(f)).servers[0]
        self.assertEqual(sum(1 for c in server.cameras if c.fisheye), 4)
        views = {v.name: notices.view_object(server, v) for v in server.views}
        four = views["Four fisheyes 1O3R1P"]
        self.assertEqual((four["cols"], four["rows"]), (5, 4))
        self.assertEqual(len(four["cell_list"]), 20)
        self.assertEqual(len({c["versatile_prop"]["channel_guid"] for c in four["cell_list"]}), 4)

    def test_a_view_of_a_missing_camera_is_an_ordinary_view(self):
        server = server_with({"name": "Odd", "layout": 2, "channels": [1, 2], "dewarped": {"channel": 9}})
        cells = notices.view_object(server, server.views[0])["cell_list"]
        self.assertEqual([c["cell_type"] for c in cells], [4, 1], "the fisheye camera's own cell, then the plain one")

    def test_vendor_cells_carry_the_camera_method_view_and_regions(self):
        server = server_with({"name": "Vendor", "vendor": [
            {"channel": 1, "dewarp_method": 2, "view_type": 1, "regions": [[30, -20, 2], [5, 6, 1]]},
            {"channel": 9, "dewarp_method": 1}]})
        obj = notices.view_object(server, server.views[0])
        cells = obj["cell_list"]
        self.assertEqual((obj["cols"], obj["rows"]), (1, 1), "the missing camera is left out")
        self.assertEqual(len(cells), 1)
        cell = cells[0]
        self.assertEqual(cell["cell_type"], 5)
        prop = cell["versatile_prop"]
        self.assertEqual(prop["channel_guid"], server.camera(1).guid)
        self.assertEqual((prop["dewarp_method"], prop["fisheye_view_type"]), (2, 1))
        self.assertEqual(prop["ptz_list"], [{"pan": 30, "tilt": -20, "zoom": 2}, {"pan": 5, "tilt": 6, "zoom": 1},
                                            {"pan": 0, "tilt": 0, "zoom": 0}, {"pan": 0, "tilt": 0, "zoom": 0}])
        self.assertNotIn("parent_cell_guid", prop)


if __name__ == "__main__":
    unittest.main()
