// Names that survive a nameless unit, driven through the whole program: patches named in the
// editor, saved, sent to a simulated Matrix-1000 that keeps no names and received back as
// "BNK0: nn" are recognised and given their names back on Y, byte for byte; a SysEx import
// teaches the names it brings and is offered the names of the sounds it brings nameless.
#include <gtest/gtest.h>

#include <map>

#include "cli_test_support.h"
#include "index/index_catalogue.h"
#include "midi_test_support.h"
#include "model/name_list.h"
#include "model/sysex_file.h"

namespace talvo {
namespace {

using miditest::Bytes;
using miditest::Link;
using rig::Rig;

// The program's own catalogue: the patch index in the rig's program home, as the editor
// keeps it (the rig runs the program without the index's background work between keys).
std::unique_ptr<IndexCatalogue> HomeIndex(const Rig& rig) {
  return std::make_unique<IndexCatalogue>(PatchIndex::PathIn(rig.Home().string()),
                                          std::vector<std::string>{});
}

// Slot 50 holds the sound of slot 49, as a library may keep one sound under two names; every
// other slot a sound of its own.
constexpr int kTwin = 50;
int SoundOf(int n) { return n == kTwin ? kTwin - 1 : n; }

// Patch n of that library (its first parameter tells the sound), named name.
Bytes DistinctPatch(int n, const std::string& name) {
  const int sound = SoundOf(n);
  Bytes data = miditest::NameData(name);
  for (int k = 0; k < kPatchParamBytes; ++k)
    data.push_back(static_cast<std::uint8_t>(k == 0 ? sound : (sound * 7 + k * 3) % 64));
  return miditest::MakeDump(kOpPatch, static_cast<std::uint8_t>(n), data);
}

std::string SlotName(const char* prefix, int n) {
  return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

BankImage DistinctLibrary() {
  BankImage bank = miditest::LibraryBank();
  for (int n = 0; n < kPatchCount; ++n) {
    const Bytes p = DistinctPatch(n, SlotName("LIBPAT", n));
    std::copy(p.begin(), p.end(), bank.begin() + static_cast<long>(PatchOffset(n)));
  }
  return bank;
}

Bytes Patches(std::span<const std::uint8_t> image) {
  return Bytes(image.begin(), image.begin() + static_cast<long>(kSpareOffset));
}

bool Shows(Rig& rig, const std::string& text) {
  return rig.Screen().find(text) != std::string::npos;
}

// The editor on TAINIT.TAV of its program home, with the index there, facing a Matrix-1000 that
// keeps no names.
struct Editor {
  explicit Editor(const BankImage& library,
                  const std::function<void(const Rig&)>& beforeStart = nullptr)
      : rig(std::make_unique<Rig>(miditest::SimOptions(sim::Model::Matrix1000))),
        index(HomeIndex(*rig)) {
    Link(*rig).synth.SetNameless(true);
    // The index lives only in a program home that is there, which then holds the library.
    std::filesystem::create_directories(rig->Home());
    rig->WriteFile(rig->Home() / "TAINIT.TAV", rig::Bytes(library));
    if (beforeStart) beforeStart(*rig);
    rig->State().catalogue = index.get();
    rig->Start();
  }
  ~Editor() { rig.reset(); }  // the program ends before its catalogue goes
  Rig* operator->() { return rig.get(); }
  Rig& operator*() { return *rig; }
  std::unique_ptr<Rig> rig;
  std::unique_ptr<IndexCatalogue> index;
};

// Names every patch on the main screen with N, saves the library and sends its patches.
void NameSaveAndSend(Rig& rig) {
  for (int n = 0; n < kPatchCount; ++n) {
    rig.Press("N" + SlotName("SOUND", n) + rig::Enter);
    rig.Press(rig::Down);
  }
  ASSERT_EQ(rig::NameOf(rig.State().library.PatchNames[99]), "SOUND99 ");
  rig.Press(rig::F3 + "Q");
  ASSERT_FALSE(rig.State().library.LibraryModified) << rig.Screen();
  rig.Press(rig::F1 + "P");
  for (int n = 0; n < kPatchCount; ++n)
    ASSERT_EQ(rig::NameOf(PatchNameOf(Link(rig).synth.Patch(n))), SlotName("BNK0: ", n)) << n;
}

TEST(KnownNames, AReceiveFromANamelessUnitGetsEveryNameBackOnYes) {
  struct Case {
    const char* answer;
    bool givenBack;
  };
  for (const Case c : {Case{"Y", true}, Case{"N", false}, Case{"x", false}}) {
    Editor rig(DistinctLibrary());
    NameSaveAndSend(*rig);
    const Bytes saved = rig->ReadFile(rig->Home() / "TAINIT.TAV");
    ASSERT_EQ(saved.size(), kBankImageSize);
    rig->Press("R" + rig::F2 + "A");
    EXPECT_TRUE(Shows(*rig, "Recognised 100 received patches, known by other names."))
        << c.answer << "\n"
        << rig->Screen();
    EXPECT_TRUE(Shows(*rig, "Give them their names back? (Y/N) N"));
    rig->Press(c.answer);
    EXPECT_FALSE(Shows(*rig, "Recognised")) << c.answer << "\n" << rig->Screen();
    const LibraryState& lib = rig->State().library;
    EXPECT_TRUE(lib.LibraryModified) << c.answer;
    if (c.givenBack) {
      EXPECT_EQ(Patches(lib.EditBank), Patches(saved)) << "byte for byte as saved";
      for (int n = 0; n < kPatchCount; ++n)
        EXPECT_EQ(rig::NameOf(lib.PatchNames[n]), SlotName("SOUND", n) + " ") << n;
      EXPECT_TRUE(Shows(*rig, "SOUND42")) << rig->Screen();
      // Giving the names back is a step of its own: undone, the received patches are back;
      // undone again, the library as saved, unchanged.
      rig->Press("\x1A");
      EXPECT_TRUE(Shows(*rig, "Undone: names given back")) << rig->Screen();
      EXPECT_EQ(rig::NameOf(lib.PatchNames[42]), "BNK0: 42");
      EXPECT_TRUE(lib.LibraryModified);
      rig->Press("\x1A");
      EXPECT_EQ(Patches(lib.EditBank), Patches(saved));
      EXPECT_FALSE(lib.LibraryModified);
    } else {
      for (int n = 0; n < kPatchCount; ++n) {
        const auto slot = std::span(lib.EditBank).subspan(PatchOffset(n), kPatchDumpSize);
        EXPECT_EQ(Bytes(slot.begin(), slot.end()), Link(*rig).synth.Patch(n)) << n;
        EXPECT_EQ(rig::NameOf(lib.PatchNames[n]), SlotName("BNK0: ", n)) << n;
      }
    }
  }
}

TEST(KnownNames, ANamesListTaughtOnTheCommandLineIsKnownToTheEditor) {
  Editor rig(DistinctLibrary(), [](const Rig& r) {
    // `talvo names` teaches the index of the program home the editor then uses.
    std::ofstream(r.Dir() / "list.txt") << "00 KICK\n01 SNARE\n02 HAT\n";
    const clitest::ScopedHome home(r.Home().string());
    const clitest::Outcome o = clitest::Cli(
        {"names", (r.Home() / "TAINIT.TAV").string(), "--from", (r.Dir() / "list.txt").string()});
    ASSERT_EQ(o.status, 0) << o.err;
  });
  const Bytes saved = rig->ReadFile(rig->Home() / "TAINIT.TAV");
  EXPECT_TRUE(Shows(*rig, "00. KICK")) << rig->Screen();
  rig->Press(rig::F1 + "P");
  rig->Press("R" + rig::F2 + "A");
  EXPECT_TRUE(Shows(*rig, "Recognised 3 received patches, known by other names.")) << rig->Screen();
  rig->Press("Y");
  const LibraryState& lib = rig->State().library;
  EXPECT_EQ(Patches(lib.EditBank).size(), Patches(saved).size());
  for (int n = 0; n < kPatchCount; ++n) {
    const auto slot = std::span(lib.EditBank).subspan(PatchOffset(n), kPatchDumpSize);
    const Bytes expected = n < 3 ? Bytes(saved.begin() + static_cast<long>(PatchOffset(n)),
                                         saved.begin() + static_cast<long>(PatchOffset(n + 1)))
                                 : Link(*rig).synth.Patch(n);
    EXPECT_EQ(Bytes(slot.begin(), slot.end()), expected) << n;
  }
  EXPECT_EQ(rig::NameOf(lib.PatchNames[1]), "SNARE   ");
}

TEST(KnownNames, OnlyThePatchesAReceiveBroughtAreOffered) {
  Editor rig(DistinctLibrary());
  NameSaveAndSend(*rig);
  // One patch, from unit slot 7 into slot 30: it alone is recognised, by its name.
  rig->Press("R" + rig::F2 + "P" + std::string(7, '+') + rig::Down + std::string(30, '+'));
  ASSERT_TRUE(Shows(*rig, "Source      07")) << rig->Screen();
  ASSERT_TRUE(Shows(*rig, "Destination 30"));
  rig->Press(rig::Enter);
  EXPECT_TRUE(Shows(*rig, "Recognised 1 received patch, known as \"SOUND07\".")) << rig->Screen();
  EXPECT_TRUE(Shows(*rig, "Give it its name back? (Y/N) N"));
  rig->Press("y");
  const LibraryState& lib = rig->State().library;
  EXPECT_EQ(rig::NameOf(lib.PatchNames[30]), "SOUND07 ");
  EXPECT_EQ(rig::NameOf(lib.PatchNames[7]), "SOUND07 ");
  const Bytes saved = rig->ReadFile(rig->Home() / "TAINIT.TAV");
  Bytes expected(saved.begin() + static_cast<long>(PatchOffset(7)),
                 saved.begin() + static_cast<long>(PatchOffset(8)));
  expected[kDumpNumberOffset] = 30;
  EXPECT_EQ(Bytes(lib.EditBank.begin() + static_cast<long>(PatchOffset(30)),
                  lib.EditBank.begin() + static_cast<long>(PatchOffset(31))),
            expected);
}

TEST(KnownNames, WithoutACatalogueNothingIsAsked) {
  auto rig = std::make_unique<Rig>(miditest::SimOptions(sim::Model::Matrix1000));
  Link(*rig).synth.SetNameless(true);
  rig->WriteFile("TAINIT.TAV", rig::Bytes(DistinctLibrary()));
  rig->Start();
  rig->Press("N" + std::string("SOUND") + rig::Enter + rig::F3 + "Q");
  rig->Press(rig::F1 + "P");
  rig->Press("R" + rig::F2 + "A");
  EXPECT_FALSE(Shows(*rig, "Recognised")) << rig->Screen();
  EXPECT_EQ(rig::NameOf(rig->State().library.PatchNames[0]), "BNK0: 00");
}

// A .syx of the given patches of the distinct library, each named name(n).
Bytes SysExOf(std::initializer_list<int> slots, const std::function<std::string(int)>& name) {
  Bytes file;
  for (const int n : slots) {
    const Bytes p = DistinctPatch(n, name(n));
    file.insert(file.end(), p.begin(), p.end());
  }
  return file;
}

TEST(KnownNames, ANamedImportTeachesAndANamelessOneIsGivenTheNamesBack) {
  Editor rig(DistinctLibrary());
  // Imports the patches of one file into the edit bank: the file alone in the browser (of the
  // library directory).
  auto import = [&](const Bytes& file) {
    rig->WriteFile(rig->Home() / "IMPORT.SYX", file);
    rig->Press(rig::F3 + "I" + rig::Enter + "P");
    EXPECT_TRUE(Shows(*rig, "into the edit bank? (Y/N) N")) << rig->Screen();
    rig->Press("Y");
    std::filesystem::remove(rig->Home() / "IMPORT.SYX");
  };
  // Named dumps teach their names; the unit's stand-ins and blanks teach nothing.
  import(SysExOf({3, 4}, [](int n) { return SlotName("IMPORT", n);
}));
EXPECT_FALSE(Shows(*rig, "Recognised")) << rig->Screen();
rig->Press(rig::Esc);
  import(SysExOf({5, 6}, [](int n) { return n == 5 ? SlotName("BNK0: ", n) : std::string(8, ' ');
  }  // namespace
));
EXPECT_FALSE(Shows(*rig, "Recognised")) << rig->Screen();
rig->Press(rig::Esc);
// The same four sounds come back nameless: the two named ones are recognised.
  import(SysExOf({3, 4, 5, 6}, [](int n) { return SlotName("BNK1: ", n);
  }  // namespace talvo
));
EXPECT_TRUE(Shows(*rig, "Recognised 2 imported patches, known by other names.")) << rig->Screen();
rig->Press("Y");
const LibraryState& lib = rig->State().library;
for (const int n : {3, 4})
  EXPECT_EQ(Bytes(lib.EditBank.begin() + static_cast<long>(PatchOffset(n)),
                  lib.EditBank.begin() + static_cast<long>(PatchOffset(n + 1))),
            DistinctPatch(n, SlotName("IMPORT", n)))
      << n;
EXPECT_EQ(rig::NameOf(lib.PatchNames[5]), "BNK1: 05");
EXPECT_EQ(rig::NameOf(lib.PatchNames[6]), "BNK1: 06");
EXPECT_TRUE(lib.LibraryModified);
}

}  // namespace
}  // namespace talvo
