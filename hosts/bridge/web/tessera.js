// tessera.js: web pages script the Tessera page control through the local
// bridge (`tessera serve`). The site must be trusted once with
// `tessera trust https://your.site`. See docs/bridge-protocol.md.
//
//   import * as tessera from "http://127.0.0.1:8741/tessera.js";
//   await tessera.connect();
//   const ctrl = await tessera.create("Tessera.TesseraCtrl");
//   tessera.showScreen(ctrl, /** @type {HTMLCanvasElement} */ (document.querySelector("canvas#page")));
//   await ctrl.GetURLData("https://reports.example/invoice?id=7");
//   await ctrl.NextPage();
//
// Every method of the control is an async method of `ctrl`; a failed call
// rejects with a TesseraError carrying the automation error number and
// description. A print or PDF run catches its own failure and resolves:
// `ctrl.lastFailure` then tells what failed.

export const PROTOCOL = 2;

export class TesseraError extends Error {
    // detail: the bridge's account of a failure at a report line: line (from
    // 1), word, field (null when no one field is to blame) and explanation,
    // the words every Tessera host uses.
    constructor(number, description, detail = {}) {
        super(detail.explanation ?? `Error ${number}: ${description}`);
        this.number = number;
        this.description = description;
        this.line = detail.line ?? null;
        this.word = detail.word ?? null;
        this.field = detail.field ?? null;
    }
}

let socket = null;
let base = null;
let nextId = 1;
// Each connection's objects are its own: a proxy made on an earlier one
// fails with error 91 instead of reaching an object of the same number.
let generation = 0;
let hidden = false;       // the page sits in the back/forward cache
let retryDelay = 0;       // while the bridge is away
let retryTimer = null;
const pending = new Map();
const objects = new Map();
const connectionListeners = new Set();
const kFirstRetry = 500;
const kLastRetry = 10000;

// The page may replace any of these (see onMessageBox, onPrintDialog, onProgress).
const handlers = {
    messageBox: async (text, title) => { window.alert(title ? `${title}\n\n${text}` : text); },
    printDialog: (printers, defaultPrinter) => defaultPrintDialog(printers, defaultPrinter),
    progress: (report) => defaultProgress(report),
    pdf: null,
};

function send(message) { socket.send(JSON.stringify(message)); }

function notConnected() {
    return new TesseraError(91, "Not connected to the bridge: the connection was lost; create the object again once it is back");
}

// A request and its whole reply ({id, result[, failure]}); a failed one rejects.
function exchange(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return Promise.reject(notConnected());
    const id = nextId++;
    return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        send({ id, ...message });
    });
}

function request(message) { return exchange(message).then((reply) => reply.result); }

function errorOf(error) { return new TesseraError(error.number, error.description, error); }

async function answer(ask, reply) { if (socket) send({ op: "answer", ask, ...reply }); }

// A screen message (binary): a 32-bit little-endian header length, the JSON
// header, then the PNGs of the parts that changed. Each object's picture is
// kept whole in a canvas of its own; the parts are painted in the order sent.
function onScreen(buffer) {
    const headSize = new DataView(buffer).getUint32(0, true);
    const message = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, headSize)));
    const object = objects.get(message.object);
    if (!object) return;
    let at = 4 + headSize;
    const decoded = message.parts.map((part) => {
        const png = new Blob([new Uint8Array(buffer, at, part.size)], { type: "image/png" });
        at += part.size;
        return createImageBitmap(png, { colorSpaceConversion: "none", premultiplyAlpha: "none" })
            .then((bitmap) => ({ part, bitmap }));
    });
    object.painting = object.painting.then(async () => {
        const canvas = object.canvas;
        if (canvas.width !== message.width || canvas.height !== message.height) {
            canvas.width = message.width;
            canvas.height = message.height;
        }
        const context = canvas.getContext("2d");
        for (const { part, bitmap } of await Promise.all(decoded)) {
            context.drawImage(bitmap, part.x, part.y);
            bitmap.close();
        }
        if (!message.final) return;
        object.shown = true;
        object.pictureDpi = message.dpi;
        for (const listener of object.screenListeners) listener(canvas);
    }).catch(() => {});
}

async function onEvent(message) {
    const object = objects.get(message.object);
    switch (message.event) {
    case "messagebox":
        try { await handlers.messageBox(message.text, message.title); } finally { answer(message.ask, {}); }
        break;
    case "printdialog": {
        let choice = null;
        try { choice = await handlers.printDialog(message.printers, message.default); } catch (e) { choice = null; }
        answer(message.ask, choice ? { printer: choice.printer, copies: choice.copies ?? 1 } : { cancel: true });
        break;
    }
    case "progress":
        handlers.progress(message);
        break;
    case "pdf":
        if (object) {
            object.pdfUrl = new URL(message.url, base).href;
            if (handlers.pdf) handlers.pdf(object.proxy, object.pdfUrl);
        }
        break;
    }
}

function tell(state) {
    for (const listener of connectionListeners) {
        try { listener(state); } catch (e) { /* a page's handler does not stop the others */ }
    }
}

// Why a connection never got its greeting, in words that say what to do.
async function refusal(event) {
    if (event.code === 1013) {
        return new TesseraError(429, `The bridge serves as many pages as it may (${event.reason || "too many pages"}): close some pages that use it, or raise TESSERA_BRIDGE_MAX_CONNECTIONS`);
    }
    let reachable = false;
    try {
        await fetch(new URL("tessera.js", base).href, { mode: "no-cors", cache: "no-store" });
        reachable = true;
    } catch (e) { reachable = false; }
    if (reachable) {
        return new TesseraError(429, `The bridge refused this site: trust it once with "tessera trust ${location.origin}" (the bridge serves only its own user's programs)`);
    }
    return new TesseraError(429, `The bridge does not answer at ${base}: start it with "tessera serve", or allow this site to reach this device when the browser asks`);
}

// One connection: resolves with the greeting, rejects when it ends before.
function open(url) {
    return new Promise((resolve, reject) => {
        const ws = new WebSocket(url.replace(/^http/, "ws"));
        ws.binaryType = "arraybuffer";
        let greeted = false;
        ws.onmessage = (e) => {
            if (e.data instanceof ArrayBuffer) { onScreen(e.data); return; }
            const message = JSON.parse(e.data);
            if (message.event === "hello") {
                greeted = true;
                if (message.protocol !== PROTOCOL) {
                    ws.close();
                    reject(new TesseraError(429, `The bridge speaks protocol ${message.protocol}, this page ${PROTOCOL}: load tessera.js from the bridge itself`));
                    return;
                }
                socket = ws;
                ++generation;
                objects.clear();
                resolve(message);
                return;
            }
            if (message.event !== undefined) { onEvent(message); return; }
            const waiting = pending.get(message.id);
            if (!waiting) return;
            pending.delete(message.id);
            // The call that made a PDF ended, well or not: its bar goes.
            endProgress();
            if (message.error) waiting.reject(errorOf(message.error));
            else waiting.resolve(message);
        };
        ws.onclose = async (event) => {
            if (!greeted) {
                // Turned away at the limit of pages: in again once another page leaves.
                if (event.code === 1013 && !hidden) {
                    tell("waiting");
                    retry();
                }
                reject(await refusal(event));
                return;
            }
            if (socket !== ws) return;
            lost();
            if (!hidden) retry();
        };
    });
}

// The connection is gone: what waited on it fails, its objects are forgotten.
function lost() {
    const ws = socket;
    socket = null;
    for (const waiting of pending.values()) waiting.reject(notConnected());
    pending.clear();
    objects.clear();
    endProgress();
    tell("disconnected");
    return ws;
}

// While the bridge is away: again after a growing delay, at most 10 s apart.
function retry() {
    if (retryTimer !== null || hidden) return;
    retryDelay = retryDelay === 0 ? kFirstRetry : Math.min(retryDelay * 2, kLastRetry);
    retryTimer = setTimeout(async () => {
        retryTimer = null;
        if (hidden || socket) return;  // hidden again, or connected meanwhile
        try {
            await open(base);
            retryDelay = 0;
            tell("connected");
        } catch (e) {
            retry();
        }
    }, retryDelay);
}

// A page in the back/forward cache holds no connection (nor a worker, nor
// its share of the bridge's pages); it connects again when it is shown.
window.addEventListener("pagehide", () => {
    if (base === null) return;
    hidden = true;
    if (retryTimer !== null) { clearTimeout(retryTimer); retryTimer = null; }
    // Let go now: a cached page runs nothing until it is shown again.
    if (socket) lost().close(1000, "page hidden");
});
window.addEventListener("pageshow", (event) => {
    if (!event.persisted || base === null || !hidden) return;
    hidden = false;
    retryDelay = 0;
    retry();
});

// Connects to the bridge; `url` defaults to where this module was loaded
// from. Resolves once the page's worker has greeted. When the connection is
// lost later, this module connects again by itself (see onConnection).
// A page turned away at the limit of pages is told so (the promise rejects
// with error 429) and let in when another page leaves (onConnection).
export function connect(url = new URL(".", import.meta.url).href) {
    base = url;
    return open(url);
}

// handler(state): "disconnected" when the connection is lost (the page was
// hidden, the bridge stopped); "waiting" when the bridge turned the page away
// because as many pages as it may serve are open (this module keeps trying);
// "connected" when a new one stands. Objects made before are gone: their
// calls reject with error 91.
export function onConnection(handler) {
    connectionListeners.add(handler);
    return () => connectionListeners.delete(handler);
}

const kCssDpi = 96;
const kMostDpi = 2978;  // TESSERA_SCREEN_DPI's range
// The screen's own pixels per inch: CSS's 96 times the device-pixel ratio.
function screenDpi() {
    return Math.min(kMostDpi, Math.max(1, Math.round(kCssDpi * (window.devicePixelRatio || 1))));
}

// The device-pixel ratio changes when the window moves to another display
// (or the page is zoomed): each control then draws its page again at the
// screen's new pixels per inch. A resolution query matches one ratio only,
// so a new one is made after each change. Some changes come as a resize
// alone (Chromium's emulated displays), so a resize looks as well.
let ratioQuery = null;
let followingRatio = false;
function followRatio() {
    if (ratioQuery === null || !ratioQuery.matches) {
        if (ratioQuery !== null) ratioQuery.removeEventListener("change", followRatio);
        ratioQuery = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
        ratioQuery.addEventListener("change", followRatio);
    }
    const dpi = screenDpi();
    for (const state of objects.values()) {
        if (state.dpi === dpi) continue;
        state.dpi = dpi;
        // A page that fails to draw fails again on the page's next call,
        // which reports it; the picture meanwhile is white at the new size.
        request({ op: "dpi", object: state.id, dpi }).catch(() => {});
    }
}
function watchRatio() {
    if (followingRatio || typeof window.matchMedia !== "function") return;
    followingRatio = true;
    window.addEventListener("resize", followRatio);
    followRatio();
}

// Creates an object on the bridge: only "Tessera.TesseraCtrl" is allowed.
export async function create(progId) {
    const dpi = screenDpi();
    const { object } = await request({ op: "create", progId, dpi });
    watchRatio();
    const made = generation;
    const state = {
        id: object, dpi, pictureDpi: dpi, canvas: document.createElement("canvas"), shown: false, painting: Promise.resolve(),
        screenListeners: new Set(), pdfUrl: null, lastFailure: null, proxy: null,
    };
    const mine = (message) => made === generation ? exchange(message) : Promise.reject(notConnected());
    // Each call tells what failed in it: its error, or the failure a print
    // or PDF run caught though the call ended well.
    const call = (message) => mine(message).then((reply) => {
        state.lastFailure = reply.failure ? errorOf(reply.failure) : null;
        return reply.result;
    }, (error) => {
        state.lastFailure = error;
        throw error;
    });
    state.proxy = new Proxy({}, {
        get(target, name) {
            if (typeof name !== "string" || name === "then") return undefined;
            if (name === "callById") return (dispid, ...args) => call({ op: "call", object, dispid, args });
            if (name === "release") {
                return () => {
                    if (made === generation) objects.delete(object);
                    return mine({ op: "release", object }).then((reply) => reply.result);
                };
            }
            if (name === "pdfUrl") return state.pdfUrl;
            if (name === "lastFailure") return state.lastFailure;
            if (name === "objectId") return object;
            return (...args) => call({ op: "call", object, name, args });
        },
    });
    objects.set(object, state);
    return state.proxy;
}

// Keeps an <img> or <canvas> showing the control's screen page. A <canvas>
// takes each picture as it is; an <img> gets it as a PNG made in the page.
export function showScreen(ctrl, element) {
    const state = objects.get(ctrl.objectId);
    if (!state || state.proxy !== ctrl) throw notConnected();
    let shown = Promise.resolve();
    const counted = () => {
        element.dataset.tesseraFrames = String(Number(element.dataset.tesseraFrames || 0) + 1);
    };
    const draw = (canvas) => {
        // The report's size in CSS pixels, whatever the picture's pixels per
        // inch; the height follows the picture's shape.
        element.style.width = `${Math.round((canvas.width * kCssDpi) / state.pictureDpi)}px`;
        if (element instanceof HTMLCanvasElement) {
            if (element.width !== canvas.width || element.height !== canvas.height) {
                element.width = canvas.width;
                element.height = canvas.height;
            }
            element.getContext("2d").drawImage(canvas, 0, 0);
            counted();
            return;
        }
        const png = new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
        shown = shown.then(async () => {
            const blob = await png;
            if (!blob) return;
            const old = element.src;
            element.src = URL.createObjectURL(blob);
            if (old.startsWith("blob:")) URL.revokeObjectURL(old);
            counted();
        });
    };
    state.screenListeners.add(draw);
    if (state.shown) draw(state.canvas);
    return () => state.screenListeners.delete(draw);
}

// The PDF the last MakePDF made, fetched from the bridge as a Blob.
export async function fetchPdf(ctrl) {
    const url = ctrl.pdfUrl;
    if (!url) throw new TesseraError(53, "File not found: this control has made no PDF yet");
    let response;
    try {
        response = await fetch(url);
    } catch (e) {
        throw new TesseraError(53, `File not found: the bridge at ${base} did not answer for this PDF (${e instanceof Error ? e.message : e})`);
    }
    if (!response.ok) {
        throw new TesseraError(53, "File not found: the bridge keeps this PDF no longer (newer PDFs took its place, or the page connected again)");
    }
    return response.blob();
}

// Replace the host's dialogs: messageBox(text, title) may return a promise;
// printDialog(printers, defaultPrinter) resolves to {printer, copies} or null;
// progress({value, min, max, text}); pdf(ctrl, url) when a PDF is ready.
export function onMessageBox(handler) { handlers.messageBox = handler; }
export function onPrintDialog(handler) { handlers.printDialog = handler; }
export function onProgress(handler) { handlers.progress = handler; }
export function onPdf(handler) { handlers.pdf = handler; }

// The default print dialog: the queues, the default marked, copies.
export function defaultPrintDialog(printers, defaultPrinter) {
    return new Promise((resolve) => {
        const dialog = document.createElement("dialog");
        dialog.className = "tessera-print-dialog";
        const options = printers.map((name) =>
            `<option value="${escapeHtml(name)}"${name === defaultPrinter ? " selected" : ""}>${escapeHtml(name)}${name === defaultPrinter ? " (default)" : ""}</option>`).join("");
        dialog.innerHTML = `<form method="dialog"><p>Print</p>
            <label>Printer <select name="printer">${options}</select></label>
            <label>Copies <input name="copies" type="number" min="1" max="9999" value="1"></label>
            <button value="print">Print</button> <button value="cancel">Cancel</button></form>`;
        document.body.appendChild(dialog);
        dialog.addEventListener("close", () => {
            const form = dialog.querySelector("form");
            const choice = dialog.returnValue === "print" && printers.length > 0
                ? { printer: form.printer.value, copies: Number(form.copies.value) || 1 } : null;
            dialog.remove();
            resolve(choice);
        });
        dialog.showModal();
    });
}

let progressBar = null;
function endProgress() {
    if (progressBar) { progressBar.remove(); progressBar = null; }
}
// The default progress bar: a <progress> fixed at the top of the page while a PDF is made.
export function defaultProgress(report) {
    if (!progressBar) {
        progressBar = document.createElement("progress");
        progressBar.className = "tessera-progress";
        progressBar.style.cssText = "position:fixed;top:0;left:0;width:100%;z-index:1000";
        document.body.appendChild(progressBar);
    }
    progressBar.max = Math.max(1, report.max - report.min);
    progressBar.value = report.value - report.min;
    progressBar.title = report.text;
    if (report.value >= report.max) endProgress();
}

function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}

// The print queues the bridge's machine offers: {printers: [...], default}.
export function printers() { return request({ op: "printers" }); }
