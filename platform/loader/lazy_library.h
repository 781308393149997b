#pragma once
// System libraries opened at their first use instead of at the program's
// start. libcurl and libcups, with what they load in turn, are a third of
// the libraries a run would map (some 14 ms of every start), and only
// downloads and printing need them.

namespace loader {

// The library's handle, opened once with its symbols bound now; the
// functions it is asked for resolved from it. A library or a function that
// is not there fails with error 48 ("Error in loading DLL"), naming it and
// the loader's reason.
void* Open(const char* soname);
void* Function(void* library, const char* soname, const char* name);

template <class F>
void Bind(void* library, const char* soname, F*& function, const char* name) {
    function = reinterpret_cast<F*>(Function(library, soname, name));
}

}  // namespace loader
