// The release this binary was built from, for `strings stackshot | grep @(#)`
// and bug reports: the usage text is fixed, so no flag prints it. Windows
// builds also show it in the file's properties (stackshot_windows.rc.in).
#ifndef STACKSHOT_VERSION
#error "STACKSHOT_VERSION must be defined by the build"
#endif

namespace {
#if defined(__GNUC__)
// Nothing reads the text: without this the compiler would drop it.
[[gnu::used]]
#endif
constexpr char versionStamp[] = "@(#)stackshot " STACKSHOT_VERSION;
}  // namespace
