// Calls an SDK event callback only when the game has set it, as the networks' SDKs do.
#pragma once

#include <utility>

namespace tb::ads {

template <class F, class... A>
void CallIfSet(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

}  // namespace tb::ads
