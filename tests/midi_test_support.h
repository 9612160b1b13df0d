// Shared by the MIDI tests: a rig whose interface is the simulated instrument behind a
// virtual MPU-401, and well-formed dumps with chosen names.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/library.h"
#include "platform/midi_transport.h"
#include "rig/fixtures.h"
#include "rig/rig.h"
#include "sim/simulated_interface.h"

namespace talvo::miditest {

using Bytes = std::vector<std::uint8_t>;

inline rig::Options SimOptions(sim::Model model, std::vector<std::string> args = {}) {
  rig::Options o;
  o.args = std::move(args);
  o.ports = [model](Clock& clock) -> std::unique_ptr<IoPorts> {
    return std::make_unique<sim::SimulatedInterface>(clock, model);
  };
  return o;
}

// Ports that read FFh: no MIDI interface in the machine.
inline rig::Options NoInterface() {
  rig::Options o;
  o.noInterface = true;
  return o;
}

inline sim::SimulatedInterface& Link(rig::Rig& rig) {
  return dynamic_cast<sim::SimulatedInterface&>(rig.Ports());
}

// A scripted far side of a MIDI link: what it is sent is lost, what is queued arrives on MIDI
// In, one byte a poll.
struct ScriptedTransport : MidiTransport {
  void Send(std::uint8_t, std::int64_t) override {}
  std::optional<std::uint8_t> Receive(std::int64_t) override {
    if (incoming.empty()) return std::nullopt;
    const std::uint8_t b = incoming.front();
    incoming.erase(incoming.begin());
    return b;
  }
  std::string Describe() const override { return "script"; }
  Bytes incoming;
};

// A dump with Oberheim's header, the given data bytes as nibble pairs and a fresh checksum.
inline Bytes MakeDump(std::uint8_t opcode, std::uint8_t number, const Bytes& data) {
  Bytes d{0xF0, 0x10, 0x06, opcode, number};
  unsigned sum = 0;
  for (std::uint8_t v : data) {
    d.push_back(v & 0x0F);
    d.push_back(static_cast<std::uint8_t>(v >> 4));
    sum += v;
  }
  d.push_back(static_cast<std::uint8_t>(sum & 0x7F));
  d.push_back(0xF7);
  return d;
}

inline Bytes NameData(const std::string& name) {
  Bytes data;
  for (char c : name) data.push_back(static_cast<std::uint8_t>(c) & 0x3F);
  return data;
}

// Patch n of the tests' own library: "LIBPAT" + two digits, parameters unlike the sim's.
inline Bytes LibraryPatch(int n, const std::string& prefix = "LIBPAT") {
  const std::string digits = (n < 10 ? "0" : "") + std::to_string(n);
  Bytes data = NameData((prefix.substr(0, 6) + digits).substr(0, 8));
  for (int k = 0; k < 126; ++k) data.push_back(static_cast<std::uint8_t>((n * 3 + k) % 7));
  return MakeDump(0x01, static_cast<std::uint8_t>(n), data);
}

// A patch dump as a Matrix-1000 gives it back once stored: it keeps no names, so the patch
// is named after its place, "BNKb: nn", and its checksum is made anew.
inline Bytes StoredOnMatrix1000(Bytes dump, int bank, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "BNK%d: %02d", bank, number);
  unsigned sum = 0;
  for (int i = 0; i < 8; ++i) {
    const auto c = static_cast<std::uint8_t>(name[i] & 0x3F);
    dump[5 + 2 * i] = c & 0x0F;
    dump[6 + 2 * i] = static_cast<std::uint8_t>(c >> 4);
  }
  for (std::size_t i = 5; i + 3 < dump.size(); i += 2) sum += dump[i] | (dump[i + 1] << 4);
  dump[dump.size() - 2] = static_cast<std::uint8_t>(sum & 0x7F);
  return dump;
}

inline Bytes LibrarySplit(int n) {
  char name[7];
  std::snprintf(name, sizeof name, "LSPL%02d", n);
  Bytes data = NameData(name);
  data.resize(18, static_cast<std::uint8_t>(n % 5));
  return MakeDump(0x02, static_cast<std::uint8_t>(n), data);
}

inline Bytes LibraryMaster6() { return MakeDump(0x03, 0x02, Bytes(236, 3)); }

// A whole library image of the above: 100 patches, 50 splits, a Matrix-6 master.
inline BankImage LibraryBank() {
  BankImage bank{};
  for (int n = 0; n < kPatchCount; ++n) {
    const Bytes p = LibraryPatch(n);
    std::copy(p.begin(), p.end(), bank.begin() + static_cast<long>(PatchOffset(n)));
  }
  for (int n = 0; n < kSplitCount; ++n) {
    const Bytes s = LibrarySplit(n);
    std::copy(s.begin(), s.end(), bank.begin() + static_cast<long>(SplitOffset(n)));
  }
  const Bytes m = LibraryMaster6();
  std::copy(m.begin(), m.end(), bank.begin() + static_cast<long>(kMasterOffset));
  return bank;
}

inline Bytes Slice(const BankImage& bank, std::size_t offset, std::size_t size) {
  return Bytes(bank.begin() + static_cast<long>(offset),
               bank.begin() + static_cast<long>(offset + size));
}

inline std::string NameOf(const PatchName& name) { return std::string(name.begin(), name.end()); }

using rig::HaveFixtures;
using rig::ReadFixture;

// The wire's MIDI Out events only, with their times.
inline std::vector<WireEvent> SentEvents(const WireRecorder& wire) {
  std::vector<WireEvent> out;
  for (const WireEvent& e : wire.Events())
    if (e.kind == WireEvent::Kind::Sent) out.push_back(e);
  return out;
}

}  // namespace talvo::miditest
