// @ts-check
// The bridge's example page: a report with Previous and Next, a printer
// picker, Print and PDF. It takes no address from its own URL: a link must
// not be able to make a trusted page run someone else's script.

// Where the bridge answers. A site that runs the bridge elsewhere edits this line.
const BRIDGE = "http://127.0.0.1:8741/";
// How long a first connection may take before the page says the browser may be asking.
const CONSENT_HINT_MS = 4000;

const status = /** @type {HTMLElement} */ (document.getElementById("status"));
const messages = /** @type {HTMLUListElement} */ (document.getElementById("messages"));
const picker = /** @type {HTMLSelectElement} */ (document.getElementById("printer"));
const copies = /** @type {HTMLInputElement} */ (document.getElementById("copies"));
const screen = /** @type {HTMLImageElement} */ (document.getElementById("screen"));
const pdfLink = /** @type {HTMLAnchorElement} */ (document.getElementById("pdflink"));

/** The state line: what the page is doing now. */
const say = (/** @type {string} */ text) => { status.textContent = text; };
/** A message of the current run, kept in the list under the buttons. */
function note(/** @type {string} */ text) {
    const item = document.createElement("li");
    item.textContent = text;
    messages.append(item);
}

/** @type {typeof import("./tessera.js")} */
let tessera;

/** A failure in words: the error's own, and the report line when the bridge names one. */
function explain(/** @type {unknown} */ error) {
    if (!(error instanceof Error)) return String(error);
    if (!tessera || !(error instanceof tessera.TesseraError) || error.line === null) return error.message;
    const where = [`report line ${error.line}`];
    if (error.word !== null) where.push(error.word);
    if (error.field !== null) where.push(`field ${error.field}`);
    return `${error.message} (${where.join(", ")})`;
}

/** True for the error of a call cut off because the connection to the bridge was lost. */
function cutOff(/** @type {unknown} */ error) {
    return !!tessera && error instanceof tessera.TesseraError && error.number === 91;
}

// Only a report of this page's own site: a link cannot put a foreign report
// under a trusted site's address. Why there is none when there is none.
function ownReport() {
    const given = new URLSearchParams(location.search).get("report");
    if (!given) return { url: null, problem: "no report was given (open this page with ?report= and a report URL of this site)" };
    let url;
    try { url = new URL(given, location.href); } catch { url = null; }
    if (url === null || (url.protocol !== "http:" && url.protocol !== "https:")) {
        return { url: null, problem: `the report ${given} is no http or https URL` };
    }
    if (url.origin !== location.origin) {
        note(`Not loading ${url.href}: this page shows reports of its own site (${location.origin}) only.`);
        return { url: null, problem: `the report ${url.href} is not of this site` };
    }
    return { url: url.href, problem: null };
}

// Why tessera.js could not be loaded: the bridge answered and refused this
// site, or nothing answered.
async function whyNoModule() {
    try {
        await fetch(new URL("tessera.js", BRIDGE).href, { mode: "no-cors", cache: "no-store" });
        return {
            status: "failed: this site is not trusted",
            message: `The bridge at ${BRIDGE} refused this site: trust it once with "tessera trust ${location.origin}" (the bridge serves only its own user's programs).`,
        };
    } catch {
        return {
            status: "failed: no bridge",
            message: `The bridge does not answer at ${BRIDGE}: start it with "tessera serve", or allow this site to reach this device when the browser asks.`,
        };
    }
}

/** @type {import("./tessera.js").TesseraCtrl | null} */
let ctrl = null;
const { url: report, problem: noReport } = ownReport();
/** Why no report is shown; null while one is loaded. @type {string | null} */
let reportProblem = noReport;
let page = 0;          // the page shown; 0 while none is (no report, or a report made into a PDF)
let running = false;   // one run at a time; the bridge would queue them anyway
let pdfMade = false;
let waiting = false;   // turned away at the bridge's limit of pages
let connectedOnce = false;
let listingPrinters = false;
/** The queue the last print run was sent to. @type {string | null} */
let printedOn = null;

/** The picture shows only a page: with none shown it holds at most a PDF run's progress. */
function showPage(/** @type {number} */ shown) {
    page = shown;
    screen.hidden = page === 0;
}

/** Fills the printer picker; the report does not wait for it. */
async function listPrinters() {
    listingPrinters = true;
    picker.replaceChildren(new Option("looking for printers…", ""));
    try {
        const queues = await tessera.printers();
        picker.replaceChildren();
        for (const name of queues.printers) {
            const option = new Option(name + (name === queues.default ? " (default)" : ""), name);
            option.selected = name === queues.default;
            picker.add(option);
        }
        if (queues.printers.length === 0) picker.add(new Option("no printer", ""));
    } catch (e) {
        picker.replaceChildren(new Option("no printer", ""));
        if (!cutOff(e)) note(`The printers could not be listed: ${explain(e)}`);
    } finally {
        listingPrinters = false;
    }
}

/** Creates the control, loads the report and shows the page shown before (after a reconnection). */
async function start() {
    const made = await tessera.create("Tessera.TesseraCtrl");
    ctrl = made;
    tessera.showScreen(made, screen);
    const wanted = Math.max(page, 1);
    showPage(0);
    if (report) {
        pdfMade = false;
        let loading = null;
        try { await made.GetURLData(report); } catch (e) { loading = e; }
        const http = await made.GetHttpStatus();
        if (http >= 400 || http === 0) {
            reportProblem = `${report} answered ${http === 0 ? "nothing" : `HTTP ${http}`}`;
            note(`The report could not be loaded: ${reportProblem}.`);
            if (loading && !cutOff(loading)) note(explain(loading));
            say(`no report, control version ${await made.GetControlVersion()}`);
            return;
        }
        reportProblem = null;
        // A report that failed on its first page is loaded all the same.
        if (loading) {
            if (cutOff(loading)) throw loading;
            note(explain(loading));
        }
        if (!pdfMade) {
            showPage(1);
            // Next redraws each page on the way; it is how the control moves its current page.
            tessera.onMessageBox(async () => {});
            try {
                while (page < wanted) { await made.NextPage(); showPage(page + 1); }
            } finally {
                tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
            }
        }
    }
    const version = await made.GetControlVersion();
    say(reportProblem ? `no report, control version ${version}` : `ready, control version ${version}`);
}

/** What the page does once connected: the report and the printer list, neither waiting for the other. */
async function begin() {
    void listPrinters();
    try {
        await start();
    } catch (e) {
        if (cutOff(e)) return;  // the connection went again; the status says so
        note(explain(e));
        say("failed: see the messages");
    }
}

/** One button's work: its messages replace the last run's, a failure is explained. */
function run(/** @type {string} */ button, /** @type {(c: import("./tessera.js").TesseraCtrl) => Promise<void>} */ work) {
    document.getElementById(button)?.addEventListener("click", async () => {
        if (!ctrl) { say(waiting ? "waiting for the bridge: too many pages are open" : "not connected to the bridge yet"); return; }
        if (running) return;
        running = true;
        messages.replaceChildren();
        try {
            await work(ctrl);
        } catch (e) {
            if (cutOff(e)) {
                // The status says the page is connecting again; this run ended with the connection.
                note("The connection to the bridge was lost during this run.");
            } else {
                note(explain(e));
                say("failed: see the messages");
            }
        } finally {
            running = false;
        }
    });
}

/** Nothing to do without a report: the button says why. */
function refusedWithoutReport(/** @type {string} */ what) {
    if (!reportProblem) return false;
    note(`${what}: no report is loaded (${reportProblem}).`);
    say("no report");
    return true;
}

/** Moves by one page; the control says itself when there is no page that way. */
async function step(/** @type {import("./tessera.js").TesseraCtrl} */ c, /** @type {1 | -1} */ by) {
    if (refusedWithoutReport(by > 0 ? "No next page" : "No previous page")) return;
    let boxed = false;
    tessera.onMessageBox(async (text, title) => { boxed = true; note(`${title}: ${text}`); });
    try {
        if (by > 0) await c.NextPage(); else await c.PrevPage();
    } catch (e) {
        // A page that fails to draw is the current page all the same.
        if (!cutOff(e)) showPage(page + by);
        throw e;
    } finally {
        tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
    }
    if (!boxed) showPage(page + by);
    say(`page ${page}`);
}

async function print(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    if (refusedWithoutReport("Not printed")) return;
    const count = Number(copies.value);
    if (!Number.isInteger(count) || count < 1 || count > 9999) {
        note("Not printed: copies must be a whole number from 1 to 9999.");
        say("not printed");
        return;
    }
    if (!picker.value) {
        note(listingPrinters ? "Not printed: the printers are still being looked for; try again when the picker lists them."
            : "Not printed: this machine offers no printer.");
        say("not printed");
        return;
    }
    say("printing…");
    printedOn = null;
    await c.PrintPages();
    // Read before the next call replaces it.
    const failure = c.lastFailure;
    const completed = (await c.GetCompletedPrinting()) === 1;
    if (failure) {
        note(`Not printed: ${explain(failure)}`);
        say("not printed");
    } else if (completed && printedOn) {
        // The scheduler has the job; whether paper came out is the printer's to say.
        say(`sent to ${printedOn}`);
    } else {
        note(`Not printed: the print run${printedOn ? ` on ${printedOn}` : ""} was cancelled.`);
        say("not printed");
    }
}

/** Draws the page shown again; a page that fails was told of when it was shown. */
async function redraw(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    try {
        await c.DrawPage(page);
    } catch (e) {
        if (cutOff(e)) throw e;
        note(`The page shown could not be drawn again: ${explain(e)}`);
    }
}

async function makePdf(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    if (refusedWithoutReport("No PDF")) return;
    pdfMade = false;
    say("PDF: starting");
    await c.SetIsFission(1);
    let failure = null;
    try {
        await c.MakePDF();
        failure = c.lastFailure;
    } finally {
        // The progress text was drawn over the screen page: show the page again.
        if (page > 0) await redraw(c);
    }
    if (failure) {
        note(`No PDF: ${explain(failure)}`);
        say("no PDF");
    } else if (pdfMade) {
        say("PDF ready");
    } else {
        note("No PDF was made.");
        say("no PDF");
    }
}

/** Shows the link to a PDF the bridge announced; it opens in a new tab. */
async function showPdf(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    pdfMade = true;
    try {
        const blob = await tessera.fetchPdf(c);
        if (pdfLink.href.startsWith("blob:")) URL.revokeObjectURL(pdfLink.href);
        pdfLink.href = URL.createObjectURL(blob);
        pdfLink.dataset.size = String(blob.size);
        pdfLink.dataset.head = await blob.slice(0, 5).text();
        pdfLink.hidden = false;
    } catch (e) {
        note(explain(e));
    }
}

async function main() {
    showPage(0);
    const hint = setTimeout(() => {
        note("Still connecting: the browser may be asking whether this site may reach this device. Allow it to go on.");
    }, CONSENT_HINT_MS);
    try {
        tessera = await import(new URL("tessera.js", BRIDGE).href);
    } catch {
        clearTimeout(hint);
        const why = await whyNoModule();
        note(why.message);
        say(why.status);
        return;
    }

    // The page's own print dialog: the picker and copies above.
    tessera.onPrintDialog(async () => {
        printedOn = picker.value;
        return { printer: picker.value, copies: Number(copies.value) };
    });
    tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
    tessera.onProgress((progress) => {
        const span = Math.max(1, progress.max - progress.min);
        const percent = Math.round((100 * (progress.value - progress.min)) / span);
        say(`${running ? "working" : "loading"}: ${percent}%${progress.text ? ` (${progress.text.trim()})` : ""}`);
    });
    tessera.onPdf((c) => { void showPdf(c); });
    tessera.onConnection(async (state) => {
        if (state === "waiting") {
            waiting = true;
            say("waiting for the bridge: too many pages are open");
            return;
        }
        if (state === "disconnected") {
            ctrl = null;
            say("disconnected from the bridge; connecting again…");
            return;
        }
        waiting = false;
        note(connectedOnce ? "Connected to the bridge again: the report was loaded anew." : "Connected to the bridge: another page left.");
        connectedOnce = true;
        await begin();
    });

    run("next", (c) => step(c, 1));
    run("prev", (c) => step(c, -1));
    run("print", print);
    run("pdf", makePdf);
    try {
        await tessera.connect(BRIDGE);
    } catch (e) {
        clearTimeout(hint);
        note(explain(e));
        // Turned away at the limit of pages, the page goes in once another leaves.
        if (!waiting) say("failed: not connected");
        return;
    }
    clearTimeout(hint);
    connectedOnce = true;
    await begin();
}

await main();

export {};  // a module: its names are its own, not the window's
