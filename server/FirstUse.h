#pragma once

namespace ssio {

// Runs the module's first-use initialisation exactly once per process; a
// thread that arrives while another runs it waits until it is complete.
void EnsureFirstUseDone();

}  // namespace ssio
