#!/usr/bin/env python3
"""Screenshots of the client under Xvfb, for tests that look at what a user
sees: starts a private X server, runs a program on it (xcb platform, message
boxes logged, private HOME and XDG folders), grabs the screen with
ImageMagick's import until every expected region shows its colour or the
time is up, and stops both. Regions are checked by colour only, never by
glyph pixels.

Usage: xshot.py --program PATH [--arg ARG ...] --expect X,Y,W,H=#RRGGBB[~TOL] ...
                [--out FILE.png] [--timeout SECONDS]
Exit status 0 when every region matched; the last screenshot is kept in
--out either way.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


# The device key the test programs and simulators share.
TEST_KEY = '1234567890123456'


def write_test_key(path):
    """Writes the test key to path, readable by its owner only, and returns path."""
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'w') as f:
        f.write(TEST_KEY + '\n')
    return path


def parse_expect(text):
    area, colour = text.split('=')
    x, y, w, h = (int(v) for v in area.split(','))
    tol = 0
    if '~' in colour:
        colour, tol = colour.split('~')
        tol = int(tol)
    colour = colour.lstrip('#')
    rgb = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    return (x, y, w, h), rgb, tol


def region_pixels(png, area):
    """The RGB pixels of a region of a PNG, through ImageMagick."""
    x, y, w, h = area
    ppm = subprocess.run(['convert', png, '-crop', f'{w}x{h}+{x}+{y}', '+repage', '-depth', '8', 'ppm:-'],
                         capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maxval, each followed by one blank.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    data = ppm[pos + 1:]
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def region_matches(png, area, rgb, tol):
    pixels = region_pixels(png, area)
    return bool(pixels) and all(all(abs(p[c] - rgb[c]) <= tol for c in range(3)) for p in pixels)


class XServer:
    def __init__(self, width=1280, height=1024):
        # Xvfb picks a free display itself and names it on the pipe: two
        # tests starting at once never race for one number.
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', f'{width}x{height}x24',
                                      '-nolisten', 'tcp', '-br', '-noreset'],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            line = pipe.readline().strip()
        if not line.isdigit():
            stop(self.proc)
            raise RuntimeError('Xvfb did not start')
        self.display = int(line)

    def grab(self, png):
        subprocess.run(['import', '-display', f':{self.display}', '-window', 'root', png],
                       check=True, capture_output=True)

    def stop(self):
        stop(self.proc)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--program', required=True)
    parser.add_argument('--arg', action='append', default=[])
    parser.add_argument('--expect', action='append', default=[], required=True)
    parser.add_argument('--out')
    parser.add_argument('--timeout', type=float, default=30)
    args = parser.parse_args(argv)
    expects = [parse_expect(e) for e in args.expect]

    home = tempfile.mkdtemp(prefix='orvshot')
    for sub in ('home', 'config', 'run', 'data', 'cache'):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM='xcb', ORV_TEST_MSGBOX='log', HOME=f'{home}/home',
               XDG_CONFIG_HOME=f'{home}/config', XDG_RUNTIME_DIR=f'{home}/run', XDG_DATA_HOME=f'{home}/data',
               XDG_CACHE_HOME=f'{home}/cache')
    server = XServer()
    env['DISPLAY'] = f':{server.display}'
    png = args.out or os.path.join(home, 'shot.png')
    program = subprocess.Popen([args.program] + args.arg, env=env)
    ok = False
    try:
        deadline = time.monotonic() + args.timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            if program.poll() is not None:
                print(f'{args.program} ended with {program.returncode}')
                break
            server.grab(png)
            if all(region_matches(png, area, rgb, tol) for area, rgb, tol in expects):
                ok = True
                break
        if not ok:
            for area, rgb, tol in expects:
                if os.path.exists(png) and not region_matches(png, area, rgb, tol):
                    print(f'region {area} is not #{rgb[0]:02x}{rgb[1]:02x}{rgb[2]:02x} (~{tol}) in {png}')
    finally:
        stop(program)
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
    print('screenshot: all regions as expected' if ok else 'screenshot: mismatch')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
