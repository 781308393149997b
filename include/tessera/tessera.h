/* tessera.h: Tessera reports from C and C++ programs.
 *
 * A report is the text a web server lays out, one drawing command per line.
 * Open it once (from text, a file or a URL), then ask for its page count, a
 * page as PNG, the whole report as PDF, a print job, or the checker's
 * findings. Link with `pkg-config --cflags --libs tessera-report`.
 *
 * Conventions
 *   Functions that can fail return 0 on success and -1 on failure; then, when
 *   err is not NULL, *err is set to an error the caller frees with
 *   tessera_error_free. Everything else the library hands out is freed with
 *   the matching _free/_close function or tessera_free.
 *
 *   The library shows nothing and asks nobody: what the page control would
 *   show in a message box becomes the call's error, a print goes to the
 *   queue the call names, and there is no viewer and no progress display.
 *   It never ends the process and changes no process-wide setting (signal
 *   handlers, the environment, the allocator). It needs no writable home
 *   folder: without one it keeps its class registry in its private
 *   temporary folder.
 *
 * Threads
 *   Every function may be called from any thread, and from several threads
 *   at once, on the same or different documents: calls are serialised inside
 *   the library (the page control keeps process-wide drawing state), so one
 *   process makes one document at a time. For parallel work use several
 *   processes; to bound a slow report, give each its own process and a time
 *   limit.
 *
 *   tessera_close may race calls on the same document from other threads:
 *   each call either ends with its result before the document is closed,
 *   or fails with error 5 "the document is closed" (tessera_page_count
 *   gives -1). The close frees the handle, so a handle the caller has seen
 *   closed must not be used again: a document opened later may be given
 *   the same address.
 *
 * Writer callbacks
 *   Output reaches the caller through a tessera_write_fn. While it runs, the
 *   call that called it is half way through its document: a writer that
 *   calls the library again (on any document) gets error 5 ("a writer
 *   callback called the library"; tessera_page_count gives -1), except
 *   tessera_close, which is held until the running call returns, and the
 *   functions that touch no document (tessera_free, tessera_error_free,
 *   tessera_options_*, tessera_version, tessera_write_memory). A writer
 *   answers 0 to go on; any other answer stops the call, which then fails
 *   with error 75 "Path/File access error: the writer stopped the call".
 *
 * Error numbers
 *   A failed call's number is one of these (the text says more):
 *     5    an invalid argument or setting, a bad page list, a closed
 *          document, a call from a writer callback
 *     6    overflow: a number in a report line out of its range
 *     7    out of memory, or a limit of the settings reached
 *     9    no such page
 *     13   type mismatch: a report line's field is not a number
 *     48   a system library (libcurl, libcups) could not be loaded
 *     51   internal error
 *     52, 53, 75, 76
 *          bad file name, file not found (also HTTP 404 and 410), path or
 *          file access error (also other HTTP errors, the writer's stop),
 *          path not found (base_dir)
 *     70   permission denied
 *     321  an attached PDF that cannot be read or merged
 *     429, 438
 *          the page control could not be created (its class registry)
 *     481  a picture that cannot be read
 *     482  printer error
 *   and, for a report or attachment fetched over the network, the
 *   internet layer's numbers as scripting hosts see them, 0x80070000 plus
 *   the code (negative as an int):
 *     -2147012894 (12002) timed out
 *     -2147012892 (12004) internal error of the download
 *     -2147012891 (12005) the URL is invalid
 *     -2147012890 (12006) the URL scheme is not supported
 *     -2147012889 (12007) the server name could not be resolved
 *     -2147012887 (12009) an option is invalid
 *     -2147012867 (12029) a connection with the server could not be made
 *     -2147012866 (12030) the connection was terminated
 *     -2147012744 (12152) the server's answer is invalid
 *     -2147012740 (12156) the redirection failed
 *     -2147012739 (12157) the secure connection could not be verified
 */
#ifndef TESSERA_TESSERA_H
#define TESSERA_TESSERA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessera_doc tessera_doc;
typedef struct tessera_options tessera_options;

/* A failed call. number and text are the automation error (13 "Type
 * mismatch", 53 "File not found", 5 for a bad setting, ...). line is the
 * report line that failed, from 1, or 0 when no single line did; word is
 * that line's command word ("" when none); field is the failing field of
 * the line, from 1 (the command word is field 0), or -1 when not known.
 * explanation is the failure in the words the tessera command gives for the
 * same report: "invoice.txt:3: Text: field 2 (x) \"one\" is not a number
 * ... [Error 13: Type mismatch]" (the report named as the call named it, a
 * text as "(text)"), or "Error N: text" when no line failed. It was added
 * last, so that programs built against an earlier header still read the
 * fields before it. */
typedef struct tessera_error {
    int number;
    const char *text;
    int line;
    const char *word;
    int field;
    const char *explanation;
} tessera_error;

/* One finding of the checker: a line (from 1) that would fail (is_error) or
 * silently do nothing (a warning). */
typedef struct tessera_finding {
    int line;
    int is_error;
    const char *text;
} tessera_finding;

/* Receives output piece by piece; a nonzero answer stops the call, which
 * then fails with error 75 (see "Writer callbacks" above). */
typedef int (*tessera_write_fn)(void *user, const void *data, size_t size);

/* Output gathered in memory by tessera_write_memory. */
typedef struct tessera_memory {
    void *data;
    size_t size;
    size_t capacity;
} tessera_memory;

/* A ready-made writer gathering the output in memory: user points to a
 * tessera_memory that starts zeroed; after the call, data holds size bytes.
 * Free data with tessera_free whatever the call returned. When memory runs
 * out it stops the call, which then fails with error 7. */
int tessera_write_memory(void *user, const void *data, size_t size);

/* What a PDF holds beyond the report itself; any field may be NULL.
 * pages: "1-3,7" as the command line takes it (NULL: every page);
 * paper: a TESSERA_PDF_PAPER value (NULL: the document's setting);
 * title: the document title (NULL: the source's name); author. */
typedef struct tessera_pdf_options {
    const char *pages;
    const char *paper;
    const char *title;
    const char *author;
} tessera_pdf_options;

/* Per-document settings: the TESSERA_* names of the settings table
 * ("TESSERA_SCREEN_DPI", "TESSERA_MAX_REPORT_BYTES", ...), with the same
 * ranges and messages. A document opened with options starts from the
 * environment's settings and takes these over them; with NULL options it
 * takes the environment's settings alone. */
tessera_options *tessera_options_new(void);
int tessera_options_set(tessera_options *options, const char *setting, const char *value, tessera_error **err);
void tessera_options_free(tessera_options *options);

/* A report from text of size bytes. base_dir names the folder its local
 * pictures may come from (they must lie inside it); NULL reads no local
 * file; one that is not an existing folder fails with 76. */
int tessera_open_text(const char *text, size_t size, const char *base_dir, const tessera_options *options,
                      tessera_doc **doc, tessera_error **err);
/* A report file; its folder is the base for local pictures. A missing file
 * fails with 53 "File not found: PATH". */
int tessera_open_file(const char *path, const tessera_options *options, tessera_doc **doc, tessera_error **err);
/* A report from an http(s) URL; it never reads local files. A server that
 * answers 400 or more fails (53 for 404 and 410, else 75). */
int tessera_open_url(const char *url, const tessera_options *options, tessera_doc **doc, tessera_error **err);
void tessera_close(tessera_doc *doc);

/* The number of pages, or -1 for a NULL or closed document or a call from
 * a writer callback. */
int tessera_page_count(tessera_doc *doc);

/* Page page (from 1) as the screen shows it, as PNG at dpi pixels per inch
 * (0: the document's TESSERA_SCREEN_DPI). */
int tessera_render_png(tessera_doc *doc, int page, int dpi, tessera_write_fn out, void *user, tessera_error **err);

/* The report as one PDF, attachments merged in. Nothing is written to out
 * unless the whole PDF was made: a line that fails, or an attachment that
 * had to be skipped, fails the call. options may be NULL. */
int tessera_pdf(tessera_doc *doc, const tessera_pdf_options *options, tessera_write_fn out, void *user,
                tessera_error **err);

/* Prints every page on queue (NULL: the default queue), copies times, with
 * CUPS job options ("media=A4", ...; a NULL-terminated list, or NULL). On
 * success *job_id is "QUEUE-NUMBER", freed with tessera_free. With no
 * queue named and no default one it fails with 482 and the reason ("cannot
 * reach the print scheduler at HOST:PORT", or that there is no default
 * printer). */
int tessera_print(tessera_doc *doc, const char *queue, int copies, const char *const *options, char **job_id,
                  tessera_error **err);

/* The checker's findings, drawing nothing: *findings is an array of *count
 * entries freed with tessera_free (one block). Success means the check ran;
 * errors among the findings are marked is_error. */
int tessera_check(tessera_doc *doc, tessera_finding **findings, size_t *count, tessera_error **err);

void tessera_error_free(tessera_error *err);
void tessera_free(void *p);

/* The library's version, "0.1". */
const char *tessera_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_TESSERA_H */
