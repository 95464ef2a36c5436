#include "app/quit_signals.h"

namespace brenvik {

// A Windows program with a window is told to end by a message to that window, which closes
// it as Quit does.
QuitSignals::QuitSignals(QObject*, std::function<void()>) {}

QuitSignals::~QuitSignals() = default;

void QuitSignals::end_as_signalled() const {}

} // namespace brenvik
