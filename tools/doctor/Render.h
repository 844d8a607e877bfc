#pragma once
// A picture of a folder as Explorer would draw it: each item's shell icon at
// 16, 32 and 48 pixels with the overlay that why judges Explorer shows (our
// registered handlers through COM, the icons their GetOverlayInfo names,
// other products' claims and the slots all counted), and its name.
#include <cstddef>
#include <string>
#include <vector>

#include "doctor/Json.h"
#include "doctor/Findings.h"
#include "doctor/RegisteredHandlers.h"

namespace ssio::doctor {

// The picture's bounds: a folder of any size costs at most this many rows.
constexpr size_t kDefaultDrawnItems = 100;
constexpr size_t kMaxDrawnItems = 500;

// The layout, for a reader of the picture (and its test).
constexpr int kRenderWidth = 560;
constexpr int kHeaderHeight = 28;
constexpr int kRowHeight = 56;
constexpr int kIcon16X = 8, kIcon32X = 32, kIcon48X = 72, kTextX = 132;
// Above this many items the picture is a grid of 32 px tiles, 8 a row, so
// 500 items make about 4,000 pixels, not a 28,000-pixel strip.
constexpr size_t kGridAbove = 40;
constexpr int kGridColumns = 8, kTileWidth = 70, kTileHeight = 64;

struct RenderedItem {
  std::wstring name;
  bool isFolder = false;
  bool self = false;  // the folder itself, drawn first
  const OurHandler* overlay = nullptr;  // ours that Explorer shows, as why judges it
  std::wstring other;                   // another product's overlay that shows instead
  std::wstring state;                   // why's state of the item
};

struct RenderReport {
  std::wstring folder;
  std::wstring out;
  size_t total = 0;  // items in the folder
  std::vector<RenderedItem> drawn;
  int width = 0, height = 0;
  int headerHeight = kHeaderHeight;
  bool grid = false;
  std::vector<std::wstring> legend;  // why an overlay is not drawn, wrapped below the rows
  int legendHeight = 0;
  HRESULT written = E_FAIL;
  std::vector<Finding> findings;      // why's, each once: the run's and the items'
  std::vector<std::wstring> problems;  // icons that did not load
  int exitCode = 0;                    // as why's over the same items
};

class WhyCommand;

// Draws the folder itself, then its items (bounded by maxItems, in
// Explorer's order: folders first, then by name; hidden ones only when
// asked), each with the overlay why's judgement says Explorer shows; the
// legend says why each of ours is left out. Writes the PNG.
RenderReport RenderFolder(const std::wstring& folder, const std::wstring& out, size_t maxItems,
                          const WhyCommand& why, bool hidden = false);

void PrintRender(const RenderReport& report);
void WriteRender(const RenderReport& report, JsonWriter& json);

}  // namespace ssio::doctor
