#!/usr/bin/env python3
"""The end of ORVClient however it comes, with all sixteen panes playing:
under a private Xvfb the client logs in to a simulated recorder of sixteen
channels (a double click and the password, as a user logs in) and opens
them all from the live bar; then the X server is killed, or the client gets
SIGTERM, or SIGINT, or SIGTERM while a modal box is open (a session that
ends with the About box left open), or SIGTERM while a pane's right-button
menu is open, or SIGTERM with the live view in full screen (a pane clicked
first), or, with the recorder just frozen (SIGSTOP: its connections stay
open and nothing comes back), SIGTERM or the X server killed. Each way the client ends by itself, not by a signal (SIGTERM and
SIGINT with status 0, a lost display with its own status 1), with no box,
no crash report beside the program and no sanitizer report, and the device
table and the settings it held are saved (the MAC its login fetched, all
twelve settings); with the recorder frozen it ends within 5 s (three times
that for a sanitized build).

Usage: client_exit_test.py --program PATH --devsim PATH
                           [--way x|term|int|modal|menu|full|frozen|frozen-x ...]
Exit status 0 when everything holds."""
import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'clientkit'))
from xshot import XServer, region_pixels, stop, write_test_key  # noqa: E402

RECORD = '<I32s18sH18s32s32s18s1024sBB74s128s288s16848s'
EMPTY_PANE = (0x0e, 0x17, 0x17)
# The live bar's "open all" button and the first and last panes of the
# sixteen, in the main window's coordinates.
OPEN_ALL = (303, 626)
PANES = [(240, 130, 40, 30), (880, 520, 40, 30)]
# A point of the live bar's caption band: a double click there switches
# full screen.
CAPTION = (520, 95)
PASSWORD = 'exit4test'
WAYS = ['x', 'term', 'int', 'modal', 'menu', 'full', 'frozen', 'frozen-x']
# The end with a frozen recorder, from the signal to the exit; a sanitized
# build ends every stream several times slower.
FROZEN_END_SECONDS = 5
SANITIZED_SLOWDOWN = 3


def record(name=b'', ip=b'', port=0, user=b''):
    channels = b''.join(struct.pack('32s', b'Channel%02d' % (i + 1)) for i in range(32))
    live = b''.join(struct.pack('<IBBBB', 0, 255, 0, 1, 0) for _ in range(16))
    playback = b''.join(struct.pack('<BIiIiB', 0, 0, 3, 0, 0, 1) for _ in range(16))
    return struct.pack(RECORD, 0, name, ip, port, b'', user, bytes(32), bytes(18), channels, 0, 1,
                       bytes(74), live, playback, bytes(16848))


def wait_for(what, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = what()
        if value:
            return value
        time.sleep(step)
    return what()


def count_lines(path, pattern):
    try:
        with open(path, errors='replace') as f:
            return sum(1 for line in f if re.search(pattern, line))
    except OSError:
        return 0


class Run:
    """One client with its recorder and display, in a folder of its own."""

    def __init__(self, root, program, devsim):
        self.root = root
        self.program = program
        self.config = os.path.join(root, 'config', 'ORVClient')
        for sub in ('home', 'config/ORVClient', 'run', 'files'):
            os.makedirs(os.path.join(root, sub), mode=0o700, exist_ok=True)
        key = write_test_key(os.path.join(self.config, 'device.key'))
        accounts = os.path.join(root, 'accounts')
        with open(os.open(accounts, os.O_WRONLY | os.O_CREAT, 0o600), 'w') as f:
            f.write(f'admin:{PASSWORD}:0\n')
        self.journal = os.path.join(root, 'journal.log')
        self.devsim_log = open(os.path.join(root, 'devsim.log'), 'w+')
        self.devsim = subprocess.Popen([devsim, '--key-file', key, '--accounts', accounts, '--port', '0',
                                        '--channels', '16', '--journal', self.journal],
                                       stdout=self.devsim_log, stderr=subprocess.STDOUT)
        port = wait_for(self.devsim_port, 30)
        if not port:
            raise RuntimeError('orv_devsim did not start')
        with open(os.path.join(self.config, 'ORVClient.dat'), 'wb') as f:
            f.write(record(b'SimRecorder-1', b'127.0.0.1', port, b'admin') + record() * 15)
        # Folders only: the other keys come with the client's save.
        files = os.path.join(root, 'files')
        with open(os.path.join(self.config, 'ORVClient.ini'), 'w') as f:
            f.write('[ORVConfig]\r\n' + ''.join(f'{k}={files}/{k}/\r\n' for k in (
                'RecordFilesDir', 'BMPCaptureFilesDir', 'PlaybackPicFilesDir', 'DownloadFilesDir')))
        self.server = XServer()
        self.display = f':{self.server.display}'
        env = dict(os.environ, QT_QPA_PLATFORM='xcb', DISPLAY=self.display, ORV_TEST_MSGBOX='log',
                   HOME=os.path.join(root, 'home'), XDG_CONFIG_HOME=os.path.join(root, 'config'),
                   XDG_RUNTIME_DIR=os.path.join(root, 'run'), ORV_TEST_TIME_DIVISOR='4')
        # What the desktop libraries keep to the end is no concern here:
        # crashes and undefined behaviour are.
        env['ASAN_OPTIONS'] = ':'.join(o for o in env.get('ASAN_OPTIONS', '').split(':')
                                       if o and not o.startswith('detect_leaks')) + ':detect_leaks=0'
        self.err = open(os.path.join(root, 'client.err'), 'w+')
        self.client = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=self.err)

    def devsim_port(self):
        self.devsim_log.seek(0)
        m = re.search(r'listening on 127\.0\.0\.1:(\d+)', self.devsim_log.read())
        return int(m.group(1)) if m else 0

    def xdotool(self, *args):
        return subprocess.run(['xdotool'] + list(args), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout.strip()

    def window(self, name, seconds):
        return wait_for(lambda: self.client.poll() is None and
                        self.xdotool('search', '--onlyvisible', '--name', name).split('\n')[0], seconds, 0.25)

    def click(self, window, x, y, times=1):
        self.xdotool('mousemove', '--window', window, str(x), str(y), 'click', '--repeat', str(times),
                     '--delay', '120', '1')

    def keys(self, window, *args):
        self.xdotool('windowfocus', '--sync', window)
        self.xdotool(*args)

    def play_all(self):
        """Logs in and opens the sixteen channels; the main window's id."""
        main = self.window('^ORVClient$', 60)
        if not main:
            raise RuntimeError('no main window')
        time.sleep(1)
        self.click(main, 60, 120, 2)
        login = self.window('^(Device Login|设备登录)$', 30)
        if not login:
            raise RuntimeError('no login dialog')
        time.sleep(0.5)
        self.keys(login, 'type', '--delay', '40', PASSWORD)
        self.keys(login, 'key', 'Return')
        if not wait_for(lambda: count_lines(self.journal, r'channel-name-get'), 30):
            raise RuntimeError('no login in the journal')
        time.sleep(1)
        self.click(main, *OPEN_ALL)
        if not wait_for(lambda: count_lines(self.journal, r'live-start') >= 16, 60):
            raise RuntimeError(f'{count_lines(self.journal, "live-start")} live starts in the journal')
        return main

    def panes_show_pictures(self, main):
        png = os.path.join(self.root, 'playing.png')

        def showing():
            self.server.grab(png)
            geometry = self.xdotool('getwindowgeometry', main)
            m = re.search(r'Position: (\d+),(\d+)', geometry)
            dx, dy = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
            return all(EMPTY_PANE not in region_pixels(png, (x + dx, y + dy, w, h)) for x, y, w, h in PANES)
        return wait_for(showing, 30, 0.5)

    def full_screen(self, main):
        """A pane clicked, then the live view in full screen (the bar's own
        window covers the screen)."""
        self.click(main, PANES[0][0] + 10, PANES[0][1] + 10)
        time.sleep(0.5)
        self.click(main, *CAPTION, 2)
        if not wait_for(self.covers_screen, 30, 0.25):
            raise RuntimeError('no full screen')
        time.sleep(1)

    def covers_screen(self):
        windows = self.xdotool('search', '--onlyvisible', '--name', '').split()
        return any('Geometry: 1280x1024' in self.xdotool('getwindowgeometry', w) for w in windows)

    def box_lines(self):
        self.err.seek(0)
        return sum(1 for line in self.err.read().splitlines() if line.startswith('[MSGBOX]'))

    def visible_windows(self):
        return set(self.xdotool('search', '--onlyvisible', '--class', '').split())

    def open_menu(self, main):
        """Opens the first pane's right-button menu, a popup with an event
        loop of its own."""
        before = self.visible_windows()
        self.xdotool('mousemove', '--window', main, str(PANES[0][0] + 10), str(PANES[0][1] + 10), 'click', '3')
        if not wait_for(lambda: self.visible_windows() - before, 30, 0.25):
            raise RuntimeError('no pane menu')

    def open_modal(self, main):
        """Opens the About box, a modal dialog on the GUI thread's stack."""
        self.keys(main, 'key', 'F1')
        if not self.window('^(About|关于)', 30):
            raise RuntimeError('no About box')

    def end(self, way):
        """Ends the client that way; the seconds it took, None when it did
        not end."""
        if way.startswith('frozen'):
            self.devsim.send_signal(signal.SIGSTOP)
            time.sleep(0.3)
        started = time.monotonic()
        if way.endswith('x'):
            self.server.proc.kill()
            self.server.proc.wait()
        else:
            self.client.send_signal(signal.SIGINT if way == 'int' else signal.SIGTERM)
        try:
            self.client.wait(timeout=90)
        except subprocess.TimeoutExpired:
            self.client.kill()
            self.client.wait()
            return None
        return time.monotonic() - started

    def close(self):
        stop(self.client)
        self.devsim.send_signal(signal.SIGCONT)
        stop(self.devsim)
        self.server.stop()
        self.devsim_log.close()
        self.err.close()


def sanitized(program):
    """Whether the program runs under a sanitizer (its runtime is linked)."""
    libs = subprocess.run(['ldd', program], capture_output=True, text=True).stdout
    return any(f'lib{name}san' in libs for name in ('a', 't', 'ub'))


def report_size(program):
    path = os.path.splitext(program)[0] + '.RPT' if '.' in os.path.basename(program) else program + '.RPT'
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def check_way(way, program, devsim, failures):
    def check(ok, what):
        if not ok:
            failures.append(f'{way}: {what}')
            print(f'FAIL {way}: {what}')

    root = tempfile.mkdtemp(prefix='orvexit')
    run = None
    try:
        reports = report_size(program)
        run = Run(root, program, devsim)
        main = run.play_all()
        check(run.panes_show_pictures(main), 'the panes show pictures before the end')
        if way == 'modal':
            run.open_modal(main)
        if way == 'menu':
            run.open_menu(main)
        if way == 'full':
            run.full_screen(main)
        boxes = run.box_lines()
        took = run.end(way)
        check(took is not None, 'the client ends')
        if way.startswith('frozen') and took is not None:
            bound = FROZEN_END_SECONDS * (SANITIZED_SLOWDOWN if sanitized(program) else 1)
            check(took < bound, f'the end takes {took:.1f} s with the recorder frozen (bound {bound} s)')
            print(f'{way}: ended {took:.1f} s after the signal')
        code = run.client.returncode
        check(code == (1 if way.endswith('x') else 0), f'the client ends by itself with its status (status {code})')
        check(run.box_lines() == boxes, f'no box on the way out ({run.box_lines() - boxes} shown)')
        run.err.seek(0)
        err = run.err.read()
        check('ERROR: AddressSanitizer' not in err and 'runtime error:' not in err, 'no sanitizer report')
        check(report_size(program) == reports, 'no crash report beside the program')
        data = open(os.path.join(run.config, 'ORVClient.dat'), 'rb').read()
        check(len(data) == 16 * struct.calcsize(RECORD), f'device table of {len(data)} bytes')
        if len(data) == 16 * struct.calcsize(RECORD):
            first = struct.unpack_from(RECORD, data)
            check(first[1].split(b'\0')[0] == b'SimRecorder-1', 'the device is kept')
            check(first[4].split(b'\0')[0] != b'', 'the MAC of the login is saved')
            check(first[6] == bytes(32), 'no password in the table')
        ini = open(os.path.join(run.config, 'ORVClient.ini'), encoding='utf-8').read()
        # Section ORVConfig (a notice flag has a section of its own).
        settings = re.split(r'^\[', ini, flags=re.M)
        settings = next((part for part in settings if part.startswith('ORVConfig]')), '')
        check(len(re.findall(r'^\w+=', settings, re.M)) == 12, 'the twelve settings are saved')
        if failures:
            sys.stderr.write(err[-3000:])
    except RuntimeError as e:
        check(False, str(e))
        if run is not None:
            run.err.seek(0)
            sys.stderr.write(run.err.read()[-3000:])
    finally:
        if run is not None:
            run.close()
        shutil.rmtree(root, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--program', required=True)
    parser.add_argument('--devsim', required=True)
    parser.add_argument('--way', action='append', choices=WAYS)
    args = parser.parse_args(argv)
    failures = []
    for way in args.way or WAYS:
        check_way(way, args.program, args.devsim, failures)
    print('client exit: ' + ('all checks hold' if not failures else f'{len(failures)} failed'))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
