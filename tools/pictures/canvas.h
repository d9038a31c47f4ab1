// Drawing on an RGBA picture: filled boxes, lines, scaled copies of pictures and a
// small built-in font for labels (digits, capital letters and a few signs).
#pragma once

#include <string>

#include "pictures/rgba_image.h"

namespace tpltool {

void FillRect(RgbaImage& canvas, int x, int y, int w, int h, Rgba colour);
void DrawLine(RgbaImage& canvas, int x0, int y0, int x1, int y1, Rgba colour);
// Copies `src` scaled (nearest pixel) into the box, alpha blended over the canvas.
void DrawScaled(RgbaImage& canvas, const RgbaImage& src, int sx, int sy, int sw, int sh, int x,
                int y, int w, int h);
// Text in the built-in 5 x 7 font, `scale` canvas pixels per font pixel; lower-case
// letters are drawn as capitals. Returns the width drawn.
int DrawText(RgbaImage& canvas, int x, int y, const std::string& text, Rgba colour, int scale = 1);
int TextWidth(const std::string& text, int scale = 1);
inline constexpr int kGlyphHeight = 7;

}  // namespace tpltool
