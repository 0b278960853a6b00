#!/usr/bin/env python3
"""Compares the journal of a scenario run under Windows (container_host.exe) with the Linux
runner's journal of the same scenario, entry by entry.

Window and device-context handles differ by nature and are masked: the results of
UserControl hWnd and hDC, the argument of VWAlarmInfo Draw, the window handle that
GetParentInfo hands back; so is the time stamp of the variable server's Change event. Paths are compared relative to the project folder, with / and \\
the same. Every other difference is printed and fails the comparison, unless the entry is
listed in KNOWN_DIFFERENCES (docs/windows.md explains each).

Usage: compare_journals.py LINUX.jsonl WINDOWS.jsonl FOLDER...
(the project folders, in their Linux and their Windows form)
Exit: 0 the same, 1 different, 2 bad input.
"""
import difflib
import json
import re
import sys

HANDLE = "<handle>"



def wine_blank_default(linux, windows):
    """Wine's GetPrivateProfileStringA keeps one blank of a default made of blanks only,
    where Windows (and our Linux reader) strip them all: a missing entry reads as " ", and
    the footer key gets " " as its picture. See docs/windows.md."""
    if linux.get("target") == "Platform" and linux.get("member") == "GetPrivateProfileStringA":
        default = linux["args"][2]["value"]
        return (default.strip() == "" and linux.get("result", {}).get("value") == ""
                and windows.get("result", {}).get("value") == " ")
    if linux.get("target") == "Fußzeile" and linux.get("member") == "TasteBild":
        return linux["args"][1]["value"] == "" and windows["args"][1]["value"] == " "
    return False


# Differences that come from the platform functions behaving otherwise under Wine; each
# takes the Linux and the Windows entry and says whether the pair is one of its kind.
KNOWN_DIFFERENCES = [wine_blank_default]


def known(linux, windows):
    rest = lambda e: {k: v for k, v in e.items() if k not in ("args", "result")}
    return rest(linux) == rest(windows) and any(d(linux, windows) for d in KNOWN_DIFFERENCES)


def load(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def mask_value(v):
    if isinstance(v, dict) and "value" in v:
        v = dict(v)
        v["value"] = HANDLE
    return v


def normal_path(text, projects):
    t = text.replace("\\", "/")
    for p in sorted(projects, key=len, reverse=True):
        p = p.replace("\\", "/").rstrip("/")
        if p:
            t = re.sub(re.escape(p), "<project>", t, flags=re.IGNORECASE)
    return t


def normalise(entry, projects):
    e = dict(entry)
    e.pop("seq", None)
    target, member = e.get("target"), e.get("member")
    if target == "UserControl" and member in ("hWnd", "hDC") and "result" in e:
        e["result"] = mask_value(e["result"])
    if target == "VWAlarmInfo" and member == "Draw":
        e["args"] = [mask_value(a) for a in e.get("args", [])]
    if target == "KurvenEmpfang" and member == "Change" and len(e.get("args", [])) > 2:
        e["args"] = e["args"][:2] + [mask_value(e["args"][2])] + e["args"][3:]  # its time stamp
    if target == "VWAlarmInfo" and member == "GetParentInfo" and e.get("args_out"):
        e["args_out"] = [mask_value(e["args_out"][0])] + e["args_out"][1:]

    def walk(v):
        if isinstance(v, dict):
            return {k: walk(x) for k, x in v.items()}
        if isinstance(v, list):
            return [walk(x) for x in v]
        if isinstance(v, str):
            return normal_path(v, projects)
        return v

    return walk(e)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    linux, windows = load(argv[1]), load(argv[2])
    projects = argv[3:]
    a = [json.dumps(normalise(e, projects), ensure_ascii=False, sort_keys=True) for e in linux]
    b = [json.dumps(normalise(e, projects), ensure_ascii=False, sort_keys=True) for e in windows]
    differences = 0
    known_count = 0
    shown = 0
    matcher = difflib.SequenceMatcher(a=a, b=b, autojunk=False)
    for op, a1, a2, b1, b2 in matcher.get_opcodes():
        if op == "equal":
            continue
        if op == "replace" and a2 - a1 == b2 - b1 and all(
                known(json.loads(x), json.loads(y)) for x, y in zip(a[a1:a2], b[b1:b2])):
            known_count += a2 - a1
            continue
        differences += max(a2 - a1, b2 - b1)
        if shown < 5:
            shown += 1
            print(f"{op} at Linux entry {a1 + 1}, Windows entry {b1 + 1}:")
            for x in a[a1:a2][:3]:
                print(f"  linux:   {x[:300]}")
            for x in b[b1:b2][:3]:
                print(f"  windows: {x[:300]}")
    print(f"{len(linux)} Linux entries, {len(windows)} Windows entries: "
          f"{differences} differing, {known_count} known to differ under Wine")
    return 0 if differences == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
