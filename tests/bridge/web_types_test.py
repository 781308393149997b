#!/usr/bin/python3
"""The web module's types: example.js type-checks against tessera.d.ts with
tsc (as an editor would check a page), tessera.d.ts declares exactly what
tessera.js exports, and package.json points an `npm install` of the folder
at both.

Usage: web_types_test.py WEB_FOLDER
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

WEB = sys.argv[1]


def exports(path, pattern):
    with open(os.path.join(WEB, path)) as f:
        return set(re.findall(pattern, f.read(), re.M))


class WebTypesTest(unittest.TestCase):
    def tsc(self, folder, script):
        return subprocess.run(["tsc", "--noEmit", "--allowJs", "--checkJs", "--strict", "--target", "es2022",
                               "--module", "es2022", "--moduleResolution", "node", "--lib", "es2022,dom", script],
                              cwd=folder, capture_output=True, text=True, timeout=100)

    def test_the_example_page_type_checks_against_the_declarations(self):
        checked = self.tsc(WEB, "example.js")
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_a_misused_method_is_caught(self):
        # The check has teeth: a wrong argument type fails it.
        with tempfile.TemporaryDirectory() as folder:
            for name in ("tessera.d.ts", "example.js"):
                shutil.copy(os.path.join(WEB, name), folder)
            with open(os.path.join(folder, "example.js"), "a") as f:
                f.write("\n/** @param {import('./tessera.js').TesseraCtrl} c */\n"
                        "export function wrong(c) { return c.DrawPage('one'); }\n")
            checked = self.tsc(folder, "example.js")
            self.assertNotEqual(checked.returncode, 0)
            self.assertIn("is not assignable to parameter of type 'number'", checked.stdout)

    def test_the_declarations_name_every_export_and_no_other(self):
        code = exports("tessera.js", r"^export (?:async )?(?:function|const|class) (\w+)")
        declared = exports("tessera.d.ts", r"^export (?:function|const|class) (\w+)")
        self.assertEqual(code, declared)

    def test_the_package_points_at_the_module_and_its_types(self):
        with open(os.path.join(WEB, "package.json")) as f:
            package = json.load(f)
        self.assertEqual(package["types"], "tessera.d.ts")
        self.assertEqual(package["main"], "tessera.js")
        for name in package["files"]:
            self.assertTrue(os.path.exists(os.path.join(WEB, name)), name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
