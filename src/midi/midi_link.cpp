/*
 * Turns the port choice into a working link. OpenMidiLink opens the log first, then picks a real
 * transport behind a virtual MPU-401, a simulated instrument or absent ports, and notes the choice
 * in the log. A named port is opened through OpenPatiently, which moves the blocking call to a
 * detached thread and shares the result under a mutex. Afterwards State and Reconnect consult the
 * transport, which exists only for a real port.
 */
#include "midi/midi_link.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/midi_transport_rtmidi.h"
#include "sim/simulated_interface.h"

namespace talvo {

std::unique_ptr<MidiTransport> OpenPatiently(
    std::function<std::unique_ptr<MidiTransport>(std::string& error)> open,
    const MidiWait& options, std::string& error, bool& gaveUp) {
  // Shared with the thread, which may outlive this call.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::unique_ptr<MidiTransport> result;
    std::string error;
  };
  // Thread and caller each hold a reference, so a late open still has somewhere to store its
  // result; the last reference to go destroys it.
  auto pending = std::make_shared<Pending>();
  std::thread([pending, open = std::move(open)] {
    std::string e;
    std::unique_ptr<MidiTransport> r = open(e);
    // Locked only after open has returned: held during a hanging open, the mutex would keep the
    // waiter from ever timing out.
    std::lock_guard lock(pending->mutex);
    pending->result = std::move(r);
    pending->error = std::move(e);
    pending->finished = true;
    pending->done.notify_all();
  }).detach();
  gaveUp = false;
  std::unique_lock lock(pending->mutex);
  auto finished = [&] { return pending->finished; };
  if (!pending->done.wait_for(lock, options.noticeAfter, finished)) {
    // Released while say runs, so the thread can store its result meanwhile; the predicate then
    // ends the second wait at once.
    lock.unlock();
    if (options.say) options.say("waiting for the MIDI system to answer...");
    lock.lock();
    // With the defaults 5000 - 750 leaves 4250 ms; a limit shorter than the notice time gives 0,
    // not a negative wait.
    const auto rest = std::max(options.giveUpAfter - options.noticeAfter,
                               std::chrono::milliseconds(0));
    if (!pending->done.wait_for(lock, rest, finished)) {
      gaveUp = true;
      // 5000 ms gives 5, 1200 ms gives 2.
      const auto seconds = (options.giveUpAfter.count() + 999) / 1000;  // rounded up
      error = "the MIDI system did not answer within " + std::to_string(seconds) +
              " s: going on without MIDI";
      lock.unlock();
      if (options.say) options.say(error);
      return nullptr;
    }
  }
  error = std::move(pending->error);
  return std::move(pending->result);
}

std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions& options, Clock& clock,
                                       std::string& error, const MidiWait& wait) {
  std::unique_ptr<MidiLink> link(new MidiLink);
  if (!options.logFile.empty()) {
    link->log_ = std::make_shared<MidiLog>(options.logFile);
    if (!link->log_->Ok()) {
      error = "cannot write the MIDI log " + options.logFile;
      return nullptr;
    }
    clock.AddWaitListener(link->log_);
    link->logFile_ = options.logFile;
  }
  std::string port = options.port;
  std::unique_ptr<MidiTransport> rt;
  if (port == "auto") {
    // Nothing named: the one real pair there is, else the simulator, and the first screen
    // says which.
    const SinglePortPair found = FindSinglePortPair(ListMidiPorts());
    // The fallback, set beforehand: it counts only if rt stays null, since an open transport is
    // tested first below.
    port = "sim";
    if (found.found == SinglePortPair::Found::One) {
      std::string ignored;
      rt = RtMidiTransport::Open(found.request, "talvo", ignored);
    }
    constexpr const char* kSimulated = "a simulated Matrix-1000 answers (talvo --list-midi)";
    link->startNotice_ =
        rt ? "MIDI: " + found.output + " (talvo --list-midi)"
        : found.found == SinglePortPair::Found::One
            ? "MIDI: " + found.output + " cannot be opened: " + kSimulated
        : found.found == SinglePortPair::Found::Several
            ? std::string("Several MIDI ports: ") + kSimulated
            : std::string("No MIDI interface found: ") + kSimulated;
  } else if (port != "none" && port != "sim" && port != "sim-m6" && !port.empty()) {
    // A MIDI system that does not answer (a JACK server whose clients died) is waited for a
    // few seconds, saying so, then the program goes on without MIDI.
    bool gaveUp = false;
    // The request is captured by value because the thread may still use it after this function has
    // returned.
    rt = OpenPatiently(
        [request = ParsePortRequest(port)](std::string& e) mutable
            -> std::unique_ptr<MidiTransport> {
          // Sends need only an output: a port with no input beside it is taken (a receive
          // from it then gets no answer, and says so).
          request.outputOnly = true;
          return RtMidiTransport::Open(request, "talvo", e);
        },
        wait, error, gaveUp);
    // The link is valid here though error holds the time-out text, so callers must test the
    // pointer, not the text.
    if (gaveUp) {
      link->ports_ = std::make_unique<AbsentPorts>();
      link->description_ = "no MIDI interface (the MIDI system did not answer)";
      if (link->log_) link->log_->Note("MIDI: " + link->description_);
      return link;
    }
    if (!rt) return nullptr;
  }
  if (rt) {
    link->description_ = rt->Describe();
    // Moving rt below changes only its owner, not the transport's address. Members are destroyed
    // in reverse order, so ports_ goes before the log and transport it was given.
    auto mpu = std::make_unique<VirtualMpu401>(clock, *rt);
    if (link->log_) mpu->AddObserver(link->log_.get());
    link->transport_ = std::move(rt);
    link->ports_ = std::move(mpu);
  } else if (port == "none") {
    link->ports_ = std::make_unique<AbsentPorts>();
    link->description_ = "no MIDI interface";
  } else {
    const sim::Model model = port == "sim-m6" ? sim::Model::Matrix6 : sim::Model::Matrix1000;
    auto simulated = std::make_unique<sim::SimulatedInterface>(clock, model);
    if (link->log_) simulated->mpu.AddObserver(link->log_.get());
    link->description_ = simulated->synth.Describe();
    link->ports_ = std::move(simulated);
  }
  if (link->log_) link->log_->Note("MIDI: " + link->description_);
  return link;
}

std::string MidiLink::State() const {
  // Empty for the simulator and for absent ports; otherwise an error takes the place of the state.
  if (!transport_) return {};
  const std::string error = transport_->LastError();
  return error.empty() ? transport_->State() : "last error: " + error;
}

bool MidiLink::Reconnect(bool reopen) {
  // With no transport there is nothing to reopen, which counts as success.
  if (!transport_) return true;
  const std::string before = transport_->State();
  const bool ok = transport_->Reconnect(reopen);
  const std::string after = transport_->State();
  if (log_ && after != before) log_->Note("MIDI: " + after);
  return ok;
}

std::string ListMidiPortsText() { return DescribeMidiPorts(); }

}  // namespace talvo
