/*
 * Loads a library and finds one function in it, turning a failure of either step into an
 * exception.
 */
#include "Platform/Process/DeferredLibrary.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace orvane::platform {

void* deferredFunction(const char* soname, const char* name) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
  void* function = handle ? ::dlsym(handle, name) : nullptr;
  if (function == nullptr) {
    const char* reason = ::dlerror();
    throw std::runtime_error(std::string("cannot load ") + name + " from " + soname + ": " +
                             (reason ? reason : "not found"));
  }
  // The handle is not closed, so the pointer stays valid after this returns.
  return function;
}

}  // namespace orvane::platform
