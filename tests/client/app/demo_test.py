#!/usr/bin/env python3
"""scripts/demo --headless as a user would run it (already inside the
private network namespace of scripts/test, nothing built): the walk logs in
to the device the table names, the devices push events, the add dialog
lists both devices, a double click and a drop open two channels in the live
view, which goes to full screen and back, the device log's first search
lists entries, and the toolbar opens the device's configuration; --help
says what the options do; the screenshots show it (region checks by colour, never by
glyph pixels) and every process the demo started has ended.

Usage: demo_test.py --root SOURCE --build BUILD [--keep FOLDER]
Exit status 0 when everything holds; --keep copies the screenshots there."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'clientkit'))
from xshot import region_pixels  # noqa: E402

# (shot, x, y, w, h, colour, tolerance): every pixel of the region.
ALL = [
    ('splash', 450, 400, 60, 20, (0x29, 0x29, 0x29), 3),
    ('main', 430, 250, 170, 100, (0x0e, 0x17, 0x17), 0),  # an empty pane of the live grid
    ('tree', 55, 112, 60, 3, (0x00, 0x94, 0xff), 0),     # the logged-in device, selected
    ('add', 250, 222, 60, 3, (0x00, 0x94, 0xff), 0),     # the first device found, selected
    # the sub streams of channels 1 (double-clicked into the selected pane)
    # and 3 (dropped on the second pane of the second row)
    ('live', 308, 165, 20, 20, (0x80, 0x47, 0x39), 10),
    ('live', 506, 293, 20, 20, (0x80, 0x7b, 0x39), 10),
    # the same over the whole screen, and back in the main window
    ('fullscreen', 470, 374, 20, 20, (0x80, 0x7b, 0x39), 10),
    ('fullscreen', 700, 600, 100, 100, (0x0e, 0x17, 0x17), 0),  # an empty pane
    ('restored', 506, 293, 20, 20, (0x80, 0x7b, 0x39), 10),
    ('search', 300, 400, 200, 80, (0xff, 0xff, 0xff), 0),  # the record search's list
    ('logs', 300, 540, 600, 80, (0xff, 0xff, 0xff), 0),    # the device log's list, below its rows
    ('config', 600, 560, 200, 60, (0xef, 0xef, 0xef), 0),  # the configuration dialog's page
]
# (shot, x, y, w, h, least): at least that many light (text) pixels.
TEXT = [
    ('tree', 70, 132, 40, 50, 40),      # the channels under it
    ('events', 215, 688, 500, 45, 150),  # event lines
    ('add', 255, 243, 80, 12, 15),      # the second device found
]
# (shot, x, y, w, h, least): at least that many dark (text) pixels.
DARK = [
    ('logs', 300, 335, 600, 160, 2000),  # rows of the device log's first search, the last 24 hours
]


def pixels(png, x, y, w, h):
    return region_pixels(png, (x, y, w, h))


def leftovers(state):
    """Processes whose command line or environment names the state folder."""
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                cmdline = f.read()
            with open(f'/proc/{pid}/environ', 'rb') as f:
                environ = f.read()
        except OSError:
            continue
        if state.encode() in cmdline or state.encode() in environ:
            command = cmdline.replace(b'\0', b' ').decode(errors='replace')
            found.append(f'{pid}: {command}')
    return found


def run_demo(args, state, limit=240):
    """Runs the demo in a session of its own. Past the limit the whole
    session gets SIGTERM (the demo's trap ends what it started), then
    SIGKILL: no simulator, client or X server outlives the test to take the
    ports and discovery traffic of the tests that follow."""
    demo = subprocess.Popen([os.path.join(args.root, 'scripts', 'demo'), '--headless', '--no-build',
                             '--build', args.build, '--state', state],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)
    try:
        stdout, stderr = demo.communicate(timeout=limit)
        return demo.returncode, stdout, stderr
    except subprocess.TimeoutExpired:
        for sig, grace in ((signal.SIGTERM, 15), (signal.SIGKILL, 5)):
            try:
                os.killpg(demo.pid, sig)
            except ProcessLookupError:
                break
            try:
                stdout, stderr = demo.communicate(timeout=grace)
                break
            except subprocess.TimeoutExpired:
                stdout, stderr = '', ''
        return 'a time-out', stdout, f'no end after {limit} s; {stderr}'


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True)
    parser.add_argument('--build', required=True)
    parser.add_argument('--keep')
    args = parser.parse_args(argv)
    state = tempfile.mkdtemp(prefix='orvdemo')
    failures = []
    helped = subprocess.run([os.path.join(args.root, 'scripts', 'demo'), '--help'], capture_output=True, text=True)
    if helped.returncode != 0 or '--display D' not in helped.stdout or '--headless' not in helped.stdout:
        failures.append(f'scripts/demo --help ended with {helped.returncode} and said: {helped.stdout[-500:]}')
    try:
        returncode, stdout, stderr = run_demo(args, state)
        print(stdout)
        if returncode != 0:
            failures.append(f'scripts/demo ended with {returncode}: {stderr.strip()}')
            for log in ('client.log', 'devsim.log'):
                path = os.path.join(state, log)
                if os.path.exists(path):
                    print(f'--- {log}\n' + open(path, errors='replace').read()[-3000:])
        shots = os.path.join(state, 'shots')
        journal = open(os.path.join(state, 'journal.log'), errors='replace').read() \
            if os.path.exists(os.path.join(state, 'journal.log')) else ''
        if 'cmd=0x0101 login' not in journal:
            failures.append('the journal shows no login')
        for shot, x, y, w, h, rgb, tol in ALL:
            png = os.path.join(shots, shot + '.png')
            if not os.path.exists(png):
                # The splash shows for two seconds: a loaded machine can miss it.
                if shot != 'splash' or 'no screenshot of the splash' not in stdout:
                    failures.append(f'no screenshot {shot}')
                continue
            px = pixels(png, x, y, w, h)
            if not px or not all(all(abs(p[c] - rgb[c]) <= tol for c in range(3)) for p in px):
                failures.append(f'{shot}: region {x},{y},{w},{h} is not #{bytes(rgb).hex()}')
        for shot, x, y, w, h, least in TEXT:
            png = os.path.join(shots, shot + '.png')
            if not os.path.exists(png):
                continue
            light = sum(1 for p in pixels(png, x, y, w, h) if min(p) >= 180)
            if light < least:
                failures.append(f'{shot}: region {x},{y},{w},{h} shows {light} text pixels, fewer than {least}')
        for shot, x, y, w, h, least in DARK:
            png = os.path.join(shots, shot + '.png')
            if not os.path.exists(png):
                continue
            dark = sum(1 for p in pixels(png, x, y, w, h) if max(p) < 100)
            if dark < least:
                failures.append(f'{shot}: region {x},{y},{w},{h} shows {dark} text pixels, fewer than {least}')
        left = leftovers(state)
        if left:
            failures.append('processes left: ' + '; '.join(left))
        if args.keep and os.path.isdir(shots):
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(shots, args.keep)
    finally:
        shutil.rmtree(state, ignore_errors=True)
    for f in failures:
        print('FAIL: ' + f)
    print('demo: ' + ('the walk and its screenshots hold' if not failures else f'{len(failures)} failed'))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
