"""Prints the size of the Windows installer and of the installed program, and
the share of the page's media (sounds and the fireplace picture) in each.

The installed files are the installer's own, unpacked with msiextract; the
media sit in the executable as the compressed streams of the asset bundle,
whose sizes come from the build's bundle folder."""

import argparse
import subprocess
import tempfile
import zlib
from pathlib import Path

from package_bench import MEDIA_SUFFIXES, installed_size, kib, streams


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--msi", type=Path, required=True)
    parser.add_argument("--bundle", type=Path, required=True, help="the bundle's streams folder")
    args = parser.parse_args()

    rows = [(key, path, path.stat().st_size) for key, path in streams(args.bundle)]
    media = sorted(key for key, _, _ in rows if key.endswith(MEDIA_SUFFIXES))
    media_bytes = sum(size for key, _, size in rows if key in media)
    page_bytes = sum(size for _, _, size in rows)
    msi_bytes = args.msi.stat().st_size

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["msiextract", "-C", root, str(args.msi)], check=True,
                       stdout=subprocess.DEVNULL)
        root = Path(root)
        program_bytes = next(root.rglob("talvo-pomodoro.exe")).stat().st_size
        total_installed = installed_size(root)
    # The cabinet's compression (MSZIP, deflate) over the media streams.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    media_packed = sum(len(packer.compress(path.read_bytes()))
                       for key, path, _ in rows if key in media) + len(packer.flush())

    # Until the program serves its page (the web view's host), nothing refers
    # to the bundle and the linker leaves it out.
    if program_bytes < page_bytes:
        print("note: the program does not embed the page yet; media counted as 0")
        page_bytes = media_bytes = media_packed = 0

    print(f"installer {args.msi.name}")
    print(f"  .msi                      {kib(msi_bytes)}")
    print(f"  installed, all files      {kib(total_installed)}")
    print(f"  installed program         {kib(program_bytes)}")
    print(f"  embedded page, all files  {kib(page_bytes)}")
    print(f"  embedded media            {kib(media_bytes)}   ({', '.join(media)})")
    print(f"  native code and the rest  {kib(program_bytes - page_bytes)}")
    print("shares of the media:")
    print(f"  of the installed program  {media_bytes / program_bytes:6.1%}")
    print(f"  of all installed files    {media_bytes / total_installed:6.1%}")
    print(f"  of the .msi (media after deflate {kib(media_packed).strip()}) "
          f"{media_packed / msi_bytes:6.1%}")


if __name__ == "__main__":
    main()
