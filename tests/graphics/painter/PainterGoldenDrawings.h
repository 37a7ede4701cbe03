/*
 * Keeps drawing cases as a name and a callable that plays a fixed list of calls on the
 * VectorPainter it is given. painterGoldenDrawings() builds the list, with gradientStops() packing
 * gradient data and hsl() making packed colours for it. Colours are 32-bit words with red in the
 * top byte and alpha in the lowest. The callables hold no changing state, so each can run again
 * with the same calls, but some leave widths, caps or gradients set, so each case expects a
 * painter in its starting state.
 */
#pragma once

// The browser-made 2D reference cases that need nothing but the painter, written as
// painter calls: what the 2D context would hand the painter for each case's script
// (colours already parsed, a lineTo on an empty path starting it, gradients as stop
// data). The context's own steps (culling, pending moveTo) play no part in these.

#include "runtime/graphics/painter/VectorPainter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

// One case to run: draw issues the calls, and name tells the cases apart. The callable owns what
// it captured, so it can be called long after the list was built.
struct PainterGoldenDrawing {
    // Not explicit, so that a braced name and lambda handed to push_back turn into a drawing, with
    // expectedFailure left empty. Inside the brackets of each initialiser the parameter is meant,
    // outside them the member.
    PainterGoldenDrawing(std::string name, std::function<void(VectorPainter&)> draw, std::string expectedFailure = {})
        : name(std::move(name))
        , draw(std::move(draw))
        , expectedFailure(std::move(expectedFailure))
    {
    }

    std::string name;
    std::function<void(VectorPainter&)> draw;
    // Non-empty: the case cannot pass yet, for this reason.
    std::string expectedFailure;
};

// Packs a gradient into bytes: the header floats, then eight bytes a stop, a float offset followed
// by its colour word, both in the machine's own byte order. A linear header has four floats (x and
// y of start and end), a radial one six (x, y and radius, twice). Three stops after a linear
// header make 16 + 24 = 40 bytes.
inline std::vector<std::uint8_t> gradientStops(std::vector<float> header,
                                               std::vector<std::pair<float, std::uint32_t>> stops)
{
    std::vector<std::uint8_t> data(header.size() * 4 + stops.size() * 8);
    std::memcpy(data.data(), header.data(), header.size() * 4);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // The members are copied one at a time, which leaves the pair's own layout out of the
        // format. After a header of four floats, stop 1 has its offset at byte 24 and its colour
        // at byte 28.
        std::memcpy(data.data() + header.size() * 4 + i * 8, &stops[i].first, 4);
        std::memcpy(data.data() + header.size() * 4 + i * 8 + 4, &stops[i].second, 4);
    }
    return data;
}

// hsl(h, s%, l%) as a browser parses it, opaque.
inline std::uint32_t hsl(double h, double s, double l)
{
    // The hue circle is cut into twelve steps of 30 degrees, and n shifts where a channel starts
    // on it. hsl(0, 0.8, 0.5) has a = 0.4: red gets k = 0, which clamps to -1 and gives 0.9, while
    // green (k = 8) and blue (k = 4) clamp to 1 and give 0.1.
    auto channel = [&](double n) {
        // fmod keeps the sign of its first argument, so the hue must not be negative. s and l are
        // fractions from 0 to 1, not percentages.
        double k = std::fmod(n + h / 30, 12);
        double a = s * std::min(l, 1 - l);
        double v = l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
        // Unsigned before the shifts: a red of 128 or more moved up by 24 bits would not fit a
        // signed int.
        return std::uint32_t(std::lround(v * 255));
    };
    return channel(0) << 24 | channel(8) << 16 | channel(4) << 8 | 0xFF;
}

// Builds the list anew on each call. The lambdas that need pi capture it by copy, since they
// outlive this function's locals.
inline std::vector<PainterGoldenDrawing> painterGoldenDrawings()
{
    constexpr float pi = std::numbers::pi_v<float>;
    std::vector<PainterGoldenDrawing> drawings;

    drawings.push_back({"02-clear-rect", [](VectorPainter& p) {
                            p.setFillColor(0x22AA66FF);
                            p.fillRect(0, 0, 120, 90);
                            // The order matters: this cuts a hole in the ground, the translucent
                            // rectangle then covers part of the hole (x 30 to 50, y 25 to 40), and
                            // the second clear takes a corner off the rectangle together with the
                            // ground under it.
                            p.clearRect(10, 10, 40, 30);
                            p.setFillColor(0xC8282899);
                            p.fillRect(30, 25, 60, 40);
                            p.clearRect(70, 50, 30, 30);
                        }});

    drawings.push_back({"03-path-fill", [pi](VectorPainter& p) {
                            p.setFillColor(0xEE3333FF);
                            p.beginPath();
                            p.moveTo(10, 100);
                            p.lineTo(60, 10);
                            p.lineTo(70, 90);
                            p.closePath();
                            p.fill();
                            p.setFillColor(0x3366CCFF);
                            p.beginPath();
                            // A five-pointed star: even points lie on radius 32, odd ones on 14,
                            // 36 degrees apart, starting at -pi/2 so that the first is (100, 23),
                            // straight above the centre. There is no moveTo, so the first lineTo
                            // has to start the path.
                            for (int i = 0; i < 10; ++i) {
                                float r = i % 2 ? 14 : 32, a = pi / 5 * float(i) - pi / 2;
                                p.lineTo(100 + r * std::cos(a), 55 + r * std::sin(a));
                            }
                            p.closePath();
                            p.fill();
                        }});

    drawings.push_back({"04-stroke-caps", [](VectorPainter& p) {
                            p.setStrokeColor(0x112233FF);
                            float widths[] = {1, 4, 12};
                            for (int i = 0; i < 3; ++i) {
                                for (int j = 0; j < 3; ++j) {
                                    // The row picks the width and the column the cap number. The
                                    // lines are slanted, so the caps are cut across pixels rather
                                    // than along them.
                                    p.setStrokeWidth(widths[i]);
                                    p.setLineCap(j);
                                    p.beginPath();
                                    p.moveTo(20 + j * 50, 20 + i * 38);
                                    p.lineTo(50 + j * 50, 30 + i * 38);
                                    p.stroke();
                                }
                            }
                        }});

    drawings.push_back({"05-curves", [](VectorPainter& p) {
                            p.setStrokeWidth(3);
                            p.setStrokeColor(0xAA4400FF);
                            p.beginPath();
                            p.moveTo(10, 60);
                            p.quadTo(40, 0, 70, 60);
                            p.stroke();
                            p.beginPath();
                            p.moveTo(80, 60);
                            p.bezierTo(90, 0, 140, 110, 150, 40);
                            p.stroke();
                            p.setFillColor(0x1478DCCC);
                            p.beginPath();
                            p.moveTo(20, 110);
                            // A crescent: the cubic rises to y = 80 at x = 50 and the quadratic
                            // comes back under it through y = 100, ending on the starting point,
                            // so the outline is closed without closePath.
                            p.bezierTo(20, 70, 80, 70, 80, 110);
                            p.quadTo(50, 90, 20, 110);
                            p.fill();
                        }});

    drawings.push_back({"06-arcs", [pi](VectorPainter& p) {
                            p.setFillColor(0xFFCC00FF);
                            p.beginPath();
                            p.arc(false, 35, 35, 25, 0, pi * 2);
                            p.fill();
                            p.setStrokeColor(0x006600FF);
                            p.setStrokeWidth(5);
                            p.beginPath();
                            p.arc(false, 105, 40, 28, 0, pi);
                            p.stroke();
                            p.setFillColor(0xCC00CCFF);
                            p.beginPath();
                            // Starting at the arc's centre makes a wedge: one straight side leads
                            // from the centre to the arc's start, and closePath draws the other
                            // one back.
                            p.moveTo(60, 90);
                            p.arc(true, 60, 90, 26, 0, pi / 2);
                            p.closePath();
                            p.fill();
                            p.setFillColor(0x0099CCFF);
                            p.beginPath();
                            p.arc(false, 130, 95, 4, 0, pi * 2);
                            p.fill();
                        }});

    drawings.push_back({"07-rect-path", [](VectorPainter& p) {
                            p.setFillColor(0x88CCFFFF);
                            p.setStrokeColor(0x002244FF);
                            p.setStrokeWidth(2);
                            p.beginPath();
                            p.rect(10, 10, 40, 30);
                            p.rect(60, 20, 50, 50);
                            p.fill();
                            // Strokes the path that was just filled, so fill() must leave the path
                            // in place.
                            p.stroke();
                            p.beginPath();
                            // On half pixels with a line one pixel wide, the left side covers x =
                            // 20 to 21 exactly, so it fills whole pixels instead of spreading over
                            // two columns.
                            p.rect(20.5f, 55.5f, 30, 25);
                            p.setStrokeWidth(1);
                            p.stroke();
                        }});

    drawings.push_back({"08-transforms", [pi](VectorPainter& p) {
                            p.setFillColor(0x444444FF);
                            p.fillRect(0, 0, 20, 20);
                            p.save();
                            p.translate(80, 60);
                            for (int i = 0; i < 8; ++i) {
                                // Saved and restored for each spoke, or the rotations and scales
                                // would add up from one to the next.
                                p.save();
                                p.rotate(float(i) * pi / 4);
                                // Scaled after the rotation, so the stretch runs along the spoke
                                // itself: the last one, at 1.7, reaches from 25.5 to 76.5 off the
                                // centre.
                                p.scale(1 + float(i) * 0.1f, 1);
                                p.setFillColor(hsl(i * 45, 0.8, 0.5));
                                p.fillRect(15, -4, 30, 8);
                                p.restore();
                            }
                            p.restore();
                            p.setFillColor(0x00AA00FF);
                            // Lands at (140, 100) only if the outer restore has undone the
                            // translation.
                            p.fillRect(140, 100, 20, 20);
                        }});

    drawings.push_back({"10-global-alpha", [](VectorPainter& p) {
                            p.setFillColor(0xFFFFFFFF);
                            p.fillRect(0, 0, 140, 100);
                            p.setGlobalAlpha(0.5f);
                            p.setFillColor(0xFF0000FF);
                            p.fillRect(10, 10, 70, 50);
                            p.setFillColor(0x0000FFFF);
                            p.fillRect(50, 30, 70, 50);
                            p.setGlobalAlpha(0.25f);
                            // The colour's own alpha and the global one multiply: 0xCC is 0.8, and
                            // times 0.25 it leaves 0.2.
                            p.setFillColor(0x008000CC);
                            p.fillRect(30, 45, 60, 45);
                            p.setGlobalAlpha(1);
                            p.setFillColor(0x000000FF);
                            p.fillRect(125, 5, 10, 10);
                        }});

    drawings.push_back({"11-composite", [pi](VectorPainter& p) {
                            // source-over, destination-over, source-atop, destination-out, lighter, xor
                            int operations[] = {1, 5, 4, 7, 9, 11};
                            for (int i = 0; i < 6; ++i) {
                                float x = float(i % 3) * 66, y = float(i / 3) * 60;
                                p.save();
                                // The clip keeps each operation inside its own cell of 64 by 58,
                                // two pixels short of the next, since some operations could
                                // otherwise change pixels the shape does not cover. The restore at
                                // the end of the turn lifts it, so the next cell's clip is not cut
                                // down by this one.
                                p.beginPath();
                                p.rect(x, y, 64, 58);
                                p.clip();
                                // The square is always laid down with operation 1, and only the
                                // circle uses the one under test. The circle overlaps the square's
                                // lower right corner, so a cell shows square alone, circle alone
                                // and both.
                                p.setCompositeOperation(1);
                                p.setFillColor(0x005AFFE5);
                                p.fillRect(x + 6, y + 6, 34, 34);
                                p.setCompositeOperation(operations[i]);
                                p.setFillColor(0xFF2800B2);
                                p.beginPath();
                                p.arc(false, x + 40, y + 36, 18, 0, pi * 2);
                                p.fill();
                                p.restore();
                            }
                        }});

    drawings.push_back({"12-clip", [pi](VectorPainter& p) {
                            p.save();
                            p.beginPath();
                            p.arc(false, 60, 50, 40, 0, pi * 2);
                            p.clip();
                            for (int i = 0; i < 10; ++i) {
                                p.setFillColor(i % 2 ? 0xFF8800FF : 0x0088FFFF);
                                p.fillRect(float(i) * 14, 0, 14, 100);
                            }
                            p.restore();
                            p.setFillColor(0x333333FF);
                            // Lies wholly outside the clip circle, whose right edge is at x = 100,
                            // so it appears only if the restore dropped the clip.
                            p.fillRect(110, 70, 25, 25);
                        }});

    drawings.push_back(
        {"13-linear-gradient", [](VectorPainter& p) {
             auto first = gradientStops({0, 0, 160, 0}, {{0, 0xFF0000FF}, {0.5f, 0xFFFF00FF}, {1, 0x0000FFFF}});
             // Kind 0 goes with the four-float header, kind 1 further down with the six-float one.
             // The vector lives to the end of the lambda, so the bytes are still there when the
             // rectangle is filled.
             p.setFillGradient(0, first.data(), first.size());
             p.fillRect(0, 0, 160, 36);
             // From transparent black to opaque green: the middle shows whether colours are mixed
             // before or after being multiplied by alpha.
             auto second = gradientStops({0, 40, 160, 80}, {{0, 0x00000000}, {1, 0x00A000FF}});
             p.setFillGradient(0, second.data(), second.size());
             p.fillRect(0, 40, 160, 40);
         }});

    drawings.push_back({"14-radial-gradient", [](VectorPainter& p) {
                            // Circles about one centre, from radius 0 to 30 in a square of side
                            // 60, so the corners lie beyond the last stop.
                            auto first = gradientStops({35, 50, 0, 35, 50, 30}, {{0, 0xFFFFFFFF}, {1, 0xCC0000FF}});
                            p.setFillGradient(1, first.data(), first.size());
                            p.fillRect(5, 20, 60, 60);
                            // The centres differ, but the first circle still lies inside the
                            // second: they are about 11.2 apart and the radii differ by 25.
                            auto second = gradientStops({95, 45, 5, 105, 50, 30},
                                                        {{0, 0xFFFF00FF}, {0.6f, 0x00AA00FF}, {1, 0x0000FF4D}});
                            p.setFillGradient(1, second.data(), second.size());
                            p.fillRect(70, 15, 70, 75);
                        }});

    drawings.push_back({"15-gradient-stroke", [pi](VectorPainter& p) {
                            auto stops = gradientStops({10, 0, 150, 0}, {{0, 0x00CCFFFF}, {1, 0xFF00CCFF}});
                            // Set once for both strokes, and placed by the drawing's coordinates
                            // rather than by each shape: x = 80, the circle's centre, is halfway
                            // along it.
                            p.setStrokeGradient(0, stops.data(), stops.size());
                            p.setStrokeWidth(10);
                            p.setLineCap(1);
                            p.beginPath();
                            p.moveTo(15, 20);
                            p.lineTo(145, 30);
                            p.stroke();
                            p.setStrokeWidth(6);
                            p.beginPath();
                            p.arc(false, 80, 65, 25, 0, pi * 2);
                            p.stroke();
                        }});

    drawings.push_back({"25-many-circles", [pi](VectorPainter& p) {
                            // Lives inside the lambda and is captured by reference below, so each
                            // run of the case starts again from the same seed and gives the same
                            // circles.
                            double s = 12345;
                            auto rnd = [&s]() {
                                // Must stay in double arithmetic: the product can pass 2^53 and is
                                // then rounded, so the same formula in integers would give other
                                // numbers and another picture.
                                s = std::fmod(s * 1103515245 + 12345, 2147483648.0);
                                return s / 2147483648.0;
                            };
                            p.setFillColor(0x000000FF);
                            p.fillRect(0, 0, 200, 150);
                            for (int i = 0; i < 400; ++i) {
                                std::uint32_t r = std::uint32_t(std::floor(rnd() * 255));
                                std::uint32_t g = std::uint32_t(std::floor(rnd() * 255));
                                std::uint32_t b = std::uint32_t(std::floor(rnd() * 255));
                                p.setFillColor(r << 24 | g << 16 | b << 8 | 0x80);
                                p.beginPath();
                                // Six numbers are used per circle, in the order red, green, blue,
                                // x, y, radius. Moving any of these calls changes all the circles
                                // after it.
                                float x = float(rnd() * 200), y = float(rnd() * 150), radius = float(2 + rnd() * 10);
                                p.arc(false, x, y, radius, 0, pi * 2);
                                p.fill();
                            }
                        }});
    return drawings;
}

} // namespace ostrel::test
