// A parental gate's question answered as a grown-up reads it: "What is A times B?" or
// "What is A plus B?", the numbers in words (services/audience/parental_gate.h).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "services/audience/parental_gate.h"

namespace tb::testing {

// The number the words say (the inverse of NumberWords); -1, and a failure, for others.
inline int NumberFromWords(const std::string& words) {
  for (int n = 0; n < 100; ++n)
    if (audience::NumberWords(n) == words) return n;
  ADD_FAILURE() << "not a number: " << words;
  return -1;
}

inline int SolveGate(const std::string& question) {
  std::istringstream in(question);
  std::string what, is, a, op, b;
  in >> what >> is >> a >> op >> b;
  if (!b.empty() && b.back() == '?') b.pop_back();
  return op == "times" ? NumberFromWords(a) * NumberFromWords(b)
                       : NumberFromWords(a) + NumberFromWords(b);
}

}  // namespace tb::testing
