/* The C interface from C: a report opened from text, counted, drawn as PNG,
 * made into a PDF, checked, and a failing line reported with its number,
 * text, line and word. Exits 0 when every step gives what it should. */
#include <stdio.h>
#include <string.h>

#include <tessera/tessera.h>

static int failures = 0;

#define EXPECT(condition)                                                   \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

struct buffer {
    unsigned char head[8];
    size_t size;
};

static int collect(void *user, const void *data, size_t size) {
    struct buffer *b = (struct buffer *)user;
    size_t i;
    for (i = 0; i < size && b->size + i < sizeof b->head; ++i) b->head[b->size + i] = ((const unsigned char *)data)[i];
    b->size += size;
    return 0;
}

static const char report[] =
    "Font^Arial^1^16\r\nColor^0^0^0\r\nText^From C^1^1\r\nPageBreak\r\nText^Second page^1^1\r\n";

int main(void) {
    tessera_doc *doc = NULL;
    tessera_error *err = NULL;
    struct buffer png = {{0}, 0}, pdf = {{0}, 0};
    tessera_finding *findings = NULL;
    size_t count = 99;
    tessera_options *options;

    EXPECT(tessera_open_text(report, sizeof report - 1, NULL, NULL, &doc, &err) == 0 && err == NULL);
    if (doc == NULL) return 1;
    EXPECT(tessera_page_count(doc) == 2);
    EXPECT(tessera_render_png(doc, 2, 0, collect, &png, &err) == 0);
    EXPECT(png.size > 100 && memcmp(png.head, "\x89PNG\r\n\x1a\n", 8) == 0);
    EXPECT(tessera_pdf(doc, NULL, collect, &pdf, &err) == 0);
    EXPECT(pdf.size > 100 && memcmp(pdf.head, "%PDF-", 5) == 0);
    EXPECT(tessera_check(doc, &findings, &count, &err) == 0 && count == 0);
    tessera_free(findings);
    tessera_close(doc);

    /* A text of a bad number fails with its line and word. */
    doc = NULL;
    EXPECT(tessera_open_text("Text^x^1^1\r\nText^y^one^1\r\n", 25, NULL, NULL, &doc, &err) == 0);
    png.size = 0;
    EXPECT(tessera_render_png(doc, 1, 0, collect, &png, &err) == -1);
    EXPECT(err != NULL && err->number == 13 && err->line == 2 && strcmp(err->word, "Text") == 0 &&
           strcmp(err->text, "Type mismatch") == 0);
    /* Explained as the command line explains it, the report named "(text)". */
    EXPECT(err != NULL && strstr(err->explanation, "(text):2: Text: field 2 (x) ") == err->explanation &&
           strstr(err->explanation, "[Error 13: Type mismatch]") != NULL);
    EXPECT(png.size == 0);
    tessera_error_free(err);
    err = NULL;
    tessera_close(doc);

    /* A bad setting is refused where it is set, in the settings' own words. */
    options = tessera_options_new();
    EXPECT(tessera_options_set(options, "TESSERA_SCREEN_DPI", "0", &err) == -1);
    EXPECT(err != NULL && err->number == 5 &&
           strcmp(err->text, "TESSERA_SCREEN_DPI: \"0\" is out of range, expected 1 to 2978") == 0 &&
           strcmp(err->explanation, "Error 5: TESSERA_SCREEN_DPI: \"0\" is out of range, expected 1 to 2978") == 0);
    tessera_error_free(err);
    tessera_options_free(options);

    if (failures == 0) printf("c interface: all passed\n");
    return failures == 0 ? 0 : 1;
}
