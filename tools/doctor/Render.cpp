/*
 * Lists a folder, asks why for a verdict on the folder and each listed item, and paints the result
 * into a 32-bit bitmap that is saved as a PNG. RenderFolder lists, judges, builds the legend,
 * loads the overlay images and measures the legend before it creates the bitmap, because the
 * height depends on the row count and on how the legend wraps. The entries and their verdicts are
 * parallel arrays whose index 0 is the folder itself. PrintRender and WriteRender work from the
 * returned RenderReport alone, for text and for JSON.
 */
#include "doctor/Render.h"

#include <shellapi.h>
#include <shlobj.h>
#include <commctrl.h>
#include <commoncontrols.h>

#include <algorithm>
#include <queue>

#include "doctor/Console.h"
#include "doctor/GdiObjects.h"
#include "doctor/PngFile.h"
#include "doctor/ShareWatch.h"
#include "doctor/Slots.h"
#include "doctor/Why.h"
#include "overlay/SyncFolderProbe.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

// IImageList, which SHGetImageList hands out; its pointer is the HIMAGELIST.
const IID kIidImageList = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// These three arrays run in parallel: one index gives the pixel size, the system image list asked
// for it and the x position of its column in the list layout. Index 1, the 32 px entry, is also
// the one the grid tiles use.
const int kSizes[] = {16, 32, 48};
const int kImageLists[] = {SHIL_SMALL, SHIL_LARGE, SHIL_EXTRALARGE};
const int kIconX[] = {kIcon16X, kIcon32X, kIcon48X};

struct Listed {
  std::wstring name;
  bool isFolder;
};

// Explorer's default order: folders first, then names without regard to case.
bool ExplorerLess(const Listed& a, const Listed& b) {
  // Names are compared only between two folders or two files. lstrcmpiW follows the user's locale,
  // so the order can differ from one user to another.
  if (a.isFolder != b.isFolder) return a.isFolder;
  return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0;
}

// The first maxItems entries in Explorer's order, holding no more than
// that many at a time however large the folder.
std::vector<Listed> ListBounded(const std::wstring& folder, size_t maxItems, size_t& total, bool hidden) {
  auto less = [](const Listed& a, const Listed& b) { return ExplorerLess(a, b); };
  // With this comparison the top of the queue is the entry that sorts last, so popping it keeps
  // the earlier ones. With maxItems 2 and the files c, a, b: c and a are held, b makes three, c is
  // popped, and a and b remain.
  std::priority_queue<Listed, std::vector<Listed>, decltype(less)> kept(less);
  total = 0;
  WIN32_FIND_DATAW found;
  // A folder that cannot be opened gives an empty list and a total of 0, the same as an empty one.
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (find) {
    do {
      std::wstring name = found.cFileName;
      // Names with a colon stay out of both the list and the total: in a path, a colon would
      // introduce a stream name.
      if (name == L"." || name == L".." || name.find(L':') != std::wstring::npos) continue;
      // Explorer's default view leaves hidden items out.
      if (!hidden && (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
      // Counted before the bound applies, so total covers the whole folder while the queue holds
      // at most maxItems. Entries skipped above are not counted.
      ++total;
      kept.push({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      if (kept.size() > maxItems) kept.pop();
    } while (FindNextFileW(find.Get(), &found));
  }
  std::vector<Listed> items;
  while (!kept.empty()) {
    items.push_back(kept.top());
    kept.pop();
  }
  // The queue gives up its last-sorting entry first, so the list has to be turned round.
  std::reverse(items.begin(), items.end());
  return items;
}

// The call returns the number of icons extracted, or 0xFFFFFFFF when the file is not found, so any
// result but 1 gives an empty icon. The drawing code tests for that.
UniqueIcon ExtractSized(const std::wstring& file, int index, int size) {
  HICON icon = nullptr;
  UINT id = 0;
  if (PrivateExtractIconsW(file.c_str(), index, size, size, &icon, &id, 1, 0) != 1) return UniqueIcon();
  return UniqueIcon(icon);
}

// The item's shell icons at the three sizes, from the system image lists:
// one question to the shell for the item, then one look-up a size.
std::vector<UniqueIcon> ShellIcons(const std::wstring& path) {
  // The result has three places in the order of kSizes whatever happens. A place stays empty when
  // the shell or one list has no icon, and the caller picks a substitute.
  std::vector<UniqueIcon> icons(3);
  SHFILEINFOW info = {};
  // Only the index is asked for, so info holds no icon handle that would have to be destroyed. The
  // same index serves all three image lists.
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX)) return icons;
  for (int s = 0; s < 3; ++s) {
    IImageList* list = nullptr;
    if (FAILED(SHGetImageList(kImageLists[s], kIidImageList, reinterpret_cast<void**>(&list))) || list == nullptr)
      continue;
    // Through the interface, not COMCTL32's export: that DLL is not a
    // KnownDLL, so a static import would load one planted beside the doctor.
    HICON icon = nullptr;
    if (SUCCEEDED(list->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon))) icons[size_t(s)] = UniqueIcon(icon);
    list->Release();
  }
  return icons;
}

}  // namespace

RenderReport RenderFolder(const std::wstring& folder, const std::wstring& out, size_t maxItems,
                          const WhyCommand& why, bool hidden) {
  RenderReport report;
  report.folder = folder;
  report.out = out;
  // Within the listing limit on a share: one that does not answer lists
  // nothing, and the folder's own item names it.
  std::wstring share;
  size_t total = 0;
  // The lambda copies what it uses and returns the count along with the list, so work that
  // overruns the deadline touches none of this function's locals. Without an answer, listed stays
  // empty and report.total stays 0.
  auto found = Shares().Ask(folder, kListLimitMs, [folder, maxItems, hidden, total]() mutable {
    std::vector<Listed> items = ListBounded(folder, maxItems, total, hidden);
    return std::make_pair(std::move(items), total);
  }, share);
  std::vector<Listed> listed;
  if (found) {
    listed = std::move(found->first);
    report.total = found->second;
  }
  // C:\data\photos is shown as photos, and a path without a backslash is shown whole. The folder
  // goes in after the bounded listing, so it does not count against maxItems, and the item counts
  // below subtract 1 for it.
  size_t slash = folder.find_last_of(L'\\');
  listed.insert(listed.begin(), {slash == std::wstring::npos ? folder : folder.substr(slash + 1), true});

  // Each item as why judges it: what shows, and the findings.
  const std::vector<RegisteredHandler>& handlers = why.Registered();
  std::vector<ItemWhy> judged;
  judged.reserve(listed.size());
  // Two findings are the same when code, handler and subject agree. The run's own findings go in
  // first, so an item that repeats one adds nothing.
  auto add = [&report](const Finding& finding) {
    for (const Finding& known : report.findings)
      if (known.code == finding.code && known.handler == finding.handler && known.subject == finding.subject) return;
    report.findings.push_back(finding);
  };
  for (const Finding& finding : why.Findings()) add(finding);
  // Starts at 1 if the run itself has findings, and can only rise from there to the highest exit
  // code among the items.
  report.exitCode = why.Findings().empty() ? 0 : 1;
  for (size_t i = 0; i < listed.size(); ++i) {
    std::wstring path = i == 0 ? folder : folder + L"\\" + listed[i].name;
    judged.push_back(why.Explain(path));
    for (const Finding& finding : judged.back().findings) add(finding);
    report.exitCode = std::max(report.exitCode, judged.back().exitCode);
  }
  // Switched-off overlays get this one plain line, which is why the loop below skips the finding
  // with that code.
  if (!why.Settings().overlaysOn) report.legend.push_back(L"no overlay is drawn: overlays are switched off for this user");
  for (const Finding& finding : report.findings) {
    if (finding.code == FindingCode::kOverlaysOff) continue;
    report.legend.push_back((finding.handler.empty() ? std::wstring() : finding.handler + L": ") + FindingText(finding));
  }

  // Each handler's overlay image at each size, loaded once.
  std::vector<std::vector<UniqueIcon>> overlays(handlers.size());
  // An unusable handler keeps an empty inner vector, while a usable one has three entries, some of
  // them perhaps empty icons. The drawing code therefore checks the size before it looks at an
  // entry.
  for (size_t h = 0; h < handlers.size(); ++h) {
    const RegisteredHandler& handler = handlers[h];
    if (!handler.Usable()) continue;  // why's findings say why
    for (int size : kSizes) overlays[h].push_back(ExtractSized(handler.iconFile, handler.iconIndex, size));
    // Only the 16 px image is tested, so a handler adds at most one problem line.
    if (!overlays[h][0])
      report.problems.push_back(std::wstring(handler.handler->label) + L" overlay image does not load from " +
                                handler.iconFile);
  }

  report.width = kRenderWidth;
  // The legend goes below the rows, so the rows sit where they always do.
  report.grid = listed.size() - 1 > kGridAbove;
  // Tiles round up to whole rows. With 41 items listed has 42 entries, (42 + 7) / 8 gives 6 rows
  // of 64 px, and legendTop is 28 + 384 + 4 = 416. With 10 items there are 11 rows of 56 px, and
  // legendTop is 28 + 616 + 4 = 648.
  const int rows = report.grid ? int((listed.size() + kGridColumns - 1) / kGridColumns) : int(listed.size());
  const int legendTop = kHeaderHeight + rows * (report.grid ? kTileHeight : kRowHeight) + 4;
  // The legend wraps: each line's height is measured before the picture is made.
  std::vector<int> legendHeights;
  {
    UniqueDc measure(CreateCompatibleDC(nullptr));
    // This font must match the one named small below, and the DrawTextW flags must match too,
    // apart from DT_CALCRECT. Otherwise the legend would wrap differently when drawn than when
    // measured.
    UniqueFont font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
    Selection selectFont(measure.Get(), font.Get());
    for (const std::wstring& line : report.legend) {
      RECT box = {8, 0, report.width - 8, 0};
      DrawTextW(measure.Get(), line.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
      // Adds a gap of 2 px and allows at least 16 px: a text measured at 13 takes 16, one measured
      // at 26 takes 28.
      legendHeights.push_back(std::max<int>(16, box.bottom - box.top + 2));
      report.legendHeight += legendHeights.back();
    }
  }
  report.height = legendTop + 4 + report.legendHeight;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = report.width;
  info.bmiHeader.biHeight = -report.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueDc dc(CreateCompatibleDC(nullptr));
  UniqueBitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // On this early return the report keeps its findings and legend, but drawn is empty.
  if (!dc || !bitmap || bits == nullptr) {
    report.written = HRESULT_FROM_WIN32(GetLastError());
    return report;
  }
  Selection selectBitmap(dc.Get(), bitmap.Get());
  RECT all = {0, 0, report.width, report.height};
  // The pixels of a new DIB section are zero, which is black, so the white ground has to come
  // before any drawing.
  FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  UniqueFont font(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
  UniqueFont small(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
  SetBkMode(dc.Get(), TRANSPARENT);
  {
    Selection selectFont(dc.Get(), font.Get());
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    std::wstring title = folder + L"  (" + std::to_wstring(listed.size() - 1) + L" of " + std::to_wstring(report.total) +
                         L" items drawn)";
    RECT line = {8, 6, report.width - 8, kHeaderHeight};
    DrawTextW(dc.Get(), title.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  }
  // The order in the step matters: top moves on by the height of the line just drawn before l goes
  // to the next one.
  for (size_t l = 0, top = size_t(legendTop); l < report.legend.size(); top += size_t(legendHeights[l]), ++l) {
    Selection selectFont(dc.Get(), small.Get());
    SetTextColor(dc.Get(), RGB(160, 40, 40));
    RECT line = {8, int(top), report.width - 8, int(top) + legendHeights[l]};
    DrawTextW(dc.Get(), report.legend[l].c_str(), -1, &line, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  }

  for (size_t i = 0; i < listed.size(); ++i) {
    RenderedItem item;
    item.name = listed[i].name;
    item.isFolder = listed[i].isFolder;
    item.self = i == 0;
    std::wstring path = item.self ? folder : folder + L"\\" + item.name;
    const ItemWhy& judgement = judged[i];
    // The value handlers.size() stands for no overlay of ours, and the drawing code compares
    // against it before it indexes overlays.
    size_t overlayIndex = handlers.size();
    for (size_t h = 0; h < handlers.size(); ++h)
      if (judgement.shown == handlers[h].handler) overlayIndex = h;
    item.overlay = judgement.shown;
    if (judgement.shownOther != nullptr) item.other = judgement.shownOther->keyName;
    item.state = StateName(judgement);
    // The shell would ask a share that does not answer too.
    std::vector<UniqueIcon> icons = judgement.deadShare.empty() ? ShellIcons(path) : std::vector<UniqueIcon>(3);
    if (report.grid) {
      // A tile: the 32 px icon with its overlay, the name below it.
      int left = 4 + int(i % kGridColumns) * kTileWidth, top = report.headerHeight + int(i / kGridColumns) * kTileHeight;
      // Worked example for i = 9: column 1 and row 1 give left = 4 + 70 = 74 and top = 28 + 64 =
      // 92, so the icon starts at x = 74 + 19 = 93 and y = 98.
      int x = left + (kTileWidth - 32) / 2, y = top + 6;
      // Falls back to the 16 px icon stretched to 32. With neither, the tile still gets its
      // overlay and name.
      HICON icon = icons[1] ? icons[1].Get() : icons[0].Get();
      if (icon) DrawIconEx(dc.Get(), x, y, icon, 32, 32, 0, nullptr, DI_NORMAL);
      if (overlayIndex < handlers.size() && overlays[overlayIndex].size() > 1 && overlays[overlayIndex][1])
        DrawIconEx(dc.Get(), x, y, overlays[overlayIndex][1].Get(), 32, 32, 0, nullptr, DI_NORMAL);
      Selection selectFont(dc.Get(), small.Get());
      SetTextColor(dc.Get(), RGB(0, 0, 0));
      RECT line = {left + 2, top + 42, left + kTileWidth - 2, top + 58};
      DrawTextW(dc.Get(), item.name.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_END_ELLIPSIS);
      // The item is moved away here, so nothing after this may read it; the list layout below is
      // skipped.
      report.drawn.push_back(std::move(item));
      continue;
    }
    int top = report.headerHeight + int(i) * kRowHeight;
    for (int s = 0; s < 3; ++s) {
      int size = kSizes[s];
      // Centres each size in the 56 px row: 20, 12 and 4 px from the top for 16, 32 and 48.
      int y = top + (kRowHeight - size) / 2;
      // A list without this size draws the nearest one scaled.
      HICON icon = icons[size_t(s)] ? icons[size_t(s)].Get() : icons[1] ? icons[1].Get() : icons[0].Get();
      if (icon) DrawIconEx(dc.Get(), kIconX[s], y, icon, size, size, 0, nullptr, DI_NORMAL);
      if (overlayIndex < handlers.size() && overlays[overlayIndex].size() > size_t(s) && overlays[overlayIndex][size_t(s)])
        DrawIconEx(dc.Get(), kIconX[s], y, overlays[overlayIndex][size_t(s)].Get(), size, size, 0, nullptr, DI_NORMAL);
    }
    {
      Selection selectFont(dc.Get(), font.Get());
      SetTextColor(dc.Get(), RGB(0, 0, 0));
      RECT line = {kTextX, top + 12, report.width - 8, top + 30};
      DrawTextW(dc.Get(), item.name.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    {
      Selection selectFont(dc.Get(), small.Get());
      SetTextColor(dc.Get(), RGB(110, 110, 110));
      std::wstring tag = (item.self ? std::wstring(L"this folder, ") : std::wstring()) +
                         (item.overlay          ? std::wstring(L"overlay ") + item.overlay->label
                          : !item.other.empty() ? L"another product's overlay (\"" + item.other + L"\")"
                                                : std::wstring(L"no overlay"));
      // Two lines of room: a long tag wraps rather than being cut at the edge.
      RECT line = {kTextX, top + 30, report.width - 8, top + kRowHeight};
      DrawTextW(dc.Get(), tag.c_str(), -1, &line, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    }
    report.drawn.push_back(std::move(item));
  }
  // GDI may hold drawing calls back in a batch, and the next statement reads the bitmap's memory
  // directly, so the batch has to be carried out first.
  GdiFlush();
  // At 32 bits a pixel the rows have no padding, so the stride is 560 * 4 = 2240 bytes.
  report.written = WritePng(out, UINT(report.width), UINT(report.height), UINT(report.width) * 4,
                            static_cast<const BYTE*>(bits));
  return report;
}

void PrintRender(const RenderReport& report) {
  std::wstring out;
  for (const std::wstring& line : report.legend) out += L"legend: " + line + L"\n";
  for (const RenderedItem& item : report.drawn)
    out += (item.self ? L"  (this folder) " : L"  ") + Visible(item.name) + (item.isFolder ? L"\\" : L"") + L"  " +
           (item.overlay          ? std::wstring(item.overlay->label)
            : !item.other.empty() ? L"another product's \"" + item.other + L"\""
                                  : std::wstring(L"-")) +
           L"\n";
  // The folder itself is in drawn, hence the 1. After a failed bitmap drawn is empty, and the
  // subtraction would wrap round to a huge number.
  size_t items = report.drawn.empty() ? 0 : report.drawn.size() - 1;
  out += L"drew the folder and " + std::to_wstring(items) + L" of its " + std::to_wstring(report.total) + L" items";
  if (items < report.total) out += L" (at most " + std::to_wstring(items) + L"; --max N draws more, up to " + std::to_wstring(kMaxDrawnItems) + L")";
  out += L"\n";
  for (const Finding& finding : report.findings) out += PrintedFinding(finding, L"");
  for (const std::wstring& problem : report.problems) out += L"note: " + problem + L"\n";
  if (SUCCEEDED(report.written))
    out += L"wrote " + report.out + L" (" + std::to_wstring(report.width) + L" x " + std::to_wstring(report.height) + L" pixels)\n";
  Print(out);
}

// Adds members to an object the caller has already opened. Both rowHeight and tileHeight are
// written whatever the layout, so a reader has to choose between them by layout.
void WriteRender(const RenderReport& report, JsonWriter& json) {
  json.String("folder", report.folder);
  json.String("out", report.out);
  json.Bool("written", SUCCEEDED(report.written));
  json.String("writeResult", Hex(report.written));
  json.Number("width", report.width);
  json.Number("height", report.height);
  json.Number("rowHeight", kRowHeight);
  json.String("layout", report.grid ? L"grid" : L"list");
  json.Number("columns", report.grid ? kGridColumns : 1);
  json.Number("tileHeight", kTileHeight);
  json.Number("headerHeight", report.headerHeight);
  json.Number("total", int64_t(report.total));
  json.Number("drawnCount", int64_t(report.drawn.empty() ? 0 : report.drawn.size() - 1));
  json.BeginArray("drawn");
  for (const RenderedItem& item : report.drawn) {
    json.BeginObject();
    json.String("name", item.name);
    json.Bool("isFolder", item.isFolder);
    json.Bool("self", item.self);
    // A missing overlay is written as null rather than left out, so the items all have the same
    // members.
    if (item.overlay) json.String("overlay", item.overlay->label); else json.Null("overlay");
    if (item.other.empty()) json.Null("otherOverlay"); else json.String("otherOverlay", item.other);
    json.String("state", item.state);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("legend");
  for (const std::wstring& line : report.legend) json.String(line);
  json.EndArray();
  json.Number("legendHeight", report.legendHeight);
  WriteFindings("findings", report.findings, json);
  json.BeginArray("problems");
  for (const std::wstring& problem : report.problems) json.String(problem);
  json.EndArray();
}

}  // namespace ssio::doctor
