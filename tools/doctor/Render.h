#pragma once
// A picture of a folder as Explorer would draw it: each item's shell icon at
// 16, 32 and 48 pixels with the overlay our registered handlers give it
// (through COM, the icons their GetOverlayInfo names), and its name.
#include <cstddef>
#include <string>
#include <vector>

#include "doctor/Json.h"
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
  const OurHandler* overlay = nullptr;  // the first of ours that claims, in Explorer's order
};

struct RenderReport {
  std::wstring folder;
  std::wstring out;
  size_t total = 0;  // items in the folder
  std::vector<RenderedItem> drawn;
  int width = 0, height = 0;
  int headerHeight = kHeaderHeight;
  bool grid = false;
  std::vector<std::wstring> legend;  // why an overlay is not drawn, a line each below the rows
  HRESULT written = E_FAIL;
  std::vector<std::wstring> findings;  // handlers that could not be created, icons that did not load
};

// Draws the folder itself, then its items (bounded by maxItems, in
// Explorer's order: folders first, then by name; hidden ones only when
// asked), as Explorer would: an overlay that cannot show in Explorer's view
// (past the cut-off, its server missing) or with overlays switched off is
// not drawn, and the legend says why. Writes the PNG.
RenderReport RenderFolder(const std::wstring& folder, const std::wstring& out, size_t maxItems,
                          const std::vector<RegisteredHandler>& handlers, bool hidden = false);

void PrintRender(const RenderReport& report);
void WriteRender(const RenderReport& report, JsonWriter& json);

}  // namespace ssio::doctor
