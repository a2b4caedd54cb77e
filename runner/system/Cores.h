#pragma once

// How many processors this process may run on: those its affinity allows
// (taskset, a container's CPU set), not all the machine has; at least 1.
unsigned UsableCores();
