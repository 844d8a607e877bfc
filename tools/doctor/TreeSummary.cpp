// The closing summary of why --tree.
#include <algorithm>

#include "doctor/Console.h"
#include "doctor/Why.h"

namespace ssio::doctor {

namespace {

// The examples per group stop at three while its count goes on, so a cause met by 500 items still
// prints as 500 with three paths.
constexpr size_t kExamples = 3;

// The fields left out here, such as number, other and handler, do not split a group: findings that
// differ only there are merged, and the first one met is the one printed.
bool SameCause(const Finding& a, const Finding& b) {
  return a.code == b.code && a.subject == b.subject && a.value == b.value && a.names == b.names;
}

}  // namespace

// An item counts once in m_items and under one state, but its findings may go to several groups,
// so the groups' counts can add up to more than the items.
void TreeSummary::Add(const ItemWhy& item) {
  ++m_items;
  ++m_states[StateName(item)];
  for (const Finding& finding : item.findings) {
    ++m_findings;
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&](const Group& g) { return SameCause(g.finding, finding); });
    if (group == m_groups.end()) {
      m_groups.push_back({finding, 0, {}});
      // The push_back may have moved the groups, so the iterator is taken anew before it is used
      // below.
      group = m_groups.end() - 1;
    }
    ++group->items;
    if (group->examples.size() < kExamples) group->examples.push_back(item.path);
  }
}

void TreeSummary::Print(const std::vector<Finding>& runFindings) const {
  std::wstring out = L"\nSummary: " + std::to_wstring(m_items) + L" items\n";
  for (const auto& state : m_states)
    out += L"  " + std::to_wstring(state.second) + L"  " + state.first + L"\n";
  if (m_groups.empty() && runFindings.empty()) out += L"Nothing needs doing.\n";
  for (const Finding& finding : runFindings) out += PrintedFinding(finding, L"");
  for (const Group& group : m_groups) {
    // A run finding is said once, above.
    if (std::any_of(runFindings.begin(), runFindings.end(),
                    [&](const Finding& f) { return SameFinding(f, group.finding); }))
      continue;
    out += std::to_wstring(group.items) + (group.items == 1 ? L" item: " : L" items, such as: ");
    for (size_t i = 0; i < group.examples.size(); ++i) out += (i ? L", " : L"") + Visible(group.examples[i]);
    out += L"\n" + PrintedFinding(group.finding, L"  ");
  }
  ssio::doctor::Print(out);
}

// The groups are written in full, also those that Print leaves out because a run finding has said
// them.
void TreeSummary::Write(JsonWriter& json) const {
  json.BeginObject("summary");
  json.Number("items", int64_t(m_items));
  json.BeginObject("states");
  for (const auto& state : m_states) json.Number(Utf8(state.first).c_str(), int64_t(state.second));
  json.EndObject();
  json.Number("findings", int64_t(m_findings));
  json.BeginArray("groups");
  for (const Group& group : m_groups) {
    json.BeginObject();
    json.Number("items", int64_t(group.items));
    json.BeginArray("examples");
    for (const std::wstring& example : group.examples) json.String(example);
    json.EndArray();
    WriteFinding(group.finding, json, "finding");
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

}  // namespace ssio::doctor
