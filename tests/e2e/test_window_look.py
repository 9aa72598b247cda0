"""The download window's look, point by point, from screenshots of the real
window under Wine: the black frame round the white area, the caption in the
ANSI code page, and the two bars at 0, 50, 100 and 150 percent, with visual
styles and in the classic look, at 96 and at 120 pixels per inch.

show_dialog.exe builds the real window, sets its bars, shows it modally and
reports where everything is; each look runs in a Wine prefix and on a display
of its own (own_wine), so that nothing else is on the screen and no setting
reaches other tests. The cropped screenshots stay in the test's folder.
"""

import json
import subprocess
import time
import unittest

import harness
import own_wine
import screen

BLACK, WHITE = (0, 0, 0), (255, 255, 255)

# The stored layout at 96 pixels per inch: left, top, width, height.
LAYOUT = {
    "window": (220, 80),
    "progress": (15, 33, 190, 15),
    "progressTotal": (15, 52, 190, 15),
    "lbl1": (10, 15, 200, 13),
    "pnlTop": (0, 0, 220, 10),
    "pnlBottom": (0, 70, 220, 10),
    "pnlLeft": (0, 10, 10, 60),
    "pnlRight": (210, 10, 10, 60),
}
PANELS = ("pnlTop", "pnlBottom", "pnlLeft", "pnlRight")

# From a bar's edges to its fill area.
THEMED_INSET, CLASSIC_INSET = 3, 1


def flat_frame_color(button_shadow):
    """The classic frame: the button-shadow colour, each channel raised by 30 up to 255."""
    return tuple(min(c + 30, 255) for c in button_shadow)


class Shown:
    """What one showing of the window gave: its report and a screenshot of it."""

    def __init__(self, report, image):
        self.report, self.image = report, image
        self.left, self.top, self.width, self.height = report["window"]

    def at(self, x, y):
        """A pixel of the screenshot, in the window's coordinates."""
        return self.image.pixel(self.left + x, self.top + y)

    def rect(self, name):
        return tuple(self.report[name])


def show(wine, folder, name, locale, progress, total):
    """Shows the window with the bars at these values; returns once the
    screenshot is taken and the window is closed again."""
    runs = folder / name
    runs.mkdir(parents=True, exist_ok=True)
    report_file, quit_file = runs / "report.json", runs / "quit"
    report_file.unlink(missing_ok=True)
    quit_file.unlink(missing_ok=True)
    with open(runs / "wine.log", "ab") as log:
        proc = subprocess.Popen(
            ["wine", str(harness.BIN_DIR / "show_dialog.exe"), "--progress", str(progress), "--total", str(total),
             "--report", harness.ascii_arg(report_file), "--quit-file", harness.ascii_arg(quit_file),
             "--timeout-ms", "60000"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=wine.env(locale))
    try:
        harness.wait_until(lambda: report_file.exists() or proc.poll() is not None, harness.WINE_START_S,
                           "the window's report")
        if not report_file.exists():
            raise AssertionError(f"show_dialog.exe ended with {proc.returncode}:\n" + (runs / "wine.log").read_text())
        report = json.loads(report_file.read_text())
        image = stable_screenshot(wine.display)
        left, top, width, height = report["window"]
        image.crop(left, top, width, height).save_png(runs / "window.png")
        quit_file.write_bytes(b"")
        if proc.wait(timeout=30) != 0:
            raise AssertionError(f"show_dialog.exe ended with {proc.returncode}")
    finally:
        harness.stop_process(proc)
    return Shown(report, image)


def stable_screenshot(display, bound_s=20):
    """The screen once two shots in a row agree: the window is painted and
    has reached the display."""
    deadline = time.monotonic() + bound_s
    last = screen.take(display)
    while True:
        time.sleep(0.05)
        shot = screen.take(display)
        if shot.rgb == last.rgb:
            return shot
        if time.monotonic() >= deadline:
            raise AssertionError(f"the screen kept changing for {bound_s} s")
        last = shot


class LookTest(harness.UpdaterTestCase):
    """One look in a prefix of its own: the settings are the class's."""

    REGISTRY = ()
    THEMED = True
    DENSITY = 96

    @classmethod
    def setUpClass(cls):
        cls.folder = harness.WORK_DIR / harness.folder_name_of(cls.__name__)
        cls.wine = own_wine.OwnWine(cls.folder, *cls.REGISTRY)
        cls.wine.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.wine.__exit__(None, None, None)

    def show(self, name, locale, progress, total):
        shown = show(self.wine, self.folder, name, locale, progress, total)
        self.assertEqual(shown.report["visual_styles"], self.THEMED)
        self.assertEqual(shown.report["density"], self.DENSITY)
        self.assertEqual(shown.report["code_page"], locale.code_page)
        return shown

    # The checks.

    def assertLaidOut(self, shown):
        """At 96 pixels per inch exactly the stored layout; at another density
        every place and size in one proportion, and the window centred."""
        width, height = shown.width, shown.height
        if self.DENSITY == 96:
            self.assertEqual((width, height), LAYOUT["window"])
            for name, bounds in LAYOUT.items():
                if name != "window":
                    self.assertEqual(shown.rect(name), bounds, name)
        else:
            scale = width / 220
            self.assertGreater(scale, 1.1)
            self.assertLessEqual(abs(height - 80 * scale), 1)
            for name, bounds in LAYOUT.items():
                if name == "window":
                    continue
                for got, stored in zip(shown.rect(name), bounds):
                    self.assertLessEqual(abs(got - stored * scale), 1.5, f"{name}: {shown.rect(name)}")
        screen_width, screen_height = shown.report["screen"]
        self.assertEqual((shown.left, shown.top), ((screen_width - width) // 2, (screen_height - height) // 2))
        # On the screen: the window's own black edge, the desktop around it.
        self.assertEqual(shown.at(0, 0), BLACK)
        self.assertEqual(shown.at(width - 1, height - 1), BLACK)
        self.assertNotEqual(shown.at(-1, -1), BLACK)
        self.assertNotEqual(shown.at(width, height), BLACK)

    def assertFramePoints(self, shown):
        """(5, 5) and (210, 40) black, (10, 10) and (209, 69) white at 96 dpi;
        the same points of the scaled frame at other densities."""
        top, bottom, left, right = (shown.rect(n) for n in PANELS)
        self.assertEqual(shown.at(top[3] // 2, top[3] // 2), BLACK)
        self.assertEqual(shown.at(left[2], top[3]), WHITE)
        self.assertEqual(shown.at(right[0] - 1, bottom[1] - 1), WHITE)
        self.assertEqual(shown.at(right[0], shown.height // 2), BLACK)

    def assertPanelsBlack(self, shown):
        for name in PANELS:
            x0, y0, w, h = shown.rect(name)
            colours = {shown.at(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h)}
            self.assertEqual(colours, {BLACK}, name)

    def assertBar(self, shown, name, percent):
        """The fill area from the left in the highlight colour over percent
        hundredths of its width (all of it from 100 on), white for the rest;
        round it the style's background or the classic frame, never filled."""
        x0, y0, w, h = shown.rect(name)
        inset = THEMED_INSET if self.THEMED else CLASSIC_INSET
        fx0, fy0, fw, fh = x0 + inset, y0 + inset, w - 2 * inset, h - 2 * inset
        if self.DENSITY == 96:
            self.assertEqual((fw, fh), (184, 9) if self.THEMED else (188, 13))
        highlight = tuple(shown.report["highlight"])
        filled = fw * min(percent, 100) // 100
        for x in range(fx0, fx0 + fw):
            want = highlight if x < fx0 + filled else WHITE
            column = {shown.at(x, y) for y in range(fy0, fy0 + fh)}
            self.assertEqual(column, {want}, f"{name} at {percent}: column {x - fx0} of {fw}")
        ring = [(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h)
                if not (fx0 <= x < fx0 + fw and fy0 <= y < fy0 + fh)]
        colours = {shown.at(x, y) for x, y in ring}
        self.assertNotIn(highlight, colours, f"{name} at {percent}: the fill spills out of its area")
        if self.THEMED:
            self.assertTrue(colours - {WHITE}, f"{name}: no visual-style background")
        else:
            self.assertEqual(colours, {flat_frame_color(shown.report["button_shadow"])}, name)

    def assertCaption(self, shown, reference):
        x0, y0, w, h = shown.rect("lbl1")
        got = shown.image.crop(shown.left + x0, shown.top + y0, w, h).rgb.hex()
        self.assertNotEqual(shown.report["reference_hangul"], shown.report["reference_question_marks"])
        self.assertTrue(set(got) - {"f"}, "nothing drawn in the caption box")
        self.assertEqual(got, shown.report[reference])

    def check_look(self):
        korean = self.show("korean-0-50", harness.KOREAN, 0, 50)
        western = self.show("western-100-150", harness.WESTERN, 100, 150)
        for shown in (korean, western):
            self.assertLaidOut(shown)
            self.assertFramePoints(shown)
            self.assertPanelsBlack(shown)
        self.assertBar(korean, "progress", 0)
        self.assertBar(korean, "progressTotal", 50)
        self.assertBar(western, "progress", 100)
        self.assertBar(western, "progressTotal", 150)
        # The UTF-16 caption through the ANSI code page: the Hangul words under
        # 949, a question mark for each of them under 1252.
        self.assertCaption(korean, "reference_hangul")
        self.assertCaption(western, "reference_question_marks")


class ThemedLook(LookTest):
    def test_the_window_with_visual_styles(self):
        self.check_look()


class ClassicLook(LookTest):
    REGISTRY = (own_wine.THEME_OFF,)
    THEMED = False

    def test_the_window_without_visual_styles(self):
        self.check_look()


class ThemedLookAt120(LookTest):
    REGISTRY = (own_wine.DENSITY_120,)
    DENSITY = 120

    def test_the_window_at_120_pixels_per_inch(self):
        self.check_look()


class ClassicLookAt120(LookTest):
    REGISTRY = (own_wine.THEME_OFF, own_wine.DENSITY_120)
    THEMED = False
    DENSITY = 120

    def test_the_window_at_120_pixels_per_inch(self):
        self.check_look()


class WhiteWindowText(LookTest):
    REGISTRY = (own_wine.WHITE_WINDOW_TEXT,)

    def test_the_panels_captions_show_in_the_frame(self):
        shown = self.show("korean", harness.KOREAN, 0, 0)
        self.assertEqual(tuple(shown.report["window_text"]), WHITE)
        for name in PANELS:
            x0, y0, w, h = shown.rect(name)
            colours = {shown.at(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h)}
            self.assertIn(WHITE, colours, f"{name}: no piece of its caption")
            self.assertIn(BLACK, colours, name)
        # The caption is white on the white window.
        x0, y0, w, h = shown.rect("lbl1")
        self.assertEqual({shown.at(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h)}, {WHITE})


if __name__ == "__main__":
    unittest.main()
