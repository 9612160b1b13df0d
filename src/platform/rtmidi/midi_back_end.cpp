// The MIDI back end, built as a module of its own (libtalvo_midi.so) that the program loads
// when it first lists or opens a port: the ports through RtMidi, on the ALSA sequencer, JACK or
// CoreMIDI. Incoming messages arrive on RtMidi's thread into a locked queue; library errors
// are kept, never printed over the screen.
#include "platform/midi_transport_rtmidi.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <sstream>

#include "platform/midi_bytes.h"
#include "platform/midi_input_queue.h"
#include "platform/rtmidi/outgoing_message.h"
#include "platform/rtmidi/port_names.h"
#ifdef TALVO_OWN_JACK
#include "platform/rtmidi/jack_ports.h"
#endif

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#define TALVO_HAVE_ALSA_LIB 1
#endif
#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define TALVO_HAVE_DLSYM 1
#endif

#ifdef TALVO_HAVE_DLSYM
// A hack, admitted: RtMidi closes a JACK port with jack_port_unregister on a client that is
// still active, and libjack takes the port off the client's own list on the caller's thread
// while the client's notification thread may be walking that list for a latency callback
// (one follows every change of the graph, such as our other client closing a moment before).
// That use after free crashed `talvo sim` now and then when it ended. RtMidi closes a port
// only to close its client right after, so this stand-in, which the dynamic linker binds
// RtMidi's call to, deactivates the client instead: no process or notification callback
// runs on it after that, and jack_client_close, which follows, removes its ports itself.
// (Our own JACK pair, rtmidi/jack_ports.cpp, never unregisters a port: it closes its client.
// RtMidi still lists JACK's ports, and holds JACK pairs in a build without our own.)
extern "C" __attribute__((visibility("default"))) int jack_port_unregister(void* client,
                                                                  void* /*port*/) {
  using Deactivate = int (*)(void*);
  static const auto deactivate =
      reinterpret_cast<Deactivate>(dlsym(RTLD_DEFAULT, "jack_deactivate"));
  return deactivate ? deactivate(client) : -1;
}
#endif

namespace talvo {

class RtMidiPorts final : public MidiTransport {
 public:
  ~RtMidiPorts() override;

  // Opens the output and the input port whose names contain request.name (case does not
  // matter; an exact name wins). On failure returns null and says why in `error`.
  static std::unique_ptr<MidiTransport> Open(const MidiPortRequest& request,
                                             const std::string& clientName, std::string& error);
  // Creates a pair of ports of our own that other programs connect to (talvo sim).
  static std::unique_ptr<MidiTransport> OpenVirtual(const MidiPortRequest& request,
                                                    std::string& error);

  void Send(std::uint8_t byte, std::int64_t micros) override;
  std::optional<std::uint8_t> Receive(std::int64_t micros) override;
  bool WaitForInput(std::int64_t mostMicros) override;
  std::string Describe() const override;
  std::string LastError() const override;
  std::size_t TakeDropped() override { return received_.TakeDropped(); }
  bool Reconnect(bool reopen) override;
  std::string State() const override;
  bool Gone() const override { return gone_ || vanished_.load(); }

  // Called on RtMidi's threads.
  void OnMessage(const std::vector<unsigned char>& message);
  void OnError(const std::string& text);

 private:
  RtMidiPorts() = default;
  // Opens the output and input ports named exactly so, on fresh port objects of api.
  bool OpenExact(int api, const std::string& outName, const std::string& inName,
                 std::string& error);

  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::string description_;
  int api_ = 0;
  std::string clientName_, inName_, outName_;
  bool gone_ = false;         // the ports were missing at the last look
  bool reconnected_ = false;  // and have been opened again since

  // A watcher looks for the pair now and then through the program's own port objects, so that
  // a pair that goes and comes back while the program idles is noticed (its connection is
  // lost). It and the program's thread take turns at the port objects.
  void StartWatcher();
  void Watch();
  // Whether the pair's ports are still listed, asked through our own port objects.
  bool PairPresent();
  std::thread watcher_;
  std::mutex watchMutex_;
  std::condition_variable watchStop_;
  bool stopWatching_ = false;
  std::atomic<bool> vanished_{false};
  std::mutex portsMutex_;  // guards the use of in_ and out_ once the watcher runs

  OutgoingMessage outgoing_;

  MidiInputQueue received_;
  mutable std::mutex mutex_;  // guards lastError_
  std::string lastError_;
};

namespace {

#ifdef TALVO_HAVE_ALSA_LIB
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif


// The libraries below RtMidi talk to stderr on their own (ALSA when there is no sequencer,
// JACK when there is no server); on a full-screen program that would land on the screen.
void SilenceLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
#ifdef TALVO_HAVE_ALSA_LIB
  snd_lib_error_set_handler(&QuietAlsa);
#endif
#ifdef TALVO_HAVE_DLSYM
  // JACK comes in through RtMidi, not through us: reach its hooks where it is loaded.
  using Hook = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto set = reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, name))) set([](const char*) {});
#endif
}

// RtMidi's constructors may print warnings before an error callback can be set: catch them.
// std::cerr is one for the process and the port watcher runs on a thread of its own, so the
// captures take turns: two that overlapped could put back a buffer that no longer exists,
// and the flush of std::cerr at exit would crash.
class CaptureStderr {
 public:
  CaptureStderr() : turn_(Turns()), old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string Text() const { return text_.str(); }

 private:
  static std::recursive_mutex& Turns() {
    static std::recursive_mutex turns;
    return turns;
  }
  std::lock_guard<std::recursive_mutex> turn_;
  std::ostringstream text_;
  std::streambuf* old_;
};

// The distinct non-empty lines of a library's chatter, joined: "a; b".
std::string Trim(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
      lines.push_back(line);
  }
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "; ") + l;
  return out;
}

// The compiled APIs to try, the platform's default (RtMidi's first) first.
std::vector<RtMidi::Api> ApisFor(const std::string& name) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  apis.erase(std::remove(apis.begin(), apis.end(), RtMidi::RTMIDI_DUMMY), apis.end());
  if (name.empty()) return apis;
  std::vector<RtMidi::Api> chosen;
  for (RtMidi::Api api : apis) {
    const std::string n = RtMidi::getApiName(api);  // "alsa", "jack", "core"
    if (n == name || (name == "coremidi" && n == "core")) chosen.push_back(api);
  }
  return chosen;
}

template <class Port>
std::vector<std::string> PortNames(Port& port) {
  std::vector<std::string> names;
  const unsigned n = port.getPortCount();
  for (unsigned i = 0; i < n; ++i) names.push_back(port.getPortName(i));
  return names;
}


void InputCallback(double, std::vector<unsigned char>* message, void* user) {
  if (message) static_cast<RtMidiPorts*>(user)->OnMessage(*message);
}

void ErrorCallback(RtMidiError::Type, const std::string& text, void* user) {
  static_cast<RtMidiPorts*>(user)->OnError(text);
}

}  // namespace

std::vector<MidiPortList> ListPorts() {
  SilenceLibraries();
  std::vector<MidiPortList> lists;
  for (RtMidi::Api api : ApisFor("")) {
    MidiPortList list;
    list.api = RtMidi::getApiName(api);
    try {
      CaptureStderr quiet;
      RtMidiIn in(api, "talvo");
      RtMidiOut out(api, "talvo");
      list.inputs = PortNames(in);
      list.outputs = PortNames(out);
      list.error = Trim(quiet.Text());
    } catch (const RtMidiError& e) {
      list.error = e.getMessage();
    }
    lists.push_back(list);
  }
  return lists;
}

namespace {

// A library's error for people: our words where they are known, else a plain line that
// keeps the library's internals out.
std::string ProblemText(const std::string& api, const std::string& libraryText) {
  const std::string ours = MidiSystemProblem(api, libraryText);
  return ours.empty() ? api + ": the MIDI system could not be used" : ours;
}

}  // namespace

RtMidiPorts::~RtMidiPorts() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(watchMutex_);
      stopWatching_ = true;
    }
    watchStop_.notify_all();
    watcher_.join();
  }
  // The ports go first, while the queue and the error text they deliver into still exist:
  // closing a port ends its library's callbacks. (cancelCallback would not: RtMidi's input
  // thread may test the callback and then call it after it was cleared.)
  in_.reset();
  out_.reset();
}

std::unique_ptr<MidiTransport> RtMidiPorts::Open(const MidiPortRequest& request,
                                                 const std::string& clientName,
                                                 std::string& error) {
  SilenceLibraries();
  std::string tried;
  const std::vector<RtMidi::Api> apis = ApisFor(request.api);
  if (apis.empty()) {
    error = "MIDI system \"" + request.api + "\" is not available in this build";
    return nullptr;
  }
  for (RtMidi::Api api : apis) {
#ifdef TALVO_OWN_JACK
    if (api == RtMidi::UNIX_JACK) {  // one client of our own for the pair
      std::string why;
      if (auto jack = OpenJackPorts(request, clientName, why)) return jack;
      tried += (tried.empty() ? "" : "; ") + why;
      continue;
    }
#endif
    std::unique_ptr<RtMidiPorts> t(new RtMidiPorts);
    try {
      CaptureStderr quiet;
      t->in_ = std::make_unique<RtMidiIn>(api, clientName);
      t->out_ = std::make_unique<RtMidiOut>(api, clientName);
      t->in_->setErrorCallback(&ErrorCallback, t.get());
      t->out_->setErrorCallback(&ErrorCallback, t.get());
      const std::vector<std::string> ins = PortNames(*t->in_);
      const std::vector<std::string> outs = PortNames(*t->out_);
      const int i = FindPort(ins, request.inputName.empty() ? request.name : request.inputName);
      const int o = FindPort(outs, request.name);
      if (o < 0 || (i < 0 && !request.outputOnly)) {
        tried += std::string(tried.empty() ? "" : "; ") + RtMidi::getApiName(api) + ": no " +
                 (o < 0 ? "output" : "input") + " port of that name";
        continue;
      }
      if (i >= 0) {
        // System Exclusive is what we are here for; clock and active sensing are not.
        t->in_->ignoreTypes(false, true, true);
        t->in_->setCallback(&InputCallback, t.get());
        t->in_->openPort(static_cast<unsigned>(i), clientName + " in");
      }
      t->out_->openPort(static_cast<unsigned>(o), clientName + " out");
      t->description_ = std::string(RtMidi::getApiName(api)) + ": out \"" + outs[o] +
                        (i >= 0 ? "\", in \"" + ins[i] + "\"" : "\", no input");
      if (i < 0) {
        // Nothing to watch or reopen as a pair: the output alone is used, as it is.
        t->api_ = static_cast<int>(api);
        t->clientName_ = clientName;
        t->outName_ = outs[o];
        if (!t->lastError_.empty()) {
          tried += std::string(tried.empty() ? "" : "; ") +
                   ProblemText(RtMidi::getApiName(api), t->lastError_);
          continue;
        }
        return t;
      }
      t->api_ = static_cast<int>(api);
      t->clientName_ = clientName;
      t->inName_ = ins[i];
      t->outName_ = outs[o];
      if (!t->lastError_.empty()) {
        tried += std::string(tried.empty() ? "" : "; ") +
                 ProblemText(RtMidi::getApiName(api), t->lastError_);
        continue;
      }
      // A hack, admitted: a JACK connection is live only once the server has sorted its
      // graph again, a cycle or more after it was made, and what is sent before then is lost
      // (a command's first message, the device inquiry, went so now and then). RtMidi cannot
      // be asked whether it is live; the pair is given a few cycles at 1024 frames.
      if (api == RtMidi::UNIX_JACK) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      t->StartWatcher();
      return t;
    } catch (const RtMidiError& e) {
      tried += std::string(tried.empty() ? "" : "; ") +
               ProblemText(RtMidi::getApiName(api), e.getMessage());
    }
  }
  error = "no MIDI port pair matches \"" + request.name + "\" (" + tried + ")";
  return nullptr;
}

std::unique_ptr<MidiTransport> RtMidiPorts::OpenVirtual(const MidiPortRequest& request,
                                                        std::string& error) {
  SilenceLibraries();
  std::string tried;
  for (RtMidi::Api api : ApisFor(request.api)) {
#ifdef TALVO_OWN_JACK
    if (api == RtMidi::UNIX_JACK) {
      std::string why;
      if (auto jack = OpenJackVirtualPorts(request, why)) return jack;
      tried += (tried.empty() ? "" : "; ") + why;
      continue;
    }
#endif
    std::unique_ptr<RtMidiPorts> t(new RtMidiPorts);
    try {
      CaptureStderr quiet;
      t->in_ = std::make_unique<RtMidiIn>(api, request.name);
      t->out_ = std::make_unique<RtMidiOut>(api, request.name);
      t->in_->setErrorCallback(&ErrorCallback, t.get());
      t->out_->setErrorCallback(&ErrorCallback, t.get());
      t->in_->ignoreTypes(false, true, true);
      t->in_->setCallback(&InputCallback, t.get());
      t->in_->openVirtualPort(request.name + " in");
      t->out_->openVirtualPort(request.name + " out");
      if (!t->lastError_.empty()) {
        tried += std::string(tried.empty() ? "" : "; ") +
                 ProblemText(RtMidi::getApiName(api), t->lastError_);
        continue;
      }
      t->description_ = std::string(RtMidi::getApiName(api)) + ": ports \"" + request.name +
                        " in\" and \"" + request.name + " out\"";
      return t;
    } catch (const RtMidiError& e) {
      tried += std::string(tried.empty() ? "" : "; ") +
               ProblemText(RtMidi::getApiName(api), e.getMessage());
    }
  }
  error = "could not create MIDI ports \"" + request.name + "\" (" +
          (tried.empty() ? "no MIDI system" : tried) + ")";
  return nullptr;
}

void RtMidiPorts::Send(std::uint8_t byte, std::int64_t) {
  const std::span<const unsigned char> message = outgoing_.Add(byte);
  if (message.empty()) return;
  try {
    std::lock_guard ports(portsMutex_);
    out_->sendMessage(message.data(), message.size());
  } catch (const RtMidiError& e) {
    OnError(e.getMessage());
  }
}

std::optional<std::uint8_t> RtMidiPorts::Receive(std::int64_t) { return received_.Pop(); }

bool RtMidiPorts::WaitForInput(std::int64_t mostMicros) {
  if (mostMicros > 0) received_.WaitFor(std::chrono::microseconds(mostMicros));
  return true;
}

void RtMidiPorts::OnMessage(const std::vector<unsigned char>& message) {
  received_.Push(message);
}

void RtMidiPorts::OnError(const std::string& text) {
  std::lock_guard lock(mutex_);
  lastError_ = text;
}

bool RtMidiPorts::OpenExact(int api, const std::string& outName, const std::string& inName,
                                std::string& error) {
  const auto a = static_cast<RtMidi::Api>(api);
  try {
    CaptureStderr quiet;
    auto in = std::make_unique<RtMidiIn>(a, clientName_);
    auto out = std::make_unique<RtMidiOut>(a, clientName_);
    in->setErrorCallback(&ErrorCallback, this);
    out->setErrorCallback(&ErrorCallback, this);
    const std::vector<std::string> ins = PortNames(*in), outs = PortNames(*out);
    const auto i = std::find(ins.begin(), ins.end(), inName);
    const auto o = std::find(outs.begin(), outs.end(), outName);
    if (i == ins.end() || o == outs.end()) {
      error = "port gone";
      return false;
    }
    in->ignoreTypes(false, true, true);
    in->setCallback(&InputCallback, this);
    in->openPort(static_cast<unsigned>(i - ins.begin()), clientName_ + " in");
    out->openPort(static_cast<unsigned>(o - outs.begin()), clientName_ + " out");
    std::lock_guard ports(portsMutex_);
    in_.reset();  // the old port stops delivering before the new one takes its place
    in_ = std::move(in);
    out_ = std::move(out);
    outgoing_.Clear();
    return true;
  } catch (const RtMidiError& e) {
    error = e.getMessage();
    return false;
  }
}

void RtMidiPorts::StartWatcher() {
  watcher_ = std::thread([this] { Watch(); });
}

bool RtMidiPorts::PairPresent() {
  try {
    CaptureStderr quiet;
    std::lock_guard ports(portsMutex_);
    const std::vector<std::string> ins = PortNames(*in_), outs = PortNames(*out_);
    return std::find(ins.begin(), ins.end(), inName_) != ins.end() &&
           std::find(outs.begin(), outs.end(), outName_) != outs.end();
  } catch (const RtMidiError&) {
    return false;  // could not be asked
  }
}

void RtMidiPorts::Watch() {
  // It asks the program's own clients for the ports: a client of its own would cost what a
  // client costs on a JACK server, a wake-up every period, for as long as the editor idles.
  // Once the pair is seen missing there is nothing more to learn until a reconnect has
  // looked (a server that went away needs new clients anyway, and the reconnect makes them).
  constexpr auto kEvery = std::chrono::milliseconds(500);
  std::unique_lock lock(watchMutex_);
  while (!watchStop_.wait_for(lock, kEvery, [this] { return stopWatching_; })) {
    if (vanished_) continue;
    if (!PairPresent()) vanished_ = true;
  }
}

bool RtMidiPorts::Reconnect(bool reopen) {
  if (inName_.empty()) return true;  // ports of our own (talvo sim) do not go away
  const bool present = PairPresent();
  bool failed;
  {
    std::lock_guard lock(mutex_);
    failed = !lastError_.empty();
  }
  const bool vanished = vanished_.exchange(false);
  if (present && !gone_ && !failed && !reopen && !vanished) return true;
  // Gone from our client's view, or suspect: ask afresh (a restarted server needs new
  // clients) and open the pair again when it is there.
  std::string error;
  if (!OpenExact(api_, outName_, inName_, error)) {
    gone_ = true;
    reconnected_ = false;
    return false;
  }
  std::lock_guard lock(mutex_);
  lastError_.clear();
  reconnected_ = true;
  gone_ = false;
  return true;
}

std::string RtMidiPorts::State() const {
  if (gone_) return "port gone: reconnects when it is back";
  return reconnected_ ? "reconnected" : "connected";
}

std::string RtMidiPorts::Describe() const { return description_; }

std::string RtMidiPorts::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

namespace {

std::unique_ptr<MidiTransport> OpenPorts(const MidiPortRequest& request,
                                         const std::string& clientName, std::string& error) {
  return RtMidiPorts::Open(request, clientName, error);
}

std::unique_ptr<MidiTransport> OpenVirtualPorts(const MidiPortRequest& request,
                                                std::string& error) {
  return RtMidiPorts::OpenVirtual(request, error);
}

}  // namespace

}  // namespace talvo

extern "C" __attribute__((visibility("default")))
const talvo::MidiBackEnd* talvo_midi_back_end() {
  static const talvo::MidiBackEnd backEnd{&talvo::ListPorts, &talvo::OpenPorts,
                                          &talvo::OpenVirtualPorts};
  return &backEnd;
}
