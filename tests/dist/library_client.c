/* A client of the C interface as a user writes one: it opens a one-line
 * report, makes its PDF and prints "<pages> <bytes>". Built by the tests
 * against a pkg-config module (the build tree's, the package's). */
#include <stdio.h>
#include <tessera/tessera.h>

static int count(void *user, const void *data, size_t size) {
    (void)data;
    *(size_t *)user += size;
    return 0;
}

int main(void) {
    static const char report[] = "Text^Packaged^1^1\r\n";
    tessera_doc *doc = NULL;
    tessera_error *err = NULL;
    size_t bytes = 0;
    if (tessera_open_text(report, sizeof report - 1, NULL, NULL, &doc, &err) != 0) return 1;
    if (tessera_pdf(doc, NULL, count, &bytes, &err) != 0) return 1;
    printf("%d %zu\n", tessera_page_count(doc), bytes);
    tessera_close(doc);
    return 0;
}
