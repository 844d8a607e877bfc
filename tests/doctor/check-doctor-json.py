#!/usr/bin/env python3
"""Checks one SyncOverlayDoctor --json run read from standard input.
   check-doctor-json.py CHECK
The output must be exactly one JSON object; each CHECK asserts what its
end-to-end case expects of it."""
import json
import os
import re
import sys

OURS = ["Done", "RO", "RW"]
# The version the build under test carries (doctor-e2e.sh passes it on).
VERSION = os.environ["SSIO_VERSION"]
PRODUCT = "!Veltaro Sync " + VERSION


DOCS = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "doctor.md"),
            encoding="utf-8").read()
DOCUMENTED = set(re.findall(r"`([A-Za-z0-9]+)(?:\[\])?`", DOCS))


def undocumented(value, found):
    """Every field name and finding code the output carries, for the check
    against docs/doctor.md (a summary's state counts are named by state)."""
    if isinstance(value, dict):
        for key, inner in value.items():
            if key not in DOCUMENTED:
                found.add(key)
            if key in ("code", "verdict", "status") and isinstance(inner, str) and inner not in DOCUMENTED:
                found.add(inner)
            if key != "states":
                undocumented(inner, found)
    elif isinstance(value, list):
        for inner in value:
            undocumented(inner, found)
    return found


def load():
    text = sys.stdin.read()
    doc = json.loads(text)  # one object, nothing around it
    assert isinstance(doc, dict), "not an object"
    assert doc["tool"] == "SyncOverlayDoctor" and doc["version"] == VERSION, doc
    assert isinstance(doc["exitCode"], int)
    missing = undocumented(doc, set())
    assert not missing, "not in docs/doctor.md: %s" % sorted(missing)
    return doc


def codes(findings):
    return [f["code"] for f in findings]


def view(doc, name):
    return next(v for v in doc["views"] if v["view"] == name)


def slots_few(doc):
    assert doc["exitCode"] == 0 and doc["findings"] == [], doc["findings"]
    v64 = view(doc, "64-bit")
    names = [i["name"] for i in v64["identifiers"]]
    assert names == [" Spaced", PRODUCT + "Done", PRODUCT + "RO", PRODUCT + "RW",
                     "Foreign one"], names
    assert [i["position"] for i in v64["identifiers"]] == [1, 2, 3, 4, 5]
    spaced = v64["identifiers"][0]
    assert spaced["leadingSpaces"] == 1 and spaced["serverRegistered"] and not spaced["serverExists"], spaced
    assert all(o["registered"] and o["inside"] and not o["problems"] for o in v64["ours"]), v64["ours"]
    assert any('" Spaced"' in n for n in doc["notes"]), doc["notes"]
    assert view(doc, "32-bit")["identifiers"] == []


def slots_crowded(doc):
    assert doc["exitCode"] == 1
    v64 = view(doc, "64-bit")
    ids = v64["identifiers"]
    assert len(ids) == 19, len(ids)
    inside = [i["name"] for i in ids if i["inside"]]
    assert len(inside) == 11 and all(i["ours"] is None for i in ids[:15]), inside
    assert [o["position"] for o in v64["ours"]] == [16, 17, 18]
    assert not any(o["inside"] for o in v64["ours"])
    # One finding for the three: every entry ahead of them, by product, and
    # how many must go.
    assert codes(doc["findings"]) == ["foreignTakeSlots"], doc["findings"]
    finding = doc["findings"][0]
    assert finding["handler"] == "Done, RO, RW" and finding["number"] == 18 - 11, finding
    assert finding["names"] == [i["name"] for i in ids[:15]], finding
    assert sorted(n for g in finding["groups"] for n in g["names"]) == sorted(finding["names"]), finding["groups"]
    assert "remove 7 ahead" in finding["text"] and "S_FALSE" not in finding["text"] + finding["next"], finding
    # The 32-bit view holds ours alone, inside.
    v32 = view(doc, "32-bit")
    assert [i["name"] for i in v32["identifiers"]] == [PRODUCT + "Done", PRODUCT + "RO",
                                                       PRODUCT + "RW"]
    assert all(o["inside"] for o in v32["ours"])


# What the module's decisions say of the sample tree, written from what the
# tree holds (tools/MakeSampleTree.cpp), not from the doctor's output.
EXPECTED = {
    "Team": {"RW": "claimed", "RO": "typeMismatch", "Done": "folder"},
    "Team\\plan.txt": {"Done": "claimed", "RW": "notSyncFolderRoot"},
    "Team\\docs\\report.txt": {"Done": "claimed"},
    "Team\\docs\\video.mp4.qvph": {"Done": "placeholder"},
    "Team\\docs\\NOTES.QVPH": {"Done": "claimed"},
    "Team\\Drafts": {"RW": "claimed"},
    "Team\\Drafts\\draft.txt": {"Done": "modeOff"},
    "Team\\Reference": {"RO": "claimed", "RW": "typeMismatch"},
    "Team\\Reference\\manual.pdf": {"Done": "modeOff"},
    "Archive": {"RO": "claimed", "RW": "typeMismatch"},
    "Archive\\Year 2019": {"RO": "ownerMismatch"},
    "Archive\\Year 2019\\taxes.txt": {"Done": "ownerMismatch"},
    "Shared by bob": {"RW": "ownerMismatch"},
    "Broken record": {"RW": "recordMalformed", "RO": "recordMalformed"},
    "Broken record\\file.txt": {"Done": "recordMalformed"},
    "Plain folder": {"RW": "notSyncFolderRoot"},
    "Plain folder\\readme.txt": {"Done": "noSyncFolderRoot"},
    "loose.txt": {"Done": "noSyncFolderRoot"},
}


# The findings the sample tree must give, and no other item any.
EXPECTED_FINDINGS = {
    "Archive\\Year 2019": ["otherOwner"],
    "Archive\\Year 2019\\taxes.txt": ["otherOwner"],
    "Shared by bob": ["otherOwner"],
    "Shared by bob\\bob.txt": ["otherOwner"],
    "Broken record": ["recordDamaged"],
    "Broken record\\file.txt": ["recordDamaged"],
    "Plain folder": ["idIsFolder"],
}


def why_tree(doc):
    assert doc["exitCode"] == 1
    assert doc["enableOverlay"]["on"] and doc["enableOverlay"]["type"] == "REG_DWORD", doc["enableOverlay"]
    assert [r["handler"] for r in doc["registered"]] == OURS
    assert all(r["created"] == "0x00000000" for r in doc["registered"]), doc["registered"]
    assert doc["items"][0]["path"] == "C:\\Sample", doc["items"][0]["path"]  # the folder itself first
    items = {i["path"][len("C:\\Sample\\"):]: i for i in doc["items"][1:]}
    assert doc["summary"]["items"] == len(doc["items"]), doc["summary"]
    assert sum(doc["summary"]["states"].values()) == len(doc["items"])
    assert doc["summary"]["findings"] == sum(len(i["findings"]) for i in doc["items"]), doc["summary"]
    for relative, verdicts in EXPECTED.items():
        assert relative in items, relative
        handlers = {h["handler"]: h for h in items[relative]["handlers"]}
        for handler, verdict in verdicts.items():
            assert handlers[handler]["verdict"] == verdict, (relative, handler, handlers[handler])
    for path, item in items.items():
        for h in item["handlers"]:
            # The registered module is the one the doctor links: every answer agrees.
            assert h["comCreated"] and h["agree"], (path, h)
            assert h["comClaimed"] == h["claimed"] == (h["verdict"] == "claimed"), (path, h)
        shown = [h["handler"] for h in item["handlers"] if h["claimed"]]
        assert item["shown"] == (shown[0] if shown else None), (path, item["shown"])
        if "\\.sync" in path:
            # The client's own files share their folder's finding, if any.
            parent = EXPECTED_FINDINGS.get(path.split("\\.sync")[0], [])
            assert set(codes(item["findings"])) <= set(parent), (path, item["findings"])
        else:
            assert codes(item["findings"]) == EXPECTED_FINDINGS.get(path, []), (path, item["findings"])
        assert item["exitCode"] == (1 if item["findings"] else 0), (path, item)
        assert item["state"] == ("shown" + shown[0] if shown else item["state"]), item["state"]
        assert not item["shell"]["asked"] and "Wine" in item["shell"]["absentBecause"]
    plan = {h["handler"]: h for h in items["Team\\plan.txt"]["handlers"]}["Done"]
    assert plan["root"] == "C:\\Sample\\Team" and plan["candidates"] == ["C:\\Sample\\Team"], plan
    assert plan["record"] == {"status": "read", "type": 2, "mode": True, "owner": doc["user"]}, plan["record"]
    loose = {h["handler"]: h for h in items["loose.txt"]["handlers"]}["Done"]
    assert loose["candidates"] == ["C:\\Sample", "C:"], loose["candidates"]


def why_past_cut_off(doc):
    assert doc["exitCode"] == 1
    item = doc["items"][0]
    done = {h["handler"]: h for h in item["handlers"]}["Done"]
    assert done["claimed"] and done["comClaimed"] and codes(done["blockedBy"]) == ["foreignTakeSlots"], done
    assert item["shown"] is None, item["shown"]
    assert any(f["code"] == "foreignTakeSlots" and f["handler"] == "Done, RO, RW" and f["claims"] and f["number"] == 6
               for f in item["findings"]), item["findings"]
    # The item's state names the blocker, not the claim.
    assert item["state"] == "foreignTakeSlots", item["state"]
    assert "foreignTakeSlots" in codes(doc["runFindings"]), doc["runFindings"]


def why_different(doc):
    assert doc["exitCode"] == 1
    item = doc["items"][0]
    rw = {h["handler"]: h for h in item["handlers"]}["RW"]
    assert rw["comClaimed"] and not rw["claimed"] and not rw["agree"], rw
    assert any(f["code"] == "moduleDiffers" and f["handler"] == "RW" and f["claims"] and
               f["subject"].endswith("doctor-stub-module.dll") and f["other"] == VERSION
               for f in item["findings"]), item["findings"]
    reg = {r["handler"]: r for r in doc["registered"]}["RW"]
    assert reg["server"].endswith("doctor-stub-module.dll") and reg["serverVersion"] == "", reg


def render_common(doc, overlays):
    assert doc["written"] and doc["width"] == 560, doc
    # Four items: the hidden .sync folder is left out, as Explorer does.
    assert doc["total"] == 4 and doc["drawnCount"] == 4, (doc["total"], doc["drawnCount"])
    assert ".sync" not in [d["name"] for d in doc["drawn"]]
    # The folder itself first, then its items, then a line per legend entry.
    assert doc["drawn"][0]["self"] and doc["drawn"][0]["name"] == "Team", doc["drawn"][0]
    assert doc["height"] == doc["headerHeight"] + 5 * doc["rowHeight"] + 8 + doc["legendHeight"]
    assert doc["legendHeight"] >= 16 * len(doc["legend"]), doc["legendHeight"]
    drawn = {d["name"]: d for d in doc["drawn"]}
    assert {n: drawn[n]["overlay"] for n in overlays} == overlays, drawn
    return [d["name"] for d in doc["drawn"]]


def render_on(doc):
    assert doc["exitCode"] == 0
    names = render_common(doc, {"Team": "RW", "Drafts": "RW", "Reference": "RO", "plan.txt": "Done", "docs": None})
    assert doc["legend"] == [], doc["legend"]
    # Rectangles for png-probe: the 48 px icon's lower-left quarter (where
    # the overlay sits) and its top half, in plan.txt's row.
    top = doc["headerHeight"] + names.index("plan.txt") * doc["rowHeight"] + (doc["rowHeight"] - 48) // 2
    print("72,%d,24,24 72,%d,48,20" % (top + 24, top))


def render_off(doc):
    # Overlays off is a finding, in render as in why.
    assert doc["exitCode"] == 1 and codes(doc["findings"]) == ["overlaysOff"], doc["findings"]
    render_common(doc, {"Team": None, "Drafts": None, "Reference": None, "plan.txt": None, "docs": None})
    assert len(doc["legend"]) == 1 and "switched off" in doc["legend"][0], doc["legend"]


def render_past_cut_off(doc):
    # RW has no slot left in Explorer's view: its mark is not drawn, the
    # others still are, and the legend says why.
    assert doc["exitCode"] == 1, doc
    render_common(doc, {"Team": None, "Drafts": None, "Reference": "RO", "plan.txt": "Done"})
    assert len(doc["legend"]) == 1 and doc["legend"][0].startswith("RW: the RW overlay is number 12"), doc["legend"]
    assert codes(doc["findings"]) == ["foreignTakeSlots"], doc["findings"]


def render_other_wins(doc):
    # Another product's handler claims every item first: render draws none of
    # ours, as why says, and names it.
    assert doc["exitCode"] == 1, doc
    assert all(d["overlay"] is None and d["otherOverlay"] == "!Aaa Other" for d in doc["drawn"]), doc["drawn"]
    assert all(d["state"] == "shownOther" for d in doc["drawn"]), doc["drawn"]
    assert "otherWins" in codes(doc["findings"]), doc["findings"]
    assert any("!Aaa Other" in line for line in doc["legend"]), doc["legend"]


def missing_path(doc):
    assert doc["exitCode"] == 2
    item = doc["items"][0]
    assert not item["exists"] and item["exitCode"] == 2 and codes(item["findings"]) == ["noSuchItem"], item


def long_path(doc):
    assert doc["exitCode"] == 2
    item = doc["items"][0]
    assert len(item["path"]) == 40000, len(item["path"])
    assert codes(item["findings"]) == ["pathTooLong"] and item["findings"][0]["number"] == 40000, item["findings"]


def bad_usage(doc):
    assert doc["exitCode"] == 2 and "unknown option --bogus" in doc["error"], doc


def json_alone(doc):
    assert doc["exitCode"] == 2 and doc["command"] == "--json" and "no command" in doc["error"], doc


def healthy_tree(doc):
    assert doc["exitCode"] == 0, [i["findings"] for i in doc["items"] if i["findings"]] + [doc["runFindings"]]
    assert doc["summary"]["items"] == len(doc["items"]) >= 2002 and doc["summary"]["findings"] == 0, doc["summary"]
    assert doc["items"][0]["path"] == "C:\\Sample\\Team" and doc["items"][0]["shown"] == "RW"


def from_list(doc):
    assert doc["exitCode"] == 0, doc
    assert [i["path"] for i in doc["items"]] == ["C:\\Sample\\Team\\plan.txt", "C:\\Sample\\Team\\docs\\report.txt",
                                                "C:\\Sample\\Team\\Drafts"], [i["path"] for i in doc["items"]]
    assert [i["shown"] for i in doc["items"]] == ["Done", "Done", "RW"]


def explorer_view_full(doc):
    # Whatever the doctor's bitness: the view Explorer reads decides.
    assert doc["exitCode"] == 1 and doc["slotsView"] == "64-bit", doc
    assert "foreignTakeSlots" in codes(doc["runFindings"]), doc["runFindings"]
    assert doc["items"][0]["shown"] is None


def answered_by_x64(doc):
    assert doc["exitCode"] == 0 and doc["comView"] == "64-bit" and doc["slotsView"] == "64-bit", doc
    assert all(r["server"] == "C:\\rel\\x64\\SyncShellIconOverlay.dll" for r in doc["registered"]), doc["registered"]
    assert doc["items"][0]["shown"] == "Done", doc["items"][0]


def x64_module_gone(doc):
    assert doc["exitCode"] == 1 and doc["slotsView"] == "64-bit", doc
    missing = [f for f in doc["runFindings"] if f["code"] == "serverMissing"]
    assert sorted(f["handler"] for f in missing) == OURS, doc["runFindings"]
    assert all(f["subject"] == "C:\\rel\\x64\\SyncShellIconOverlay.dll" for f in missing), missing
    assert doc["items"][0]["shown"] is None


def loaded_host(doc):
    assert doc["exitCode"] == 0, doc
    hosts = [l for l in doc["loaded"] if l["process"].lower() == "explorer.exe"]
    assert hosts and hosts[0]["module"].lower() == "c:\\old\\syncshelliconoverlay.dll", doc["loaded"]
    assert not [f for f in doc["runFindings"] if f["code"] == "restartNeeded"], doc["runFindings"]


def restart_needed(doc):
    assert doc["exitCode"] == 1, doc
    hosts = [l for l in doc["loaded"] if l["process"].lower() == "explorer.exe"]
    assert hosts and hosts[0]["module"].lower() == "c:\\old\\syncshelliconoverlay.dll", doc["loaded"]
    assert hosts[0]["moduleVersion"] == VERSION, hosts
    restart = [f for f in doc["runFindings"] if f["code"] == "restartNeeded"]
    assert restart and restart[0]["subject"].lower() == "explorer.exe", doc["runFindings"]
    assert restart[0]["number"] == hosts[0]["processId"] and "Explorer" in restart[0]["next"], restart


def bundle(doc):
    assert doc["exitCode"] == 0 and doc["out"] == "C:\\support.zip", doc
    assert "why.json" in doc["files"] and "registry.txt" in doc["files"], doc["files"]


def other_wins(doc):
    item = doc["items"][0]
    assert item["shown"] is None and item["shownOther"] == "!Aaa Other", item
    assert [o["name"] for o in item["others"]] == ["!Aaa Other"] and item["others"][0]["position"] == 1, item["others"]
    assert any(f["code"] == "otherWins" and f["handler"] == "Done" and f["names"] == ["!Aaa Other"]
               for f in item["findings"]), item["findings"]
    assert item["state"] == "shownOther", item["state"]


def other_hangs(doc):
    # A handler that hangs past the limit is a finding.
    assert doc["exitCode"] == 1, doc
    assert all("handlerHangs" in codes(i["findings"]) for i in doc["items"]), [i["findings"] for i in doc["items"]]
    assert all(i["othersHung"] == "!Aab Hangs" for i in doc["items"]), [i["othersHung"] for i in doc["items"]]
    assert [i["shown"] for i in doc["items"]] == ["Done", "RW"]


def stale_ours(doc):
    v64 = view(doc, "64-bit")
    older = [i["name"] for i in v64["identifiers"] if i["olderVersion"]]
    assert older == ["!Veltaro Sync 2.4.2Done", "!Veltaro Sync 2.4.2RO", "!Veltaro Sync 2.4.2RW"], older
    assert all(i["ours"] is None for i in v64["identifiers"] if i["olderVersion"])
    assert "olderOursTakeSlots" in codes(doc["findings"]), doc["findings"]
    assert all(f["groups"][0]["names"] == older for f in doc["findings"] if f["code"] == "olderOursTakeSlots"), doc["findings"]
    assert any("left from version 2.4.2" in n for n in doc["notes"]), doc["notes"]


def stale_fixed(doc):
    assert doc["exitCode"] == 0, doc
    removed = sorted(r["name"] for r in doc["removed"] if r["done"])
    assert removed == ["!Veltaro Sync 2.4.2Done", "!Veltaro Sync 2.4.2RO", "!Veltaro Sync 2.4.2RW"], doc["removed"]
    assert doc["after"]["findings"] == [], doc["after"]["findings"]


def installed_242(doc):
    # 2.4.2 is installed: its entries are ours, 2.3.0's are the leftovers.
    v64 = view(doc, "64-bit")
    assert v64["installed"]["version"] == "2.4.2", v64["installed"]
    assert all(o["registered"] and o["inside"] and not o["problems"] for o in v64["ours"]), v64["ours"]
    ours = [i["name"] for i in v64["identifiers"] if i["ours"]]
    assert ours == ["!Veltaro Sync 2.4.2Done", "!Veltaro Sync 2.4.2RO", "!Veltaro Sync 2.4.2RW"], ours
    older = [i["olderVersion"] for i in v64["identifiers"] if i["olderVersion"]]
    assert older == ["2.3.0"] * 3, older
    assert doc["findings"] == [], doc["findings"]


def fixed_242(doc):
    removed = sorted((r["classKey"], r["name"]) for r in doc["removed"] if r["done"])
    assert removed == [(False, "!Veltaro Sync 2.3.0Done"), (False, "!Veltaro Sync 2.3.0RO"),
                       (False, "!Veltaro Sync 2.3.0RW"), (True, "{581FFA02-FC33-0003-0300-95003A5CDE89}"),
                       (True, "{581FFA03-FC33-0003-0300-95003A5CDE89}"),
                       (True, "{581FFA04-FC33-0003-0300-95003A5CDE89}")], doc["removed"]
    after = view(doc["after"], "64-bit")
    assert [i["name"] for i in after["identifiers"]] == ["!Veltaro Sync 2.4.2Done", "!Veltaro Sync 2.4.2RO",
                                                         "!Veltaro Sync 2.4.2RW"], after["identifiers"]
    assert doc["after"]["findings"] == [], doc["after"]["findings"]


def why_242(doc):
    item = doc["items"][0]
    assert item["shown"] == "Done", item
    assert [f["code"] for f in doc["runFindings"]] == [], doc["runFindings"]
    assert item["findings"] == [], item["findings"]


def render_many(doc):
    assert doc["exitCode"] == 0 and doc["written"], doc
    assert doc["total"] == 100000 and doc["drawnCount"] == 25, doc["total"]
    assert [d["name"] for d in doc["drawn"]][1:3] == ["item000001.txt", "item000002.txt"]
    assert doc["height"] == doc["headerHeight"] + 26 * doc["rowHeight"] + 8 + 16 * len(doc["legend"])


def log(doc):
    stored_type, data, expected = sys.argv[2:5]
    switch = doc["userSwitch"]
    if stored_type == "none":
        assert not switch["present"], switch
    else:
        assert switch["present"] and switch["type"] == stored_type, switch
    if stored_type == "REG_DWORD":
        assert switch["value"] == int(data), switch
    if stored_type == "REG_SZ":
        assert switch["value"] == data, switch  # the text as stored, not its first bytes as a number
    assert doc["on"] == (expected == "on"), doc
    assert doc["switchRoot"] == "HKCU"
    assert doc["path"].endswith("\\Veltaro Sync\\ShellExtIO.log"), doc["path"]
    assert doc["folderExists"] and doc["fileExists"] and doc["size"] > 0, doc
    assert doc["costly"] == doc["on"]
    assert len(doc["tail"]) == 3 and all(") " in line for line in doc["tail"]), doc["tail"]
    assert not any("(SyncOverlayDoctor.exe:" in line for line in doc["tail"]), doc["tail"]


def log_tail_others(doc):
    # The doctor's own lines are left out, and counted.
    assert doc["tail"] and doc["doctorLinesLeftOut"] > 0, doc
    assert not any("(SyncOverlayDoctor.exe:" in line for line in doc["tail"]), doc["tail"]
    assert any("(installed-host.exe:" in line for line in doc["tail"]), doc["tail"]
    assert doc["written"] and doc["sizeText"].endswith(("bytes", "KiB", "MiB")), doc


def log_state(doc):
    what = sys.argv[2]
    assert not doc["written"] and doc["problems"], doc
    if what == "locked":
        assert doc["locked"] and doc["fileState"] == "readable", doc
    elif what == "folder":
        assert doc["fileState"] == "folder", doc
    elif what == "encoding":
        assert doc["fileState"] == "readable" and not doc["utf16"] and doc["tail"] == [], doc


def unreadable_switch(doc):
    assert doc["exitCode"] == 1
    setting = doc["enableOverlay"]
    assert not setting["keyReadable"] and setting["error"] == 5 and not setting["on"], setting
    assert "overlaysOff" in codes(doc["runFindings"]), doc["runFindings"]
    done = {h["handler"]: h for h in doc["items"][0]["handlers"]}["Done"]
    assert done["verdict"] == "overlaysOff" and done["agree"], done


def unreadable_slots(doc):
    assert doc["exitCode"] == 1
    v64 = view(doc, "64-bit")
    assert not v64["readable"] and v64["error"] == 5, v64
    assert codes(doc["findings"]) == ["identifiersUnreadable"], doc["findings"]


CHECKS = {name.replace("_", "-"): f for name, f in globals().items()
          if callable(f) and name not in ("load", "view", "render_common", "json", "codes", "undocumented")}

if __name__ == "__main__":
    CHECKS[sys.argv[1]](load())
