#pragma once

#include <type_traits>
#include <utility>
#include <vector>

namespace vgc {

// Keeps `value` until the process ends without ever destroying it. Freeing a million games one
// by one at quit takes seconds; the system takes the whole memory back at once. The objects stay
// reachable, so leak checkers do not count them.
template<class T>
void AbandonAtExit(T &&value)
{
    static auto *kept = new std::vector<void *>;
    kept->push_back(new std::decay_t<T>(std::forward<T>(value)));
}

} // namespace vgc
