#!/usr/bin/env python3
"""The program ORVClient as a user starts it, offscreen: a second copy is
refused with status 1 while the first runs; SIGTERM closes the first
without questions and saves its files, which Python's configparser and
struct read back; the configuration folder is 0700, the device table 0600.

Usage: client_binary_test.py --program PATH
Exit status 0 when everything holds."""
import argparse
import configparser
import os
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
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', ORV_TEST_MSGBOX='log', ORV_TEST_TIME_DIVISOR='10',
                   HOME=os.path.join(root, 'home'), XDG_CONFIG_HOME=os.path.join(root, 'config'),
                   XDG_RUNTIME_DIR=os.path.join(root, 'run'))
        env.pop('DISPLAY', None)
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
    print('client binary: ' + ('all checks hold' if not failures else f'{len(failures)} failed'))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
