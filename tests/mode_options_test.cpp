// The options screen from every mode that offers it: F8 and O open it over the mode, and the
// mode's screen is whole again after it, with what the options changed shown.
#include <gtest/gtest.h>

#include <memory>

#include "midi_test_support.h"
#include "rig/banks.h"
#include "rig/rig.h"

namespace talvo {
namespace {

using rig::Rig;

struct ModeCase {
  const char* name;
  std::string enter;  // keys from the main screen into the mode
  rig::Options options;
  std::string functionKey = rig::F8;  // the key bar's Options
};

std::vector<ModeCase> Modes() {
  return {
      {"split mode", "D", miditest::SimOptions(sim::Model::Matrix6)},
      {"bank mode", "B", {}},
      {"patch mode", "P", {}},
      {"master mode", "M", {}, rig::F9},
  };
}

std::string RowsFrom(const Rig& rig, int first) {
  std::string rows;
  for (int r = first; r <= 25; ++r) rows += rig.Row(r) + "\n";
  return rows;
}

TEST(ModeOptions, EveryModeOpensTheOptionsAndComesBackWhole) {
  for (const ModeCase& mode : Modes()) {
    for (const std::string& key : {mode.functionKey, std::string("o")}) {
      SCOPED_TRACE(std::string(mode.name) + (key == "o" ? " O" : " function key"));
      Rig rig(mode.options);
      rig.WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
      rig.Start();
      rig.Press(mode.enter);
      const std::string before = RowsFrom(rig, 2);
      rig.Press(key);
      ASSERT_EQ(rig.Text(18, 6, 23), "  Configuration Options") << rig.Screen();
      rig.Press(rig::F6);  // MIDI channel up
      rig.Press(rig::Esc);
      EXPECT_EQ(rig.Text(68, 1, 11), "Channel: 02") << rig.Screen();
      EXPECT_EQ(RowsFrom(rig, 2), before) << rig.Screen();
      EXPECT_EQ(rig.State().shell.LastKey, 0);
      // Still in the mode: its Esc goes back to the main screen.
      rig.Press(rig::Esc);
      EXPECT_EQ(rig.Text(2, 3, 14), "»00. PATCH00 «") << rig.Screen();
      EXPECT_FALSE(rig.Finished());
    }
  }
}

}  // namespace
}  // namespace talvo
