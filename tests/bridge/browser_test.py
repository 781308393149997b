#!/usr/bin/python3
"""The bridge's example page in headless Chromium and Firefox ESR, end to end.

A loopback web server serves the example page and its reports as the
trusted site http://127.0.0.1:PORT (the same server is the untrusted site
http://localhost:PORT); `tessera serve` runs with its own trust store, and
the site's copies of example.js name the test bridges' ports. The page shows
the report, steps pages, prints to a private CUPS queue, makes PDFs, names
what went wrong, and survives the Back button and a restarted bridge; a link
cannot bring a foreign script or report into it.

Chromium is driven through chromedriver (Selenium); Firefox through its own
Marionette protocol by the small client below, since Debian packages no
geckodriver.

Usage: browser_test.py BUILD_DIR SOURCE_DIR
"""

import base64
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BUILD, SOURCE = sys.argv[1], sys.argv[2]
TESSERA = os.path.join(BUILD, "bin/tessera")
# The trusted site and another one on the same server: both names reach
# 127.0.0.1 in the browser and in the bridge's worker alike.
TRUSTED, UNTRUSTED = "127.0.0.1", "localhost"
CUPSD = os.path.join(SOURCE, "tests/support/private_cupsd.sh")


def report(pages, first=()):
    lines = list(first)
    for page in range(1, pages + 1):
        if page > 1:
            lines.append("PageBreak")
        lines += ["FillRect^0.5^0.5^7.5^1.5^0^0^0", "Font^Arial^1^24", f"Text^Page {page}^1^3"]
    return "\r\n".join(lines) + "\r\n"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.paths.append(self.path)
        if self.path.startswith("/slow/"):
            # A picture that takes its time: a run waits for it.
            time.sleep(20)
        try:
            super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the asker is gone


def serve_folder(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    server.paths = []  # what was asked for, in order
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=60, what="a condition"):
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.time() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


class Bridge:
    """A `tessera serve` of the test's own, on a port of its choice."""

    def __init__(self, env, port=0, *extra_env):
        self.env = dict(env, **dict(e.split("=", 1) for e in extra_env))
        self.log = tempfile.NamedTemporaryFile(prefix="tessera-serve-", suffix=".log", delete=False).name
        self.start(port)

    def start(self, port):
        with open(self.log, "a") as log:
            self.process = subprocess.Popen([TESSERA, "serve", "--port", str(port)], env=self.env,
                                            stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.process.stdout.readline()
        self.port = int(line.strip().rsplit(":", 1)[1])
        self.url = f"http://127.0.0.1:{self.port}/"

    def stop(self):
        """Stops the bridge as a service manager does; its exit status."""
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=30)
        self.process.stdout.close()
        return status

    def workers(self):
        """The bridge's live workers: one for each connected page."""
        try:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                children = f.read().split()
        except OSError:
            return 0
        alive = 0
        for pid in children:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    alive += f.read().rsplit(")", 1)[1].split()[0] != "Z"
            except OSError:
                pass
        return alive

    def log_text(self):
        with open(self.log) as f:
            return f.read()


class Chromium:
    name = "chromium"

    def __init__(self, folder, scale=1, extra=()):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    f"--user-data-dir={folder}", f"--force-device-scale-factor={scale}", *extra]:
            options.add_argument(arg)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(60)

    def get(self, url):
        self.driver.get(url)

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def async_script(self, code, *args):
        return self.driver.execute_async_script(code, *args)

    def back(self):
        self.driver.back()

    def set_ratio(self, ratio):
        """The window moves to a display of another device-pixel ratio. Chromium's
        emulation changes the ratio without telling a resolution query's
        listeners; a display of another size, as a real one mostly is, also
        resizes the page, and tessera.js looks again on a resize."""
        # The ratio first, then the size: the page hears of the resize at the new ratio.
        width, height = self.script("return [window.innerWidth, window.innerHeight];")
        for width in (width, 800 + int(100 * ratio)):
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    def quit(self):
        self.driver.quit()


class Firefox:
    """Firefox ESR through Marionette: length-prefixed JSON over a loopback
    socket, the port written to the profile by Firefox itself."""

    name = "firefox"

    def __init__(self, folder, scale=1, prefs=None, page_load="normal"):
        os.makedirs(folder, exist_ok=True)
        settings = {
            "marionette.port": 0,
            # Nothing leaves loopback: every proxied request goes to a closed port.
            "network.proxy.type": 1,
            "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 9,
            "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 9,
            "network.proxy.no_proxies_on": "",
            "network.captive-portal-service.enabled": False,
            "network.connectivity-service.enabled": False,
            "browser.safebrowsing.update.enabled": False,
            "app.update.disabledForTesting": True,
            "layout.css.devPixelsPerPx": str(float(scale)),
            **(prefs or {}),
        }
        with open(os.path.join(folder, "user.js"), "w") as f:
            for name, value in settings.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        port_file = os.path.join(folder, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        # System access: the test changes the device-pixel ratio, a preference, while a page is shown.
        self.process = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--remote-allow-system-access",
                                         "--no-remote", "-profile", folder],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.socket = None
        try:
            def written():
                if not os.path.exists(port_file):
                    return None
                with open(port_file) as f:
                    return f.read().strip()

            port = int(wait_for(written, 120, "Firefox's Marionette port"))
            self.socket = socket.create_connection(("127.0.0.1", port), timeout=120)
            self.buffer = b""
            self.next_id = 1
            self._read()  # the greeting
            self._command("WebDriver:NewSession", {"pageLoadStrategy": page_load})
            self._command("WebDriver:SetTimeouts", {"script": 60000})
        except BaseException:
            self.quit()
            raise

    def _read(self):
        while True:
            if b":" in self.buffer:
                size, rest = self.buffer.split(b":", 1)
                if len(rest) >= int(size):
                    self.buffer = rest[int(size):]
                    return json.loads(rest[:int(size)])
            data = self.socket.recv(1 << 16)
            if not data:
                raise ConnectionError("Marionette closed")
            self.buffer += data

    def _command(self, name, params):
        message_id = self.next_id
        self.next_id += 1
        data = json.dumps([0, message_id, name, params]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            kind, answered, error, result = self._read()
            if kind == 1 and answered == message_id:
                break
        if error:
            raise RuntimeError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result

    def get(self, url):
        self._command("WebDriver:Navigate", {"url": url})

    def script(self, code, *args):
        return self._command("WebDriver:ExecuteScript", {"script": code, "args": list(args)})["value"]

    def async_script(self, code, *args):
        return self._command("WebDriver:ExecuteAsyncScript", {"script": code, "args": list(args)})["value"]

    def back(self):
        self._command("WebDriver:Back", {})

    def set_ratio(self, ratio):
        """The window moves to a display of another device-pixel ratio."""
        self._command("Marionette:SetContext", {"value": "chrome"})
        try:
            self._command("WebDriver:ExecuteScript", {
                "script": "Services.prefs.setStringPref('layout.css.devPixelsPerPx', arguments[0]);",
                "args": [str(float(ratio))]})
        finally:
            self._command("Marionette:SetContext", {"value": "content"})

    def quit(self):
        if self.socket:
            self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class SilentScheduler:
    """A print scheduler that takes connections and never answers."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.address = "127.0.0.1:%d" % self.socket.getsockname()[1]


def setUpModule():
    global tmp, site, site_port, reports, cups_dir, own_cups, queue, env, bridge, busy, restarting, silent, scheduler
    tmp = tempfile.mkdtemp(prefix="tessera-browser-")
    site_folder = os.path.join(tmp, "site")
    reports_folder = os.path.join(tmp, "reports")
    os.makedirs(site_folder)
    os.makedirs(reports_folder)
    files = {
        "three.txt": report(3),
        "one.txt": report(1),
        "bad.txt": report(1) + "PageBreak\r\nRect^1^x^2^2^1\r\n",
        "topdf.txt": report(2, ["ToPDF"]),
        "slow.txt": report(1) + "PageBreak\r\nImage^http://%s:%%d/slow/picture.png^1^1^2^1\r\n" % TRUSTED,
        "other.html": "<!DOCTYPE html><title>elsewhere</title><p>elsewhere</p>",
    }
    site = serve_folder(site_folder)
    site_port = site.server_address[1]
    for name, text in files.items():
        with open(os.path.join(site_folder, name), "w", newline="") as f:
            f.write(text.replace("%d", str(site_port)) if name == "slow.txt" else text)
    os.makedirs(os.path.join(site_folder, "slow"))
    shutil.copy(os.path.join(SOURCE, "examples/pictures/logo.png"), os.path.join(site_folder, "slow/picture.png"))
    # Another site's report and another script that calls itself tessera.js:
    # a link must not bring either into the trusted page.
    with open(os.path.join(reports_folder, "three.txt"), "w", newline="") as f:
        f.write(report(3))
    os.makedirs(os.path.join(reports_folder, "evil"))
    with open(os.path.join(reports_folder, "evil", "tessera.js"), "w") as f:
        f.write("export const PROTOCOL = 2; window.foreignScriptRan = true;\n")
    reports = serve_folder(reports_folder)

    # Printing goes to a private scheduler: the shared one of scripts/test, or our own.
    cups_dir = os.environ.get("TESSERA_TEST_CUPS_DIR")
    own_cups = not cups_dir
    if own_cups:
        cups_dir = os.path.join(tmp, "cups")
        server = subprocess.run([CUPSD, "start", cups_dir, str(os.getpid())], check=True,
                                capture_output=True, text=True).stdout.strip()
    else:
        server = os.environ["CUPS_SERVER"]
    queue = f"browser-{os.getpid()}"
    subprocess.run([CUPSD, "queue", cups_dir, queue], check=True, capture_output=True)

    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"), CUPS_SERVER=server,
               TESSERA_REGISTRY=os.path.join(BUILD, "registry.tsv"), TESSERA_PRINTER_DISCOVERY_MS="0")
    subprocess.run([TESSERA, "trust", f"http://{TRUSTED}:{site_port}/"], env=env, check=True, capture_output=True)
    bridge = Bridge(env)
    busy = Bridge(env, 0, "TESSERA_BRIDGE_MAX_CONNECTIONS=1")
    restarting = Bridge(env, free_port())
    scheduler = SilentScheduler()
    silent = Bridge(dict(env, CUPS_SERVER=scheduler.address), 0, "TESSERA_PRINTER_TIMEOUT=60")

    # The page as installed, and copies that reach the other bridges or none.
    with open(os.path.join(SOURCE, "hosts/bridge/web/example.js")) as f:
        script = f.read()
    for folder, address in [("", bridge.url), ("busy", busy.url), ("restart", restarting.url),
                            ("silent", silent.url), ("dead", f"http://127.0.0.1:{free_port()}/")]:
        os.makedirs(os.path.join(site_folder, folder), exist_ok=True)
        shutil.copy(os.path.join(SOURCE, "hosts/bridge/web/example.html"), os.path.join(site_folder, folder))
        edited = script.replace('const BRIDGE = "http://127.0.0.1:8741/";', f'const BRIDGE = "{address}";', 1)
        assert edited != script
        with open(os.path.join(site_folder, folder, "example.js"), "w") as f:
            f.write(edited)


def tearDownModule():
    for running in (bridge, busy, restarting, silent):
        if running.process.poll() is None:
            running.stop()
    scheduler.socket.close()
    site.shutdown()
    reports.shutdown()
    if own_cups:
        subprocess.run([CUPSD, "stop", cups_dir], capture_output=True)
    else:
        subprocess.run([CUPSD, "remove", cups_dir, queue], capture_output=True)
    shutil.rmtree(tmp, ignore_errors=True)


PICTURE_STATS = """
    const done = arguments[arguments.length - 1];
    const pixels = (src) => new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;
        const g = canvas.getContext('2d');
        g.drawImage(image, 0, 0);
        resolve({width: canvas.width, height: canvas.height,
                 data: g.getImageData(0, 0, canvas.width, canvas.height).data});
      };
      image.onerror = reject;
      image.src = src;
    });
    (async () => {
      const element = document.getElementById('screen');
      const shown = await pixels(element.src);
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
      done({width: shown.width, height: shown.height, dark: dark, differ: differ,
            cssWidth: element.style.width, ratio: window.devicePixelRatio});
    })().catch((e) => done({error: String(e)}));
"""


class Cases:
    """The page as a user meets it, in each browser."""

    Browser = None

    @classmethod
    def setUpClass(cls):
        cls.browser = cls.open_browser("main")

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    @classmethod
    def open_browser(cls, profile, **options):
        return cls.Browser(os.path.join(tmp, f"{cls.Browser.name}-{profile}"), **options)

    # What the page shows.
    def open_page(self, host=TRUSTED, query=None, folder="", browser=None):
        if query is None:
            query = f"report=http://{host}:{site_port}/three.txt?id=1"
        (browser or self.browser).get(f"http://{host}:{site_port}/{folder + '/' if folder else ''}example.html?{query}")

    def status(self, browser=None):
        # "" while the page is not there yet (a driver that does not wait for it).
        return (browser or self.browser).script(
            "const status = document.getElementById('status'); return status ? status.textContent : '';") or ""

    def messages(self, browser=None):
        return (browser or self.browser).script(
            "return [...document.querySelectorAll('#messages li')].map((item) => item.textContent);") or []

    def wait_status(self, predicate, browser=None, timeout=60):
        wait_for(lambda: predicate(self.status(browser)), timeout, "the page's status")
        return self.status(browser)

    def wait_message(self, text, browser=None, timeout=60):
        return wait_for(lambda: [m for m in self.messages(browser) if text in m], timeout, f"a message with {text!r}")

    def frames(self, browser=None):
        return int((browser or self.browser).script(
            "return document.getElementById('screen').dataset.tesseraFrames || 0;"))

    def click(self, element, browser=None):
        # The status is cleared first: a run may end as the last one did.
        (browser or self.browser).script(
            "document.getElementById('status').textContent = ''; document.getElementById(arguments[0]).click();", element)

    def picture_stats(self, expected=None, browser=None):
        return (browser or self.browser).async_script(PICTURE_STATS, expected)

    def rendered(self, page, dpi=96):
        """`tessera render`'s picture of a page of three.txt, as a data URL."""
        png = os.path.join(tmp, f"page{dpi}-%d.png")
        subprocess.run([TESSERA, "render", f"http://{TRUSTED}:{site_port}/three.txt?id=1", "--screen-dpi", str(dpi),
                        "--output", png], check=True, env=env, capture_output=True)
        with open(png % page, "rb") as f:
            return "data:image/png;base64," + base64.b64encode(f.read()).decode()

    def shows_page(self, page, browser=None, dpi=96):
        """Waits until the page shows what `tessera render` draws for the page at
        dpi, pixel for pixel (a picture shown while a call runs is a part-drawn
        one); the picture's figures."""
        wait_for(lambda: self.frames(browser) > 0, 30, "a picture")
        expected = self.rendered(page, dpi)
        return wait_for(lambda: (lambda shown: shown if shown["differ"] == 0 else None)(
            self.picture_stats(expected, browser)), 30, f"page {page} at {dpi} dpi")

    def ready(self, browser=None, shows="ready"):
        """Waits until the page has started: "ready" with a report, "no report" without one."""
        status = self.wait_status(lambda s: s.startswith(("ready", "no report", "failed")), browser)
        self.assertTrue(status.startswith(shows), status)
        self.assertIn("control version 14", status)

    def choose_queue(self, browser=None):
        """Picks the test's queue once the page has listed it."""
        wait_for(lambda: queue in (browser or self.browser).script(
            "return [...document.querySelectorAll('#printer option')].map((o) => o.value);"), 60, "the printer list")
        (browser or self.browser).script("document.getElementById('printer').value = arguments[0];", queue)

    def ended(self, browser=None):
        """Waits until the run of the button clicked has ended; the status then."""
        return self.wait_status(lambda s: s.startswith(("page ", "sent to", "failed", "no ", "not printed", "PDF ready")),
                                browser)

    def shown(self, browser=None):
        """Whether the page shows its picture."""
        return not (browser or self.browser).script("return document.getElementById('screen').hidden;")

    def no_null_in_messages(self, browser=None):
        # An error that names no report line says so by saying nothing of one.
        self.assertFalse([m for m in self.messages(browser) if "null" in m], self.messages(browser))

    # The cases.
    def test_the_example_page_shows_steps_prints_and_makes_a_pdf(self):
        self.open_page()
        self.ready()
        # The page shows what the command-line host draws for the same report, pixel for pixel.
        self.shows_page(1)
        shown = self.picture_stats()
        self.assertEqual((shown["width"], shown["height"], shown["cssWidth"]), (816, 1056, "816px"))
        self.assertGreater(shown["dark"], 7 * 96 * 96 * 0.9)  # the black band, an inch tall

        # The next page comes as the rows that changed, painted over the last.
        self.click("next")
        self.wait_status(lambda s: s == "page 2")
        self.shows_page(2)
        self.click("next")
        self.wait_status(lambda s: s == "page 3")
        self.click("next")
        self.wait_message("Last page is currently displayed.")
        # The message belongs to its run: the next step clears it.
        self.click("prev")
        self.wait_status(lambda s: s == "page 2")
        self.assertEqual(self.messages(), [])
        self.click("next")
        self.wait_status(lambda s: s == "page 3")

        self.choose_queue()
        capture = os.path.join(cups_dir, "capture", queue)
        before = {n for n in os.listdir(capture) if n.endswith(".pdf")}
        self.click("print")
        # The scheduler has the job; whether paper came out is the printer's to say.
        self.assertEqual(self.ended(), f"sent to {queue}")
        jobs = wait_for(lambda: {n for n in os.listdir(capture) if n.endswith(".pdf")} - before, 60, "the job")
        self.assertEqual(len(jobs), 1)
        job = os.path.join(capture, jobs.pop())

        def begins_as_pdf():
            # The queue's back end creates the file before it writes to it.
            with open(job, "rb") as f:
                return f.read(5).startswith(b"%PDF")

        wait_for(begins_as_pdf, 60, "the job's PDF")
        # Copies out of range are named, not silently "not printed".
        self.browser.script("document.getElementById('copies').value = '10000';")
        self.click("print")
        self.assertEqual(self.ended(), "not printed")
        self.wait_message("copies must be a whole number from 1 to 9999")
        self.browser.script("document.getElementById('copies').value = '1';")

        self.click("pdf")
        self.wait_status(lambda s: s in ("PDF ready", "no PDF"))
        self.assertEqual(self.status(), "PDF ready")
        head, size = self.browser.script(
            "const link = document.getElementById('pdflink'); return [link.dataset.head, link.dataset.size];")
        self.assertEqual(head, "%PDF-")
        self.assertGreater(int(size), 1000)
        self.assertEqual(self.browser.script("return document.getElementById('pdflink').target;"), "_blank")
        # The progress text drawn over the page is gone: the page shown is drawn again.
        self.shows_page(3)

    def test_a_screen_of_device_pixel_ratio_2_gets_a_sharp_picture(self):
        browser = self.open_browser("ratio2", scale=2)
        try:
            self.open_page(browser=browser)
            self.ready(browser)
            shown = self.shows_page(1, browser, 192)
            self.assertEqual(shown["ratio"], 2)
            self.assertEqual((shown["width"], shown["height"], shown["cssWidth"]), (1632, 2112, "816px"))
        finally:
            browser.quit()

    def test_a_window_moved_to_a_display_of_another_ratio_gets_a_picture_drawn_for_it(self):
        browser = self.open_browser("ratiochange")
        try:
            self.open_page(browser=browser)
            self.ready(browser)
            self.click("next", browser)
            self.wait_status(lambda s: s == "page 2", browser)
            self.shows_page(2, browser)
            for ratio, dpi, size in [(2, 192, (1632, 2112)), (1, 96, (816, 1056))]:
                with self.subTest(ratio=ratio):
                    browser.set_ratio(ratio)
                    # Redrawn at the display's pixels, shown at the report's own size.
                    shown = self.shows_page(2, browser, dpi)
                    self.assertEqual(shown["ratio"], ratio)
                    self.assertEqual((shown["width"], shown["height"], shown["cssWidth"]), (*size, "816px"))
            self.assertEqual(self.status(browser), "page 2")
        finally:
            browser.quit()

    def test_a_link_brings_no_foreign_script_or_report_into_the_page(self):
        port = reports.server_address[1]
        before = len(reports.paths)
        self.open_page(query=f"bridge=http://127.0.0.1:{port}/evil/&report=http://127.0.0.1:{port}/three.txt")
        self.ready(shows="no report")
        self.wait_message("reports of its own site")
        self.assertEqual(reports.paths[before:], [])
        self.assertIsNone(self.browser.script("return window.foreignScriptRan;"))
        self.assertEqual(self.frames(), 0)

    def test_an_untrusted_site_gets_nothing_and_is_told_to_ask_for_trust(self):
        self.open_page(UNTRUSTED)
        self.assertEqual(self.wait_status(lambda s: s.startswith("failed")), "failed: this site is not trusted")
        self.wait_message(f'tessera trust http://{UNTRUSTED}:{site_port}')
        self.assertEqual(self.frames(), 0)

    def test_failures_say_what_happened_and_what_to_do(self):
        cases = [
            ("a report that is not there", {"query": "report=/missing.txt"}, "answered HTTP 404"),
            ("no bridge", {"folder": "dead"}, 'start it with "tessera serve"'),
        ]
        for what, where, text in cases:
            with self.subTest(what):
                self.open_page(**where)
                self.wait_message(text)
                self.no_null_in_messages()
        # At the limit of pages the page says so, not that the site is untrusted,
        # and it gets in once another page leaves.
        holder = socket.create_connection(("127.0.0.1", busy.port))
        try:
            holder.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{busy.port}\r\nOrigin: http://{TRUSTED}:{site_port}\r\n"
                            "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n").encode())
            self.assertIn(b" 101 ", holder.recv(4096))
            self.open_page(folder="busy")
            self.wait_message("TESSERA_BRIDGE_MAX_CONNECTIONS")
            self.no_null_in_messages()
            self.assertTrue(self.wait_status(lambda s: s.startswith("waiting")))
        finally:
            holder.close()
        self.wait_message("another page left")
        self.ready()
        wait_for(lambda: self.frames() > 0, 30, "a picture")

        # A bad line on page 2 (report line 5, a field missing): each button names it, as the
        # command line does.
        self.open_page(query="report=bad.txt")
        self.ready()
        self.choose_queue()
        for button, status in [("next", "failed: see the messages"), ("print", "not printed"), ("pdf", "no PDF")]:
            with self.subTest(button):
                self.click(button)
                self.assertEqual(self.ended(), status)
                self.wait_message("(report line 5, Rect, field 6)")
                self.assertFalse([m for m in self.messages() if "Error 53" in m], self.messages())

        # Without a report no button pretends: nothing is printed or made, no page counted.
        for what, query in [("none given", ""), ("its server answered 404", "report=/missing.txt")]:
            with self.subTest(what):
                self.open_page(query=query)
                self.ready(shows="no report")
                self.assertFalse(self.shown(), "a picture without a report")
                for button in ("next", "print", "pdf"):
                    self.click(button)
                    self.assertEqual(self.ended(), "no report", button)
                    self.wait_message("no report is loaded")
                self.assertTrue(self.browser.script("return document.getElementById('pdflink').hidden;"))

        # A report that makes its PDF as it loads gets its link and shows no
        # page: the PDF run's progress is no page.
        self.open_page(query="report=topdf.txt")
        self.ready()
        wait_for(lambda: not self.browser.script("return document.getElementById('pdflink').hidden;"), 60, "the link")
        self.assertFalse(self.shown())

        # A link the bridge keeps no longer is named as such, not as a failed fetch.
        lost = self.browser.async_script("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const tessera = await import(arguments[0] + 'tessera.js');
              await tessera.connect(arguments[0]);
              try { await tessera.fetchPdf({pdfUrl: arguments[0] + 'pdf/0123456789abcdef'}); done('fetched'); }
              catch (e) { done([e instanceof tessera.TesseraError, e.number, e.message]); }
            })().catch((e) => done(String(e)));
        """, bridge.url)
        self.assertEqual(lost[:2], [True, 53], lost)
        self.assertIn("keeps this PDF no longer", lost[2])

    def test_the_report_does_not_wait_for_the_printer_list(self):
        # The print scheduler takes the connection and never answers: the
        # report shows and the buttons work while the printers are looked for.
        self.open_page(folder="silent")
        self.ready()
        wait_for(lambda: self.frames() > 0, 30, "a picture")
        self.click("next")
        self.wait_status(lambda s: s == "page 2")
        self.click("print")
        self.assertEqual(self.ended(), "not printed")
        self.wait_message("still being looked for")

    def test_the_default_progress_bar_goes_when_a_call_fails(self):
        self.open_page(query="")
        self.ready(shows="no report")
        left = self.browser.async_script("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const tessera = await import(arguments[0] + 'tessera.js');
              // A driver's script may get a module instance of its own.
              await tessera.connect(arguments[0]);
              const ctrl = await tessera.create('Tessera.TesseraCtrl');
              tessera.defaultProgress({value: 1, min: 0, max: 10, text: ''});
              const before = document.querySelectorAll('.tessera-progress').length;
              try { await ctrl.DrawPage('one'); } catch (e) { /* error 13 */ }
              done([before, document.querySelectorAll('.tessera-progress').length]);
            })().catch((e) => done(String(e)));
        """, bridge.url)
        self.assertEqual(left, [1, 0])

    def test_a_page_in_the_back_forward_cache_holds_no_connection_and_comes_back(self):
        self.open_page()
        self.ready()
        self.click("next")
        self.wait_status(lambda s: s == "page 2")
        self.browser.script("window.cachedPage = 7;")
        self.browser.get(f"http://{TRUSTED}:{site_port}/other.html")
        wait_for(lambda: bridge.workers() == 0, 30, "the hidden page's worker to end")
        self.browser.back()
        if self.back_forward_cache:
            self.assertEqual(self.browser.script("return window.cachedPage;"), 7, "the page did not come from the cache")
            self.wait_message("Connected to the bridge again")
            self.ready()
            self.shows_page(2)
        else:
            # This browser loads the page anew: it starts over at page 1.
            self.ready()
            self.shows_page(1)
            self.click("next")
            self.wait_status(lambda s: s == "page 2")
        self.click("next")
        self.wait_status(lambda s: s == "page 3")

    def test_a_restarted_bridge_is_noticed_and_the_page_comes_back(self):
        self.open_page(folder="restart")
        self.ready()
        self.click("next")
        self.wait_status(lambda s: s == "page 2")
        # Stopped with a page connected, the bridge ends well.
        self.assertEqual(restarting.stop(), 0)
        self.wait_status(lambda s: s.startswith("disconnected"))
        self.assertIn("bridge", self.status())
        restarting.start(restarting.port)
        self.wait_message("Connected to the bridge again", timeout=60)
        self.ready()
        self.shows_page(2)

    def test_a_run_cut_off_by_a_stopped_bridge_says_so_while_the_page_connects_again(self):
        # Page 2 waits for a slow picture when the bridge stops.
        self.open_page(folder="restart", query="report=/slow.txt")
        self.ready()
        asked = len(site.paths)
        self.click("next")
        wait_for(lambda: "/slow/picture.png" in site.paths[asked:], 30, "the slow picture to be asked for")
        self.assertEqual(restarting.stop(), 0)
        self.wait_message("lost during this run")
        self.assertTrue(self.status().startswith("disconnected"), self.status())
        self.no_null_in_messages()
        restarting.start(restarting.port)
        self.wait_message("Connected to the bridge again", timeout=60)


class ChromiumTest(Cases, unittest.TestCase):
    Browser = Chromium
    back_forward_cache = True

    # The site as a public one: Chromium counts the site's server as public
    # (--ip-address-space-overrides) and its http origins as secure, so that
    # the page may ask for loopback. Chromium 156 sends no private-network
    # preflight any more (its local network access permission, "loopback-
    # network", took that part); the bridge's preflight answers are tested
    # over HTTP in the protocol tests.
    def test_a_public_site_reaches_the_bridge_only_when_trusted(self):
        names = ",".join(f"http://{host}:{site_port}" for host in (TRUSTED, UNTRUSTED))
        browser = self.open_browser("public", extra=[f"--ip-address-space-overrides=127.0.0.1:{site_port}=public",
                                                     f"--unsafely-treat-insecure-origin-as-secure={names}"])
        try:
            # Without the user's permission a public page cannot reach loopback,
            # and the page says what to allow.
            self.open_page(browser=browser)
            self.wait_status(lambda s: s.startswith("failed"), browser)
            self.wait_message("allow this site to reach this device", browser)

            def allowed(host):
                browser.driver.execute_cdp_cmd("Browser.setPermission", {
                    "permission": {"name": "loopback-network"}, "setting": "granted",
                    "origin": f"http://{host}:{site_port}"})

            allowed(TRUSTED)
            self.open_page(browser=browser)
            self.ready(browser)
            wait_for(lambda: self.frames(browser) > 0, 30, "a picture")

            # The browser lets an untrusted public site through; the bridge does not.
            allowed(UNTRUSTED)
            before = len(bridge.log_text())
            self.open_page(UNTRUSTED, browser=browser)
            self.wait_status(lambda s: s.startswith("failed"), browser)
            self.assertEqual(self.frames(browser), 0)
            self.assertIn("refused (403): origin not trusted", bridge.log_text()[before:])
        finally:
            browser.quit()


class FirefoxTest(Cases, unittest.TestCase):
    Browser = Firefox
    # Firefox ESR 153 does not keep this page in its back/forward cache.
    back_forward_cache = False

    # Firefox's local network access check holds a public site's request to
    # loopback until the user answers; the page says what it waits for.
    def test_a_public_site_hears_that_the_browser_may_be_asking(self):
        browser = self.open_browser("public", prefs={
            "network.lna.enabled": True, "network.lna.blocking": True,
            "network.lna.address_space.public.override": f"127.0.0.1:{site_port}"}, page_load="none")
        try:
            self.open_page(browser=browser)
            self.wait_message("reach this device", browser, timeout=30)
            self.assertFalse(self.status(browser).startswith("ready"))
        finally:
            browser.quit()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
