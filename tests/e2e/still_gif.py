"""Cuts an animated GIF down to its first frame, to hold an animation still."""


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
