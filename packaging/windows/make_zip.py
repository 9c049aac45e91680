#!/usr/bin/env python3
"""make_zip.py OUT.zip NAME=FILE...: writes a zip whose members are the FILEs under their NAMEs.

The members go in sorted name order, all dated SOURCE_DATE_EPOCH (UTC), with no extra fields and
no owner or permission bits, so one commit always gives the same bytes.
"""

import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 3 or "SOURCE_DATE_EPOCH" not in os.environ:
        sys.exit("usage: SOURCE_DATE_EPOCH=... make_zip.py OUT.zip NAME=FILE...")
    date = time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"]))[:6]
    members = sorted(arg.split("=", 1) for arg in argv[2:])
    with zipfile.ZipFile(argv[1] + ".part", "w") as archive:
        for name, path in members:
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 0
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(argv[1] + ".part", argv[1])


if __name__ == "__main__":
    main(sys.argv)
