// Why as JSON: the run's facts, then one object an item.
#include "doctor/Console.h"
#include "doctor/WhyParts.h"
#include "overlay/VerdictText.h"

namespace ssio::doctor {

// Writes the run's facts as members of an object the caller already has open: it begins and ends
// none of its own around them, unlike Write. What it writes was gathered once by the constructor,
// so it asks the system for little beyond that and can run before the first item.
void WhyCommand::WriteSetting(JsonWriter& json) const {
  json.String("user", m_setting.userName);
  json.BeginObject("enableOverlay");
  json.String("key", SettingsKeyText());
  json.Bool("keyReadable", m_setting.enableOverlay.keyError == ERROR_SUCCESS);
  json.Bool("present", m_setting.enableOverlay.Present());
  // A value can be read only under a key that opened, so the key's error goes first. Both
  // succeeding gives 0, and keyReadable tells which of the two steps a nonzero error comes from.
  json.Number("error", m_setting.enableOverlay.keyError != ERROR_SUCCESS ? m_setting.enableOverlay.keyError
                                                                         : m_setting.enableOverlay.valueError);
  json.String("type", m_setting.enableOverlay.Present() ? RegTypeName(m_setting.enableOverlay.type) : L"");
  // Written even where no value is stored, so a reader must look at present before trusting the
  // number.
  json.Number("value", m_setting.enableOverlay.FirstFourBytes());
  json.Bool("on", m_setting.overlaysOn);
  json.EndObject();
  json.String("doctorVersion", ModuleVersionText());
  // Which doctor answered, after any hand-off to Explorer's bitness.
  json.String("answeredBy", kDoctorBitness);
  json.String("slotsView", m_slots.name);
  // Where comView and slotsView differ, the constructor has skipped the registration findings and
  // left the other products' handlers unasked. An empty others in each item then means not asked,
  // not that nobody claims.
  json.String("comView", ViewName(OwnView()));
  json.BeginArray("registered");
  for (const RegisteredHandler& registered : m_registered) WriteFields(RegisteredFields(registered), json);
  json.EndArray();
  json.BeginArray("loaded");
  for (const LoadedModule& loaded : m_loaded.loaded) WriteFields(LoadedFields(loaded), json);
  json.EndArray();
  json.Number("processesUnreadable", int64_t(m_loaded.unreadable));
  WriteFindings("runFindings", m_findings, json);
  json.BeginArray("notes");
  for (const std::wstring& note : m_notes) json.String(note);
  json.EndArray();
}

// Writes one judged item as a complete object. Explain returns before asking handlers when a path
// is refused, missing or on a share that stopped answering, and handlers and others are then empty
// arrays.
void WhyCommand::Write(const ItemWhy& item, JsonWriter& json) const {
  json.BeginObject();
  json.String("path", item.path);
  json.Bool("exists", item.exists);
  json.Bool("isFolder", item.isFolder);
  json.Bool("placeholder", item.placeholder);
  json.BeginArray("handlers");
  for (const HandlerWhy& why : item.handlers) {
    json.BeginObject();
    json.String("handler", why.handler->label);
    json.Bool("claimed", why.linked.claimed);
    json.String("verdict", why.linked.verdictName);
    json.String("reason", why.linked.reason);
    json.BeginObject("record");
    json.String("status", StatusName(StatusOf(why)));
    json.Number("type", RecordOf(why).type);
    json.Bool("mode", RecordOf(why).mode);
    json.String("owner", RecordOf(why).owner);
    json.EndObject();
    // Only a Done handler searches for a root, so these two members are absent, not empty, for the
    // folder handlers, whose subject is the item itself.
    if (why.handler->IsDone()) {
      json.String("root", why.linked.done.root);
      json.BeginArray("candidates");
      for (const std::wstring& candidate : why.linked.done.candidates) json.String(candidate);
      json.EndArray();
    }
    json.String("comResult", Hex(why.com));
    json.Bool("comClaimed", why.comClaimed);
    json.Bool("comCreated", why.comUsable);
    // False also when the module could not be started, even if both answers are a decline. Only
    // comCreated true with agree false is the disagreement that Judge reports as a finding.
    json.Bool("agree", why.comUsable && why.comClaimed == why.linked.claimed);
    WriteFindings("blockedBy", why.blockedBy, json);
    json.EndObject();
  }
  json.EndArray();
  // At most one of shown and shownOther is set: Judge clears shown when another product's claim
  // comes ahead of ours.
  if (item.shown) json.String("shown", item.shown->label); else json.Null("shown");
  json.BeginArray("others");
  for (const OtherClaim& other : item.others) {
    json.BeginObject();
    json.String("name", other.keyName);
    json.Number("position", other.position);
    json.Number("priority", other.priority);
    json.EndObject();
  }
  json.EndArray();
  if (item.shownOther) json.String("shownOther", item.shownOther->keyName); else json.Null("shownOther");
  json.String("othersHung", item.othersHung);
  json.String("state", StateName(item));
  json.String("stateText", StateText(item));
  json.BeginObject("shell");
  // The index means something only where asked is true; otherwise absentBecause holds the
  // explanation.
  json.Bool("asked", item.shell.asked);
  json.String("absentBecause", item.shell.absentBecause);
  json.Number("overlayIndex", item.shell.overlayIndex);
  if (item.shell.ours) json.String("handler", item.shell.ours->label); else json.Null("handler");
  json.EndObject();
  WriteFindings("findings", item.findings, json);
  // Set by Judge: 0 without findings, 1 with findings or a share that does not answer, 2 for a
  // refused path or a missing item.
  json.Number("exitCode", item.exitCode);
  json.EndObject();
}

}  // namespace ssio::doctor
