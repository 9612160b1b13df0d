// Showing the graphics screen on a terminal: kitty graphics, sixel, or braille text cells,
// chosen from what the terminal answered. The encoders are pure; TerminalGraphics ties the
// graphics library to a terminal session as its image overlay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "platform/terminal.h"

namespace talvo {

class TerminalSession;

enum class PresenterKind { kKitty, kSixel, kText };

// "kitty", "sixel" or "text".
std::optional<PresenterKind> PresenterKindFromName(std::string_view name);
std::string_view PresenterKindName(PresenterKind kind);
// The forced kind when given; else kitty when its query was answered OK, sixel when the
// device attributes list it, text otherwise (tmux, screen, a terminal that answers nothing).
PresenterKind ChoosePresenter(const TerminalCapabilities& caps,
                              std::optional<PresenterKind> forced = std::nullopt);

// Scaling to width x height; a pixel shows the colour most lit source pixels under it have,
// so that no one-pixel line is lost when the picture is made smaller.
Framebuffer ScaleFramebuffer(const Framebuffer& fb, int width, int height);

// The kitty image id of the graphics screen.
inline constexpr int kKittyImageId = 7310;
// Sends the picture as PNG, in base64 chunks, placed over the 80 x 25 cells at place (the
// terminal scales it to them), the cursor left where it was.
std::string KittyTransmit(const Framebuffer& fb, const OverlayPlace& place);
// Shows the picture sent before at place again.
std::string KittyPlace(const OverlayPlace& place);
// Deletes the picture and frees its data.
std::string KittyDelete();

// The cell the sixel picture is made for when neither the answers nor the ioctl give one:
// that of the smallest fixed font in use (5 x 7), so that the picture fits without scrolling
// in any terminal whose text can still be read.
inline constexpr int kSmallestCellWidth = 5, kSmallestCellHeight = 7;
// The largest sixel picture xterm shows (its maxGraphicSize, 1000 x 1000 unless configured):
// it shows nothing at all of a larger one.
inline constexpr int kSixelMaxWidth = 1000, kSixelMaxHeight = 1000;
// The sixel picture's size for the terminal's cell size (see TerminalCapabilities::CellSize;
// the smallest cell when unknown): the width of 80 cells and, as a whole number of sixel
// bands, at most the height of the 24 rows above the last, so that the cursor after it
// stays on the screen and nothing scrolls; made smaller in the same shape where that is
// larger than the largest picture.
void SixelSize(const TerminalCapabilities& caps, int& width, int& height);
// The picture as a sixel image with its top-left corner at place.
std::string SixelImage(const Framebuffer& fb, const OverlayPlace& place);

// The picture in 80 x 25 cells of braille dots (2 x 4 dots a cell; a dot is set when any
// pixel under it is), each cell in the colour most of its pixels have, and the texts written
// as characters over it, each on a row of its own.
std::string BrailleCells(const Framebuffer& fb, const std::vector<GraphicsText>& texts,
                         const OverlayPlace& place);

// Shows the graphics screen as the session's image overlay while graphics are on.
class TerminalGraphics final : public GraphicsOutput, public ImageOverlay {
 public:
  TerminalGraphics(TerminalSession& session, PresenterKind kind, TerminalCapabilities caps)
      : session_(session), kind_(kind), caps_(caps) {}
  ~TerminalGraphics() override;

  void Begin(const Graphics& graphics) override;
  void End() override;

  void Draw(std::string& out, const OverlayPlace& place) override;
  std::string Removal() const override;
  bool Changed() const override;

  PresenterKind Kind() const { return kind_; }

 private:
  TerminalSession& session_;
  PresenterKind kind_;
  TerminalCapabilities caps_;
  const Graphics* graphics_ = nullptr;
  std::uint64_t drawn_ = 0;
  bool sent_ = false;  // kitty: the terminal holds the picture of version drawn_
};

}  // namespace talvo
