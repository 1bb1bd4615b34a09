// Console control events through SetConsoleCtrlHandler. The system runs the handler on a thread
// of its own: it sets the flag and cancels a write of the main thread that waits on a full pipe
// (CancelSynchronousIo), and answers TRUE, so the program goes on to its normal end. A second
// event finds the flag set and answers FALSE: the default handler then ends the process at once.
#include <windows.h>

#include <atomic>

#include "platform/termination_requests.h"
#include "platform/windows/unique_handle.h"

namespace quorvex::platform {
namespace {

std::atomic<bool> gRequested{false};
std::atomic<HANDLE> gWritingThread{nullptr};

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;
  }
  if (gRequested.exchange(true)) return FALSE;
  if (const HANDLE thread = gWritingThread.load()) ::CancelSynchronousIo(thread);
  return TRUE;
}

}  // namespace

struct TerminationRequests::Handlers {
  UniqueHandle thread;  // the thread that made the object, whose writes a request cancels
  bool installed = false;
};

TerminationRequests::TerminationRequests() : handlers_(std::make_unique<Handlers>()) {
  HANDLE thread = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread,
                        THREAD_TERMINATE, FALSE, 0)) {
    handlers_->thread = UniqueHandle(thread);
    gWritingThread.store(thread);
  }
  handlers_->installed = ::SetConsoleCtrlHandler(&OnControlEvent, TRUE) != 0;
}

TerminationRequests::~TerminationRequests() {
  if (handlers_->installed) ::SetConsoleCtrlHandler(&OnControlEvent, FALSE);
  gWritingThread.store(nullptr);
}

bool TerminationRequests::Requested() const noexcept {
  return gRequested.load();
}

bool TerminationRequests::Write(std::string_view text) const {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty() && !Requested()) {
    const DWORD chunk = text.size() > 0x10000u ? 0x10000u : static_cast<DWORD>(text.size());
    DWORD written = 0;
    // A cancelled write fails with ERROR_OPERATION_ABORTED, and the flag is set by then.
    if (!::WriteFile(output, text.data(), chunk, &written, nullptr) || written == 0) break;
    text.remove_prefix(written);
  }
  return !Requested();
}

}  // namespace quorvex::platform
