#pragma once

#include <string>

namespace tavrel {

// Makes ready, before the toolkit starts, the one thread it paints with, and tells whether a
// thread can be started at all. Qt hands large fills and image conversions to its global
// thread pool and waits for them; a pool thread that cannot start (a limit on the user's
// processes: RLIMIT_NPROC from limits.conf, systemd's TasksMax=) leaves the painter waiting for
// ever, deaf to every stop. So the pool gets its thread now, kept for the whole run, and is
// never to start another: later work waits for that one instead. Returns why no thread could
// be started ("Resource temporarily unavailable"), or empty when the thread is ready.
std::string ReserveToolkitThread();

}  // namespace tavrel
