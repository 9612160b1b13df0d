/*
 * Remembers the names patches carry and offers them back when the same sound turns up under
 * another name. The content key of a dump links the two: the catalogue is asked for the name it
 * knows for that key. This works only while dumps that differ in name alone share a key.
 * OfferKnownNames looks the slots up through RecognisedPatches, asks the user, and on yes lets
 * GiveNamesBack change the bank. Without a catalogue, nothing is remembered or offered.
 */
#include "disk/known_names.h"

#include <string>

#include "model/content_key.h"
#include "model/name_list.h"
#include "state/library_steps.h"
#include "talvo.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

// Slots count from 0. The result is a view into image, not a copy, so it must not outlive the
// image.
std::span<const std::uint8_t> SlotDump(const BankImage& image, int slot) {
  return std::span(image).subspan(PatchOffset(slot), kPatchDumpSize);
}

std::string RecognisedLine(std::span<const KnownPatchName> known, std::string_view brought) {
  const std::string count = std::to_string(known.size());
  if (known.size() == 1)
    return "Recognised 1 " + std::string(brought) + " patch, known as \"" +
           TrimmedName(known.front().Name) + "\".";
  return "Recognised " + count + " " + std::string(brought) + " patches, known by other names.";
}

}  // namespace

// Compares whole dumps, so a slot where only the name differs counts as changed. The slots come
// out in ascending order.
std::vector<int> ChangedPatchSlots(const BankImage& before, const BankImage& after) {
  std::vector<int> slots;
  for (int n = 0; n < kPatchCount; ++n) {
    const auto a = SlotDump(before, n), b = SlotDump(after, n);
    if (!std::equal(a.begin(), a.end(), b.begin())) slots.push_back(n);
  }
  return slots;
}

// False means nothing was stored: the dump has no key, is no patch dump, or carries only a
// placeholder name.
bool RememberDumpName(PatchCatalogue& catalogue, std::span<const std::uint8_t> dump) {
  const std::optional<std::uint64_t> key = ContentKey(dump);
  if (!key || !IsPatchDump(dump)) return false;
  const PatchName name = PatchNameOf(dump);
  if (IsPlaceholderName(name)) return false;
  catalogue.RememberName(*key, name);
  return true;
}

void RememberPatchNames(Talvo& t, std::span<const int> slots) {
  if (!t.catalogue) return;
  for (const int slot : slots) RememberDumpName(*t.catalogue, SlotDump(t.library.EditBank, slot));
}

// The real name the slot held before, when it held the same sound.
std::optional<PatchName> NameBefore(const BankImage* before, int slot, std::uint64_t key) {
  if (!before) return std::nullopt;
  const auto dump = SlotDump(*before, slot);
  // An empty key never equals a number, so a dump without a key ends here as well.
  if (!IsPatchDump(dump) || ContentKey(dump) != key) return std::nullopt;
  const PatchName name = PatchNameOf(dump);
  if (IsPlaceholderName(name)) return std::nullopt;
  return name;
}

std::vector<KnownPatchName> RecognisedPatches(PatchCatalogue& catalogue, const BankImage& image,
                                              std::span<const int> slots, const BankImage* before) {
  std::vector<KnownPatchName> known;
  for (const int slot : slots) {
    const auto dump = SlotDump(image, slot);
    const std::optional<std::uint64_t> key = ContentKey(dump);
    if (!key || !IsPatchDump(dump)) continue;
    // Only a sound the catalogue knows is recognised; the slot's own earlier name, when it
    // held the same sound, is the one it gets back.
    std::optional<PatchName> name = catalogue.KnownName(*key);
    if (!name) continue;
    // The catalogue returns one name for a key, but slots may hold the same sound under different
    // names. If it knows the sound as "BRASS" and this slot had it as "MY BRASS", "MY BRASS" is
    // offered.
    if (const std::optional<PatchName> own = NameBefore(before, slot, *key)) name = own;
    // A stand-in is never a name to give back, whatever the catalogue holds.
    if (name && !IsPlaceholderName(*name) && *name != PatchNameOf(dump))
      known.push_back({slot, *name});
  }
  return known;
}

// True only when the user said yes and the names were changed; with nothing to offer, no window
// opens.
bool OfferKnownNames(Talvo& t, std::span<const int> slots, std::string_view brought,
                     const BankImage* before) {
  if (!t.catalogue || slots.empty()) return false;
  const std::vector<KnownPatchName> known =
      RecognisedPatches(*t.catalogue, t.library.EditBank, slots, before);
  if (known.empty()) return false;
  Ui& ui = t.ui;
  OpenWindow(ui, 5, 19, 75, 22, ui.Colour(kPromptAttr), true);
  PlayTone(ui, 900, 50, 1);
  // The box has 69 columns inside its frame; 66 characters from column 2 end at 67, short of the
  // last one.
  WriteAt(ui, 2, 1, FitLeft(RecognisedLine(known, brought), 66));
  const bool yes = AskYesNo(
      ui, 2, 2,
      known.size() == 1 ? "Give it its name back? (Y/N) " : "Give them their names back? (Y/N) ",
      "N");
  CloseWindow(ui);
  if (yes) GiveNamesBack(t, known);
  return yes;
}

void GiveNamesBack(Talvo& t, std::span<const KnownPatchName> names) {
  // Recorded before the first rename, while EditBank still holds the old names.
  RecordLibraryStep(t, names.size() == 1 ? "name given back" : "names given back");
  LibraryState& lib = t.library;
  for (const KnownPatchName& k : names) {
    const auto dump = std::span(lib.EditBank).subspan(PatchOffset(k.Slot), kPatchDumpSize);
    RenamePatchDump(dump, k.Name);
    // The patch held for editing keeps its parameters and takes the name, so that storing
    // it back does not bring the old name again.
    if (lib.PatchBufferSlot == k.Slot) RenamePatchDump(lib.PatchBuffer, k.Name);
  }
  // PatchNames is a list drawn from the dumps, so it is rebuilt once all of them are renamed.
  ExtractPatchNames(lib.EditBank, lib.PatchNames);
  lib.LibraryModified = true;
  t.shell.RedrawRequested = true;
}

}  // namespace talvo
