#!/usr/bin/env python3
"""Screenshots of every page of the remote-configuration dialog under Xvfb:
runs the shots program (ConfigShots.cpp) on a private X server with a test
key and private folders, grabs the screen with ImageMagick's import each
time the program reports a page, checks that the page's title button and
the tree show (region colours only, never glyphs) and that the pixels the
program announced before a page ("PROBE x y rrggbb tolerance": the OSD
page's live picture and mask) have their colours, and keeps one PNG per
page in --out (page-<template id>.png).

Usage: config_shots.py --program PATH --out DIR [--lang 0|1]
Exit status 0 when every page was shot and matched.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'clientkit'))
from xshot import XServer, region_matches, stop, write_test_key  # noqa: E402

# The title button's face right of its text, and the tree's empty bottom.
EXPECT = [((700, 15, 200, 8), (0x80, 0x80, 0x80), 0), ((20, 570, 120, 15), (0xff, 0xff, 0xff), 0)]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--program', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--lang', default='0')
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    home = tempfile.mkdtemp(prefix='orvconfigshots')
    for sub in ('home', 'config/ORVClient', 'run', 'data', 'cache'):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    key = write_test_key(os.path.join(home, 'config', 'ORVClient', 'device.key'))
    env = dict(os.environ, QT_QPA_PLATFORM='xcb', ORV_TEST_MSGBOX='log', HOME=f'{home}/home',
               XDG_CONFIG_HOME=f'{home}/config', XDG_RUNTIME_DIR=f'{home}/run', XDG_DATA_HOME=f'{home}/data',
               XDG_CACHE_HOME=f'{home}/cache', ORV_DEVICE_KEY_FILE=key)
    server = XServer()
    env['DISPLAY'] = f':{server.display}'
    program = subprocess.Popen([args.program, args.lang], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
    shots, bad, done, probes, probed = 0, [], False, [], 0
    try:
        for line in program.stdout:
            words = line.split()
            if words == ['DONE']:
                done = True
                break
            if len(words) == 5 and words[0] == 'PROBE':
                x, y, colour, tol = int(words[1]), int(words[2]), words[3], int(words[4])
                probes.append(((x, y, 1, 1), tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)), tol))
                continue
            if len(words) != 2 or words[0] != 'PAGE':
                continue
            png = os.path.join(args.out, f'page-{words[1]}.png')
            server.grab(png)
            shots += 1
            expect, probed, probes = EXPECT + probes, probed + len(probes), []
            for area, rgb, tol in expect:
                if not region_matches(png, area, rgb, tol):
                    bad.append(f'{png}: region {area} is not #{rgb[0]:02x}{rgb[1]:02x}{rgb[2]:02x}')
            program.stdin.write('\n')
            program.stdin.flush()
        program.stdin.close()
        program.wait(timeout=60)
    finally:
        stop(program)
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
    for b in bad:
        print(b)
    ok = done and shots == 20 and probed > 0 and not bad and program.returncode == 0
    print(f'{shots} pages shot into {args.out}, {probed} probed pixels: ' +
          ('all as expected' if ok else f'failed (exit {program.returncode})'))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
