// Types of tessera.js, the module a page loads from the bridge
// (`import * as tessera from "http://127.0.0.1:8741/tessera.js"`).
// docs/bridge-protocol.md describes the messages underneath.

/** The protocol version this module speaks; the bridge's greeting names its own. */
export const PROTOCOL: number;

/** The bridge's account of a failure at a report line. */
export interface FailureDetail {
    line?: number | null;
    word?: string | null;
    field?: number | null;
    /** The same words every Tessera host uses for this failure. */
    explanation?: string;
}

/** A failed call: the automation error's number and description; the
 * message is the explanation when the bridge gives one. */
export class TesseraError extends Error {
    constructor(number: number, description: string, detail?: FailureDetail);
    readonly number: number;
    readonly description: string;
    /** The report line (from 1) a drawing failure happened on; null when the bridge names none. */
    readonly line: number | null;
    /** That line's command word; null without a line. */
    readonly word: string | null;
    /** The field of that line that failed, counted from 1; null when no one field is to blame. */
    readonly field: number | null;
}

/** The page control "Tessera.TesseraCtrl": every method is async. */
export interface TesseraCtrl {
    NextPage(): Promise<null>;
    PrevPage(): Promise<null>;
    GetURLData(url: string): Promise<null>;
    GetHasAdobeAcrobat(): Promise<number>;
    GetPDFMain(): Promise<string>;
    MakePDF(): Promise<null>;
    SetMaxValue(val: number): Promise<null>;
    SetMinValue(val: number): Promise<null>;
    SetCurrentValue(val: number): Promise<null>;
    MergePDFs(dest: string, src: string): Promise<null>;
    GetControlVersion(): Promise<number>;
    PrintPages(): Promise<null>;
    DrawPage(pageNumber: number): Promise<null>;
    SetNumberOfCommands(num: number): Promise<null>;
    AddPrintCommand(command: string, num: number): Promise<null>;
    ReIndexLines(): Promise<null>;
    SetHttpUserAgent(httpUserAgent: string): Promise<null>;
    SetIsFission(isFission: number): Promise<null>;
    SetDebug(mDebug: number): Promise<null>;
    GetCompletedPrinting(): Promise<number>;
    /** The HTTP status of the report's download; 0 when it came from no URL. */
    GetHttpStatus(): Promise<number>;
    /** Calls a method by its dispatch identifier. */
    callById(dispid: number, ...args: Array<string | number | boolean | null>): Promise<unknown>;
    /** Frees the object on the bridge. */
    release(): Promise<null>;
    /** The link to the last PDF this control made, or null. */
    readonly pdfUrl: string | null;
    /** What failed in the last call: the error it rejected with, or the
     * failure a print or PDF run caught though its call resolved (PrintPages
     * and MakePDF catch their own); null when it went well. */
    readonly lastFailure: TesseraError | null;
    /** The object's number on its connection. */
    readonly objectId: number;
}

export interface Hello {
    event: "hello";
    protocol: number;
    pid: number;
}

export interface PrinterList {
    printers: string[];
    /** The default queue's name; "" when there is none. */
    default: string;
}

export interface PrintChoice {
    printer: string;
    copies?: number;
}

export interface ProgressReport {
    value: number;
    min: number;
    max: number;
    text: string;
}

/** "waiting": the bridge turned the page away, as many pages as it may
 * serve being open; tessera.js keeps trying and says "connected" once in. */
export type ConnectionState = "connected" | "disconnected" | "waiting";

/** Connects to the bridge (default: where this module came from); resolves on its greeting. */
export function connect(url?: string): Promise<Hello>;
/** Called with "disconnected" when the connection is lost, "waiting" while the bridge serves as many pages as it may, and "connected" when a new one stands; returns a function that stops it. */
export function onConnection(handler: (state: ConnectionState) => void): () => boolean;
export function create(progId: "Tessera.TesseraCtrl" | string): Promise<TesseraCtrl>;
/** Keeps an <img> or <canvas> showing the control's screen page; returns a function that stops it. */
export function showScreen(ctrl: TesseraCtrl, element: HTMLImageElement | HTMLCanvasElement): () => boolean;
/** The PDF the control made last, as a Blob. */
export function fetchPdf(ctrl: TesseraCtrl): Promise<Blob>;
export function printers(): Promise<PrinterList>;
export function onMessageBox(handler: (text: string, title: string) => Promise<unknown> | void): void;
export function onPrintDialog(
    handler: (printers: string[], defaultPrinter: string) => Promise<PrintChoice | null> | PrintChoice | null,
): void;
export function onProgress(handler: (report: ProgressReport) => void): void;
export function onPdf(handler: (ctrl: TesseraCtrl, url: string) => void): void;
export function defaultPrintDialog(printers: string[], defaultPrinter: string): Promise<PrintChoice | null>;
export function defaultProgress(report: ProgressReport): void;
