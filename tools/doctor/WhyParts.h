#pragma once
// What the parts of the why command share (gathering, judging, printing,
// JSON); nothing another command uses.
#include <string>

#include <vector>

#include "doctor/Fields.h"
#include "doctor/RegistryRead.h"
#include "doctor/Why.h"

namespace ssio::doctor {

// "x86" or "x64": the doctor that answers.
extern const wchar_t kDoctorBitness[];
// "HKCU\Software\Veltaro\Sync".
std::wstring SettingsKeyText();

// The fields of a registered handler and of a process holding our module,
// for both the text and the JSON.
std::vector<Field> RegisteredFields(const RegisteredHandler& registered);
std::vector<Field> LoadedFields(const LoadedModule& loaded);

// A handler's record as its decision read it.
RecordStatus StatusOf(const HandlerWhy& why);
const SyncFolderRecord& RecordOf(const HandlerWhy& why);

}  // namespace ssio::doctor
