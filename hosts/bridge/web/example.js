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

/** A failure in words: the error's number and text, and the report line when the bridge names it. */
function explain(/** @type {unknown} */ error) {
    if (!(error instanceof Error)) return String(error);
    const failed = /** @type {import("./tessera.js").TesseraError} */ (error);
    if (failed.line === undefined) return failed.message;
    const where = [`report line ${failed.line}`];
    if (failed.word) where.push(failed.word);
    if (failed.field !== undefined) where.push(`field ${failed.field}`);
    return `${failed.message} (${where.join(", ")})`;
}

// Only a report of this page's own site: a link cannot put a foreign report
// under a trusted site's address.
function ownReport() {
    const given = new URLSearchParams(location.search).get("report");
    if (!given) return null;
    let url;
    try { url = new URL(given, location.href); } catch { return null; }
    if (url.protocol !== "http:" && url.protocol !== "https:") return null;
    if (url.origin !== location.origin) {
        note(`Not loading ${url.href}: this page shows reports of its own site (${location.origin}) only.`);
        return null;
    }
    return url.href;
}

// Why tessera.js could not be loaded: the bridge answered and refused this
// site, or nothing answered.
async function whyNoModule() {
    try {
        await fetch(new URL("tessera.js", BRIDGE).href, { mode: "no-cors", cache: "no-store" });
        return `The bridge at ${BRIDGE} refused this site: trust it once with "tessera trust ${location.origin}" (the bridge serves only its own user's programs).`;
    } catch {
        return `The bridge does not answer at ${BRIDGE}: start it with "tessera serve", or allow this site to reach this device when the browser asks.`;
    }
}

/** @type {typeof import("./tessera.js")} */
let tessera;
/** @type {import("./tessera.js").TesseraCtrl | null} */
let ctrl = null;
const report = ownReport();
let page = 0;         // the page shown; 0 before a report
let running = false;  // one run at a time; the bridge would queue them anyway
let pdfMade = false;

/** Creates the control, loads the report and shows the page shown before (after a reconnection). */
async function start() {
    const made = await tessera.create("Tessera.TesseraCtrl");
    ctrl = made;
    tessera.showScreen(made, screen);
    const wanted = page;
    page = 0;
    if (report) {
        pdfMade = false;
        await made.GetURLData(report);
        const http = await made.GetHttpStatus();
        if (http >= 400 || http === 0) {
            note(`The report could not be loaded: ${report} answered HTTP ${http}.`);
        } else if (!pdfMade) {
            page = 1;
            // Next redraws each page on the way; it is how the control moves its current page.
            tessera.onMessageBox(async () => {});
            try {
                while (page < wanted) { await made.NextPage(); ++page; }
            } finally {
                tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
            }
        }
    }
    say(`ready, control version ${await made.GetControlVersion()}`);
}

/** One button's work: its messages replace the last run's, a failure is explained. */
function run(/** @type {string} */ button, /** @type {(c: import("./tessera.js").TesseraCtrl) => Promise<void>} */ work) {
    document.getElementById(button)?.addEventListener("click", async () => {
        if (!ctrl) { say("not connected to the bridge yet"); return; }
        if (running) return;
        running = true;
        messages.replaceChildren();
        try {
            await work(ctrl);
        } catch (e) {
            note(explain(e));
            say("failed: see the messages");
        } finally {
            running = false;
        }
    });
}

/** Moves by one page; the control says itself when there is no page that way. */
async function step(/** @type {import("./tessera.js").TesseraCtrl} */ c, /** @type {1 | -1} */ by) {
    let boxed = false;
    tessera.onMessageBox(async (text, title) => { boxed = true; note(`${title}: ${text}`); });
    try {
        if (by > 0) await c.NextPage(); else await c.PrevPage();
    } catch (e) {
        // A page that fails to draw is the current page all the same.
        if (e instanceof Error && /** @type {import("./tessera.js").TesseraError} */ (e).number !== 91) page += by;
        throw e;
    } finally {
        tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
    }
    if (!boxed) page += by;
    say(`page ${page}`);
}

async function print(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    const count = Number(copies.value);
    if (!Number.isInteger(count) || count < 1 || count > 9999) {
        note("Not printed: copies must be a whole number from 1 to 9999.");
        say("not printed");
        return;
    }
    if (!picker.value) {
        note("Not printed: this machine offers no printer.");
        say("not printed");
        return;
    }
    say("printing…");
    await c.PrintPages();
    if ((await c.GetCompletedPrinting()) === 1) {
        say("printed");
    } else {
        note(`Not printed: the print run on ${picker.value} was cancelled or failed (see the messages above).`);
        say("not printed");
    }
}

async function makePdf(/** @type {import("./tessera.js").TesseraCtrl} */ c) {
    pdfMade = false;
    say("PDF: starting");
    await c.SetIsFission(1);
    try {
        await c.MakePDF();
    } finally {
        // The progress text was drawn over the screen page: show the page again.
        if (page > 0) await c.DrawPage(page);
    }
    if (pdfMade) {
        say("PDF ready");
    } else {
        note("No PDF was made (see the messages above).");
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
    const hint = setTimeout(() => {
        note("Still connecting: the browser may be asking whether this site may reach this device. Allow it to go on.");
    }, CONSENT_HINT_MS);
    try {
        tessera = await import(new URL("tessera.js", BRIDGE).href);
    } catch {
        clearTimeout(hint);
        note(await whyNoModule());
        say("failed: no bridge");
        return;
    }
    try {
        await tessera.connect(BRIDGE);
    } catch (e) {
        clearTimeout(hint);
        note(explain(e));
        say("failed: not connected");
        return;
    }
    clearTimeout(hint);

    const queues = await tessera.printers();
    for (const name of queues.printers) {
        const option = new Option(name + (name === queues.default ? " (default)" : ""), name);
        option.selected = name === queues.default;
        picker.add(option);
    }
    // The page's own print dialog: the picker and copies above.
    tessera.onPrintDialog(async () => ({ printer: picker.value, copies: Number(copies.value) }));
    tessera.onMessageBox(async (text, title) => { note(`${title}: ${text}`); });
    tessera.onProgress((progress) => {
        const span = Math.max(1, progress.max - progress.min);
        const percent = Math.round((100 * (progress.value - progress.min)) / span);
        say(`${running ? "working" : "loading"}: ${percent}%${progress.text ? ` (${progress.text.trim()})` : ""}`);
    });
    tessera.onPdf((c) => { void showPdf(c); });
    tessera.onConnection(async (state) => {
        if (state === "disconnected") {
            ctrl = null;
            say("disconnected from the bridge; connecting again…");
            return;
        }
        note("Connected to the bridge again: the report was loaded anew.");
        try { await start(); } catch (e) { note(explain(e)); say("failed: see the messages"); }
    });

    run("next", (c) => step(c, 1));
    run("prev", (c) => step(c, -1));
    run("print", print);
    run("pdf", makePdf);
    try {
        await start();
    } catch (e) {
        note(explain(e));
        say("failed: see the messages");
    }
}

await main();

export {};  // a module: its names are its own, not the window's
