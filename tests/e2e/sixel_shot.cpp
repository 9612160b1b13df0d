// Reads screenshots of a terminal window (binary PPM, as ImageMagick's import writes them)
// for xterm_sixel.sh: where the 80 x 25 text area lies, and whether the graph's sixel
// picture lies whole inside it, on its top-left cell, above its last row, without scrolling.
//   sixel_shot area SHOT          prints "x y width height" of the text area; 1 when none
//   sixel_shot picture PAGE GRAPH checks GRAPH's picture against PAGE's text area
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

bool ReadPpm(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  // The header: "P6", width, height and the largest value, each after blanks or comments.
  auto number = [&](int& out) {
    for (;;) {
      while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos < data.size() && data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    std::size_t start = pos;
    out = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') out = out * 10 + (data[pos++] - '0');
    return pos > start;
  };
  if (data.compare(0, 2, "P6") != 0) return false;
  pos = 2;
  int maxval = 0;
  if (!number(image.width) || !number(image.height) || !number(maxval) || maxval != 255) return false;
  ++pos;  // the one blank before the pixels
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
  if (data.size() - pos < size) return false;
  image.rgb.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + size));
  return true;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty while x1 < x0
  bool Empty() const { return x1 < x0; }
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
  void Add(int x, int y) {
    if (Empty()) {
      x0 = x1 = x, y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// xterm's own background, white by default: every cell of the program has a colour of its
// own (the 16 ANSI colours, whose white is grey), so the cells are what is not white.
bool TerminalBackground(const unsigned char* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The brown of the picture's frame (the graphics palette's 6, AAh 55h 00h, sent in percent),
// which no colour of the text cells comes near.
bool FrameBrown(const unsigned char* p) {
  return p[0] >= 150 && p[0] <= 190 && p[1] >= 70 && p[1] <= 100 && p[2] <= 30;
}

// The text area: the box of the cells, a whole number of 80 x 25 cells.
bool TextArea(const Image& image, Box& area) {
  area = Box{};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!TerminalBackground(image.At(x, y))) area.Add(x, y);
  return !area.Empty() && area.Width() % 80 == 0 && area.Height() % 25 == 0;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "sixel_shot: %s\n", why.c_str());
  return 1;
}

std::string Describe(const Box& b) {
  return std::to_string(b.Width()) + " x " + std::to_string(b.Height()) + " at " + std::to_string(b.x0) +
         "," + std::to_string(b.y0);
}

int CheckPicture(const Image& page, const Image& graph) {
  Box area;
  if (!TextArea(page, area)) return Fail("no 80 x 25 text area on the page");
  if (graph.width != page.width || graph.height != page.height) return Fail("the window changed size");
  const int cw = area.Width() / 80, ch = area.Height() / 25;
  Box frame;
  for (int y = 0; y < graph.height; ++y)
    for (int x = 0; x < graph.width; ++x)
      if (FrameBrown(graph.At(x, y))) frame.Add(x, y);
  if (frame.Empty()) return Fail("no picture");
  std::printf("text area %s, cells %d x %d; picture %s\n", Describe(area).c_str(), cw, ch,
              Describe(frame).c_str());
  // On the top-left cell.
  if (frame.x0 != area.x0 || frame.y0 != area.y0) return Fail("the picture does not start at the top-left cell");
  // Whole: its frame, three pixels wide, runs along all four edges (a picture cut on the
  // right lacks its right edge; one that scrolled the screen up, its top).
  auto run = [&](int x, int y, int dx, int dy, int length) {
    int brown = 0;
    for (int i = 0; i < length; ++i) brown += FrameBrown(graph.At(x + i * dx, y + i * dy));
    return brown >= length * 9 / 10;
  };
  if (!run(frame.x0, frame.y0, 1, 0, frame.Width()) || !run(frame.x0, frame.y1, 1, 0, frame.Width()) ||
      !run(frame.x0, frame.y0, 0, 1, frame.Height()) || !run(frame.x1, frame.y0, 0, 1, frame.Height()))
    return Fail("the picture's frame is not whole: it was cut or scrolled");
  // As wide as the 80 columns and as high as the 24 rows above the last, in six-pixel bands;
  // in the same shape but 1000 pixels wide where that is wider, as xterm shows no larger one.
  int width = 80 * cw, height = 24 * ch;
  if (width > 1000) height = height * 1000 / width, width = 1000;
  height = height / 6 * 6;
  if (frame.Width() != width || frame.Height() != height)
    return Fail("the picture is not " + std::to_string(width) + " x " + std::to_string(height) +
                ", the 80 columns by the 24 rows above the last");
  // Nothing of it on the last row or outside the text area; the margins are as they were.
  for (int y = 0; y < graph.height; ++y)
    for (int x = 0; x < graph.width; ++x) {
      bool inside = x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1;
      if (!inside && (graph.At(x, y)[0] != page.At(x, y)[0] || graph.At(x, y)[1] != page.At(x, y)[1] ||
                      graph.At(x, y)[2] != page.At(x, y)[2]))
        return Fail("the window changed outside the text area at " + std::to_string(x) + "," + std::to_string(y));
      if (y > area.y1 - ch && FrameBrown(graph.At(x, y))) return Fail("the picture reaches the last row");
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "area" && argc == 3) {
    Image image;
    Box area;
    if (!ReadPpm(argv[2], image) || !TextArea(image, area)) return 1;
    std::printf("%d %d %d %d\n", area.x0, area.y0, area.Width(), area.Height());
    return 0;
  }
  if (mode == "picture" && argc == 4) {
    Image page, graph;
    if (!ReadPpm(argv[2], page)) return Fail(std::string("cannot read ") + argv[2]);
    if (!ReadPpm(argv[3], graph)) return Fail(std::string("cannot read ") + argv[3]);
    return CheckPicture(page, graph);
  }
  std::fprintf(stderr, "usage: sixel_shot area SHOT | picture PAGE GRAPH\n");
  return 2;
}
