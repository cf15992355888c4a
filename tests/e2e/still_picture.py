"""Cuts an animated GIF or PNG down to its first frame, to hold an animation still."""

import struct


def _skip_sub_blocks(data, at):
    while data[at]:
        at += data[at] + 1
    return at + 1


def first_frame(data: bytes) -> bytes:
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("not a GIF")
    flags = data[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    while at < len(data):
        block = data[at]
        if block == 0x21:  # extension: label, then sub-blocks
            at = _skip_sub_blocks(data, at + 2)
        elif block == 0x2C:  # image: descriptor, local palette, code size, sub-blocks
            image_flags = data[at + 9]
            at += 10 + (3 << ((image_flags & 7) + 1) if image_flags & 0x80 else 0)
            at = _skip_sub_blocks(data, at + 1)
            return data[:at] + b"\x3b"
        else:
            break
    raise ValueError("GIF without an image")


def _png_first_frame(data):
    """The PNG without its animation chunks: its default image, which is the first frame."""
    kept, at = [data[:8]], 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        end = at + 12 + length
        if data[at + 4 : at + 8] not in (b"acTL", b"fcTL", b"fdAT"):
            kept.append(data[at:end])
        at = end
    return b"".join(kept)


def still_picture(data: bytes) -> bytes:
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return _png_first_frame(data)
    return first_frame(data)
