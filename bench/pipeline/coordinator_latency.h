#pragma once
// The coordinator's post-to-action time: presses on a manual clock moved past
// the debounce, one in flight at a time, to an action that returns at once.
namespace murmel::bench {

// Prints p50, p99 and max and the goal (p99 under 2 ms); 0 on success.
int coordinator_latency(int presses);

}  // namespace murmel::bench
