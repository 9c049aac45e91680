#!/usr/bin/python3
"""check_texts.py REPO PACKAGE_ROOT DESCRIPTION_FILE WINDOWS_README: the texts users read outside
the window, checked against the sources they describe.

- Where it works: the package's Description, the AppStream text in each language and both manual
  pages name every desktop of the README's Desktops table (the manual pages the Xwayland row too).
- AppStream: a summary in English and Simplified Chinese, and every paragraph in both.
- Desktop entry: Name, Comment and Keywords in both; the Chinese name is the window's title.
- Manual pages, English and Chinese, as man renders them: every section, every option of --help
  under OPTIONS, every exit status of --help, the ramp file, the environment, the desktops, and
  examples that save a ramp, apply it from an autostart entry and reset the display.
- The Windows zip's README.txt: every option and exit status of --help, and how to undo.
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
PACKAGE = "display-colour-adjuster"

SECTIONS = {
    "en": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "ENVIRONMENT",
           "DESKTOPS", "EXAMPLES"],
    "zh": ["名称", "概要", "描述", "选项", "退出状态", "文件", "环境变量", "桌面", "示例"],
}
ENVIRONMENT = ["WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read(path):
    with open(path, encoding="utf-8-sig") as source:
        return source.read()


def help_text(repo):
    """The --help text from app/Texts.hpp: its options and its exit statuses."""
    source = read(os.path.join(repo, "app", "Texts.hpp"))
    block = re.search(r"kHelp =\n((?:\s*\"[^\n]*\"\n?)+);", source)
    if block is None:
        sys.exit("check_texts: no kHelp in app/Texts.hpp")
    text = "".join(re.findall(r"\"((?:[^\"\\]|\\.)*)\"", block.group(1))).replace("\\n", "\n")
    options = re.findall(r"^\s+(--[a-z][a-z-]*)", text, re.M)
    statuses = re.findall(r"^\s+([0-9])\s", text, re.M)
    if len(options) < 5 or len(statuses) < 3:
        sys.exit(f"check_texts: --help gives options {options} and statuses {statuses}")
    return options, statuses


def desktop_rows(repo):
    """(names, works) of each row of the README's Desktops table."""
    readme = read(os.path.join(repo, "README.md"))
    table = readme[readme.index("### Desktops"):]
    rows = []
    for line in table.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3 or cells[1] not in ("yes", "no"):
            if rows and not line.startswith("|"):
                break
            continue
        names = []
        for part in re.split(r",\s*|\s+and\s+", re.sub(r"\([^)]*\)|`", "", cells[0]).strip()):
            words = part.split()
            if not words:
                continue
            if words[0].lower() == "any":
                # "Any X11 session" names X11; "any other Wayland session" names nothing.
                if len(words) > 1 and words[1] != "other":
                    names.append(words[1])
                continue
            if "without" in words:
                words = words[: words.index("without")]
            names.append(" ".join(words))
        rows.append((names, cells[1] == "yes"))
    if not any(works for _, works in rows) or all(works for _, works in rows):
        sys.exit(f"check_texts: the README's Desktops table reads {rows}")
    return rows


def check_names_desktops(what, text, rows, compatibility_too):
    for names, _ in rows:
        for name in names:
            if "wayland" in name.lower() and name.lower() != "wayland" and not compatibility_too:
                continue  # Xwayland is no desktop: only the manual pages' full table has it
            check(name.lower() in text.lower(), f"{what} does not name {name} of the Desktops table")


def rendered_man(path):
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    environment.pop("LANGUAGE", None)
    result = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True, env=environment,
                            check=False)
    check(result.returncode == 0 and not result.stderr,
          f"man -l {path}: status {result.returncode}, {result.stderr.strip()}")
    return result.stdout


def man_sections(text, headings):
    """Heading -> text of each section, for headings that start an unindented line."""
    places = []
    for heading in headings:
        found = re.search(rf"^{re.escape(heading)}\n", text, re.M)
        check(found is not None, f"the manual page has no section {heading}")
        if found:
            places.append((found.start(), heading))
    places.sort()
    sections = {}
    for i, (start, heading) in enumerate(places):
        end = places[i + 1][0] if i + 1 < len(places) else len(text)
        sections[heading] = text[start:end]
    return sections


def check_man(language, path, options, statuses, rows):
    text = rendered_man(path)
    what = f"the {language} manual page"
    names = dict(zip(SECTIONS["en"], SECTIONS[language]))
    sections = man_sections(text, SECTIONS[language])
    section = lambda key: sections.get(names[key], "")
    for option in options:
        check(re.search(rf"^ +{re.escape(option)}\b", section("OPTIONS"), re.M) is not None,
              f"{what} does not describe {option} under {names['OPTIONS']}")
        check(option in section("SYNOPSIS"), f"{what} lacks {option} in {names['SYNOPSIS']}")
    for status in statuses:
        check(re.search(rf"^ +{status}\s", section("EXIT STATUS"), re.M) is not None,
              f"{what} does not explain exit status {status}")
    check("mc.ms" in section("FILES"), f"{what} does not name mc.ms under {names['FILES']}")
    for variable in ENVIRONMENT:
        check(re.search(rf"^ +{variable}$", section("ENVIRONMENT"), re.M) is not None,
              f"{what} does not explain {variable}")
    check_names_desktops(f"{what}'s {names['DESKTOPS']}", section("DESKTOPS"), rows, True)
    check_names_desktops(f"{what}'s {names['DESCRIPTION']}", section("DESCRIPTION"), rows, False)
    examples = section("EXAMPLES")
    check(re.search(r"--save-ramp \S", examples) is not None, f"{what} shows no --save-ramp")
    autostart = re.search(r"\[Desktop Entry\](.*?)\n\n", examples, re.S)
    check(autostart is not None and re.search(r"Exec=\S+ --apply-ramp /", autostart.group(1)),
          f"{what} shows no autostart entry that applies a ramp file by its absolute path")
    check(re.search(rf"{PACKAGE} --reset$", examples, re.M) is not None,
          f"{what} does not show how to undo with --reset")


def check_appstream(path, rows):
    root = ElementTree.parse(path).getroot()
    summaries = {element.get(XML_LANG) for element in root.findall("summary")}
    check(summaries == {None, "zh-CN"}, f"AppStream summaries in {summaries}, not English and zh-CN")
    paragraphs = root.findall("description/p")
    english = [p.text or "" for p in paragraphs if p.get(XML_LANG) is None]
    chinese = [p.text or "" for p in paragraphs if p.get(XML_LANG) == "zh-CN"]
    check(english and len(english) == len(chinese) == len(paragraphs) // 2,
          f"AppStream has {len(english)} English and {len(chinese)} Chinese paragraphs")
    check_names_desktops("the English AppStream description", " ".join(english), rows, False)
    check_names_desktops("the Chinese AppStream description", " ".join(chinese), rows, False)
    for text in chinese:
        check("\n" not in text.strip(), "a Chinese AppStream paragraph has a line break (a space)")


def check_desktop_entry(path, title):
    entry = dict(line.split("=", 1) for line in read(path).splitlines() if "=" in line)
    for key in ("Name", "Comment", "Keywords"):
        for localised in (key, f"{key}[zh_CN]"):
            check(entry.get(localised, "").strip() != "", f"the desktop entry has no {localised}")
    check(entry.get("Name[zh_CN]") == title,
          f"the desktop entry's Chinese name {entry.get('Name[zh_CN]')} is not the title {title}")


def check_windows_readme(path, options, statuses):
    readme = read(path)
    for option in options:
        check(re.search(rf"{re.escape(option)}\b", readme) is not None,
              f"the zip's README.txt does not describe {option}")
    for status in statuses:
        check(re.search(rf"^ +{status} ", readme, re.M) is not None,
              f"the zip's README.txt does not explain exit status {status}")
    undo = re.search(r"^如何撤销\n-+\n(.*?)(?:\n\S[^\n]*\n-+\n|\Z)", readme, re.S | re.M)
    check(undo is not None and "--reset" in undo.group(1),
          "the zip's README.txt has no 如何撤销 section with --reset")


def main():
    repo, root, description, windows_readme = sys.argv[1:5]
    options, statuses = help_text(repo)
    rows = desktop_rows(repo)
    title = re.search(r'#define DCA_WINDOW_TITLE "([^"]*)"',
                      read(os.path.join(repo, "app", "WindowTitle.h"))).group(1)
    check_names_desktops("the package's Description", read(description), rows, False)
    metainfo = [name for name in os.listdir(f"{root}/usr/share/metainfo")]
    check(len(metainfo) == 1, f"metainfo files: {metainfo}")
    check_appstream(f"{root}/usr/share/metainfo/{metainfo[0]}", rows)
    check_desktop_entry(f"{root}/usr/share/applications/{PACKAGE}.desktop", title)
    check_man("en", f"{root}/usr/share/man/man1/{PACKAGE}.1.gz", options, statuses, rows)
    check_man("zh", f"{root}/usr/share/man/zh_CN/man1/{PACKAGE}.1.gz", options, statuses, rows)
    check_windows_readme(windows_readme, options, statuses)
    for failure in failures:
        print(f"check_texts: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"check_texts: options {' '.join(options)}, exit statuses {' '.join(statuses)} and the "
          f"desktops {', '.join(n for names, _ in rows for n in names)} in every text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
