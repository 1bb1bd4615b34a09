// SIGTERM and SIGINT as a Qt signal on the event loop, so that a request to end the program
// (logout, `kill`, Ctrl+C in a terminal) closes the window and the program ends through its
// normal path, with status 0, instead of being ended by the signal's default action.
#pragma once

#include <QObject>
#include <memory>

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

  // The system's side: how a request reaches the notifier (termination_signals.cpp).
  struct TSystemSide;
  std::unique_ptr<TSystemSide> system_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvex::app
