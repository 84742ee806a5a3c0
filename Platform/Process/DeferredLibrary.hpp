#pragma once
// A shared library that only some commands or inputs need is loaded the
// first time one of its functions is called, not at start-up: the program
// defines the function itself, and that definition hands over to the
// library's own. Building needs only the library's header. Each such
// function is one line beside its user, its name and type taken from the
// header's declaration:
//
//   constexpr platform::DeferredLibrary cairo{"libcairo.so.2"};
//   void (cairo_fill)(cairo_t* cr) { ORVANE_DEFERRED(cairo, cairo_fill)(cr); }
//
// (The name in parentheses is never taken for a macro of the same name.)
namespace orvane::platform {

// A library by the name the loader finds it under ("libcairo.so.2").
struct DeferredLibrary {
  const char* soname;
};

// The library `soname`'s own function `name`, loading the library on first
// use. A missing library or function is a broken installation: throws
// std::runtime_error ("cannot load NAME from SONAME: REASON"), and the next
// call tries again.
void* deferredFunction(const char* soname, const char* name);

// The library's own definition of the function the program defines as
// `Function`, of its type; looked up on the first call and kept once found.
template <auto Function>
decltype(Function) deferred(const DeferredLibrary& library, const char* name) {
  static const auto real = reinterpret_cast<decltype(Function)>(deferredFunction(library.soname, name));
  return real;
}

}  // namespace orvane::platform

// deferred() for the function `function` of `library`, the name looked up
// being the function's own.
#define ORVANE_DEFERRED(library, function) ::orvane::platform::deferred<&::function>(library, #function)
