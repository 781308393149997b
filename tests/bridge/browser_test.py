#!/usr/bin/python3
"""The bridge's example page in headless Chromium, end to end.

A loopback web server serves the example page as the trusted site
http://trusted.example:PORT (Chromium maps the name to 127.0.0.1), a second
one serves the report, `tessera serve` runs with its own trust store. The
page shows the report, steps pages, prints to a private CUPS queue and
fetches its PDF; the same page from an untrusted origin gets nothing.

Usage: browser_test.py BUILD_DIR SOURCE_DIR
"""

import base64
import functools
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BUILD, SOURCE = sys.argv[1], sys.argv[2]


def report(pages):
    lines = []
    for page in range(1, pages + 1):
        if page > 1:
            lines.append("PageBreak")
        lines += ["FillRect^0.5^0.5^7.5^1.5^0^0^0", "Font^Arial^1^24", f"Text^Page {page}^1^3"]
    return "\r\n".join(lines) + "\r\n"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_folder(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tessera-browser-")
        site = os.path.join(cls.tmp, "site")
        reports = os.path.join(cls.tmp, "reports")
        os.makedirs(site)
        os.makedirs(reports)
        shutil.copy(os.path.join(SOURCE, "hosts/bridge/web/example.html"), site)
        with open(os.path.join(reports, "three.txt"), "w", newline="") as f:
            f.write(report(3))
        cls.site = serve_folder(site)
        cls.reports = serve_folder(reports)
        cls.site_port = cls.site.server_address[1]

        # Printing goes to a private scheduler: the shared one of scripts/test, or our own.
        cupsd = os.path.join(SOURCE, "tests/support/private_cupsd.sh")
        cls.cups_dir = os.environ.get("TESSERA_TEST_CUPS_DIR")
        cls.own_cups = not cls.cups_dir
        if cls.own_cups:
            cls.cups_dir = os.path.join(cls.tmp, "cups")
            server = subprocess.run([cupsd, "start", cls.cups_dir, str(os.getpid())], check=True,
                                    capture_output=True, text=True).stdout.strip()
        else:
            server = os.environ["CUPS_SERVER"]
        cls.queue = f"browser-{os.getpid()}"
        subprocess.run([cupsd, "queue", cls.cups_dir, cls.queue], check=True, capture_output=True)

        config = os.path.join(cls.tmp, "config")
        env = dict(os.environ, XDG_CONFIG_HOME=config, CUPS_SERVER=server,
                   TESSERA_REGISTRY=os.path.join(BUILD, "registry.tsv"), TESSERA_PRINTER_DISCOVERY_MS="0")
        tessera = os.path.join(BUILD, "bin/tessera")
        subprocess.run([tessera, "trust", f"http://TRUSTED.example:{cls.site_port}/"], env=env, check=True,
                       capture_output=True)
        # The bridge's log holds reasons of refusals only.
        cls.bridge_log = os.path.join(cls.tmp, "serve.log")
        with open(cls.bridge_log, "w") as log:
            cls.bridge = subprocess.Popen([tessera, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE,
                                          stderr=log, text=True)
        line = cls.bridge.stdout.readline()
        cls.bridge_url = "http://127.0.0.1:" + line.strip().rsplit(":", 1)[1] + "/"

        cls.driver = cls.browser("chromium")

    @classmethod
    def browser(cls, profile, *extra):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--host-resolver-rules=MAP trusted.example 127.0.0.1, MAP untrusted.example 127.0.0.1",
                    f"--user-data-dir={os.path.join(cls.tmp, profile)}", *extra]:
            options.add_argument(arg)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_script_timeout(60)
        return driver

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.bridge.send_signal(signal.SIGTERM)
        cls.bridge.wait(timeout=30)
        cls.site.shutdown()
        cls.reports.shutdown()
        cupsd = os.path.join(SOURCE, "tests/support/private_cupsd.sh")
        if cls.own_cups:
            subprocess.run([cupsd, "stop", cls.cups_dir], capture_output=True)
        else:
            subprocess.run([cupsd, "remove", cls.cups_dir, cls.queue], capture_output=True)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @property
    def report_url(self):
        return f"http://127.0.0.1:{self.reports.server_address[1]}/three.txt?id=1"

    def open_page(self, host, driver=None):
        (driver or self.driver).get(
            f"http://{host}:{self.site_port}/example.html?bridge={self.bridge_url}&report={self.report_url}")

    def status(self, driver=None):
        return (driver or self.driver).find_element(By.ID, "status").text

    def wait_status(self, predicate, timeout=60, driver=None):
        WebDriverWait(driver or self.driver, timeout).until(lambda d: predicate(self.status(d)))
        return self.status(driver)

    def frames(self, driver=None):
        return int((driver or self.driver).find_element(By.ID, "screen").get_attribute("data-tessera-frames") or 0)

    def picture_stats(self, expected=None):
        """Size and dark pixel count of the shown page image, and how many of
        its pixels differ from the image at `expected` (a URL)."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const pixels = (src) => new Promise((resolve, reject) => {
              const image = new Image();
              image.onload = () => {
                const canvas = document.createElement('canvas');
                canvas.width = image.width; canvas.height = image.height;
                const g = canvas.getContext('2d');
                g.drawImage(image, 0, 0);
                resolve({width: image.width, height: image.height,
                         data: g.getImageData(0, 0, image.width, image.height).data});
              };
              image.onerror = reject;
              image.src = src;
            });
            (async () => {
              const shown = await pixels(document.getElementById('screen').src);
              let dark = 0;
              for (let i = 0; i < shown.data.length; i += 4) {
                if (shown.data[i] < 80 && shown.data[i + 1] < 80 && shown.data[i + 2] < 80) ++dark;
              }
              let differ = null;
              if (arguments[0]) {
                const other = await pixels(arguments[0]);
                differ = shown.width * shown.height;
                if (other.width === shown.width && other.height === shown.height) {
                  differ = 0;
                  for (let i = 0; i < shown.data.length; i += 4) {
                    if (shown.data[i] !== other.data[i] || shown.data[i + 1] !== other.data[i + 1] ||
                        shown.data[i + 2] !== other.data[i + 2]) ++differ;
                  }
                }
              }
              done({width: shown.width, height: shown.height, dark: dark, differ: differ});
            })().catch((e) => done({error: String(e)}));
        """, expected)

    def rendered(self, page):
        """`tessera render`'s picture of a page of the report, as a data URL."""
        png = os.path.join(self.tmp, "page%d.png")
        subprocess.run([os.path.join(BUILD, "bin/tessera"), "render", self.report_url, "--output", png], check=True,
                       env=dict(os.environ, TESSERA_REGISTRY=os.path.join(BUILD, "registry.tsv")), capture_output=True)
        with open(png % page, "rb") as f:
            return "data:image/png;base64," + base64.b64encode(f.read()).decode()

    def test_the_example_page_shows_steps_prints_and_makes_a_pdf(self):
        self.open_page("trusted.example")
        self.wait_status(lambda s: s.startswith("ready"))
        self.assertIn("control version 14", self.status())
        # The page shows what the command-line host draws for the same report, pixel for pixel.
        WebDriverWait(self.driver, 30).until(lambda d: self.frames() > 0)
        shown = self.picture_stats(self.rendered(1))
        self.assertEqual((shown["width"], shown["height"]), (816, 1056))
        self.assertGreater(shown["dark"], 7 * 96 * 96 * 0.9)  # the black band, an inch tall
        self.assertEqual(shown["differ"], 0)

        # The next page comes as the rows that changed, painted over the last.
        before = self.frames()
        self.driver.find_element(By.ID, "next").click()
        WebDriverWait(self.driver, 30).until(lambda d: self.frames() > before)
        self.assertEqual(self.picture_stats(self.rendered(2))["differ"], 0)
        self.driver.find_element(By.ID, "next").click()
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.wait_status(lambda s: s.startswith("Alert")), "Alert: Last page is currently displayed.")

        picker = self.driver.find_element(By.ID, "printer")
        names = [o.get_attribute("value") for o in picker.find_elements(By.TAG_NAME, "option")]
        self.assertIn(self.queue, names)
        self.driver.execute_script("document.getElementById('printer').value = arguments[0];", self.queue)
        self.driver.find_element(By.ID, "print").click()
        self.assertEqual(self.wait_status(lambda s: s in ("printed", "not printed")), "printed")
        capture = os.path.join(self.cups_dir, "capture", self.queue)
        deadline = time.time() + 60
        while time.time() < deadline and not any(n.endswith(".pdf") for n in os.listdir(capture)):
            time.sleep(0.2)
        jobs = [n for n in os.listdir(capture) if n.endswith(".pdf")]
        self.assertEqual(len(jobs), 1)
        with open(os.path.join(capture, jobs[0]), "rb") as f:
            self.assertTrue(f.read(5).startswith(b"%PDF"))

        self.driver.find_element(By.ID, "pdf").click()
        self.wait_status(lambda s: s == "PDF ready")
        link = self.driver.find_element(By.ID, "pdflink")
        self.assertEqual(link.get_attribute("data-head"), "%PDF-")
        self.assertGreater(int(link.get_attribute("data-size")), 1000)

    def test_an_untrusted_origin_gets_nothing(self):
        self.open_page("untrusted.example")
        status = self.wait_status(lambda s: s.startswith("failed"))
        self.assertNotIn("ready", status)
        self.assertEqual(self.frames(), 0)

    # The site as a public one: Chromium counts the site's server as public
    # (--ip-address-space-overrides) and its http origins as secure, so that
    # the page may ask for loopback. Chromium 156 sends no private-network
    # preflight any more (its local network access permission, "loopback-
    # network", took that part); the bridge's preflight answers are tested
    # over HTTP in the protocol tests.
    def test_a_public_site_reaches_the_bridge_only_when_trusted(self):
        names = ",".join(f"http://{host}:{self.site_port}" for host in ("trusted.example", "untrusted.example"))
        driver = self.browser("chromium-public", f"--ip-address-space-overrides=127.0.0.1:{self.site_port}=public",
                              f"--unsafely-treat-insecure-origin-as-secure={names}")
        try:
            # Without the user's permission a public page cannot reach loopback:
            # the override took effect.
            self.open_page("trusted.example", driver)
            self.wait_status(lambda s: s.startswith("failed"), driver=driver)

            def allowed(host):
                driver.execute_cdp_cmd("Browser.setPermission", {
                    "permission": {"name": "loopback-network"}, "setting": "granted",
                    "origin": f"http://{host}:{self.site_port}"})

            allowed("trusted.example")
            self.open_page("trusted.example", driver)
            self.assertIn("control version 14", self.wait_status(lambda s: s.startswith(("ready", "failed")),
                                                                  driver=driver))
            WebDriverWait(driver, 30).until(lambda d: self.frames(d) > 0)

            # The browser lets an untrusted public site through; the bridge does not.
            allowed("untrusted.example")
            with open(self.bridge_log) as log:
                log.read()
                before = log.tell()
            self.open_page("untrusted.example", driver)
            self.wait_status(lambda s: s.startswith("failed"), driver=driver)
            self.assertEqual(self.frames(driver), 0)
            with open(self.bridge_log) as log:
                log.seek(before)
                self.assertIn("refused (403): origin not trusted", log.read())
        finally:
            driver.quit()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
