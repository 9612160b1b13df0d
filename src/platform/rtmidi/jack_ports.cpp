// The JACK port pair (contract in jack_ports.h). JACK's process callback runs on its realtime
// thread and neither locks nor allocates: whole messages pass to and from it through two
// lock-free ring buffers, and a thread of ours, woken by a semaphore only when something came
// in, moves what arrived into the program's input queue. That the pair has gone is learnt
// from JACK's own notifications (a connection of ours broken, a port unregistered, the server
// shut down), so an idle program asks the server nothing.
#include "platform/rtmidi/jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi_bytes.h"
#include "platform/midi_input_queue.h"
#include "platform/rtmidi/outgoing_message.h"
#include "platform/rtmidi/port_names.h"

namespace talvo {
namespace {

// Room between the program and the realtime thread: many seconds of MIDI either way.
constexpr std::size_t kRingBytes = 1 << 18;

// What precedes each message in a ring.
struct OutHeader {
  std::uint32_t size;
  jack_nframes_t queued;  // JACK's frame time when the message was complete
};
struct InHeader {
  std::uint32_t size;
};

std::vector<std::string> JackPortNames(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

std::string NoServerText() {
  const std::string ours = MidiSystemProblem("jack", "JACK server not running?");
  return ours.empty() ? "jack: the MIDI system could not be used" : ours;
}

class JackPorts final : public MidiTransport {
 public:
  JackPorts();
  ~JackPorts() override;

  static std::unique_ptr<JackPorts> Open(const MidiPortRequest& request,
                                         const std::string& clientName, std::string& error);
  static std::unique_ptr<JackPorts> OpenVirtual(const MidiPortRequest& request,
                                                std::string& error);

  void Send(std::uint8_t byte, std::int64_t micros) override;
  std::optional<std::uint8_t> Receive(std::int64_t) override { return received_.Pop(); }
  bool WaitForInput(std::int64_t mostMicros) override;
  std::string Describe() const override { return description_; }
  std::string LastError() const override;
  std::size_t TakeDropped() override { return received_.TakeDropped() + lost_.exchange(0); }
  bool Reconnect(bool reopen) override;
  std::string State() const override;
  bool Gone() const override { return gone_ || vanished_.load(); }

 private:
  // A client of `name`, not yet running; then its ports, callbacks, and running.
  bool OpenClient(const std::string& name);
  bool StartClient(bool withInput, bool withOutput);
  void CloseClient();
  // Connects our ports to the peers where they are not; false when a peer is missing.
  bool ConnectPeers(bool& changed);
  // Gives the server a few periods to take a new connection into its graph: what is sent
  // before then is lost.
  void WaitPeriods(unsigned periods);
  void SetError(const std::string& text);
  void Queue(const unsigned char* bytes, std::size_t size);
  bool IsOurs(jack_port_id_t id, const std::string& name) const;

  static int Process(jack_nframes_t frames, void* self);
  static void OnShutdown(void* self);
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
  static void OnRegistration(jack_port_id_t port, int registered, void* self);
  void Deliver();  // the thread that fills the input queue

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  std::string clientName_, portBase_;
  std::string inName_, outName_;  // our ports' full names, while the client lives
  std::string source_, destination_;  // the peers' full names ("" when none)
  bool virtual_ = false;
  std::string description_;

  jack_ringbuffer_t* toJack_ = nullptr;
  jack_ringbuffer_t* fromJack_ = nullptr;
  sem_t arrived_;
  std::thread deliverer_;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned> periods_{0};
  std::atomic<std::size_t> lost_{0};  // incoming bytes there was no room for
  std::atomic<bool> tooLong_{false};  // a message no port buffer can hold was dropped

  std::atomic<bool> dead_{false};      // the server shut our client down
  std::atomic<bool> vanished_{false};  // a connection or a peer went away
  bool gone_ = false;                  // the peers were missing at the last look
  bool reconnected_ = false;           // and have been connected again since

  OutgoingMessage outgoing_;
  std::vector<unsigned char> frame_;  // a message with its header, written to the ring at once

  MidiInputQueue received_;
  mutable std::mutex mutex_;  // guards lastError_
  std::string lastError_;
};

JackPorts::JackPorts() {
  toJack_ = jack_ringbuffer_create(kRingBytes);
  fromJack_ = jack_ringbuffer_create(kRingBytes);
  sem_init(&arrived_, 0, 0);
  deliverer_ = std::thread([this] { Deliver(); });
}

JackPorts::~JackPorts() {
  CloseClient();  // no callback runs after this
  stopping_ = true;
  sem_post(&arrived_);
  deliverer_.join();
  sem_destroy(&arrived_);
  jack_ringbuffer_free(toJack_);
  jack_ringbuffer_free(fromJack_);
}

bool JackPorts::OpenClient(const std::string& name) {
  jack_status_t status{};
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!client_) {
    SetError(NoServerText());
    return false;
  }
  dead_ = false;
  return true;
}

bool JackPorts::StartClient(bool withInput, bool withOutput) {
  const std::string name = jack_get_client_name(client_);
  in_ = out_ = nullptr;
  if (withInput)
    in_ = jack_port_register(client_, (portBase_ + " in").c_str(), JACK_DEFAULT_MIDI_TYPE,
                             JackPortIsInput, 0);
  if (withOutput)
    out_ = jack_port_register(client_, (portBase_ + " out").c_str(), JACK_DEFAULT_MIDI_TYPE,
                              JackPortIsOutput, 0);
  if ((withInput && !in_) || (withOutput && !out_)) {
    SetError("jack: could not create the ports of \"" + name + "\"");
    CloseClient();
    return false;
  }
  inName_ = in_ ? jack_port_name(in_) : "";
  outName_ = out_ ? jack_port_name(out_) : "";
  // What was queued for a client that is gone is not for the new one.
  jack_ringbuffer_read_advance(toJack_, jack_ringbuffer_read_space(toJack_));
  jack_set_process_callback(client_, &Process, this);
  jack_on_shutdown(client_, &OnShutdown, this);
  jack_set_port_connect_callback(client_, &OnConnect, this);
  jack_set_port_registration_callback(client_, &OnRegistration, this);
  if (jack_activate(client_) != 0) {
    SetError("jack: the client \"" + name + "\" could not be started");
    CloseClient();
    return false;
  }
  return true;
}

void JackPorts::CloseClient() {
  if (!client_) return;
  // Closing deactivates first: neither the process callback nor a notification runs on this
  // object once it returns.
  jack_client_close(client_);
  client_ = nullptr;
  in_ = out_ = nullptr;
}

bool JackPorts::ConnectPeers(bool& changed) {
  changed = false;
  jack_port_t* destination = jack_port_by_name(client_, destination_.c_str());
  jack_port_t* source = source_.empty() ? nullptr : jack_port_by_name(client_, source_.c_str());
  if (!destination || (!source_.empty() && !source)) return false;
  // The output first: a peer that holds both its ports in one client makes a loop of the two
  // connections, and JACK carries the one made last a period later. Outgoing messages keep
  // their time; what comes back waits the period.
  if (!jack_port_connected_to(out_, destination_.c_str())) {
    const int r = jack_connect(client_, outName_.c_str(), destination_.c_str());
    if (r != 0 && r != EEXIST) return false;
    changed = true;
  }
  if (source && !jack_port_connected_to(in_, source_.c_str())) {
    const int r = jack_connect(client_, source_.c_str(), inName_.c_str());
    if (r != 0 && r != EEXIST) return false;
    changed = true;
  }
  return true;
}

void JackPorts::WaitPeriods(unsigned periods) {
  const unsigned start = periods_.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (periods_.load() - start < periods && std::chrono::steady_clock::now() < deadline &&
         !dead_)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::unique_ptr<JackPorts> JackPorts::Open(const MidiPortRequest& request,
                                           const std::string& clientName, std::string& error) {
  std::unique_ptr<JackPorts> t(new JackPorts);
  t->clientName_ = t->portBase_ = clientName;
  // The names are read through the client that will hold the ports, before it has any.
  if (!t->OpenClient(clientName)) {
    error = t->LastError();
    return nullptr;
  }
  // A destination is a port that takes input; a source one that gives output.
  const std::vector<std::string> destinations = JackPortNames(t->client_, JackPortIsInput);
  const std::vector<std::string> sources = JackPortNames(t->client_, JackPortIsOutput);
  const int o = FindPort(destinations, request.name);
  const int i = FindPort(sources, request.inputName.empty() ? request.name : request.inputName);
  if (o < 0 || (i < 0 && !request.outputOnly)) {
    error = std::string("jack: no ") + (o < 0 ? "output" : "input") + " port of that name";
    return nullptr;
  }
  t->destination_ = destinations[o];
  if (i >= 0) t->source_ = sources[i];
  bool changed = false;
  if (!t->StartClient(i >= 0, true) || !t->ConnectPeers(changed)) {
    error = t->LastError().empty() ? "jack: could not connect to \"" + t->destination_ + "\""
                                   : t->LastError();
    return nullptr;
  }
  t->WaitPeriods(4);
  t->description_ = "jack: out \"" + t->destination_ +
                    (i >= 0 ? "\", in \"" + t->source_ + "\"" : "\", no input");
  return t;
}

std::unique_ptr<JackPorts> JackPorts::OpenVirtual(const MidiPortRequest& request,
                                                  std::string& error) {
  std::unique_ptr<JackPorts> t(new JackPorts);
  t->clientName_ = t->portBase_ = request.name;
  t->virtual_ = true;
  if (!t->OpenClient(request.name) || !t->StartClient(true, true)) {
    error = t->LastError();
    return nullptr;
  }
  t->description_ =
      "jack: ports \"" + request.name + " in\" and \"" + request.name + " out\"";
  return t;
}

void JackPorts::Send(std::uint8_t byte, std::int64_t) {
  const std::span<const unsigned char> message = outgoing_.Add(byte);
  if (!message.empty()) Queue(message.data(), message.size());
}

void JackPorts::Queue(const unsigned char* bytes, std::size_t size) {
  if (!client_ || !out_ || dead_) return;  // gone: as on a cable with nothing at its end
  if (tooLong_.exchange(false)) SetError("jack: a message too long for the port was not sent");
  const OutHeader h{static_cast<std::uint32_t>(size), jack_frame_time(client_)};
  frame_.resize(sizeof h + size);
  std::memcpy(frame_.data(), &h, sizeof h);
  std::memcpy(frame_.data() + sizeof h, bytes, size);
  // The ring holds seconds of MIDI; it fills only when the server stops taking it. Wait a
  // while for room before the message is given up as lost.
  for (int tries = 0; jack_ringbuffer_write_space(toJack_) < frame_.size(); ++tries) {
    if (tries == 500 || dead_) {
      SetError("jack: the server takes no more MIDI; a message was lost");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  jack_ringbuffer_write(toJack_, reinterpret_cast<const char*>(frame_.data()), frame_.size());
}

int JackPorts::Process(jack_nframes_t frames, void* self) {
  auto& t = *static_cast<JackPorts*>(self);
  t.periods_.fetch_add(1, std::memory_order_relaxed);
  if (t.out_) {
    void* buffer = jack_port_get_buffer(t.out_, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t start = jack_last_frame_time(t.client_);
    jack_nframes_t last = 0;
    bool wrote = false;
    OutHeader h;
    while (jack_ringbuffer_peek(t.toJack_, reinterpret_cast<char*>(&h), sizeof h) == sizeof h &&
           jack_ringbuffer_read_space(t.toJack_) >= sizeof h + h.size) {
      // A message goes out one period after it was complete, so messages keep the spacing
      // they were sent with; one that waited longer goes at once, all in their order.
      const auto late = static_cast<std::int32_t>(h.queued + frames - start);
      jack_nframes_t at = late < 0 ? 0 : static_cast<jack_nframes_t>(late);
      at = std::clamp(at, last, frames - 1);
      jack_midi_data_t* place = jack_midi_event_reserve(buffer, at, h.size);
      if (!place) {
        if (wrote) break;  // the buffer is full this period: the rest go in the next
        // No period's buffer can hold it: dropped, and said on the program's side.
        jack_ringbuffer_read_advance(t.toJack_, sizeof h + h.size);
        t.tooLong_ = true;
        continue;
      }
      jack_ringbuffer_read_advance(t.toJack_, sizeof h);
      jack_ringbuffer_read(t.toJack_, reinterpret_cast<char*>(place), h.size);
      last = at;
      wrote = true;
    }
  }
  if (t.in_) {
    void* buffer = jack_port_get_buffer(t.in_, frames);
    const jack_nframes_t n = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t e = 0; e < n; ++e) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0) continue;
      const InHeader h{static_cast<std::uint32_t>(event.size)};
      if (jack_ringbuffer_write_space(t.fromJack_) < sizeof h + event.size) {
        t.lost_.fetch_add(event.size, std::memory_order_relaxed);
        continue;
      }
      jack_ringbuffer_write(t.fromJack_, reinterpret_cast<const char*>(&h), sizeof h);
      jack_ringbuffer_write(t.fromJack_, reinterpret_cast<const char*>(event.buffer), event.size);
      any = true;
    }
    if (any) sem_post(&t.arrived_);
  }
  return 0;
}

void JackPorts::Deliver() {
  std::vector<std::uint8_t> message, event;
  bool inSysEx = false;  // a System Exclusive message split over several events
  while (true) {
    while (sem_wait(&arrived_) != 0) {
    }
    if (stopping_) return;
    InHeader h;
    while (jack_ringbuffer_peek(fromJack_, reinterpret_cast<char*>(&h), sizeof h) == sizeof h &&
           jack_ringbuffer_read_space(fromJack_) >= sizeof h + h.size) {
      jack_ringbuffer_read_advance(fromJack_, sizeof h);
      event.resize(h.size);
      jack_ringbuffer_read(fromJack_, reinterpret_cast<char*>(event.data()), h.size);
      const std::uint8_t first = event[0];
      if (first == 0xF1 || first == 0xF8 || first == 0xFE)
        continue;  // time code, clock and active sensing are not for us
      if (event.size() == 1 && IsRealTime(first)) {  // may come between a message's pieces
        received_.Push(event);
        continue;
      }
      if (inSysEx && StartsMessage(first)) {
        received_.Push(message);  // cut off: passed on as it came, for the checks to judge
        inSysEx = false;
      }
      if (!inSysEx) message.clear();
      if (first == kSysExStart || inSysEx) {
        message.insert(message.end(), event.begin(), event.end());
        inSysEx = event.back() != kSysExEnd;
        if (inSysEx) continue;
      } else {
        message = event;
      }
      received_.Push(message);
    }
  }
}

bool JackPorts::WaitForInput(std::int64_t mostMicros) {
  if (mostMicros > 0) received_.WaitFor(std::chrono::microseconds(mostMicros));
  return true;
}

bool JackPorts::IsOurs(jack_port_id_t id, const std::string& name) const {
  if (name.empty() || !client_) return false;
  const jack_port_t* port = jack_port_by_id(client_, id);
  const char* n = port ? jack_port_name(port) : nullptr;
  return n && name == n;
}

void JackPorts::OnConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
  auto& t = *static_cast<JackPorts*>(self);
  if (connected || t.virtual_) return;
  if ((t.IsOurs(a, t.outName_) && t.IsOurs(b, t.destination_)) ||
      (t.IsOurs(a, t.source_) && t.IsOurs(b, t.inName_)))
    t.vanished_ = true;
}

void JackPorts::OnRegistration(jack_port_id_t port, int registered, void* self) {
  auto& t = *static_cast<JackPorts*>(self);
  if (registered || t.virtual_) return;
  if (t.IsOurs(port, t.destination_) || t.IsOurs(port, t.source_)) t.vanished_ = true;
}

void JackPorts::OnShutdown(void* self) {
  auto& t = *static_cast<JackPorts*>(self);
  t.dead_ = true;
  t.vanished_ = true;
}

bool JackPorts::Reconnect(bool reopen) {
  if (virtual_) return true;  // ports of our own (talvo sim) do not go away
  const bool failed = !LastError().empty();
  const bool vanished = vanished_.exchange(false);
  if (client_ && !dead_ && !gone_ && !failed && !reopen && !vanished) return true;
  bool fresh = false;
  if (!client_ || dead_) {
    // A server that went away needs a new client when it is back.
    CloseClient();
    if (!OpenClient(clientName_) || !StartClient(!source_.empty(), true)) {
      gone_ = true;
      reconnected_ = false;
      return false;
    }
    fresh = true;
  }
  bool changed = false;
  if (!ConnectPeers(changed)) {
    gone_ = true;
    reconnected_ = false;
    return false;
  }
  if (changed) WaitPeriods(4);
  {
    std::lock_guard lock(mutex_);
    lastError_.clear();
  }
  if (fresh || changed || gone_) reconnected_ = true;
  gone_ = false;
  return true;
}

std::string JackPorts::State() const {
  if (gone_) return "port gone: reconnects when it is back";
  return reconnected_ ? "reconnected" : "connected";
}

void JackPorts::SetError(const std::string& text) {
  std::lock_guard lock(mutex_);
  lastError_ = text;
}

std::string JackPorts::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace

std::unique_ptr<MidiTransport> OpenJackPorts(const MidiPortRequest& request,
                                             const std::string& clientName, std::string& error) {
  return JackPorts::Open(request, clientName, error);
}

std::unique_ptr<MidiTransport> OpenJackVirtualPorts(const MidiPortRequest& request,
                                                    std::string& error) {
  return JackPorts::OpenVirtual(request, error);
}

}  // namespace talvo
