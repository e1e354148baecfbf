// Under the leak checker: fontconfig keeps the font configuration that the page renderer
// loads once for the life of the process and never frees it; that is not a leak of ours.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
