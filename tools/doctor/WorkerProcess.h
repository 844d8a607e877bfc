#pragma once
// A command that asks network shares runs in a worker process, a second run
// of this doctor with the same command line. A call blocked on a share that
// stopped answering blocks only its own thread, and the doctor's bounds let
// it go on, but the process cannot end while that call is blocked (Wine's
// exit waits for it; the kernel holds the thread until the share answers).
// So the worker reports its exit code on a pipe, closes its standard
// streams, and the first process ends with that code at once, leaving the
// worker to end whenever the share lets it.
namespace ssio::doctor {

// True in a worker; asked once at start (its mark is not passed on).
bool IsWorker();

// The command run again in a worker; its reported exit code, or -1 when it
// could not start.
int RunInWorker();

// In a worker: the code reported, the standard streams closed.
void ReportToStarter(int code);

}  // namespace ssio::doctor
