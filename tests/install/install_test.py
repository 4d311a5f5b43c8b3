#!/usr/bin/env python3
"""The installed tree as a user of the program and of the SDK meets it:
`cmake --install BUILD --prefix DIR`, into a prefix whose path holds a
space, lays out the libraries with versioned SONAMEs and RUNPATH $ORIGIN,
the public headers only, the pkg-config files, the licence, the client with
its language files, desktop entry and icons; the pkg-config files and the
desktop entry name the prefix so that their readers keep it one argument,
and a program of the network library links that library alone; the
README and the example's comment give the same commands to build it, which
work there; the example, built from the installed copy with the flags of
pkg-config alone,
logs in to orv_devsim, lists its channels and saves a live stream that
ffprobe reads as H.264 video and G.711 audio in MPEG-TS, and prints the
library's error texts; the installed client finds its libraries and its
language files.

Usage: install_test.py --cmake CMAKE --build DIR --work DIR --source DIR
                       --libdir LIBDIR --cc CC --cxx CXX --devsim PATH
                       [--san-flags FLAGS]
Exit status 0 when everything holds."""
import argparse
import json
import os
import re
import secrets
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import time

LIBS = ['ORV_Net_SDK', 'ORV_Decoder_SDK', 'ORV_Player_SDK', 'ORV_Search_SDK', 'ZYKSEH']
HEADERS = ['ORV_Net_SDK.h', 'ORV_Decoder_SDK.h', 'ORV_Player_SDK.h', 'ORV_Search_SDK.h', 'QVMX_FrameHead.h',
           'ZYKSEH.h']
PKGS = ['orv-net-sdk', 'orv-decoder-sdk', 'orv-player-sdk', 'orv-search-sdk']
# What each library needs of the suite at load time.
NEEDS = {
    'ORV_Net_SDK': ['libORV_Decoder_SDK.so.1', 'libORV_Player_SDK.so.1', 'libZYKSEH.so.1'],
    'ORV_Decoder_SDK': ['libZYKSEH.so.1'],
    'ORV_Player_SDK': ['libZYKSEH.so.1'],
    'ORV_Search_SDK': ['libZYKSEH.so.1'],
    'ZYKSEH': [],
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return ok


def run(cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, text=True, errors='replace', **kwargs)


def dynamic(path):
    """The dynamic section's SONAME, RUNPATH and NEEDED entries."""
    out = run(['readelf', '-d', path]).stdout
    pick = lambda tag: re.findall(r'\(' + tag + r'\)[^\[]*\[([^\]]*)\]', out)
    return {'soname': pick('SONAME'), 'runpath': pick('RUNPATH'), 'needed': pick('NEEDED')}


def suite_libraries_resolved(path, env):
    """The suite's libraries as the loader finds them for path (ldd)."""
    out = run(['ldd', path], env=env).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r'\s*(lib(?:ORV_\w+|ZYKSEH)\.so[.\d]*) => (.+) \(0x[0-9a-f]+\)$', line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return struct.unpack('>II', head[16:24])


def desktop_string(value):
    """A string value of a desktop entry with the key file's escapes undone."""
    escapes = {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}
    out, i = [], 0
    while i < len(value):
        if value[i] == '\\' and value[i + 1:i + 2] in escapes:
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return ''.join(out)


def desktop_exec_argv(value):
    """The arguments of an Exec value as the Desktop Entry specification
    reads them: the string escapes undone, then split at spaces, a quoted
    argument taking \\", \\`, \\$ and \\\\ as escapes, and %% a literal %."""
    text, argv, i = desktop_string(value), [], 0
    while i < len(text):
        if text[i] == ' ':
            i += 1
            continue
        arg = []
        if text[i] == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                if text[i] == '\\' and text[i + 1:i + 2] in ('"', '`', '$', '\\'):
                    i += 1
                arg.append(text[i])
                i += 1
            i += 1
        else:
            while i < len(text) and text[i] != ' ':
                arg.append(text[i])
                i += 1
        argv.append(''.join(arg).replace('%%', '%'))
    return argv


GLIB_PROGRAM = """
import sys, gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(GLib.shell_parse_argv(info.get_commandline())[1][0] if info else '')
"""


def glib_program(desktop):
    """The program that GLib (gio launch, desktops built on it) starts for
    the entry, '' when GLib refuses the entry, None without a Python that
    has GLib's bindings (python3-gi)."""
    for python in dict.fromkeys((sys.executable, '/usr/bin/python3')):
        if os.path.exists(python) and run([python, '-c', 'import gi']).returncode == 0:
            r = run([python, '-c', GLIB_PROGRAM, desktop])
            return r.stdout.strip() if r.returncode == 0 else 'error: ' + r.stderr.strip()[-500:]
    return None


def check_desktop_entry(desktop, client):
    entry = dict(line.rstrip('\n').split('=', 1) for line in open(desktop, encoding='utf-8') if '=' in line)
    check(desktop_exec_argv(entry.get('Exec', '')) == [client], f'the desktop entry runs {client} (Exec={entry.get("Exec")})')
    check(desktop_string(entry.get('TryExec', '')) == client, f'its TryExec is {client} (got {entry.get("TryExec")})')
    check(entry.get('Icon', '') == 'ORVClient', 'the desktop entry names the icon')
    if shutil.which('desktop-file-validate'):
        v = run(['desktop-file-validate', desktop])
        check(v.returncode == 0 and 'error' not in v.stdout, 'desktop-file-validate: ' + v.stdout.strip())
    program = glib_program(desktop)
    if program is None:
        print('note: no Python with GLib bindings (python3-gi): GLib does not read the desktop entry here', flush=True)
    else:
        check(program == client, f'GLib takes the desktop entry and starts {client} (got {program!r})')


def check_layout(prefix, libdir, source):
    lib = os.path.join(prefix, libdir)
    for name in LIBS:
        real, soname, link = (os.path.join(lib, f'lib{name}.so{v}') for v in ('.1.0.0', '.1', ''))
        if not check(os.path.isfile(real) and not os.path.islink(real), f'{real} is installed'):
            continue
        check(os.path.islink(soname) and os.readlink(soname) == os.path.basename(real), f'{soname} links to the file')
        check(os.path.islink(link) and os.path.realpath(link) == os.path.realpath(real), f'{link} links to it')
        d = dynamic(real)
        check(d['soname'] == [f'lib{name}.so.1'], f'{name}: SONAME lib{name}.so.1 (got {d["soname"]})')
        check(d['runpath'] == ['$ORIGIN'], f'{name}: RUNPATH $ORIGIN (got {d["runpath"]})')
        suite = sorted(n for n in d['needed'] if n.startswith(('libORV_', 'libZYKSEH')))
        check(suite == NEEDS[name], f'{name}: needs {NEEDS[name]} (got {suite})')

    client = os.path.join(prefix, 'bin', 'ORVClient')
    check(os.access(client, os.X_OK), 'bin/ORVClient is installed')
    check(sorted(os.listdir(os.path.join(prefix, 'bin'))) == ['ORVClient'], 'bin/ holds the client alone')
    runpath = '$ORIGIN/../' + libdir
    check(dynamic(client)['runpath'] == [runpath], f'the client has RUNPATH {runpath}')

    include = os.path.join(prefix, 'include', 'ORVClient')
    check(sorted(os.listdir(include)) == sorted(HEADERS), f'include/ORVClient holds the public headers only '
          f'(got {sorted(os.listdir(include))})')
    for h in HEADERS:
        with open(os.path.join(include, h), 'rb') as a, open(os.path.join(source, 'include', h), 'rb') as b:
            check(a.read() == b.read(), f'{h} is installed as it stands')

    for lang in ('ORVClient_CH.xml', 'ORVClient_EN.xml'):
        check(os.path.isfile(os.path.join(prefix, 'share', 'ORVClient', lang)), f'share/ORVClient/{lang}')
    for size in (16, 32, 48):
        icon = os.path.join(prefix, 'share', 'icons', 'hicolor', f'{size}x{size}', 'apps', 'ORVClient.png')
        check(os.path.isfile(icon) and png_size(icon) == (size, size), f'a {size}x{size} PNG icon at {icon}')

    desktop = os.path.join(prefix, 'share', 'applications', 'ORVClient.desktop')
    if check(os.path.isfile(desktop), 'the desktop entry is installed'):
        check_desktop_entry(desktop, client)

    licence = os.path.join(prefix, 'share', 'doc', 'ORVClient', 'LICENSE')
    with open(os.path.join(source, 'LICENSE'), 'rb') as f:
        text = f.read()
    check(os.path.isfile(licence) and open(licence, 'rb').read() == text, 'share/doc/ORVClient/LICENSE is the licence')

    everything = [os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files]
    check(not [f for f in everything if f.endswith('.a')], 'no static library is installed')


def check_loading(prefix, libdir):
    """The installed client and libraries load the suite's libraries from the
    installed lib/, with no help from the environment."""
    env = {k: v for k, v in os.environ.items() if k != 'LD_LIBRARY_PATH'}
    lib = os.path.realpath(os.path.join(prefix, libdir))
    client = os.path.join(prefix, 'bin', 'ORVClient')
    expected = {client: LIBS}
    expected.update({os.path.join(lib, f'lib{n}.so.1'): NEEDS[n] for n in LIBS if n != 'ZYKSEH'})
    for path, needs in expected.items():
        found = suite_libraries_resolved(path, env)
        where = {os.path.basename(k): os.path.dirname(os.path.realpath(v)) for k, v in found.items()}
        want = {f'lib{n}.so.1' if not n.startswith('lib') else n: lib for n in needs}
        check(where == want, f'{os.path.basename(path)} loads the suite from {lib} (got {found})')


def pkg_config_env(prefix, libdir):
    # Only the installed tree's files: the example needs nothing else.
    env = {k: v for k, v in os.environ.items() if k not in ('PKG_CONFIG_PATH', 'LD_LIBRARY_PATH')}
    env['PKG_CONFIG_LIBDIR'] = os.path.join(prefix, libdir, 'pkgconfig')
    return env


def pkg_config(env, *args):
    r = run(['pkg-config', *args], env=env)
    check(r.returncode == 0, f'pkg-config {" ".join(args)}: {r.stderr.strip()}')
    return r.stdout.strip()


def build_against_install(args, prefix, work):
    """Every header compiles alone in C and C++, and the example builds with
    the flags pkg-config gives; returns the example's path or None."""
    env = pkg_config_env(prefix, args.libdir)
    for pkg in PKGS:
        check(pkg_config(env, '--modversion', pkg) == '1.0.0', f'{pkg} has version 1.0.0')
    # Parsed as build tools and `eval` parse them: a path with a space
    # stays one argument only when the files escape it.
    cflags = shlex.split(pkg_config(env, '--cflags', 'orv-net-sdk'))
    check('-I' + os.path.join(prefix, 'include', 'ORVClient') in cflags, f'Cflags name include/ORVClient ({cflags})')
    libdir = os.path.join(prefix, args.libdir)
    # A program links the libraries it calls: the network library's own
    # dependencies (player, decoder, and through them Qt) are private.
    for pkg, name in (('orv-net-sdk', 'ORV_Net_SDK'), ('orv-player-sdk', 'ORV_Player_SDK')):
        libs = shlex.split(pkg_config(env, '--libs', pkg))
        check(libs == ['-L' + libdir, '-l' + name], f'pkg-config --libs {pkg}: its library alone (got {libs})')
    static = shlex.split(pkg_config(env, '--static', '--libs', 'orv-net-sdk'))
    check(all('-l' + n in static for n in ('ORV_Net_SDK', 'ORV_Player_SDK', 'ORV_Decoder_SDK')),
          f'the player and the decoder are private requirements of orv-net-sdk (--static --libs: {static})')
    libs = shlex.split(pkg_config(env, '--libs', 'orv-net-sdk'))
    for h in HEADERS:
        for compiler, lang, std in ((args.cc, 'c', '-std=c11'), (args.cxx, 'c++', '-std=c++17')):
            r = run([compiler, '-fsyntax-only', std, '-Wall', '-Wextra', '-Werror', *cflags, '-x', lang, '-'],
                    input=f'#include <{h}>\n')
            check(r.returncode == 0, f'<{h}> compiles alone as {lang}: {r.stderr.strip()[-800:]}')

    source = os.path.join(prefix, 'share', 'doc', 'ORVClient', 'examples', 'orv_save_live.c')
    if not check(os.path.isfile(source), 'the example is installed'):
        return None
    example = os.path.join(work, 'orv_save_live')
    r = run([args.cc, '-std=c11', '-Wall', '-Wextra', '-Werror', *shlex.split(args.san_flags), '-o', example,
             source, *cflags, *libs, '-Wl,-rpath,' + libdir], env=env)
    if not check(r.returncode == 0, 'the example builds: ' + r.stderr.strip()[-2000:]):
        return None
    needed = sorted(n for n in dynamic(example)['needed'] if n.startswith(('libORV_', 'libZYKSEH', 'libQt')))
    check(needed == ['libORV_Net_SDK.so.1'], f'the example needs libORV_Net_SDK.so.1 (the SONAME) and no other library '
          f'of the suite, nor Qt (got {needed})')
    return example


def documented_build(source):
    """The commands that build the example, from the README's Building a
    program and from the example's own comment, each without its remarks;
    None where they are missing."""
    def commands(lines):
        return [re.sub(r'\s+# .*$', '', line).rstrip() for line in lines if line.strip()]
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        readme = re.search(r'### Building a program\n\n```sh\n(.*?)```', f.read(), re.S)
    with open(os.path.join(source, 'examples', 'orv_save_live.c'), encoding='utf-8') as f:
        comment = re.search(r'Build against an installed tree[^\n]*:\n((?: \*   .*\n)+)', f.read())
    if not readme or not comment:
        return None, None
    return (commands(readme.group(1).splitlines()),
            commands(line[len(' *   '):] for line in comment.group(1).splitlines()))


def check_documented_build(args, prefix, work):
    """The README and the example's comment give the same commands, and they
    build the example in a prefix whose path holds a space."""
    readme, comment = documented_build(args.source)
    if not check(readme and comment, 'the README and the example say how to build it'):
        return
    check(readme == comment, f'the example\'s comment builds it as the README does ({comment} against {readme})')
    if not check(readme[0].startswith('prefix='), f'the commands start by naming the prefix ({readme[0]})'):
        return
    folder = os.path.join(work, 'as documented')
    os.makedirs(os.path.join(folder, 'bin'))
    os.symlink(shutil.which(args.cc) or args.cc, os.path.join(folder, 'bin', 'cc'))  # the build's compiler
    env = pkg_config_env(prefix, args.libdir)
    env['PATH'] = os.path.join(folder, 'bin') + os.pathsep + env.get('PATH', '')
    script = '\n'.join(['set -eo pipefail', 'prefix=' + shlex.quote(prefix), *readme[1:]])
    r = run(['bash', '-c', script], cwd=folder, env=env)
    check(r.returncode == 0 and os.path.isfile(os.path.join(folder, 'orv_save_live')),
          'the documented commands build the example: ' + (r.stderr or r.stdout).strip()[-2000:])


class Devsim:
    """orv_devsim on 127.0.0.1 with a fresh key and an administrator."""

    def __init__(self, path, work):
        self.key = os.path.join(work, 'device.key')
        with open(os.open(self.key, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'w') as f:
            f.write(''.join(secrets.choice('0123456789') for _ in range(16)) + '\n')
        self.password = 'pw' + secrets.token_hex(4)
        accounts = os.path.join(work, 'accounts')
        with open(os.open(accounts, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 'w') as f:
            f.write(f'admin:{self.password}:0\n')
        self.proc = subprocess.Popen([path, '--key-file', self.key, '--accounts', accounts, '--port', '0',
                                      '--channels', '4'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        self.port = None
        for line in self.proc.stdout:
            m = re.match(r'orv_devsim listening on 127\.0\.0\.1:(\d+)', line)
            if m:
                self.port = m.group(1)
                break

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()


def probe(path):
    r = run(['ffprobe', '-v', 'error', '-count_packets', '-show_entries',
             'stream=codec_type,codec_name,sample_rate,nb_read_packets:format=format_name,duration', '-of', 'json',
             path])
    return json.loads(r.stdout) if r.returncode == 0 else None


def check_example(example, devsim_path, work):
    sim = Devsim(devsim_path, work)
    try:
        if not check(sim.port is not None, 'orv_devsim started'):
            return
        env = dict(os.environ, ORV_DEVICE_KEY_FILE=sim.key)
        env.pop('ORV_DEBUG', None)
        saved = os.path.join(work, 'live.ts')
        # (arguments, exit status, what stdout holds, what stderr holds, whether a file is left)
        cases = [
            (['admin', sim.password, '1', saved], 0,
             ['channel 0: ', 'channel 3: ', 'recording channel 1'], [], True),
            (['admin', 'not-' + sim.password, '1', os.path.join(work, 'refused.ts')], 1,
             [], ['logging in failed: error 7: Wrong password'], False),
            (['admin', sim.password, '9', os.path.join(work, 'nochannel.ts')], 1,
             ['channel 3: '], ['the device has no channel 9'], False),
        ]
        for argv, status, outs, errs, leaves in cases:
            what = 'orv_save_live ' + ' '.join(a if a != sim.password else '***' for a in argv)
            r = run([example, '127.0.0.1', sim.port, *argv], env=env, timeout=180)
            check(r.returncode == status, f'{what}: exit status {status} (got {r.returncode}; {r.stderr.strip()})')
            for text in outs:
                check(text in r.stdout, f'{what}: prints "{text}" (got {r.stdout!r})')
            for text in errs:
                check(text in r.stderr, f'{what}: says "{text}" (got {r.stderr!r})')
            check(os.path.exists(argv[3]) == leaves, f'{what}: {"a" if leaves else "no"} file left')
            if status == 0:
                # The payload mode hands over the H.264 data itself.
                m = re.search(r'(\d+) video frame\(s\) received, \d+ bytes, (\d+) of them H\.264 NAL units', r.stdout)
                check(m is not None and int(m.group(1)) > 0 and m.group(1) == m.group(2),
                      f'{what}: every video frame of the callback is an H.264 NAL unit (got {r.stdout!r})')

        info = probe(saved) if os.path.exists(saved) else None
        if check(info is not None, 'ffprobe reads the saved stream'):
            video = [s for s in info['streams'] if s.get('codec_type') == 'video']
            check(info['format']['format_name'] == 'mpegts', f'the saved file is MPEG-TS ({info["format"]})')
            check(len(video) == 1 and video[0]['codec_name'] == 'h264', f'it holds one H.264 stream ({video})')
            packets = int(video[0].get('nb_read_packets', 0)) if video else 0
            duration = float(info['format'].get('duration', 0))
            # Ten seconds asked for, from the first key frame on: anything
            # like a second's worth shows that the stream was saved, not one
            # picture of it.
            check(packets >= 25 and duration >= 2.0, f'it holds seconds of video ({packets} pictures, {duration} s)')
            # The simulator sends G.711 A-law at 8000 Hz beside the video:
            # the file carries it, declared so that no player takes it for
            # AAC (as ffprobe would name it), and ffmpeg reads the whole file
            # without an error.
            others = [s for s in info['streams'] if s.get('codec_type') != 'video']
            check(len(others) == 1 and int(others[0].get('nb_read_packets', 0)) > 0,
                  f'it holds one audio stream with packets ({others})')
            audio = [s for s in others if s.get('codec_type') == 'audio']
            check(all(s.get('codec_name') == 'pcm_alaw' and s.get('sample_rate') == '8000' for s in audio),
                  f'its audio, where ffprobe names it, is G.711 A-law at 8000 Hz ({audio})')
            r = run(['ffmpeg', '-nostdin', '-v', 'error', '-i', saved, '-f', 'null', '-'])
            check(r.returncode == 0 and not r.stderr.strip(), f'ffmpeg reads it without an error: {r.stderr.strip()[-800:]}')
    finally:
        sim.stop()


def check_installed_client(prefix, work):
    """The installed client starts with the libraries of its prefix and
    shows a text of the installed English language file: without a mixer
    (ALSA configured empty) it says so in a box, written to stderr."""
    en = open(os.path.join(prefix, 'share', 'ORVClient', 'ORVClient_EN.xml'), encoding='utf-8').read()
    m = re.search(r'<IDS_224>([^<]+)</IDS_224>', en)
    if not check(m is not None, 'the English file has the sound card text'):
        return
    text = m.group(1)
    root = os.path.join(work, 'client')
    for sub in ('home', 'config/ORVClient', 'run'):
        os.makedirs(os.path.join(root, sub), mode=0o700)
    with open(os.path.join(root, 'config', 'ORVClient', 'ORVClient.ini'), 'w') as f:
        f.write('[ORVConfig]\nLanguageType=1\n')
    alsa = os.path.join(root, 'alsa.conf')
    open(alsa, 'w').close()
    env = {k: v for k, v in os.environ.items() if k not in ('LD_LIBRARY_PATH', 'DISPLAY')}
    env.update(QT_QPA_PLATFORM='offscreen', ORV_TEST_MSGBOX='log', ORV_TEST_TIME_DIVISOR='10',
               ALSA_CONFIG_PATH=alsa, HOME=os.path.join(root, 'home'), XDG_CONFIG_HOME=os.path.join(root, 'config'),
               XDG_RUNTIME_DIR=os.path.join(root, 'run'))
    log = os.path.join(root, 'client.log')
    with open(log, 'w') as err:
        client = subprocess.Popen([os.path.join(prefix, 'bin', 'ORVClient')], env=env, stdout=subprocess.DEVNULL,
                                  stderr=err)
    boxes = []
    try:
        for _ in range(1200):  # a condition, with room for a loaded machine
            with open(log, encoding='utf-8', errors='replace') as f:
                boxes = [line for line in f if line.startswith('[MSGBOX]')]
            if boxes or client.poll() is not None:
                break
            time.sleep(0.1)
    finally:
        if client.poll() is None:
            client.send_signal(signal.SIGTERM)
        try:
            client.wait(timeout=60)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
    output = open(log, encoding='utf-8', errors='replace').read()
    check(boxes and text in boxes[0], f'the installed client shows "{text}" from share/ORVClient '
          f'(stderr: {output[-1500:]!r})')
    check(client.returncode == 0, f'the installed client ends with 0 on SIGTERM (got {client.returncode})')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ('--cmake', '--build', '--work', '--source', '--libdir', '--cc', '--cxx', '--devsim'):
        parser.add_argument(name, required=True)
    parser.add_argument('--san-flags', default='')
    args = parser.parse_args(argv)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # A prefix with a space, as a packager's or a user's may be.
    prefix = os.path.join(work, 'the prefix')

    r = run([args.cmake, '--install', args.build, '--prefix', prefix])
    if check(r.returncode == 0, 'cmake --install: ' + (r.stderr or r.stdout).strip()[-2000:]):
        check_layout(prefix, args.libdir, args.source)
        check_loading(prefix, args.libdir)
        check_documented_build(args, prefix, work)
        example = build_against_install(args, prefix, work)
        if example:
            check_example(example, args.devsim, work)
        check_installed_client(prefix, work)
    print('install: ' + ('all checks hold' if not failures else f'{len(failures)} failed'))
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
