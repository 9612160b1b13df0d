#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvo {

namespace {

// The one piece of process-wide state: signal handlers can reach nothing else, and the
// terminal and the handlers belong to the process anyway.
struct TtyState {
  int inFd = -1, outFd = -1;
  int wakeRead = -1, wakeWrite = -1;
  termios saved{}, raw{};
  std::atomic<int> open{0};     // a session holds the terminal
  std::atomic<int> applied{0};  // raw mode and the alternate screen are in force
  std::atomic<int> hooked{0};   // the session has an ending hook (work to keep)
  std::atomic<PreparedFile*> kept{nullptr};  // what a crash keeps
};
TtyState g_tty;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
// A request to end (hang-up, SIGTERM, SIGINT, SIGQUIT) that the program's next wait carries
// out: the signal's number, or 0.
volatile std::sig_atomic_t g_endRequest = 0;
static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");
static_assert(std::atomic<PreparedFile*>::is_always_lock_free, "used from signal handlers");

// Signals that end the program at once: its faults, and those whose default is to end a
// process that nothing here expects. The terminal is restored first, then the work prepared
// for a crash is kept, then the signal takes its course.
constexpr int kEndingSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP,
                                  SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU, SIGXFSZ,
                                  SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
                                  SIGPWR,
#endif
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};
// Of those, the ones a parent may ignore on purpose (SIGPIPE, SIGXFSZ, ...): ignored they
// stay. Faults are always caught: they cannot be ignored anyway.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Signals that ask the program to end: it keeps the user's work first (see SetEndingHook).
constexpr int kEndRequestSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How long a request to end may wait for the program to reach a wait; then SIGALRM ends it.
constexpr unsigned kEndRequestGraceSeconds = 5;

struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

// Async-signal-safe: write() until done or failed.
void WriteRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

void Wake() {
  if (g_tty.wakeWrite >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_tty.wakeWrite, &c, 1);
  }
}

// Async-signal-safe and idempotent: leave the alternate screen, show the cursor, put the
// terminal's modes back.
void RestoreTty() {
  if (g_tty.applied.exchange(0) == 0) return;
  WriteRaw(g_tty.outFd, Terminal::kLeaveSequence.data(), Terminal::kLeaveSequence.size());
  // At once rather than after draining: a stalled terminal must not keep a dying process.
  ::tcsetattr(g_tty.inFd, TCSANOW, &g_tty.saved);
}

void ApplyTty() {
  g_tty.applied = 1;
  ::tcsetattr(g_tty.inFd, TCSADRAIN, &g_tty.raw);
  WriteRaw(g_tty.outFd, Terminal::kEnterSequence.data(), Terminal::kEnterSequence.size());
}

// Async-signal-safe: writes the work prepared for a crash unless it was written already, then
// says on stderr where it went. Nothing without unsaved work.
void KeepWork() {
  PreparedFile* kept = g_tty.kept.load();
  if (kept == nullptr) return;
  if (kept->Pending()) kept->Write();
  kept->Report(STDERR_FILENO);
}

// A crash may come from running out of stack: the handler runs on a stack of its own.
alignas(16) char g_signalStack[64 * 1024];

void OnEndingSignal(int sig) {
  RestoreTty();
  KeepWork();
  // Die of the same signal, so that the parent sees what happened (and a crash dumps core).
  // The handler was reset on entry, so the signal raised again ends the process, at once or
  // as the handler returns.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Writing the user's work as it is now would need the program's data in a consistent state,
// which a signal arriving in the middle of an edit does not give. So the request is noted
// and the program's next wait carries it out (waiting for a key, the usual case, is woken at
// once). A program that does not reach a wait in time, or a second request, ends at once,
// keeping the copy made at the last key wait as a crash does; but not a second hang-up: a
// closing terminal sends one and the kernel another.
void OnEndRequest(int sig) {
  int saved = errno;
  if (g_endRequest != 0 && sig == SIGHUP) return;
  if (!g_tty.hooked || g_endRequest != 0) {
    OnEndingSignal(sig);
    errno = saved;
    return;
  }
  g_endRequest = sig;
  ::alarm(kEndRequestGraceSeconds);
  Wake();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  g_resized = 1;
  Wake();
  errno = saved;
}

// Raw mode and the alternate screen again, and a full repaint at the program's next wait.
void RetakeTty() {
  ApplyTty();
  g_continued = 1;
  Wake();
}

void OnContinue(int) {
  int saved = errno;
  if (g_tty.open) RetakeTty();
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  RestoreTty();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);  // stops here; SIGCONT takes the terminal again
  // In an orphaned process group the kernel discards the stop and the program runs on: it
  // must not run on in the shell's modes, outside its screen.
  if (g_tty.open && !g_tty.applied) RetakeTty();
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

void Install(int sig, void (*handler)(int), int flags, bool keepIgnored) {
  if (sig <= 0 || sig >= NSIG || g_installed[sig]) return;
  struct sigaction previous{};
  if (sigaction(sig, nullptr, &previous) != 0) return;
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &g_previous[sig]) == 0) g_installed[sig] = true;
}

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = g_signalStack;
  stack.ss_size = sizeof g_signalStack;
  const int onStack = sigaltstack(&stack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (int sig : kFaultSignals) Install(sig, OnEndingSignal, SA_RESETHAND | onStack, false);
  for (int sig : kEndingSignals) Install(sig, OnEndingSignal, SA_RESETHAND | onStack, true);
  // The real-time signals end a process too when nothing handles them.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    Install(sig, OnEndingSignal, SA_RESETHAND | onStack, true);
  for (int sig : kEndRequestSignals) Install(sig, OnEndRequest, SA_RESTART, false);
  Install(SIGWINCH, OnResize, SA_RESTART, false);
  Install(SIGTSTP, OnStop, SA_RESTART, false);
  Install(SIGCONT, OnContinue, SA_RESTART, false);
}

void RemoveHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!g_installed[sig]) continue;
    sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
}

termios RawModeOf(termios t) {
  // No echo, no line editing, no signals from keys (Ctrl-C and Ctrl-Z reach the program as
  // keys, so that no keystroke can end it with the library unsaved), no flow control, no
  // translation of input or output.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                       IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

TerminalOptions TerminalOptionsFromEnvironment(bool forceMono) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  TerminalOptions options;
  options.depth = ColourDepthFor(env("TERM"), env("COLORTERM"));
  options.mono = forceMono || !env("NO_COLOR").empty();
  return options;
}

TerminalSession::TerminalSession(Console& console, Clock& clock, TerminalOptions options)
    : console_(console), clock_(clock), options_(std::move(options)), terminal_(options_.depth) {}

TerminalSession::~TerminalSession() { Close(); }

bool TerminalSession::Open(std::string& error) {
  if (open_) return true;
  if (g_tty.open) {
    error = "the terminal is already in use by another session";
    return false;
  }
  if (!::isatty(options_.inputFd) || !::isatty(options_.outputFd)) {
    error = "TALVO needs a terminal: its input and output must be a terminal";
    return false;
  }
  termios saved{};
  if (::tcgetattr(options_.inputFd, &saved) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  int wake[2];
  if (::pipe(wake) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_tty.inFd = options_.inputFd;
  g_tty.outFd = options_.outputFd;
  g_tty.wakeRead = wake[0];
  g_tty.wakeWrite = wake[1];
  g_tty.saved = saved;
  g_tty.raw = RawModeOf(saved);
  g_resized = 0;
  g_continued = 0;
  g_endRequest = 0;
  static const bool atExitRegistered = [] { return std::atexit(RestoreTty) == 0; }();
  (void)atExitRegistered;
  InstallHandlers();
  g_tty.open = 1;
  ApplyTty();
  open_ = true;
  g_tty.kept.store(kept_);
  ApplyResize();
  terminal_.Invalidate();
  clock_.OnWait = [this] { Present(); };
  return true;
}

void TerminalSession::SetEndingHook(std::function<void()> hook) {
  endingHook_ = std::move(hook);
  g_tty.hooked = endingHook_ ? 1 : 0;
}

void TerminalSession::SetKeptWork(PreparedFile* kept) {
  kept_ = kept;
  g_tty.kept.store(open_ ? kept : nullptr);
}

void TerminalSession::RunEndingHook() {
  if (ending_ || !endingHook_) return;
  ending_ = true;  // once, and never again from a wait inside the hook
  endingHook_();
}

void TerminalSession::CarryOutEndRequest() {
  const int sig = g_endRequest;
  if (sig == 0 || ending_) return;
  RunEndingHook();
  RestoreTty();
  KeepWork();
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action of these signals ends the process
}

void TerminalSession::Close() {
  if (!open_) return;
  clock_.OnWait = nullptr;
  SetEndingHook(nullptr);
  SetKeptWork(nullptr);
  keyWaitHook_ = nullptr;
  idleHook_ = nullptr;
  g_tty.open = 0;
  RestoreTty();
  RemoveHandlers();
  ::close(g_tty.wakeRead);
  ::close(g_tty.wakeWrite);
  g_tty.wakeRead = g_tty.wakeWrite = -1;
  open_ = false;
}

void TerminalSession::ApplyResize() {
  winsize ws{};
  if (::ioctl(options_.outputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    terminal_.Resize(ws.ws_col, ws.ws_row);
    ttySize_ = TtySize{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
  }
}

void TerminalSession::Present() {
  if (!open_) return;
  CarryOutEndRequest();
  if (g_resized) {
    g_resized = 0;
    ApplyResize();
    terminal_.Invalidate();
  }
  if (g_continued) {
    g_continued = 0;
    terminal_.Invalidate();
  }
  bool mono = options_.mono || console_.BiosVideoMode() == kMonochromeVideoMode;
  std::string out = terminal_.Render(console_, mono);
  if (!out.empty()) WriteRaw(options_.outputFd, out.data(), out.size());
}

void TerminalSession::Pump(int timeoutMs) {
  pollfd fds[2] = {{options_.inputFd, POLLIN, 0}, {g_tty.wakeRead, POLLIN, 0}};
  int ready = ::poll(fds, open_ ? 2 : 1, timeoutMs);
  if (ready < 0 && errno != EINTR) ready = 0;
  if (open_) CarryOutEndRequest();
  if (ready > 0 && open_ && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(g_tty.wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    char buf[256];
    ssize_t n = ::read(options_.inputFd, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), NowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of input or a hang-up: no key will ever come.
      RunEndingHook();
      if (options_.onInputLost) options_.onInputLost();
      PreparedFile* kept = kept_;
      Close();
      if (kept != nullptr) {
        if (kept->Pending()) kept->Write();
        kept->Report(STDERR_FILENO);
      }
      std::fputs("TALVO: the terminal's input has ended.\n", stderr);
      std::exit(1);
    }
  }
  decoder_.Poll(NowMs());
}

TerminalCapabilities TerminalSession::QueryCapabilities(int waitMs) {
  TerminalCapabilities caps;
  if (!open_) return caps;
  while (decoder_.PopReply()) {
  }
  WriteRaw(options_.outputFd, kCapabilityQuery.data(), kCapabilityQuery.size());
  const std::int64_t end = NowMs() + waitMs;
  for (;;) {
    while (auto reply = decoder_.PopReply())
      if (caps.Take(*reply)) return caps;
    std::int64_t now = NowMs();
    if (now >= end) return caps;
    std::int64_t wait = end - now;
    // A sequence in progress completes or times out on its own schedule.
    if (auto deadline = decoder_.Deadline()) wait = std::min(wait, std::max<std::int64_t>(*deadline - now, 0));
    Pump(static_cast<int>(wait));
  }
}

// While the terminal is too small for the screen, its notice covers everything: keys typed
// then are held until the screen can be seen again, never acted on unseen.
// A paste comes to be read: kept for a reader that takes pastes, else dropped with its codes.
// True when a code is waiting after that.
bool TerminalKeyboard::SettlePaste() {
  KeyDecoder& decoder = session_.decoder_;
  while (decoder.HasCode() && decoder.PeekCode() == 0 && decoder.PeekCode(1) == scan::Pasted &&
         !OfferPaste(decoder.PopPaste())) {
    decoder.PopCode();
    decoder.PopCode();
  }
  return decoder.HasCode();
}

std::uint8_t TerminalKeyboard::ReadKey() {
  KeyDecoder& decoder = session_.decoder_;
  if (session_.keyWaitHook_) session_.keyWaitHook_();
  for (;;) {
    session_.Present();
    if (SettlePaste() && !session_.terminal_.TooSmall()) return decoder.PopCode();
    int timeout = -1;
    if (auto deadline = decoder.Deadline())
      timeout = static_cast<int>(std::clamp<std::int64_t>(*deadline - session_.NowMs(), 0, 1000));
    // A slice of background work, then only a look for input while more is left.
    if (session_.idleHook_ && !decoder.HasCode() && session_.idleHook_()) timeout = 0;
    session_.Pump(timeout);
  }
}

bool TerminalKeyboard::KeyPressed() {
  session_.Present();
  if (session_.terminal_.TooSmall()) {
    session_.Pump(0);
    return false;
  }
  if (SettlePaste()) return true;
  session_.Pump(0);
  return SettlePaste();
}

bool TerminalKeyboard::WaitForKey(Clock& clock, std::int64_t untilMicros) {
  KeyDecoder& decoder = session_.decoder_;
  for (;;) {
    session_.Present();
    if (decoder.HasCode() && !session_.terminal_.TooSmall()) return true;
    const std::int64_t left = untilMicros - clock.NowMicros();
    if (left <= 0) return false;
    std::int64_t timeout = std::min<std::int64_t>((left + 999) / 1000, 1000);
    if (auto deadline = decoder.Deadline())
      timeout = std::clamp<std::int64_t>(*deadline - session_.NowMs(), 0, timeout);
    session_.Pump(static_cast<int>(timeout));
  }
}

}  // namespace talvo
