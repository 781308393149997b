// Leak checking in sanitizer builds: fontconfig's configuration parser keeps
// some of its blocks where the leak checker cannot see them, once per
// process. That memory is the library's, lives as long as the process, and
// is not ours to free, so the checker is told to pass over it.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
