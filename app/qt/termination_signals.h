// SIGTERM and SIGINT as a Qt signal on the event loop, so that a request to end the program
// (logout, `kill`, Ctrl+C in a terminal) closes the window and the program ends through its
// normal path, with status 0, instead of being ended by the signal's default action.
#pragma once

#include <QObject>
#include <memory>

#include "platform/linux/termination_handlers.h"
#include "platform/linux/unique_fd.h"

class QSocketNotifier;

namespace quorvex::app {

// One object at a time. While it lives, the first SIGTERM or SIGINT is turned into Requested();
// the handler then reverts to the default action, so a second signal ends a program that has not
// reached its event loop in time at once.
class TTerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TTerminationSignals(QObject* parent = nullptr);
  ~TTerminationSignals() override;
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

 signals:
  void Requested();

 private:
  void Drain();

  platform::UniqueFd readEnd_;
  platform::UniqueFd writeEnd_;
  QSocketNotifier* notifier_ = nullptr;
  std::unique_ptr<platform::TerminationHandlers> handlers_;
};

}  // namespace quorvex::app
