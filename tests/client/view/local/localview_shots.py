#!/usr/bin/env python3
"""Screenshots of local playback and of the device log under Xvfb: four
panes playing four generated recordings, the same with the local record
search dialog open, and the device log dialog with results. Runs
orv_localview_shot once per view through xshot.py (which checks region
colours) and leaves localview-<view>.png in the output folder.

Usage: localview_shots.py --shot PROGRAM --out-dir DIR
Exit status 0 when every view showed what it should.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'clientkit'))
import xshot  # noqa: E402

# The stand-in main window sits at (0, 0); the bar at (10, 80), 1004 x 667,
# its grid of four panes below the caption band.
PANES = [
    '241,235,40,40=#36d99c~12',  # pane 0: green
    '742,235,40,40=#c03030~12',  # pane 1: red
    '241,521,40,40=#3050c0~12',  # pane 2: blue
    '742,521,40,40=#d0c040~12',  # pane 3: yellow
]
VIEWS = [
    ('local', '0', PANES + [
        '500,735,60,6=#2b2b2b~3',    # the bar's button band
        '500,2,80,60=#1c1c1c~3',     # the main window above it
    ]),
    ('search', '1', [
        '100,600,40,40=#3050c0~12',  # pane 2 beside the dialog
        '850,600,40,40=#d0c040~12',  # pane 3
        '400,450,100,40=#ffffff~3',  # the dialog's file list, below its rows
    ]),
    ('logs', '0', [
        '400,400,100,60=#ffffff~3',  # the list below its rows
        '300,560,200,8=#efefef~3',   # the dialog's face by its buttons
    ]),
]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--shot', required=True)
    parser.add_argument('--out-dir', required=True)
    args = parser.parse_args(argv)
    status = 0
    with tempfile.TemporaryDirectory(prefix='orvlocal') as folder:
        os.environ['ORV_DEVICE_KEY_FILE'] = xshot.write_test_key(os.path.join(folder, 'device.key'))
        for view, lang, expects in VIEWS:
            out = os.path.join(args.out_dir, f'localview-{view}.png')
            shot = ['--program', args.shot, '--arg=--mode', f'--arg={view}', '--arg=--dir', f'--arg={folder}',
                    '--arg=--lang', f'--arg={lang}', '--out', out, '--timeout', '60']
            for e in expects:
                shot += ['--expect', e]
            print(f'view {view}: {out}')
            status |= xshot.main(shot)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
