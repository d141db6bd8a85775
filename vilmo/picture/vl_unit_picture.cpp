#include "vilmo/picture/vl_unit_picture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace jx::vilmo {
namespace {

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr Colour Rgb(int value) {
  return {static_cast<double>(value >> 16 & 0xFF), static_cast<double>(value >> 8 & 0xFF),
          static_cast<double>(value & 0xFF)};
}

// Glyphs of the few letters the picture writes: seven rows of five dots.
const char* const* Glyph(char c) {
  static const char* const kI[7] = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
  static const char* const kC[7] = {".####", "#....", "#....", "#....", "#....", "#....", ".####"};
  static const char* const kD[7] = {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."};
  static const char* const kP[7] = {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."};
  static const char* const kT[7] = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
  static const char* const kA[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
  static const char* const kR[7] = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
  static const char* const kG[7] = {".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."};
  static const char* const kE[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
  static const char* const kBlank[7] = {".....", ".....", ".....", ".....", ".....", ".....", "....."};
  switch (c) {
    case 'I': return kI;
    case 'C': return kC;
    case 'D': return kD;
    case 'P': return kP;
    case 'T': return kT;
    case 'A': return kA;
    case 'R': return kR;
    case 'G': return kG;
    case 'E': return kE;
    default: return kBlank;
  }
}

// A canvas drawn at a multiple of the picture's size and averaged down, so edges are smooth.
class Canvas {
 public:
  Canvas(int width, int height, int scale) : w_(width * scale), h_(height * scale), s_(scale), px_(w_ * h_) {}

  // Paints every pixel whose centre (in picture units) COVERS says belongs to the shape with the
  // colour PAINT gives for that point.
  void Fill(const std::function<bool(double x, double y)>& covers,
            const std::function<Colour(double x, double y)>& paint, double x0 = -1e9, double y0 = -1e9,
            double x1 = 1e9, double y1 = 1e9) {
    // The bounding box in canvas pixels, kept inside the canvas.
    auto index = [](double v, int limit) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit))); };
    const int ix0 = index(std::floor(x0 * s_), w_), iy0 = index(std::floor(y0 * s_), h_);
    const int ix1 = index(std::ceil(x1 * s_) + 1, w_), iy1 = index(std::ceil(y1 * s_) + 1, h_);
    for (int iy = iy0; iy < iy1; ++iy) {
      for (int ix = ix0; ix < ix1; ++ix) {
        const double x = (ix + 0.5) / s_, y = (iy + 0.5) / s_;
        if (covers(x, y)) px_[static_cast<size_t>(iy) * w_ + ix] = paint(x, y);
      }
    }
  }

  void RoundRect(double x0, double y0, double x1, double y1, double r, const std::function<Colour(double, double)>& paint) {
    Fill(
        [=](double x, double y) {
          const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
          return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= r * r;
        },
        paint, x0, y0, x1, y1);
  }
  void RoundRect(double x0, double y0, double x1, double y1, double r, Colour c) {
    RoundRect(x0, y0, x1, y1, r, [c](double, double) { return c; });
  }
  void Circle(double cx, double cy, double r, const std::function<Colour(double, double)>& paint) {
    Fill([=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, paint, cx - r, cy - r,
         cx + r, cy + r);
  }
  void Circle(double cx, double cy, double r, Colour c) {
    Circle(cx, cy, r, [c](double, double) { return c; });
  }
  // A line of WIDTH through the points, with round ends.
  void Line(const std::vector<std::pair<double, double>>& points, double width, Colour c) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const double ax = points[i].first, ay = points[i].second;
      const double bx = points[i + 1].first, by = points[i + 1].second;
      const double half = width / 2;
      Fill(
          [=](double x, double y) {
            const double vx = bx - ax, vy = by - ay;
            const double len = vx * vx + vy * vy;
            const double t = len == 0 ? 0 : std::clamp(((x - ax) * vx + (y - ay) * vy) / len, 0.0, 1.0);
            const double dx = x - (ax + t * vx), dy = y - (ay + t * vy);
            return dx * dx + dy * dy <= half * half;
          },
          [c](double, double) { return c; }, std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half,
          std::max(ay, by) + half);
    }
  }
  // TEXT in the glyphs above, each dot DOT units wide, from (X, Y).
  void Text(double x, double y, const std::string& text, double dot, Colour c) {
    for (char ch : text) {
      const char* const* glyph = Glyph(ch);
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (glyph[row][col] == '#')
            RoundRect(x + col * dot, y + row * dot, x + (col + 1) * dot, y + (row + 1) * dot, dot * 0.2, c);
      x += 6 * dot;
    }
  }

  Picture Result() const {
    Picture p;
    p.width = w_ / s_;
    p.height = h_ / s_;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        Colour sum{0, 0, 0};
        for (int sy = 0; sy < s_; ++sy)
          for (int sx = 0; sx < s_; ++sx) {
            const Colour& c = px_[static_cast<size_t>(y * s_ + sy) * w_ + x * s_ + sx];
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          }
        const double n = s_ * s_;
        uint8_t* out = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
        out[0] = static_cast<uint8_t>(std::lround(sum.r / n));
        out[1] = static_cast<uint8_t>(std::lround(sum.g / n));
        out[2] = static_cast<uint8_t>(std::lround(sum.b / n));
      }
    }
    return p;
  }

 private:
  int w_, h_, s_;
  std::vector<Colour> px_;
};

// Points along a quadratic curve from A through the pull of C to B.
std::vector<std::pair<double, double>> Curve(std::pair<double, double> a, std::pair<double, double> c,
                                             std::pair<double, double> b) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0, u = 1 - t;
    points.push_back({u * u * a.first + 2 * u * t * c.first + t * t * b.first,
                      u * u * a.second + 2 * u * t * c.second + t * t * b.second});
  }
  return points;
}

}  // namespace

Picture DrawUnitPicture(int width, int height) {
  Canvas canvas(width, height, 3);
  // The desk: a soft light gradient, lighter in the middle where the text stands.
  const double w = width, h = height;
  canvas.Fill([](double, double) { return true; },
              [=](double x, double y) {
                const double glow = std::exp(-((x - w * 0.45) * (x - w * 0.45)) / (w * w * 0.08));
                return Mix(Mix(Rgb(0xDDE6F0), Rgb(0xC3D1E1), y / h), Rgb(0xF2F5F9), glow * 0.7);
              });
  const double sx = w / 563.0, sy = h / 230.0;
  auto X = [sx](double v) { return v * sx; };
  auto Y = [sy](double v) { return v * sy; };

  // The host's cable leaving on the left, and the cable to the target along the bottom. The
  // window may stretch the picture: the unit keeps clear of the text, which starts at x 208.
  canvas.Line({{X(-5), Y(96)}, {X(24), Y(96)}}, Y(9), Rgb(0x3A3F47));
  canvas.Line(Curve({X(160), Y(150)}, {X(280), Y(255)}, {X(402), Y(158)}), Y(11), Rgb(0x6C7480));
  canvas.Line(Curve({X(160), Y(150)}, {X(280), Y(255)}, {X(402), Y(158)}), Y(5), Rgb(0x9AA2AD));

  // The unit: shadow, a navy case with a lighter top edge, its name plate and two lamps.
  canvas.RoundRect(X(24), Y(46), X(166), Y(178), X(16), Rgb(0xA9B6C6));
  canvas.RoundRect(X(18), Y(38), X(160), Y(170), X(16), [=](double, double y) {
    return Mix(Rgb(0x2E5686), Rgb(0x142B4A), (y - Y(38)) / Y(132));
  });
  canvas.RoundRect(X(24), Y(42), X(154), Y(58), X(8), Rgb(0x4B76A8));
  canvas.RoundRect(X(34), Y(82), X(144), Y(138), X(6), Rgb(0xE9EEF4));
  canvas.Text(X(48), Y(92), "ICD", X(5.0), Rgb(0x1B365C));
  canvas.Circle(X(136), Y(70), X(6), Rgb(0x49D36B));
  canvas.Circle(X(116), Y(70), X(6), Rgb(0xF2B233));
  canvas.Circle(X(134), Y(68), X(2), Rgb(0xC8F5D2));
  // Its two sockets: the host's on the left, the target's on the right.
  canvas.RoundRect(X(12), Y(88), X(26), Y(104), X(3), Rgb(0x2A2E35));
  canvas.RoundRect(X(152), Y(140), X(168), Y(160), X(3), Rgb(0x2A2E35));

  // The target board: a green board with traces, a part in its socket and a header for the cable.
  canvas.RoundRect(X(398), Y(62), X(548), Y(194), X(8), Rgb(0x9DB09A));
  canvas.RoundRect(X(392), Y(56), X(542), Y(188), X(8), [=](double x, double y) {
    return Mix(Rgb(0x2F7D46), Rgb(0x1F5E33), (x - X(392)) / X(150) * 0.5 + (y - Y(56)) / Y(132) * 0.5);
  });
  for (int i = 0; i < 4; ++i) {
    const double ty = Y(78 + i * 8);
    canvas.Line({{X(404), ty}, {X(424), ty}, {X(432), Y(96)}}, Y(2.2), Rgb(0xC9A544));
  }
  canvas.Line({{X(470), Y(160)}, {X(470), Y(140)}}, Y(2.2), Rgb(0xC9A544));
  canvas.Line({{X(500), Y(160)}, {X(528), Y(160)}, {X(528), Y(80)}}, Y(2.2), Rgb(0xC9A544));
  for (int i = 0; i < 7; ++i) {
    canvas.RoundRect(X(436 + i * 11), Y(90), X(442 + i * 11), Y(98), X(1), Rgb(0xB9BEC6));
    canvas.RoundRect(X(436 + i * 11), Y(130), X(442 + i * 11), Y(138), X(1), Rgb(0xB9BEC6));
  }
  canvas.RoundRect(X(430), Y(96), X(516), Y(132), X(3), Rgb(0x22252A));
  canvas.Circle(X(438), Y(104), X(2.5), Rgb(0x3C4048));
  canvas.Text(X(452), Y(108), "PIC", X(2.2), Rgb(0xBFC5CD));
  canvas.RoundRect(X(396), Y(146), X(414), Y(172), X(2), Rgb(0x17191D));
  for (int i = 0; i < 3; ++i) canvas.Circle(X(405), Y(151 + i * 8), X(2), Rgb(0xD8B04A));
  for (const auto& [hx, hy] : {std::pair{402.0, 66.0}, {532.0, 66.0}, {532.0, 178.0}}) {
    canvas.Circle(X(hx), Y(hy), X(5), Rgb(0xD8B04A));
    canvas.Circle(X(hx), Y(hy), X(2.6), Rgb(0x1C4F2C));
  }
  canvas.Text(X(436), Y(168), "TARGET", X(1.8), Rgb(0xE6ECE4));
  return canvas.Result();
}

std::string EncodeBmp(const Picture& picture) {
  const uint32_t row = (static_cast<uint32_t>(picture.width) * 3 + 3) / 4 * 4;
  const uint32_t data = row * static_cast<uint32_t>(picture.height);
  std::string out;
  auto u16 = [&out](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out += "BM";
  u32(14 + 40 + data);
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(static_cast<uint32_t>(picture.width));
  u32(static_cast<uint32_t>(picture.height));  // positive: the bottom row first
  u16(1);
  u16(24);
  u32(0);  // no compression
  u32(data);
  u32(2835);  // 72 dots an inch
  u32(2835);
  u32(0);
  u32(0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
    }
    out.append(row - static_cast<uint32_t>(picture.width) * 3, '\0');
  }
  return out;
}

}  // namespace jx::vilmo
