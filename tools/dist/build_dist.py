#!/usr/bin/env python3
"""Builds the local distribution files of the shipped catalogue.

Every artifact whose root is a local folder ("dist", "staged") is built from
the catalogue's own facts (bundle identifier, name, version, formats) into
OUT/<root>/<file>, deterministically: the same catalogue gives the same bytes
on any machine, so the checksums written in the catalogue hold everywhere.

  build_dist.py --catalogue resources/catalogue.json --out build/dist
  build_dist.py ... --check             fail unless the catalogue's sha256 and bytes match
  build_dist.py ... --update-catalogue  write the built files' sha256 and bytes into it

The bundle, zip and package writers are the mock service's fixture builder,
so both speak exactly the same formats.
"""

import argparse
import collections
import hashlib
import importlib.util
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MOCK = os.path.join(HERE, "..", "..", "server", "mock", "mock_server.py")
LOCAL_ROOTS = ("dist", "staged")


def load_builder():
    spec = importlib.util.spec_from_file_location("ql_mock_builder", MOCK)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def subtype(product_id):
    """A four-character Audio Unit subtype made from the product id."""
    letters = [c for c in product_id if c.isalnum()] + ["x"] * 4
    return (letters[0].upper() + "".join(letters[1:4])).ljust(4, "x")[:4]


def bundle_tree(m, product, fmt, artifact):
    bundle = artifact["bundle"]
    base, _, ext = bundle.rpartition(".")
    if not base or ext != m.FORMAT_EXT[fmt]:
        raise SystemExit("%s: bundle %r does not end in .%s" % (product["id"], bundle, m.FORMAT_EXT[fmt]))
    if "/" in bundle or bundle in (".", ".."):
        raise SystemExit("%s: bundle %r is not one name" % (product["id"], bundle))
    unit = ("aufx", subtype(product["id"])) if fmt == "au" else None
    executable = m.plugin_executable(product["id"], product["latest"], fmt)
    return bundle, m.bundle_files(base, ext, product["bundleId"], product["latest"], executable, unit)


def build_file(m, product, file_name, kind, formats):
    """formats: [(format, artifact)] that this one file carries."""
    if kind == "zip":
        tree = m.Tree()
        for fmt, artifact in formats:
            bundle, files = bundle_tree(m, product, fmt, artifact)
            tree.add(bundle, files)
        return m.make_zip(tree)
    if kind == "pkg":
        nodes, refs = [], []
        for fmt, artifact in formats:
            bundle, files = bundle_tree(m, product, fmt, artifact)
            tree = m.Tree()
            tree.add(m.FORMAT_FOLDER[fmt] + "/" + bundle, files)
            identifier = "%s.%s" % (product["bundleId"], fmt)
            name = fmt + ".pkg"
            nodes.append(("dir", name, m.component_package(identifier, product["latest"], tree)))
            refs.append((identifier, name))
        dist = m.distribution(product["name"], refs, product["latest"])
        return m.make_xar([("file", "Distribution", dist)] + nodes)
    raise SystemExit("%s: unknown artifact type %r" % (product["id"], kind))


def local_files(catalogue):
    """{(root, file): (product, type, [(format, artifact)])} in catalogue order."""
    found = collections.OrderedDict()
    for product in catalogue["products"]:
        for fmt in ("vst3", "au", "app"):
            artifact = product["artifacts"].get(fmt)
            if not artifact or artifact["root"] not in LOCAL_ROOTS:
                continue
            key = (artifact["root"], artifact["file"])
            if "/" in artifact["file"] or artifact["file"] in ("", ".", ".."):
                raise SystemExit("%s: file %r is not one name" % (product["id"], artifact["file"]))
            if key not in found:
                found[key] = (product, artifact["type"], [])
            found[key][2].append((fmt, artifact))
    return found


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--catalogue", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--update-catalogue", action="store_true")
    args = parser.parse_args(argv)

    with open(args.catalogue, encoding="utf-8") as f:
        catalogue = json.load(f, object_pairs_hook=collections.OrderedDict)
    m = load_builder()

    wrong = []
    for (root, file_name), (product, kind, formats) in local_files(catalogue).items():
        data = build_file(m, product, file_name, kind, formats)
        folder = os.path.join(args.out, root)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, file_name)
        temp = path + ".tmp-%d" % os.getpid()
        with open(temp, "wb") as out:
            out.write(data)
        os.replace(temp, path)
        digest, size = hashlib.sha256(data).hexdigest(), len(data)
        for _, artifact in formats:
            if artifact["sha256"].lower() != digest or artifact["bytes"] != size:
                wrong.append("%s: %s is %s, %d bytes; the catalogue says %s, %d" % (
                    product["id"], file_name, digest, size, artifact["sha256"], artifact["bytes"]))
            artifact["sha256"], artifact["bytes"] = digest, size

    if args.update_catalogue:
        text = json.dumps(catalogue, indent=2, ensure_ascii=False) + "\n"
        with open(args.catalogue, "w", encoding="utf-8") as f:
            f.write(text)
    elif args.check and wrong:
        sys.stderr.write("\n".join(wrong) + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
