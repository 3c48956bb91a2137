#pragma once

// Calls into a shared library that is loaded at its first use instead of at
// every start: a shim defines the library's functions under their own
// names, hidden so that the library's own callers keep calling it, and
// each passes the call on to the function looked up once.

#include <dlfcn.h>

namespace ql::LazyLibrary {

inline void* open(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// The function `name` of the library `lib`; null when either is missing.
template <class F>
F* find(void* lib, const char* name) {
    return lib ? reinterpret_cast<F*>(::dlsym(lib, name)) : nullptr;
}

}  // namespace ql::LazyLibrary

#define QL_HIDDEN __attribute__((visibility("hidden")))
// `f`: the library's function `name`, looked up once per call site.
#define QL_REAL(name) static auto* const f = ::ql::LazyLibrary::find<decltype(name)>(library(), #name)
