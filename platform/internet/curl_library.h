#pragma once
// libcurl, opened at the first download (see platform/loader): every
// function the downloads call, by its name without "curl_".

#include <curl/curl.h>

namespace internet {

#define TESSERA_CURL_FUNCTIONS(X)                                                                         \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_pause)              \
    X(easy_strerror) X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle)            \
    X(multi_perform) X(multi_poll) X(multi_info_read) X(multi_strerror) X(slist_append) X(slist_free_all)

struct CurlLibrary {
#define TESSERA_CURL_MEMBER(name) decltype(&::curl_##name) name;
    TESSERA_CURL_FUNCTIONS(TESSERA_CURL_MEMBER)
#undef TESSERA_CURL_MEMBER
};

// Loaded at the first call, then the same table; fails with error 48 when
// libcurl cannot be loaded.
const CurlLibrary& Curl();

}  // namespace internet
