#!/usr/bin/python3
"""An independent SANE client, python3-sane, against the built backend: a Letter sheet
scanned with a Legal area gives a page as long as the sheet, its parameters exact once
sane_start has answered; calls in the wrong order answer a SANE error, not a crash.

Arguments: scratch directory, scanimage (which calibrates first). The backend's
directory comes in LD_LIBRARY_PATH."""

import os
import shutil
import subprocess
import sys

try:
    import sane
except ImportError:
    print("skipped: python3-sane is not installed")
    sys.exit(77)

LETTER_LINES_AT_100_DPI = 1100


def prepare(work, scanimage):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "sane.d", "dll.d"))
    os.makedirs(os.path.join(work, "system"))
    with open(os.path.join(work, "sane.d", "dll.d", "q480x"), "w") as f:
        f.write("q480x\n")
    os.environ["SANE_CONFIG_DIR"] = os.path.join(work, "sane.d")
    os.environ["PELVANE_SYSTEM_DIR"] = os.path.join(work, "system")
    subprocess.run([scanimage, "-d", "q480x:sim", "-n", "--calibrate"], check=True,
                   env=dict(os.environ, Q480X_SIM_SHEET="white"))


def expect_error(what, call):
    try:
        call()
    except sane._sane.error:
        return []
    return [what + ": no error"]


def main():
    prepare(sys.argv[1], sys.argv[2])
    failures = []
    sane.init()
    device = sane.open("q480x:sim")
    failures += expect_error("read before start", device.snap)
    device.mode = "Gray"
    device.resolution = 100
    device.br_y = 355.6
    estimated = device.get_parameters()
    device.start()
    exact = device.get_parameters()
    page = device.arr_snap()
    print("estimated", estimated, "after start", exact, "page", page.shape)
    if estimated[2] != (850, 1400):
        failures.append("estimate before start: %s" % (estimated,))
    if exact[2] != (850, LETTER_LINES_AT_100_DPI):
        failures.append("parameters after start: %s" % (exact,))
    if page.shape[:2] != (LETTER_LINES_AT_100_DPI, 850):
        failures.append("page read: %s" % (page.shape,))
    device.close()
    sane.exit()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
