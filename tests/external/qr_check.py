#!/usr/bin/env python3
"""Reads a QR picture of the address dialog back with zbarimg (Debian's zbar-tools), a decoder
nobody here wrote, and checks that it holds exactly the configured address.

    qr_check.py PICTURE.png EXPECTED-TEXT
    qr_check.py --draw MAKE-QR-SCRIPT TEXT   (draws TEXT first, into a temporary file)
    qr_check.py --absent PICTURE.png         (an unset address has no picture at all)
"""
import os
import subprocess
import sys
import tempfile


def main():
    if sys.argv[1] == "--absent":
        if os.path.exists(sys.argv[2]):
            print("QR code %s exists for an address the build leaves unset" % sys.argv[2])
            sys.exit(1)
        print("no QR code %s for the unset address" % sys.argv[2])
        return
    if sys.argv[1] == "--draw":
        script, expected = sys.argv[2], sys.argv[3]
        with tempfile.TemporaryDirectory() as folder:
            picture = os.path.join(folder, "qr.png")
            subprocess.run([sys.executable, script, expected, picture], check=True)
            check(picture, expected)
        return
    check(sys.argv[1], sys.argv[2])


def check(picture, expected):
    result = subprocess.run(["zbarimg", "--quiet", "--raw", picture], capture_output=True, text=True)
    decoded = result.stdout.strip()
    if result.returncode != 0 or decoded != expected:
        print("QR code %s decodes to %r (zbarimg exit %d), expected %r"
              % (picture, decoded, result.returncode, expected))
        sys.exit(1)
    print("QR code %s holds %s" % (picture, expected))


if __name__ == "__main__":
    main()
