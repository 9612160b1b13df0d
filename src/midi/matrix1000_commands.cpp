#include "midi/matrix1000_commands.h"

#include <cctype>
#include <string>

#include "midi/messages.h"
#include "talvo.h"
#include "ui/notice.h"
#include "ui/prompts.h"
#include "ui/window.h"

namespace talvo {
namespace {

struct Field {
  const char* text;
  int min, max, start;
};
constexpr Field kFields[] = {
    {"                   Bank Number ", 0, 9, 0},
    {"Total Number of Units in Group ", 2, 6, 2},
    {"    Unit Number (Master/Slave) ", 0, 5, 0},
};
constexpr int kValueColumn = 56;

// S: the unit goes to the bank and stays there; the notice says so, as the tone alone
// does not reach a user without sound.
void SetBankAndLock(Talvo& t, int bank) {
  const bool took = SendBankSelectLock(t, bank);
  PlayTone(t.ui, 4000, 5, 0);
  if (took) ShowNotice(t.ui, "Bank " + std::to_string(bank) + " selected and locked");
}

class Menu {
 public:
  explicit Menu(Talvo& t) : t_(t), ui_(t.ui) {}

  void Run() {
    OpenWindow(ui_, 10, 8, 70, 16, ui_.Colour(kBarAttr), true);
    for (int i = 0; i < 3; ++i) {
      Put(25, 4 + i, kFields[i].text, kBarAttr);
      DrawValue(i, false);
    }
    DrawValue(selected_, true);
    Put(5, 2, "Matrix-1000 Commands", kBarAttr);
    const char* const letters[] = {"S", "U", "G"};
    const char* const labels[] = {"Set Bank & Lock", "Unlock Bank", "Set Group Mode"};
    for (int i = 0; i < 3; ++i) {
      Put(5, 4 + i, letters[i], kBarKeyAttr);
      ui_.con().TextAttr = ui_.Colour(kBarAttr);
      ui_.con().Write(std::string(1, glyph::kBullet) + labels[i]);
    }
    for (;;) {
      const Keystroke k = ReadKeystroke(ui_);
      if (k.extended) {
        if (k.code == scan::Up || k.code == scan::Left) Select((selected_ + 2) % 3);
        if (k.code == scan::Down || k.code == scan::Right) Select((selected_ + 1) % 3);
        continue;
      }
      switch (std::toupper(k.code)) {
        case '+': case '=': Step(+1); break;
        case '-': Step(-1); break;
        case 'S': SetBankAndLock(t_, values_[0]); break;
        case 'U': SendBankUnlock(t_); PlayTone(ui_, 4000, 5, 0); break;
        case 'G': SendGroupModeSet(t_, values_[1], values_[2]); PlayTone(ui_, 4000, 5, 0); break;
        case key::Esc: CloseWindow(ui_); return;
        default: break;
      }
    }
  }

 private:
  void Put(int x, int y, const std::string& text, std::uint8_t attr) {
    ui_.con().TextAttr = ui_.Colour(attr);
    WriteAt(ui_, x, y, text);
  }

  void DrawValue(int i, bool marked) {
    const std::string value = std::to_string(values_[i]);
    if (marked) {
      ui_.con().TextAttr = ui_.Mono() ? 0x0F : 0x1E;
      WriteAt(ui_, kValueColumn, 4 + i, value);
      ui_.con().TextAttr = ui_.Colour(0x6E);
      ui_.con().Write(glyph::kMarkLeft);
    } else {
      Put(kValueColumn, 4 + i, value, 0x0E);
      ui_.con().TextAttr = ui_.Colour(kBarAttr);
      ui_.con().Write(" ");
    }
  }

  void Select(int i) {
    DrawValue(selected_, false);
    selected_ = i;
    DrawValue(selected_, true);
  }

  void Step(int step) {
    const Field& f = kFields[selected_];
    int v = values_[selected_] + step;
    if (v > f.max) v = f.min;
    if (v < f.min) v = f.max;
    values_[selected_] = v;
    DrawValue(selected_, true);
  }

  Talvo& t_;
  Ui& ui_;
  int values_[3] = {kFields[0].start, kFields[1].start, kFields[2].start};
  int selected_ = 0;
};

}  // namespace

void Matrix1000Commands(Talvo& t) { Menu(t).Run(); }

}  // namespace talvo
