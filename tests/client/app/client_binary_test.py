#!/usr/bin/env python3
"""The program ORVClient as a user starts it, offscreen: a second copy is
refused with status 1 while the first runs; SIGTERM closes the first
without questions and saves its files, which Python's configparser and
struct read back; the configuration folder is 0700, the device table 0600.
At a first start without XDG_RUNTIME_DIR (no configuration folder yet) a
second copy is refused too; a lock that cannot be taken at all ends the
program with a box and status 1. A device table cut short keeps its whole
records across a start and an exit, and a box names the copy of its bytes.

Usage: client_binary_test.py --program PATH
Exit status 0 when everything holds."""
import argparse
import configparser
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

RECORD = '<I32s18sH18s32s32s18s1024sBB74s128s288s16848s'


def record(name=b'', ip=b'', port=0, user=b''):
    channels = b''.join(struct.pack('32s', b'Channel%02d' % (i + 1)) for i in range(32))
    capacity = bytearray(74)
    capacity[63] = 4
    live = b''.join(struct.pack('<IBBBB', 0, 255, 0, 1, 0) for _ in range(16))
    playback = b''.join(struct.pack('<BIiIiB', 0, 0, 3, 0, 0, 1) for _ in range(16))
    return struct.pack(RECORD, 0, name, ip, port, b'', user, bytes(32), bytes(18), channels, 0, 1,
                       bytes(capacity), live, playback, bytes(16848))


def environment(root, runtime=True):
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', ORV_TEST_MSGBOX='log', ORV_TEST_TIME_DIVISOR='10',
               HOME=os.path.join(root, 'home'), XDG_CONFIG_HOME=os.path.join(root, 'config'),
               XDG_RUNTIME_DIR=os.path.join(root, 'run'))
    env.pop('DISPLAY', None)
    if not runtime:
        env.pop('XDG_RUNTIME_DIR')
    return env


def wait_for_file(path, proc, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not os.path.exists(path) and proc.poll() is None:
        time.sleep(0.1)
    return os.path.exists(path)


def end(proc, sig=signal.SIGTERM):
    """Signals the program and waits for it: its status and stderr."""
    if proc.poll() is None:
        proc.send_signal(sig)
    try:
        _, err = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
    return proc.returncode, err.decode('utf-8', 'replace')


def first_start_and_unusable_lock(program, root, check):
    """No runtime folder and no configuration folder yet: the lock goes
    into the configuration folder made for it; then a lock file that
    cannot be opened."""
    os.makedirs(os.path.join(root, 'home'), mode=0o700)
    env = environment(root, runtime=False)
    first = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lock = os.path.join(root, 'config', 'ORVClient', 'ORVClient##$$##ORVClient.lock')
    check(wait_for_file(lock, first), 'a first start takes its lock in the configuration folder')
    time.sleep(1)
    try:
        second = subprocess.run([program], env=env, capture_output=True, text=True, timeout=30)
        check(second.returncode == 1, f'a second copy at a first start exits with 1 (got {second.returncode})')
        check('ORVClient already exists!' in second.stderr, 'a second copy at a first start is told why')
    except subprocess.TimeoutExpired:
        check(False, 'a second copy at a first start runs beside the first')
    code, _ = end(first)
    check(code == 0, f'the first copy ends with 0 (got {code})')
    mode = stat.S_IMODE(os.stat(os.path.join(root, 'config', 'ORVClient')).st_mode)
    check(mode == 0o700, f'the configuration folder made for the lock has mode {oct(mode)}')

    # A folder where the lock file would be: the lock cannot be taken.
    runtime = os.path.join(root, 'run')
    os.makedirs(os.path.join(runtime, 'ORVClient##$$##ORVClient.lock'), mode=0o700)
    try:
        refused = subprocess.run([program], env=environment(root), capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        check(False, 'a copy that cannot take the lock runs without it')
        return
    check(refused.returncode == 1, f'a lock that cannot be taken ends the program with 1 (got {refused.returncode})')
    check(re.search(r'\[MSGBOX\].*ORVClient##\$\$##ORVClient\.lock', refused.stderr) is not None,
          'a box names the lock file')


def damaged_table(program, root, check):
    """A table cut to 60,000 bytes: three whole records, the first a device."""
    config = os.path.join(root, 'config', 'ORVClient')
    for sub in ('home', 'config/ORVClient', 'run'):
        os.makedirs(os.path.join(root, sub), mode=0o700)
    cut = (record(b'Yard', b'192.0.2.9', 8000, b'admin') + record() * 15)[:60000]
    dat = os.path.join(config, 'ORVClient.dat')
    with open(dat, 'wb') as f:
        f.write(cut)
    proc = subprocess.Popen([program], env=environment(root), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    copies = []
    deadline = time.monotonic() + 30
    while not copies and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.1)
        # The copy's own name, not the temporary one it is written under.
        copies = [n for n in os.listdir(config) if re.fullmatch(r'ORVClient\.dat\.damaged-\d{8}-\d{6}(-\d+)?', n)]
    time.sleep(1.5)  # the splash, then the main window and its box
    code, err = end(proc)
    check(code == 0, f'the program with a damaged table ends with 0 (got {code})')
    check(len(copies) == 1, f'one copy of the damaged table ({copies})')
    if copies:
        copy = os.path.join(config, copies[0])
        check(open(copy, 'rb').read() == cut, 'the copy holds the table byte for byte')
        check(stat.S_IMODE(os.stat(copy).st_mode) == 0o600, 'the copy is the owner\'s only')
        check(re.search(r'\[MSGBOX\].*' + re.escape(copy), err) is not None, 'a box names the copy')
    data = open(dat, 'rb').read()
    check(len(data) == 16 * struct.calcsize(RECORD), f'the table is saved whole ({len(data)} bytes)')
    if len(data) == 16 * struct.calcsize(RECORD):
        check(struct.unpack_from(RECORD, data)[1].split(b'\0')[0] == b'Yard', 'the whole record is kept')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--program', required=True)
    args = parser.parse_args(argv)
    root = tempfile.mkdtemp(prefix='orvbinary')
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print('FAIL: ' + what)

    try:
        for sub in ('home', 'config/ORVClient', 'run'):
            os.makedirs(os.path.join(root, sub), mode=0o700)
        config = os.path.join(root, 'config', 'ORVClient')
        with open(os.path.join(config, 'ORVClient.dat'), 'wb') as f:
            f.write(record(b'Yard', b'192.0.2.9', 8000, b'admin') + record() * 15)
        env = environment(root)
        first = subprocess.Popen([args.program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lock = os.path.join(root, 'run', 'ORVClient##$$##ORVClient.lock')
        for _ in range(100):
            if os.path.exists(lock) or first.poll() is not None:
                break
            time.sleep(0.1)
        time.sleep(1.5)  # the splash, then the main window
        check(first.poll() is None, 'the first copy runs')

        second = subprocess.run([args.program], env=env, capture_output=True, text=True, timeout=60)
        check(second.returncode == 1, f'a second copy exits with 1 (got {second.returncode})')
        check('ORVClient already exists!' in second.stderr, 'a second copy shows "ORVClient already exists!"')
        check('[MSGBOX] ORVClient (' in second.stderr, 'its box has the program\'s name as caption')

        first.send_signal(signal.SIGTERM)
        try:
            out, err = first.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            first.kill()
            out, err = first.communicate()
            check(False, 'SIGTERM ends the first copy')
        check(first.returncode == 0, f'the first copy exits with 0 after SIGTERM (got {first.returncode})')
        check(b'[MSGBOX]' not in err or b'sound card' in err, 'no question before a SIGTERM close')

        mode = lambda p: stat.S_IMODE(os.stat(p).st_mode)
        check(mode(config) == 0o700, f'configuration folder mode {oct(mode(config))}')
        dat = os.path.join(config, 'ORVClient.dat')
        ini = os.path.join(config, 'ORVClient.ini')
        check(os.path.exists(dat) and mode(dat) == 0o600, 'device table mode 0600')
        cp = configparser.ConfigParser(interpolation=None)
        cp.optionxform = str
        cp.read(ini, encoding='utf-8')
        check('ORVConfig' in cp and len(cp['ORVConfig']) == 12, 'configparser reads the twelve settings')
        data = open(dat, 'rb').read()
        check(len(data) == 16 * struct.calcsize(RECORD), f'device table size {len(data)}')
        recs = list(struct.iter_unpack(RECORD, data))
        name, ip, port, user, password = recs[0][1], recs[0][2], recs[0][3], recs[0][5], recs[0][6]
        check(name.split(b'\0')[0] == b'Yard' and ip.split(b'\0')[0] == b'192.0.2.9' and port == 8000,
              'the stored device is saved back')
        check(user.split(b'\0')[0] == b'admin' and password == bytes(32), 'user kept, no password')
        check(all(r[0] == 0 for r in recs), 'no login handle in the file')
        if err and failures:
            sys.stderr.write(err.decode('utf-8', 'replace')[-4000:])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for scenario in (first_start_and_unusable_lock, damaged_table):
        root = tempfile.mkdtemp(prefix='orvbinary')
        try:
            scenario(args.program, root, check)
        finally:
            shutil.rmtree(root, ignore_errors=True)
    print('client binary: ' + ('all checks hold' if not failures else f'{len(failures)} failed'))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
