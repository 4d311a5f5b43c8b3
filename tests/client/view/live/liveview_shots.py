#!/usr/bin/env python3
"""Screenshots of the live view under Xvfb against orv_devsim: four panes,
sixteen panes and full screen. Starts the simulator on loopback with a key
of its own, runs orv_liveview_shot once per view through xshot.py (which
checks region colours: the channels' pictures in their panes, the bar's
bands, the main window behind), and leaves liveview-<view>.png in the
output folder.

Usage: liveview_shots.py --shot PROGRAM --devsim PROGRAM --out-dir DIR
Exit status 0 when every view showed what it should.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'clientkit'))
import xshot  # noqa: E402

# The stand-in main window sits at (0, 0); the bar at (219, 80), 795 x 568.
VIEWS = [
    ('4', '0', [
        '398,220,40,40=#804739~8',   # pane 0: channel 0, sub stream
        '398,477,40,40=#807b39~8',   # pane 2: channel 2
        '560,626,60,6=#2b2b2b~3',    # the bar's button band
        '500,92,80,4=#323232~3',     # its caption band
        '50,300,100,100=#373737~3',  # the main window beside it
    ]),
    ('16', '1', [
        '497,284,40,40=#39803e~8',   # pane 5: channel 5
        '893,541,40,40=#803947~8',   # pane 15: channel 15
        '560,626,60,6=#2b2b2b~3',
        '50,300,100,100=#373737~3',
    ]),
    ('full', '0', [
        '459,366,40,40=#39803e~8',   # pane 5 over the whole screen
        '778,602,40,40=#393e80~8',   # pane 10: channel 10
        '600,1005,80,6=#2b2b2b~3',   # the bar's button band at the screen's foot
        '600,10,80,4=#323232~3',     # its caption band at the top
    ]),
]


def start_devsim(devsim, folder):
    key = xshot.write_test_key(os.path.join(folder, 'device.key'))
    accounts = os.path.join(folder, 'accounts')
    with open(accounts, 'w') as f:
        f.write('admin:admin123:0\n')
    proc = subprocess.Popen([devsim, '--key-file', key, '--accounts', accounts, '--port', '0', '--channels', '16'],
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    found = re.search(r'127\.0\.0\.1:(\d+)', line)
    if not found:
        xshot.stop(proc)
        raise RuntimeError(f'orv_devsim did not start: {line!r}')
    return proc, key, found.group(1)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--shot', required=True)
    parser.add_argument('--devsim', required=True)
    parser.add_argument('--out-dir', required=True)
    args = parser.parse_args(argv)
    status = 0
    with tempfile.TemporaryDirectory(prefix='orvlive') as folder:
        devsim, key, port = start_devsim(args.devsim, folder)
        os.environ['ORV_DEVICE_KEY_FILE'] = key
        try:
            for view, lang, expects in VIEWS:
                out = os.path.join(args.out_dir, f'liveview-{view}.png')
                shot = ['--program', args.shot, f'--arg=--port', f'--arg={port}', '--arg=--mode', f'--arg={view}',
                        '--arg=--lang', f'--arg={lang}', '--out', out, '--timeout', '60']
                for e in expects:
                    shot += ['--expect', e]
                print(f'view {view}: {out}')
                status |= xshot.main(shot)
        finally:
            xshot.stop(devsim)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
