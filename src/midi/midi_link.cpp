#include "midi/midi_link.h"

#include "platform/midi_transport_rtmidi.h"
#include "sim/simulated_interface.h"

namespace talvo {

std::unique_ptr<MidiLink> OpenMidiLink(const MidiOptions& options, Clock& clock,
                                       std::string& error) {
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
  std::unique_ptr<RtMidiTransport> rt;
  if (port == "auto") {
    // Nothing named: the one real pair there is, else the simulator, and the first screen
    // says which.
    const SinglePortPair found = FindSinglePortPair(ListMidiPorts());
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
    rt = RtMidiTransport::Open(ParsePortRequest(port), "talvo", error);
    if (!rt) return nullptr;
  }
  if (rt) {
    link->description_ = rt->Describe();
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
  if (!transport_) return {};
  const std::string error = transport_->LastError();
  return error.empty() ? transport_->State() : "last error: " + error;
}

bool MidiLink::Reconnect(bool reopen) {
  if (!transport_) return true;
  const std::string before = transport_->State();
  const bool ok = transport_->Reconnect(reopen);
  const std::string after = transport_->State();
  if (log_ && after != before) log_->Note("MIDI: " + after);
  return ok;
}

std::string ListMidiPortsText() { return DescribeMidiPorts(); }

}  // namespace talvo
