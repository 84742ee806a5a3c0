#pragma once
// A shared library that only some commands or inputs need is loaded the
// first time one of its functions is called, not at start-up: the function
// is defined in the program and hands over to the library's own.
namespace orvane::platform {

// The library `soname`'s own function `name`, loading the library on first
// use. A missing library or function is a broken installation: throws
// std::runtime_error ("cannot load NAME from SONAME: REASON"), and the next
// call tries again.
void* deferredFunction(const char* soname, const char* name);

}  // namespace orvane::platform
