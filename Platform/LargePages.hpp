#pragma once
// Large buffers that are filled once from start to end (a parser's arena, a
// page being written) fault in one small page at a time, and on a virtual
// machine each fault costs more than writing the page. Advised, the kernel
// backs them with large pages where it can: one fault per 2 MiB. The advice
// covers the whole large pages inside the range; smaller ranges, and systems
// that keep large pages off, are left as they are. Nothing else changes:
// the memory stays the caller's.
#include <cstddef>

namespace orvane::platform::memory {

void preferLargePages(void* begin, std::size_t bytes);

// For a fresh mapping that will be filled whole: large pages where the
// system gives them to this process, and otherwise every page faulted in at
// once (all of it then counts as resident, used or not).
void prepareForFilling(void* mapping, std::size_t bytes);

}  // namespace orvane::platform::memory
