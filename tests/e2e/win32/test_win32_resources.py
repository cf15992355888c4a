"""The executable's resources as Windows reads them, taken back out of the
built program with icoutils: the version record, the icon group and the
manifest; and the PE header's subsystem (a GUI program, no console)."""

import struct
import subprocess
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

from PIL import Image

from wine_app import HERE, PROGRAM

ICON_FILE = HERE.parents[2] / "src" / "config" / "icons" / "icon.ico"
VERSION_STRINGS = {"CompanyName": "aster", "FileDescription": "Talvo Pomodoro",
                   "FileVersion": "0.1.0", "ProductName": "Talvo Pomodoro",
                   "ProductVersion": "0.1.0"}


def resource(type_, name):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={type_}", f"--name={name}",
                           str(PROGRAM)],
                          check=True, capture_output=True).stdout


def rgba(ico_path, pixels):
    with Image.open(ico_path) as ico:
        ico.size = (pixels, pixels)
        return ico.convert("RGBA").tobytes()


def utf16(text):
    return text.encode("utf-16-le")


class ResourcesTest(unittest.TestCase):
    def test_version_record_is_the_language_neutral_unicode_table_of_0_1_0(self):
        record = resource(16, 1)
        fixed = record[record.index(struct.pack("<I", 0xFEEF04BD)):]
        (_, _, file_ms, file_ls, product_ms, product_ls, _, _, _, file_type) = \
            struct.unpack_from("<10I", fixed)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (1, 0, 1, 0))
        self.assertEqual(file_type, 1)  # an application
        self.assertIn(utf16("000004B0"), record)
        self.assertRegex(record, utf16("Translation") + b"\0\0(\0\0)?" +
                         struct.pack("<HH", 0x0000, 0x04B0))
        for name, value in VERSION_STRINGS.items():
            self.assertRegex(record, utf16(name) + b"\0\0(\0\0)?" + utf16(value) + b"\0\0")

    def test_icon_group_32512_holds_the_three_32_bit_images_of_the_icon_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            extracted = Path(scratch) / "group.ico"
            subprocess.run(["wrestool", "-x", "--type=group_icon", "--name=32512",
                            "-o", str(extracted), str(PROGRAM)], check=True)
            listed = subprocess.run(["icotool", "-l", str(extracted)], check=True,
                                    capture_output=True, text=True).stdout.splitlines()
            self.assertEqual(listed, [f"--icon --index={i} --width={s} --height={s} --bit-depth=32 "
                                      "--palette-size=0" for i, s in ((1, 16), (2, 32), (3, 48))])
            for pixels in (16, 32, 48):
                self.assertEqual(rgba(extracted, pixels), rgba(ICON_FILE, pixels), pixels)

    def test_manifest_needs_common_controls_6_and_is_per_monitor_dpi_aware(self):
        manifest = resource(24, 1).decode()
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn("PerMonitorV2", manifest)

    def test_manifest_names_windows_10_and_11_and_runs_with_the_users_rights(self):
        manifest = ElementTree.fromstring(resource(24, 1))
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        systems = [os.get("Id") for os in manifest.iter(f"{compatibility}supportedOS")]
        self.assertEqual(systems, ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
        (level,) = manifest.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual(level.get("level"), "asInvoker")

    def test_program_is_a_gui_program(self):
        headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(PROGRAM)], check=True,
                                 capture_output=True, text=True).stdout
        self.assertRegex(headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")


if __name__ == "__main__":
    unittest.main()
