// A library that tells when it is loaded: its constructor creates the file named by
// QUORVEX_TEST_MARKER. The tests point LD_PRELOAD and LD_LIBRARY_PATH at it to see whether a
// program let the environment load code into it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void MarkLoaded() {
  const char* marker = std::getenv("QUORVEX_TEST_MARKER");
  if (marker == nullptr) return;
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace
