#pragma once
// The one table per verdict enum: each value's stable name (a support tool's
// --json, its documentation) and its line of English (Describe). The module,
// the doctor and the docs read these rows; nothing else spells them.
#include "overlay/DoneDecision.h"
#include "overlay/FolderDecision.h"
#include "overlay/SyncFolderProbe.h"

namespace ssio {

// Both pointers refer to string literals, so a row owns nothing and its texts need no freeing.
template <class Enum>
struct EnumText {
  Enum value;
  const wchar_t* name;
  const wchar_t* description;
};

// In the order of the enum; VerdictTextTest checks that every value has its row.
inline constexpr EnumText<FolderVerdict> kFolderVerdictText[] = {
    {FolderVerdict::kClaimed, L"claimed", L"sync folder root of this type, owned by the current user"},
    {FolderVerdict::kNoPath, L"noPath", L"no path"},
    {FolderVerdict::kNotSyncFolderRoot, L"notSyncFolderRoot", L"not a sync folder root (no file .sync\\ID)"},
    {FolderVerdict::kNoRecord, L"noRecord", L"sync folder root without a readable _TYPE record"},
    {FolderVerdict::kRecordTooLarge, L"recordTooLarge", L"_TYPE record larger than a record can be, not read"},
    {FolderVerdict::kRecordMalformed, L"recordMalformed", L"_TYPE record is not a bencoded dictionary"},
    {FolderVerdict::kTypeMismatch, L"typeMismatch", L"sync folder root of the other type"},
    {FolderVerdict::kOwnerMismatch, L"ownerMismatch", L"sync folder root of another user"},
    {FolderVerdict::kOverlaysOff, L"overlaysOff", L"overlays switched off (EnableOverlay 0 or missing)"},
    {FolderVerdict::kOutOfMemory, L"outOfMemory", L"out of memory"},
};

inline constexpr EnumText<DoneVerdict> kDoneVerdictText[] = {
    {DoneVerdict::kClaimed, L"claimed", L"file in a sync folder of the current user with Done marks on"},
    {DoneVerdict::kNotFound, L"notFound", L"cannot be queried (missing or no access)"},
    {DoneVerdict::kFolder, L"folder", L"a folder"},
    {DoneVerdict::kPathTooShort, L"pathTooShort", L"path under 5 characters"},
    {DoneVerdict::kOverlaysOff, L"overlaysOff", L"overlays switched off (EnableOverlay 0 or missing)"},
    {DoneVerdict::kPlaceholder, L"placeholder", L"placeholder file (.qvph)"},
    {DoneVerdict::kNoSyncFolderRoot, L"noSyncFolderRoot", L"not inside a sync folder"},
    {DoneVerdict::kNoRecord, L"noRecord", L"its sync folder has no readable _TYPE record"},
    {DoneVerdict::kRecordTooLarge, L"recordTooLarge", L"its sync folder's _TYPE record is larger than a record can be, not read"},
    {DoneVerdict::kRecordMalformed, L"recordMalformed", L"its sync folder's _TYPE record is not a bencoded dictionary"},
    {DoneVerdict::kModeOff, L"modeOff", L"its sync folder has Done marks off"},
    {DoneVerdict::kOwnerMismatch, L"ownerMismatch", L"its sync folder belongs to another user"},
    {DoneVerdict::kGone, L"gone", L"gone or a folder when checked again"},
    {DoneVerdict::kOutOfMemory, L"outOfMemory", L"out of memory"},
};

inline constexpr EnumText<RecordStatus> kRecordStatusText[] = {
    {RecordStatus::kRead, L"read", L"read"},
    {RecordStatus::kMalformed, L"malformed", L"not a bencoded dictionary"},
    {RecordStatus::kTooLarge, L"tooLarge", L"larger than a record can be, not read"},
    {RecordStatus::kNoMemory, L"noMemory", L"no memory to read it"},
    {RecordStatus::kNoStream, L"noStream", L"no _TYPE stream to open"},
};

// Enum() is the value zero, which can be a real one: for RecordStatus it is kRead. Recognise a
// missing row by its name, not by the value field.
template <class Enum>
inline constexpr EnumText<Enum> kUnknownText = {Enum(), L"unknown", L"?"};

// The row of value; "?" texts for a value without one.
template <class Enum, size_t N>
constexpr const EnumText<Enum>& TextOf(const EnumText<Enum> (&table)[N], Enum value) {
  // Rows are matched by value, not by position, so a row out of order is still found; with two
  // rows for one value the first wins.
  for (const EnumText<Enum>& row : table)
    if (row.value == value) return row;
  return kUnknownText<Enum>;
}

// The returned pointer stays valid as long as the module is loaded.
inline const wchar_t* VerdictName(FolderVerdict verdict) { return TextOf(kFolderVerdictText, verdict).name; }
inline const wchar_t* VerdictName(DoneVerdict verdict) { return TextOf(kDoneVerdictText, verdict).name; }
inline const wchar_t* StatusName(RecordStatus status) { return TextOf(kRecordStatusText, status).name; }

}  // namespace ssio
