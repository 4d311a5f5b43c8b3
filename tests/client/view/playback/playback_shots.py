#!/usr/bin/env python3
"""Screenshots of remote playback under Xvfb: four panes playing with the
time line at zoom 1, and the time line at zoom 9. Runs orv_playback_shot
(which holds its own simulated recorder) once per view through xshot.py,
which checks region colours (the channels' pictures in their panes, the
time line's colours), and leaves playback-<view>.png in the output folder.

Usage: playback_shots.py --shot PROGRAM --out-dir DIR
Exit status 0 when every view showed what it should.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'clientkit'))
import xshot  # noqa: E402

# The main window sits at (0, 0), 1024 x 768; the playback grid in four
# panes lies at (220, 112)-(1012, 598).
PANES = [
    '408,231,20,20=#d93636~12',  # pane 0: channel 0
    '804,231,20,20=#d97336~12',  # pane 1: channel 1
    '408,486,20,20=#d9b036~12',  # pane 2: channel 2
    '680,400,15,15=#c4d936~12',  # pane 3: channel 3 (beside its square)
    '50,300,10,10=#373737~3',    # the tree beside them
]
# Zoomed in round 09:30, the selected pane's row is its manual recording
# (08:00-11:30) from the left edge on; at zoom 1 the left edge is the timed
# night.
VIEWS = [
    ('4', PANES + ['270,688,30,1=#7add6a~16']),
    ('zoom9', PANES + ['270,688,30,1=#9388fd~16']),
]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--shot', required=True)
    parser.add_argument('--out-dir', required=True)
    args = parser.parse_args(argv)
    status = 0
    with tempfile.TemporaryDirectory(prefix='orvplay') as folder:
        os.environ['ORV_DEVICE_KEY_FILE'] = xshot.write_test_key(os.path.join(folder, 'device.key'))
        for view, expects in VIEWS:
            out = os.path.join(args.out_dir, f'playback-{view}.png')
            shot = ['--program', args.shot, '--arg=--mode', f'--arg={view}', '--out', out, '--timeout', '60']
            for e in expects:
                shot += ['--expect', e]
            print(f'view {view}: {out}')
            status |= xshot.main(shot)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
