#pragma once
// A figure and its baseline measured in turn: within each repetition every run goes once, and
// which goes first rotates from one call to the next, so that all of them see the same machine
// whose speed drifts between benchmark rows. Each run times what it measures itself (set-up and
// teardown stay outside its clock).
//
//   unsigned turn = 0;
//   for (auto _ : state) inTurn(turn, runOurs, runBaseline);
//   state.counters["ratio"] = quotient(ours, base);

#include <array>
#include <cstddef>
#include <functional>

namespace {

template <class... Runs>
void inTurn(unsigned &turn, Runs &...runs) {
  std::array<std::function<void()>, sizeof...(Runs)> const order{std::function<void()>(std::ref(runs))...};
  std::size_t const first = turn++ % order.size();
  for (std::size_t i = 0; i < order.size(); ++i) order[(first + i) % order.size()]();
}

// ours / base; 0 without a baseline time.
inline double quotient(double ours, double base) { return base > 0 ? ours / base : 0; }

}  // namespace
