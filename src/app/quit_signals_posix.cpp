#include "app/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brenvik {

namespace {

constexpr int QUITTING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number into this pipe; the UI thread reads it.
int signal_pipe[2] = {-1, -1};
std::atomic<int> caught_signal{0};
QSocketNotifier* notifier = nullptr;

void on_signal(int number) {
    const int saved = errno;
    int expected = 0;
    if (caught_signal.compare_exchange_strong(expected, number)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* context, std::function<void()> quit) {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default action: the program still ends, at
        // once, and the running tools' readers read on.
        std::fprintf(stderr, "brenvik: SIGTERM, SIGINT and SIGHUP will not quit cleanly: %s\n",
                     std::strerror(errno));
        return;
    }
    notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
        notifier->setEnabled(false);
        quit();
        // Quit closes the window; a box open at that moment has an event loop of its own.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : QUITTING_SIGNALS) {
        struct sigaction previous {};
        // A signal the launcher set to be ignored (nohup) stays ignored.
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

QuitSignals::~QuitSignals() {
    for (const int number : QUITTING_SIGNALS) {
        struct sigaction previous {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == on_signal) {
            std::signal(number, SIG_DFL);
        }
    }
    delete notifier;
    notifier = nullptr;
    close(signal_pipe[0]);
    close(signal_pipe[1]);
}

void QuitSignals::end_as_signalled() const {
    const int number = caught_signal.load();
    if (number == 0) {
        return;
    }
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

} // namespace brenvik
