// The one-line notice through the whole program: it covers the key bar's top row, goes at the
// next key (which is then handled) or by itself, and puts the row back exactly; and every
// command that sends or saves says on screen what it did, so that nothing depends on a tone.
#include "ui/notice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "midi/messages.h"
#include "midi_test_support.h"
#include "rig/banks.h"
#include "rig/helpers.h"
#include "rig/rig.h"
#include "ui/prompts.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using rig::Rig;
using rig::Trim;

std::unique_ptr<Rig> OnTheMainScreen(sim::Model model = sim::Model::Matrix1000) {
  auto rig = std::make_unique<Rig>(miditest::SimOptions(model));
  rig->WriteFile("TAINIT.TAV", rig::Bytes(rig::NumberedBank()));
  rig->Start();
  return rig;
}

// The text of the notice row, or "" when it shows the key bar.
std::string NoticeText(const Rig& rig) {
  const std::string row = rig.Row(kNoticeRow);
  return rig.AttrRuns(kNoticeRow) == "1-80:5F" ? Trim(row.substr(2)) : "";
}

TEST(Notice, CoversTheKeyBarsTopRowUntilTheNextKeyWhichIsThenHandled) {
  auto rig = OnTheMainScreen();
  const std::string bar = rig->Row(kNoticeRow), barAttrs = rig->AttrRuns(kNoticeRow);
  const std::string secondRow = rig->Row(kScreenRows), secondAttrs = rig->AttrRuns(kScreenRows);
  rig->Press("s");
  EXPECT_EQ(rig->Row(kNoticeRow), "  Patch 00 sent" + std::string(65, ' ')) << rig->Screen();
  EXPECT_EQ(rig->AttrRuns(kNoticeRow), "1-80:5F");
  EXPECT_EQ(rig->Row(kScreenRows), secondRow);  // the bar's second row stays in sight
  EXPECT_EQ(rig->AttrRuns(kScreenRows), secondAttrs);
  rig->Press(rig::Down);
  EXPECT_EQ(rig->Row(kNoticeRow), bar);
  EXPECT_EQ(rig->AttrRuns(kNoticeRow), barAttrs);
  EXPECT_EQ(rig->Text(2, 4, 14), "»01. PATCH01 «") << rig->Screen();  // the key did its work
}

TEST(Notice, GoesByItselfOnceItsTimeHasPassed) {
  auto rig = OnTheMainScreen();
  const std::string before = rig->Screen();
  rig->Press("t");
  EXPECT_EQ(NoticeText(*rig), "Tune request sent") << rig->Screen();
  rig->Pass(kNoticeMicros - 1000);
  EXPECT_EQ(NoticeText(*rig), "Tune request sent");
  rig->Pass(1000);
  EXPECT_EQ(rig->Screen(), before);
  EXPECT_FALSE(rig->Finished());
  rig->Press(rig::Down);  // the program reads keys as before
  EXPECT_EQ(rig->Text(2, 4, 14), "»01. PATCH01 «") << rig->Screen();
}

// A second notice before the next key takes the place of the first, and a key that is already
// waiting takes the notice away at once.
TEST(Notice, TheLastOneShowsAndAWaitingKeyEndsIt) {
  Rig rig;
  rig.Run([](Talvo& t) {
    ShowNotice(t.ui, "first");
    ShowNotice(t.ui, "second");
    const Keystroke k = ReadKeystroke(t.ui);
    t.shell.LastKey = k.code;
    ShowNotice(t.ui, "third");
    ReadKeystroke(t.ui);
  });
  EXPECT_EQ(NoticeText(rig), "second");
  rig.Press("ab");  // a is handed over; b is already there when the third shows
  EXPECT_TRUE(rig.Finished());
  EXPECT_EQ(rig.State().shell.LastKey, 'a');
  EXPECT_EQ(NoticeText(rig), "");
}

TEST(Notice, SendsSettingsAndSavesSayWhatTheyDid) {
  struct Case {
    const char* what;
    std::string keys;
    std::string notice;
  };
  const Case cases[] = {
      {"S sends the selected patch", "s", "Patch 00 sent"},
      {"F4 sends it too", rig::F4, "Patch 00 sent"},
      {"the patch sent is the one selected", rig::Down + rig::Down + "s", "Patch 02 sent"},
      {"T sends the tune request", "t", "Tune request sent"},
      {"X S selects and locks the bank", "xs", "Bank 0 selected and locked"},
      {"X S with the bank changed", "x++s", "Bank 2 selected and locked"},
      {"F1 P sends the patches", rig::F1 + "p", "100 patches sent"},
      {"F1 S sends the splits", rig::F1 + "s", "50 splits sent"},
      {"F1 A sends both", rig::F1 + "a", "100 patches and 50 splits sent"},
      {"F1 M sends the master", rig::F1 + "m", "Master data sent"},
      {"bank mode's F4 sends its patch", "b" + rig::Right + rig::F4, "Patch 10 sent"},
      {"bank mode's T tunes", "bt", "Tune request sent"},
      {"patch mode's S sends its patch", rig::Down + "ps", "Patch 01 sent"},
      {"patch mode's F1 too", "p" + rig::F1, "Patch 00 sent"},
      {"edit mode's S too", rig::Down + rig::Down + "es", "Patch 02 sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = OnTheMainScreen(sim::Model::Matrix6);
    const_cast<WireRecorder&>(rig->Wire()).Clear();
    rig->Press(c.keys);
    EXPECT_EQ(NoticeText(*rig), c.notice) << rig->Screen();
    EXPECT_FALSE(rig->Wire().SentMessages().empty());  // it did send
  }
}

TEST(Notice, OptionsSaySavedAndWhere) {
  auto rig = OnTheMainScreen();
  rig->Press("os");
  EXPECT_TRUE(std::filesystem::exists(rig->Dir() / "TALVO.CFG"));
  EXPECT_EQ(NoticeText(*rig), "Configuration saved: " + (rig->Dir() / "TALVO.CFG").string())
      << rig->Screen();
  EXPECT_NE(rig->Screen().find("Configuration Options"), std::string::npos);  // still open
}

TEST(Notice, ASendSeriesStoppedWithEscSaysHowFarItCame) {
  auto rig = OnTheMainScreen(sim::Model::Matrix6);
  const std::int64_t start = rig->GetClock().NowMicros();
  rig->Press(rig::F1);
  rig->PressAt(start + 3'000'000, rig::Esc);
  rig->Press("p");
  auto messages = Link(*rig).wire.SentMessages();
  std::erase_if(messages, [](const Bytes& m) { return m.size() != kPatchDumpSize; });
  ASSERT_GT(messages.size(), 10u);
  ASSERT_LT(messages.size(), 100u);
  EXPECT_EQ(NoticeText(*rig),
            "Sending stopped: " + std::to_string(messages.size()) + " of 100 sent")
      << rig->Screen();
}

TEST(Notice, ASeriesOrMasterTheInterfaceDoesNotTakeSaysSo) {
  struct Case {
    std::string choice, notice;
  };
  const Case cases[] = {
      {"p", "Sending stopped: the MIDI interface did not answer (0 of 100 sent)"},
      {"m", "Master data not sent: the MIDI interface did not answer"},
  };
  for (const Case& c : cases) {
    Rig rig(miditest::NoInterface());
    rig.Run([](Talvo& t) {
      t.Settings.SoundEffects = false;
      t.library.EditBank = miditest::LibraryBank();
      SendMenu(t);
      ReadKeystroke(t.ui);
    });
    rig.Press(c.choice);
    EXPECT_EQ(NoticeText(rig), c.notice) << rig.Screen();
  }
  // Nothing to send is no silence either.
  Rig rig(miditest::SimOptions(sim::Model::Matrix1000));
  rig.Run([](Talvo& t) {
    t.library.EditBank = BankImage{};
    SendMenu(t);
    ReadKeystroke(t.ui);
  });
  rig.Press("m");
  EXPECT_EQ(NoticeText(rig), "Nothing sent: the library holds no master data") << rig.Screen();
  EXPECT_TRUE(Link(rig).wire.SentMessages().empty());
  Rig splits(miditest::SimOptions(sim::Model::Matrix1000));
  splits.Run([](Talvo& t) {
    t.library.EditBank = BankImage{};
    SendMenu(t);
    ReadKeystroke(t.ui);
  });
  splits.Press("s");
  EXPECT_EQ(NoticeText(splits), "Nothing sent: the library holds no split dumps")
      << splits.Screen();
}

}  // namespace
}  // namespace talvo
