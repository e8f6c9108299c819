"""Every text the export documents wrap for translation has its row in each
shipped translation source, so translators see it and the compiled
translation can replace it. The texts are what lupdate itself finds in the
documents; the sources are orv_app/client/qml/translations/opc_*.ts."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

QML = os.path.join(os.environ.get("ORV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../../..")),
                   "orv_app/client/qml")
# The export popup, its rules, the task messages, the progress dialogs, the
# folder chooser and "Export other channels".
DOCUMENTS = ["dialog/ExportPopup.qml", "component/exportrules.js", "dialog/ExportTaskMessages.qml",
             "dialog/ExportProgressDialog.qml", "dialog/RunningExportProgress.qml", "dialog/FilePopup.qml",
             "ExportCameraPopup.qml"]


def lupdate():
    return shutil.which("lupdate") or ("/usr/lib/qt6/bin/lupdate" if os.access("/usr/lib/qt6/bin/lupdate", os.X_OK)
                                       else None)


def rows(ts_text):
    """(context, source) of every message of a translation source."""
    out = set()
    for context in re.findall(r"<context>(.*?)</context>", ts_text, re.S):
        name = re.search(r"<name>(.*?)</name>", context).group(1)
        out.update((name, source) for source in re.findall(r"<source>(.*?)</source>", context, re.S))
    return out


class ExportTextsHaveTranslationRows(unittest.TestCase):
    def test_every_source_has_every_export_text(self):
        tool = lupdate()
        if not tool:
            self.skipTest("lupdate (qt6-l10n-tools) is not installed")
        with tempfile.TemporaryDirectory() as tmp:
            for doc in DOCUMENTS:
                self.assertTrue(os.path.exists(os.path.join(QML, doc)), doc)
                shutil.copy(os.path.join(QML, doc), tmp)
            found = os.path.join(tmp, "found.ts")
            subprocess.run([tool, "-silent", "-locations", "none", "-extensions", "qml,js", tmp, "-ts", found],
                           check=True)
            with open(found, encoding="utf-8") as f:
                wanted = rows(f.read())
        contexts = {c for c, _ in wanted}
        # A document that lost its wrapped texts would make this pass empty.
        self.assertTrue({"ExportPopup", "exportrules", "ExportProgressDialog", "FilePopup"} <= contexts, contexts)
        sources = sorted(glob.glob(os.path.join(QML, "translations", "opc_*.ts")))
        self.assertEqual(len(sources), 25)
        for ts in sources:
            with open(ts, encoding="utf-8") as f:
                missing = sorted(wanted - rows(f.read()))
            with self.subTest(source=os.path.basename(ts)):
                self.assertEqual(missing, [], "rows missing; run translations/update.sh")


if __name__ == "__main__":
    unittest.main()
