#pragma once
// Counts heap allocations made on the calling thread while counting is on
// and no excluded section (a session call) is running.
namespace allocation_counter {

void start();      // resets the count and turns counting on for this thread
long stop();       // turns it off and returns the count
void exclude(bool on);  // brackets a section whose allocations are not counted

}  // namespace allocation_counter
