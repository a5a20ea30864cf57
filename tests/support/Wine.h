#pragma once

namespace tavrel::test {

// True when this Windows test program runs under Wine rather than on Windows itself: a few
// Windows services (Schannel's own certificate checks) are missing there.
bool runningUnderWine();

}  // namespace tavrel::test
