#!/usr/bin/python3
"""The web module's types: example.js type-checks against tessera.d.ts with
tsc (as an editor would check a page), and so do the docs' examples of it;
tessera.d.ts declares exactly what tessera.js exports, with the values it
stores; package.json points an `npm install` of the folder at both.

Usage: web_types_test.py WEB_FOLDER DOCS_FOLDER
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

WEB, DOCS = sys.argv[1], sys.argv[2]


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

    def check_in_folder(self, script):
        """tsc's verdict on a page script next to tessera.d.ts."""
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(os.path.join(WEB, "tessera.d.ts"), folder)
            with open(os.path.join(folder, "page.js"), "w") as f:
                f.write(script)
            return self.tsc(folder, "page.js")

    def test_the_docs_examples_type_check(self):
        # Each JavaScript example of a page, as a page that loads the module would hold it.
        for name in ("scripting.md", "bridge-protocol.md"):
            with open(os.path.join(DOCS, name)) as f:
                blocks = [b for b in re.findall(r"```js\n(.*?)```", f.read(), re.S) if "/tessera.js" in b]
            self.assertTrue(blocks, name)
            for block in blocks:
                with self.subTest(name, first=block.splitlines()[0]):
                    script = re.sub(r'from "[^"]*/tessera\.js"', 'from "./tessera.js"', block)
                    checked = self.check_in_folder(script)
                    self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_a_failure_names_its_line_word_and_field_or_null(self):
        # tessera.js stores null where the bridge names no line: a page's test
        # for undefined would never hold.
        checked = self.check_in_folder(
            'import { TesseraError } from "./tessera.js";\n'
            'const error = new TesseraError(5, "Invalid procedure call or argument");\n'
            '/** @type {number | null} */ export const line = error.line;\n'
            '/** @type {string | null} */ export const word = error.word;\n'
            '/** @type {number | null} */ export const field = error.field;\n')
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        with open(os.path.join(WEB, "tessera.js")) as f:
            code = f.read()
        for name in ("line", "word", "field"):
            self.assertIn(f"this.{name} = detail.{name} ?? null;", code)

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
