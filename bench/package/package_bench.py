"""Prints the size of the Debian package and of the installed program, and
the share of the page's media (sounds and the fireplace picture) in each.

The media sit in the executable as the compressed streams of the asset
bundle; their sizes come from the packaging build's bundle folder."""

import argparse
import subprocess
import tempfile
import zlib
from pathlib import Path

MEDIA_SUFFIXES = (".mp3", ".gif")


def streams(bundle_dir):
    """(page path, stream file) for every file of the embedded bundle."""
    rows = []
    for line in (bundle_dir / "manifest").read_text().splitlines():
        _digest, stream, key = line.split(" ", 2)
        rows.append((key, bundle_dir / stream))
    return rows


def installed_size(root):
    return sum(p.stat().st_size for p in root.rglob("*") if p.is_file() and not p.is_symlink())


def packed_size(files):
    """The files after the package's compressor (gzip)."""
    packer = zlib.compressobj(6, zlib.DEFLATED, 31)
    total = sum(len(packer.compress(path.read_bytes())) for path in files)
    return total + len(packer.flush())


def kib(n):
    return f"{n / 1024:10.1f} KiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--deb", type=Path, required=True)
    parser.add_argument("--bundle", type=Path, required=True, help="the bundle's streams folder")
    args = parser.parse_args()

    rows = [(key, path, path.stat().st_size) for key, path in streams(args.bundle)]
    media = {key for key, _, _ in rows if key.endswith(MEDIA_SUFFIXES)}
    media_bytes = sum(size for key, _, size in rows if key in media)
    page_bytes = sum(size for _, _, size in rows)
    deb_bytes = args.deb.stat().st_size

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", str(args.deb), root], check=True)
        root = Path(root)
        program_bytes = (root / "usr/bin/talvo-pomodoro").stat().st_size
        total_installed = installed_size(root)

    media_packed = packed_size(path for key, path, _ in rows if key in media)

    print(f"package {args.deb.name}")
    print(f"  .deb                      {kib(deb_bytes)}")
    print(f"  installed, all files      {kib(total_installed)}")
    print(f"  installed program         {kib(program_bytes)}")
    print(f"  embedded page, all files  {kib(page_bytes)}")
    print(f"  embedded media            {kib(media_bytes)}   ({', '.join(sorted(media))})")
    for key, _, size in sorted(rows, key=lambda row: -row[2]):
        if key in media:
            print(f"    {key:24}{kib(size)}")
    print(f"  native code and the rest  {kib(program_bytes - page_bytes)}")
    print("shares of the media:")
    print(f"  of the installed program  {media_bytes / program_bytes:6.1%}")
    print(f"  of all installed files    {media_bytes / total_installed:6.1%}")
    print(f"  of the .deb (media after gzip {kib(media_packed).strip()}) "
          f"{media_packed / deb_bytes:6.1%}")


if __name__ == "__main__":
    main()
