#!/usr/bin/python3
"""The desktop program's files as a screen reader finds them on the accessibility bus.

read_files.py list          prints each file item of the window: "name|description"
read_files.py focus NAME    gives the keyboard to the item of that name
"""
import sys

import pyatspi


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tolka":
            return app
    return None


def file_items(node, depth=0):
    if node is None or depth > 40:
        return
    if node.getRole() == pyatspi.ROLE_LIST_ITEM:
        yield node
        return
    for child in node:
        yield from file_items(child, depth + 1)


def main():
    app = program()
    if app is None:
        print("no program named Tolka on the accessibility bus", file=sys.stderr)
        return 1
    items = list(file_items(app))
    if sys.argv[1] == "list":
        for item in items:
            print(f"{item.name}|{item.description}")
        return 0
    for item in items:
        if item.name == sys.argv[2]:
            return 0 if item.queryComponent().grabFocus() else 1
    print(f"no item named {sys.argv[2]}", file=sys.stderr)
    return 1


sys.exit(main())
