// `tpltool preview`: a picture of a template. A comic template becomes a contact sheet
// of its stamp's sub-images in played order, each under its frame number, above its
// played key tracks drawn as timelines; an expression template becomes its thumbnail
// beside its deform entries drawn as bars.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "pictures/canvas.h"
#include "files/atomic_output.h"
#include "pictures/fit.h"
#include "cli/commands.h"
#include "inspect/describe.h"
#include "files/file_kind.h"
#include "pictures/gif_writer.h"
#include "files/progress.h"
#include "files/tool_error.h"
#include "inspect/playability.h"
#include "inspect/warnings.h"

namespace tpltool {
namespace {

constexpr Rgba kPaper{250, 250, 247, 255};
constexpr Rgba kInk{40, 40, 48, 255};
constexpr Rgba kGrid{210, 210, 205, 255};
constexpr Rgba kCellBack{225, 228, 232, 255};
// Line colours of the timeline: opacity, width, height, x, y.
constexpr Rgba kSeries[] = {{220, 60, 50, 255}, {40, 140, 60, 255}, {100, 170, 60, 255},
                            {40, 90, 210, 255}, {150, 60, 200, 255}};
constexpr const char* kSeriesNames[] = {"OPACITY", "WIDTH", "HEIGHT", "X", "Y"};

constexpr int kMargin = 12;
constexpr int kCell = 64;          // a sub-image's box in the sheet
constexpr int kLabel = 12;         // the frame number's line above it
constexpr int kColumns = 8;

struct Grid {
  int columns, rows;
};

// Sub-image k lies in column k % columns, row k / columns of the stamp image.
Grid GridOf(const StampInfo& s) {
  return {std::max<int>(s.GridDim1, 1), std::max<int>(s.GridDim2, 1)};
}

void DrawSubImage(RgbaImage& canvas, const RgbaImage* stamp, Grid g, int index, int x, int y) {
  FillRect(canvas, x, y, kCell, kCell, kCellBack);
  if (stamp && stamp->width > 0 && stamp->height > 0 && index >= 0 && index < g.columns * g.rows) {
    const int cw = stamp->width / g.columns, ch = stamp->height / g.rows;
    const int scale_w = cw >= ch ? kCell : kCell * cw / std::max(ch, 1);
    const int scale_h = ch >= cw ? kCell : kCell * ch / std::max(cw, 1);
    DrawScaled(canvas, *stamp, (index % g.columns) * cw, (index / g.columns) * ch, cw, ch,
               x + (kCell - scale_w) / 2, y + (kCell - scale_h) / 2, scale_w, scale_h);
  } else {
    // No stamp image (an authored template): the cell names the sub-image instead.
    const std::string text = "#" + std::to_string(index);
    DrawText(canvas, x + (kCell - TextWidth(text, 2)) / 2, y + kCell / 2 - kGlyphHeight, text, kInk, 2);
  }
}

constexpr int kTrackTitle = 16;
constexpr int kLane = 16;        // one value's line within a track
constexpr int kLaneLabel = 64;   // the value's name left of its lane
constexpr int kLaneRange = 96;   // the value's range right of its lane
constexpr int kAxis = 16;        // the frame axis under the lanes: ticks and numbers

int TrackHeight(const ComicTrack& track) {
  return track.KeyCount == 0 ? kTrackTitle : kTrackTitle + 5 * kLane + kAxis + 4;
}

// A number as the label font writes it: whole numbers bare, others with one decimal.
std::string Number(double v) {
  char text[32];
  if (v == static_cast<long long>(v)) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  else std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The frame step between ticks: 1, 2, 5, 10, 20, 50, ... so that about 10 ticks fit.
int TickStep(double frames) {
  for (int decade = 1;; decade *= 10)
    for (int step : {decade, 2 * decade, 5 * decade})
      if (frames / step <= 10) return step;
}

// One lane per value (opacity, width, height, x, y), each drawn against its own range
// over the track, with the range written right of it; time across the whole played
// duration, on a frame axis with ticks under the lanes. A track without keys is its
// title line alone.
void DrawTrack(RgbaImage& canvas, const ComicTrack& track, int index, double duration, int x, int y,
               int w) {
  const int n = std::clamp<int>(track.KeyCount, 0, raruz::comic::kKeysPerTrack);
  FillRect(canvas, x, y, w, TrackHeight(track), Rgba{255, 255, 255, 255});
  DrawText(canvas, x + 4, y + 4,
           "TRACK " + std::to_string(index) + " (" + (n == 0 ? std::string("NO KEYS") : std::to_string(n) + " KEYS") + ")",
           kInk);
  if (n == 0) return;
  const auto value = [&](int series, int k) -> double {
    const ComicKey& key = track.Keys[k];
    switch (series) {
      case 0: return key.Attr[1];
      case 1: return key.SizeX;
      case 2: return key.SizeY;
      case 3: return key.PosX;
      default: return key.PosY;
    }
  };
  const int plot_x = x + kLaneLabel, plot_w = w - kLaneLabel - kLaneRange - 8;
  const double frames = std::max(duration / 100.0, 1.0);  // key times are in 1/100 frame
  const auto frame_x = [&](double frame) {
    return plot_x + static_cast<int>((plot_w - 1) * std::clamp(frame / frames, 0.0, 1.0));
  };
  const auto tx = [&](int k) { return frame_x(track.Keys[k].Time / 100.0); };
  for (int s = 0; s < 5; ++s) {
    const int top = y + kTrackTitle + s * kLane;
    DrawText(canvas, x + 4, top + (kLane - kGlyphHeight) / 2, kSeriesNames[s], kSeries[s]);
    DrawLine(canvas, plot_x, top + kLane - 1, plot_x + plot_w - 1, top + kLane - 1, kGrid);
    double lo = value(s, 0), hi = lo;
    for (int k = 1; k < n; ++k) lo = std::min(lo, value(s, k)), hi = std::max(hi, value(s, k));
    const std::string range = lo == hi ? Number(lo) : Number(lo) + " TO " + Number(hi);
    DrawText(canvas, plot_x + plot_w + 8, top + (kLane - kGlyphHeight) / 2, range, kSeries[s]);
    const auto ty = [&](int k) {
      const double t = hi > lo ? (value(s, k) - lo) / (hi - lo) : 0.5;
      return top + kLane - 3 - static_cast<int>(t * (kLane - 5));
    };
    for (int k = 0; k < n; ++k) {
      FillRect(canvas, tx(k) - 1, ty(k) - 1, 3, 3, kSeries[s]);
      if (k + 1 < n) DrawLine(canvas, tx(k), ty(k), tx(k + 1), ty(k + 1), kSeries[s]);
    }
  }
  // The frame axis: a tick and its number every step, the last frame marked too.
  const int axis = y + kTrackTitle + 5 * kLane + 1;
  DrawLine(canvas, plot_x, axis, plot_x + plot_w - 1, axis, kInk);
  DrawText(canvas, x + 4, axis + 4, "FRAME", kInk);
  const int step = TickStep(frames);
  for (int f = 0; f <= frames; f += step) {
    const int tick = frame_x(f);
    DrawLine(canvas, tick, axis, tick, axis + 3, kInk);
    const std::string label = std::to_string(f);
    DrawText(canvas, std::min(tick - TextWidth(label) / 2, plot_x + plot_w - TextWidth(label)), axis + 6, label, kInk);
  }
}

RgbaImage ComicPreview(const LoadedComic& c) {
  const _JXDOMemComicTemplate& p = *c.played;
  const StampInfo& s = p.Stamp;
  const int nseq = std::clamp<int>(s.SequenceCount, 0, raruz::comic::kSequencesPerStamp);
  const SubImageSequence* seq = nseq > 0 ? &s.Sequences[0] : nullptr;
  const int frames = seq ? std::clamp<int>(seq->Length, 0, raruz::comic::kFramesPerSequence) : 0;
  const int rows = std::max(1, (frames + kColumns - 1) / kColumns);
  const int width = 2 * kMargin + kColumns * (kCell + 6);
  const int sheet_top = kMargin + 14;
  const int sheet_h = rows * (kCell + kLabel + 6);
  const int tracks_top = sheet_top + sheet_h + 12;
  int height = tracks_top;
  for (const ComicTrack& t : p.Tracks) height += TrackHeight(t) + 6;
  RgbaImage canvas(width, height + kMargin, kPaper);
  canvas.alpha = false;
  DrawText(canvas, kMargin, kMargin, "SUB-IMAGES IN PLAYED ORDER (" + std::to_string(frames) + " FRAMES)", kInk);

  std::optional<RgbaImage> stamp;
  if (!c.stamp.empty() && CanShow(c.stamp.image.format)) stamp = ToRgba(c.stamp.image, "stamp image");
  else if (!c.stamp.empty())
    Warn({}, std::string("the stamp image's pixel format ") + FormatName(c.stamp.image.format) +
                 " cannot be shown: the cells show the sub-image numbers");
  const Grid g = GridOf(s);
  for (int f = 0; f < frames; ++f) {
    const int x = kMargin + (f % kColumns) * (kCell + 6);
    const int y = sheet_top + (f / kColumns) * (kCell + kLabel + 6);
    DrawText(canvas, x, y, std::to_string(f), kInk);
    DrawSubImage(canvas, stamp ? &*stamp : nullptr, g, seq->Frames[f], x, y + kLabel);
  }
  int track_top = tracks_top;
  for (int t = 0; t < raruz::comic::kTrackCount; ++t) {
    DrawTrack(canvas, p.Tracks[t], t, p.Duration, kMargin, track_top, width - 2 * kMargin);
    track_top += TrackHeight(p.Tracks[t]) + 6;
  }
  return canvas;
}

RgbaImage ExpressionPreview(const LoadedExpression& x) {
  const _JXDOMemExpressionTemplateDataEx& d = x.rec->Data;
  const int n = std::clamp<int>(d.DeformCount, 0, raruz::expression::kMaxDeform);
  const int thumb = 130;  // the thumbnail's panel; a thumbnail of any size is fitted into it
  const int bar_left = 2 * kMargin + thumb + 110, bar_w = 260, row = 14;
  const int height = std::max(2 * kMargin + thumb + 20, 2 * kMargin + 16 + n * row);
  RgbaImage canvas(bar_left + bar_w + kMargin, height, kPaper);
  canvas.alpha = false;
  FillRect(canvas, kMargin, kMargin, thumb, thumb, kCellBack);
  if (x.thumbnail && x.thumbnail->rgba && x.thumbnail->rgba->width > 0) {
    const RgbaImage& t = *x.thumbnail->rgba;
    // A small one grows by whole steps, so its pixels stay square; a large one shrinks
    // to the panel, whichever way it is larger.
    const int th = std::max(t.height, 1);
    const int s = std::min(thumb / t.width, thumb / th);
    const Size shown = s >= 1 ? Size{t.width * s, th * s} : FitInto(t.width, th, {thumb, thumb});
    DrawScaled(canvas, t, 0, 0, t.width, t.height, kMargin + (thumb - shown.width) / 2,
               kMargin + (thumb - shown.height) / 2, shown.width, shown.height);
  } else {
    DrawText(canvas, kMargin + 10, kMargin + thumb / 2 - 4, "NO THUMBNAIL", kInk);
  }
  DrawText(canvas, kMargin, kMargin + thumb + 8, "GUID " + std::to_string(x.guid), kInk);
  DrawText(canvas, 2 * kMargin + thumb, kMargin, std::to_string(n) + " DEFORM ENTRIES", kInk);
  int max_amount = 1;
  for (int i = 0; i < n; ++i) max_amount = std::max(max_amount, std::abs(int{d.Deform[i].Amount}));
  const int zero = bar_left + bar_w / 2;
  for (int i = 0; i < n; ++i) {
    const DeformEntry& e = d.Deform[i];
    const int y = kMargin + 16 + i * row;
    const std::string label = e.Kind == raruz::expression::kKindMorphTarget ? "MORPH"
                              : e.Kind == raruz::expression::kKindBoneControl
                                  ? "BONE"
                                  : "K" + std::to_string(e.Kind) + " C" + std::to_string(e.Code);
    DrawText(canvas, 2 * kMargin + thumb, y + 2, label, kInk);
    DrawLine(canvas, zero, y, zero, y + row - 2, kGrid);
    const int len = e.Amount * (bar_w / 2) / max_amount;
    const Rgba colour = e.Amount >= 0 ? kSeries[3] : kSeries[0];
    if (len >= 0) FillRect(canvas, zero, y + 2, len, row - 5, colour);
    else FillRect(canvas, zero + len, y + 2, -len, row - 5, colour);
    DrawText(canvas, bar_left - 40, y + 2, std::to_string(e.Amount), kInk);
  }
  return canvas;
}

// The played sub-image sequence, one picture per frame: each the sub-image's cell of the
// stamp over the cell colour, or, without a stamp image, a cell with its number.
constexpr int kLargestGifSide = 1024;

class PlayedFrames {
 public:
  explicit PlayedFrames(const LoadedComic& c) : s_(c.played->Stamp), g_(GridOf(s_)) {
    const int nseq = std::clamp<int>(s_.SequenceCount, 0, raruz::comic::kSequencesPerStamp);
    count_ = nseq > 0 ? std::clamp<int>(s_.Sequences[0].Length, 0, raruz::comic::kFramesPerSequence) : 0;
    if (count_ == 0) FileError(c.kind, "the template plays no sub-image sequence: there is nothing to animate");
    if (!c.stamp.empty() && CanShow(c.stamp.image.format)) stamp_ = ToRgba(c.stamp.image, "stamp image");
    cell_w_ = stamp_ ? std::max(1, stamp_->width / g_.columns) : kCell;
    cell_h_ = stamp_ ? std::max(1, stamp_->height / g_.rows) : kCell;
    // A preview, not a copy: cells larger than kLargestGifSide are scaled down to it,
    // which bounds the memory of each picture.
    const double scale = std::min(1.0, double(kLargestGifSide) / std::max(cell_w_, cell_h_));
    width_ = std::max(1, static_cast<int>(cell_w_ * scale));
    height_ = std::max(1, static_cast<int>(cell_h_ * scale));
  }
  int count() const { return count_; }
  int width() const { return width_; }
  int height() const { return height_; }

  RgbaImage operator()(int f) const {
    RgbaImage frame(width_, height_, kCellBack);
    frame.alpha = false;
    const int index = s_.Sequences[0].Frames[f];
    if (stamp_ && index >= 0 && index < g_.columns * g_.rows) {
      DrawScaled(frame, *stamp_, (index % g_.columns) * cell_w_, (index / g_.columns) * cell_h_, cell_w_, cell_h_,
                 0, 0, width_, height_);
    } else {
      const std::string text = "#" + std::to_string(index);
      DrawText(frame, (width_ - TextWidth(text, 2)) / 2, height_ / 2 - kGlyphHeight, text, kInk, 2);
    }
    return frame;
  }

 private:
  const StampInfo& s_;
  Grid g_;
  std::optional<RgbaImage> stamp_;
  int count_ = 0, cell_w_ = 0, cell_h_ = 0, width_ = 0, height_ = 0;
};

}  // namespace

void RunPreview(const std::string& file, const std::string& sib, const std::string& out, int fps) {
  CheckOutputTarget(out);  // a device or a missing folder is the cause, before the name's form
  const std::string ext = LowerExtension(out);
  if (ext != ".png" && ext != ".gif")
    UsageError("preview: -o names the picture to write: OUT.png (a picture) or OUT.gif (the played sub-images)");
  const FileKind kind = KindOfPath(file);
  if (!sib.empty() && kind != FileKind::kComicAuthored)
    Warn(file, "--sib is ignored: only a .cft is read with stamp information");
  const bool expression = kind == FileKind::kExpressionText ||
                          (kind == FileKind::kPackage && KindOfPackage(file) == PackageKind::kExpression);
  const bool comic = !expression && (kind == FileKind::kPackage || kind == FileKind::kComicBinary ||
                                     kind == FileKind::kComicAuthored);
  if (!expression && !comic) FileError(file, "preview draws templates (.tpl, .pak, .cft, .cf4)");
  const Progress progress("drawing " + PathForDisplay(file));
  if (ext == ".gif") {
    if (expression) FileError(file, "an expression template has no played sub-images: write it as OUT.png");
    const auto comic = LoadComic(file, sib, Pixels::kTemplateImages);  // the GIF shows no thumbnail
    WarnUnplayable(file, *comic->stored);
    const PlayedFrames frames(*comic);
    AtomicOutput output(out);
    std::string why;
    progress.Step("drawing the frames of " + PathForDisplay(out), 0, static_cast<std::size_t>(frames.count()));
    const auto counted = [&](int f) {
      RgbaImage frame = frames(f);
      progress.Count(static_cast<std::size_t>(f) + 1);
      return frame;
    };
    if (!EncodeGif(output.stream(), frames.width(), frames.height(), frames.count(), counted, fps, why)) {
      output.Discard();
      FileError(out, "cannot write the GIF file: " + why);
    }
    output.Commit();
    progress.Done();
    std::cout << PathForDisplay(out) << " (" << frames.width() << " x " << frames.height() << ", "
              << frames.count() << " frames at " << fps << " per second)\n";
    return;
  }
  if (fps != 24) Warn(out, "--fps is ignored: a PNG preview is one picture");
  const RgbaImage picture = expression ? ExpressionPreview(*LoadExpression(file)) : [&] {
    const auto loaded = LoadComic(file, sib);
    WarnUnplayable(file, *loaded->stored);
    return ComicPreview(*loaded);
  }();
  WritePng(out, picture);
  progress.Done();
  std::cout << PathForDisplay(out) << " (" << picture.width << " x " << picture.height << ")\n";
}

}  // namespace tpltool
