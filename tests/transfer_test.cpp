// Bulk transfers a user can follow and stop: the Send menu's series shows its count and the
// names, Esc stops it after the dump on the wire, and keys typed meanwhile do nothing.
#include <gtest/gtest.h>

#include "midi/messages.h"
#include "midi/transfer.h"
#include "midi_test_support.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using rig::Rig;

TEST(Transfer, SendSeriesShowsItsCountAndTheNames) {
  Rig rig(miditest::SimOptions(sim::Model::Matrix6));
  std::vector<std::string> seen;
  rig.Run([&](Talvo& t) {
    t.library.EditBank = miditest::LibraryBank();
    t.Settings.SoundEffects = false;
    t.p.clock.OnWait = [&] { seen.push_back(rig.Row(15)); };
    SendMenu(t);
    t.p.clock.OnWait = nullptr;
  });
  rig.Press("A");
  ASSERT_TRUE(rig.Finished());
  auto shown = [&](const std::string& text) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(shown("Sending 0 of 150")) << (seen.empty() ? "" : seen.back());
  EXPECT_TRUE(shown("Sending 37 of 150  LIBPAT36"));
  EXPECT_TRUE(shown("Sending 150 of 150  LSPL49"));
  EXPECT_TRUE(shown("<Esc> stops"));
  EXPECT_EQ(Link(rig).synth.Stats().Stored, 150);
  EXPECT_EQ(rig.Row(15).find("Sending"), std::string::npos);  // the box is gone at the end
}

TEST(Transfer, EscStopsASendAfterTheDumpOnTheWireAndOtherKeysAreDropped) {
  Rig rig(miditest::SimOptions(sim::Model::Matrix6));
  const BankImage bank = miditest::LibraryBank();
  rig.WriteFile("TAINIT.TAV", Bytes(bank.begin(), bank.end()));
  rig.Start();
  const std::int64_t start = rig.GetClock().NowMicros();
  rig.Press(rig::F1);
  rig.PressAt(start + 3'000'000, "q" + rig::Esc + "n");
  rig.Press("P");
  // Back on the main screen with nothing typed acted on: no quit prompt, no name box.
  EXPECT_FALSE(rig.Finished());
  EXPECT_EQ(rig.Screen().find("quit"), std::string::npos) << rig.Screen();
  EXPECT_EQ(rig.Screen().find("Name"), std::string::npos) << rig.Screen();
  auto messages = Link(rig).wire.SentMessages();
  std::erase_if(messages, [](const Bytes& m) { return m.size() < kPatchDumpSize; });
  ASSERT_GT(messages.size(), 10u);
  ASSERT_LT(messages.size(), 40u);
  for (const Bytes& m : messages) {  // every dump that went out went out whole
    EXPECT_EQ(m.size(), kPatchDumpSize);
    EXPECT_EQ(m.back(), 0xF7);
  }
  EXPECT_EQ(Link(rig).synth.Stats().Stored, static_cast<int>(messages.size()));
  // It stopped at the first dump after the key: no more than one dump's time after 3 s.
  EXPECT_LT(miditest::SentEvents(Link(rig).wire).back().micros, start + 3'000'000 + 120'000);
}

}  // namespace
}  // namespace talvo
