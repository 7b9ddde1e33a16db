#!/usr/bin/env python3
"""Writes the sample documents and the member list of the data classes.

Reads the interface header (data.gsoap.h), the enumeration tables and the
SAMPLE rows of data_class_rules.def, and writes into the output folder:

  samples/<class>.xml  one document per class with every serialised member
                       at a value other than its default: texts with the
                       five XML-special characters and multi-byte UTF-8,
                       booleans true, numbers at the edge of their width,
                       two items per list, non-empty blobs, enumeration
                       texts as a canonical member other than the unknown
                       value in mixed letter case, nested classes filled in
                       (a class inside itself down to two levels);
  data_members.inc     per class its public members in declaration order
                       (DATA_MEMBER; DATA_ENUM_MEMBER with the enumeration
                       of a typed member) and its typed twins beside their
                       texts (DATA_TWIN, DATA_TWIN_LIST), for the tests.
"""

import argparse
import os
import re
import sys

NAMESPACE = "urn:agent-management-data-structures"

# Values at the edges of each built-in type's width. xsd__unsignedInt is held
# in 64 bits and written in full.
NUMBERS = {
    "xsd__int": ("-2147483648", "2147483647"),
    "xsd__short": ("-32768", "32767"),
    "xsd__long": ("-9223372036854775808", "9223372036854775807"),
    "xsd__unsignedInt": ("18446744073709551615", "4294967296"),
    "xsd__unsignedLong": ("18446744073709551615", "4294967296"),
}
BOOLEANS = ("xsd__boolean", "bool")
STRINGS = ("xsd__string", "std::string")
BLOB = "xsd__base64Binary"
BLOB_TEXT = "AP8BgH8="  # the bytes 00 ff 01 80 7f
SPECIAL = "<&>'\" \u00e4\u20ac\U0001d11e"

MEMBER_RE = re.compile(
    r"^\s*(@)?\s*(?:struct\s+)?([A-Za-z_][\w:]*(?:<[\w:]+>)?)\s*(\*?)\s*(\*?)\s*([A-Za-z_]\w*)\s*(\d+)?\s*;\s*$")


def fail(message):
    sys.exit("make_data_samples: " + message)


def parse_enums(folder):
    """Name -> (members [(id, value)] in table order, unknown value)."""
    enums = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".def") or name == "all.def":
            continue
        current = None
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"\s*ENUM_BEGIN\((\w+)\)", line)
                if m:
                    current = (m.group(1), [], {})
                    continue
                m = re.match(r"\s*ENUM_(MEMBER|NONMEMBER)\((\w+),\s*(-?\d+)\)", line)
                if m and current:
                    if m.group(1) == "MEMBER":
                        current[1].append((m.group(2), int(m.group(3))))
                    current[2][m.group(2)] = int(m.group(3))
                    continue
                m = re.match(r"\s*ENUM_END\((\w+),\s*(\w+),", line)
                if m and current:
                    if m.group(2) not in current[2]:
                        fail("%s: unknown value %s is not in the table" % (current[0], m.group(2)))
                    enums[current[0]] = (current[1], current[2][m.group(2)])
                    current = None
    return enums


def parse_classes(header):
    """Class name -> list of members (dict: name, type, attribute, pointer, public)."""
    classes = {}
    current = None
    public = False
    with open(header, encoding="utf-8") as f:
        for line in f:
            code = line.split("//")[0].rstrip()
            m = re.match(r"^class (agentdata__\w+)$", code)
            if m:
                current = []
                classes[m.group(1)] = current
                public = False
                continue
            if current is None:
                continue
            if code.startswith("};"):
                current = None
                continue
            if re.match(r"^\s*public:", code):
                public = True
                continue
            if re.match(r"^\s*(private|protected):", code):
                public = False
                continue
            if "(" in code or not code.strip() or code.strip() == "{":
                continue
            m = MEMBER_RE.match(code)
            if not m:
                fail("cannot read the member line %r" % line)
            current.append({
                "attribute": bool(m.group(1)),
                "type": m.group(2),
                "pointer": bool(m.group(3) or m.group(4)),
                "name": m.group(5),
                "public": public,
            })
    return classes


def parse_samples(rules):
    """(class, member) -> text of the SAMPLE rows."""
    samples = {}
    with open(rules, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*SAMPLE\((\w+),\s*(\w+),\s*"((?:[^"\\]|\\.)*)"\)', line)
            if m:
                samples[(m.group(1), m.group(2))] = re.sub(r"\\(.)", r"\1", m.group(3))
    return samples


def mixed_case(text):
    """Swaps the case of every other letter, so the text differs from its canonical form."""
    out, letters = [], 0
    for c in text:
        if c.isalpha() and c.isascii():
            out.append(c.swapcase() if letters % 2 == 0 else c)
            letters += 1
        else:
            out.append(c)
    return "".join(out)


def enum_picks(enums, name, count):
    """The last members of the type other than its unknown value, canonical spelling in mixed case."""
    if name not in enums:
        fail("enumeration %s has no table" % name)
    members, unknown = enums[name]
    picks = [mid for mid, value in members if value != unknown][-count:]
    if len(picks) < count:
        fail("enumeration %s has too few members for a sample" % name)
    return [mixed_case(p) for p in reversed(picks)]


def escape(text, attribute=False):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    if attribute:
        text = text.replace('"', "&quot;").replace("'", "&apos;")
    return text


def element_name(member):
    return "agentdata:" + member.replace("_", "-")


def twin_of(members, i):
    """The enumeration of the typed twin declared right after member i, or None."""
    if i + 1 >= len(members):
        return None
    nxt = members[i + 1]
    if not nxt["public"] or nxt["pointer"]:
        return None
    m = re.match(r"^(std::vector<)?(\w+)::values>?$", nxt["type"])
    if not m:
        return None
    is_list = bool(m.group(1))
    if is_list != members[i]["type"].startswith("std::vector<"):
        return None
    return nxt["name"], m.group(2), is_list


def serialised(member):
    if not member["public"] or member["name"] == "soap":
        return False
    t = member["type"]
    return not (t.endswith("::values") or t.endswith("::values>") or t == "agent_opaque_int")


class Writer:
    def __init__(self, classes, enums, samples):
        self.classes = classes
        self.enums = enums
        self.samples = samples
        self.used_samples = set()

    def texts(self, cls, members, i, count):
        member = members[i]
        key = (cls, member["name"])
        if key in self.samples:
            self.used_samples.add(key)
            return [self.samples[key]] * count
        twin = twin_of(members, i)
        if twin:
            return enum_picks(self.enums, twin[1], count)
        return ["%s%d %s" % (member["name"], n + 1, SPECIAL) for n in range(count)]

    def values(self, cls, members, i, item_type, count, chain):
        """Element contents of one member: a list of XML fragments."""
        if item_type in STRINGS:
            return [escape(t) for t in self.texts(cls, members, i, count)]
        if item_type in BOOLEANS:
            return ["true"] * count
        if item_type in NUMBERS:
            return list(NUMBERS[item_type][:count])
        if item_type == BLOB:
            return [BLOB_TEXT] * count
        if item_type in self.classes:
            if chain.count(item_type) >= 2:
                return []
            return [self.body(item_type, chain + [item_type]) for _ in range(count)]
        fail("%s.%s: no sample for the type %s" % (cls, members[i]["name"], item_type))
        return []

    def attributes(self, cls):
        members = self.classes[cls]
        out = []
        for i, member in enumerate(members):
            if member["attribute"] and serialised(member):
                out.append(' %s="%s"' % (member["name"], escape(self.texts(cls, members, i, 1)[0], True)))
        return "".join(out)

    def body(self, cls, chain):
        members = self.classes[cls]
        parts = []
        for i, member in enumerate(members):
            if member["attribute"] or not serialised(member):
                continue
            t = member["type"]
            m = re.match(r"^std::vector<(.+)>$", t)
            if m:
                items = self.values(cls, members, i, m.group(1), 2, chain)
                attrs = [self.attributes(m.group(1)) if m.group(1) in self.classes else ""] * len(items)
            else:
                items = self.values(cls, members, i, t, 1, chain)
                attrs = [self.attributes(t) if t in self.classes else ""] * len(items)
            tag = element_name(member["name"])
            for item, attr in zip(items, attrs):
                parts.append("<%s%s>%s</%s>" % (tag, attr, item, tag))
        return "".join(parts)

    def document(self, cls):
        tag = "agentdata:" + cls[len("agentdata__"):]
        return '<?xml version="1.0" encoding="UTF-8"?>\n<%s xmlns:agentdata="%s"%s>%s</%s>\n' % (
            tag, NAMESPACE, self.attributes(cls), self.body(cls, [cls]), tag)


def member_list(classes):
    lines = ["// Generated by make_data_samples.py from data.gsoap.h.\n"]
    for cls, members in classes.items():
        lines.append("DATA_MEMBERS_BEGIN(%s)\n" % cls)
        for i, member in enumerate(members):
            if not member["public"]:
                continue
            enum = re.match(r"^(\w+)::values$", member["type"])
            if enum:
                lines.append("DATA_ENUM_MEMBER(%s, %s, %s)\n" % (cls, member["name"], enum.group(1)))
            else:
                lines.append("DATA_MEMBER(%s, %s)\n" % (cls, member["name"]))
            twin = twin_of(members, i)
            if twin and member["type"] in STRINGS + ("std::vector<xsd__string>",):
                macro = "DATA_TWIN_LIST" if twin[2] else "DATA_TWIN"
                lines.append("%s(%s, %s, %s, %s)\n" % (macro, cls, member["name"], twin[0], twin[1]))
        lines.append("DATA_MEMBERS_END(%s)\n" % cls)
    return "".join(lines)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", required=True)
    parser.add_argument("--enums", required=True, help="folder of the enumeration tables")
    parser.add_argument("--rules", required=True, help="data_class_rules.def")
    parser.add_argument("--out", required=True, help="output folder")
    args = parser.parse_args()

    classes = parse_classes(args.header)
    enums = parse_enums(args.enums)
    samples = parse_samples(args.rules)
    for cls, member in samples:
        if cls not in classes or member not in [m["name"] for m in classes[cls]]:
            fail("SAMPLE(%s, %s): no such class member in the header" % (cls, member))

    writer = Writer(classes, enums, samples)
    folder = os.path.join(args.out, "samples")
    os.makedirs(folder, exist_ok=True)
    for cls in classes:
        write(os.path.join(folder, cls + ".xml"), writer.document(cls))
    unused = set(samples) - writer.used_samples
    if unused:
        fail("SAMPLE rows for members that are never written: %s" % sorted(unused))
    write(os.path.join(args.out, "data_members.inc"), member_list(classes))


if __name__ == "__main__":
    main()
